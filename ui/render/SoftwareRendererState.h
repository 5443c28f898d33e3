#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tallowmere
{

/** Reaches the current state of the framework's software renderer (its image, transform,
    clip and fill), which the drawing that writes pixels directly needs.
*/
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;

    static SavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return *(renderer.*(&SoftwareRendererState::stack)).operator->();
    }
};

} // namespace tallowmere
