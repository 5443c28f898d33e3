#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tallowmere::test
{

/** The framework's software renderer under a type of its own: the editor's cached backgrounds
    are drawn into it by the framework on every paint, never copied row by row, as they were
    before those copies.
*/
struct FrameworkDrawing final : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
};

} // namespace tallowmere::test
