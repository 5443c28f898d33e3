#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tallowmere
{

//==============================================================================
/** Draws an opaque image that was rendered at the context's device resolution for the area
    starting at the context's origin (so it is the area's size times the display scale), the
    way the cached backgrounds of the editor are kept.

    Into the framework's own software renderer whose transform is that scale with a whole-pixel translation, at
    full opacity, every pixel is copied row by row: the image is opaque, so a copy gives
    exactly what the framework's blend gives, at a fraction of its cost. Any other context
    draws it through the framework.
*/
void drawOpaqueImage (juce::Graphics&, const juce::Image& deviceImage);

/** True when drawOpaqueImage copies into this context. Elsewhere (a vector context, a
    fractional device position) a view may rather draw what it caches straight into it.
*/
bool copiesOpaqueImages (juce::Graphics&);

/** Fills a device-resolution image of an area `height` high at the given display scale with
    the vertical gradient from `top` (at y = 0) to `bottom` (at y = height), pixel for pixel
    what the framework's fill of the whole image gives. That fill looks its colour up for
    every pixel; a vertical gradient's colour depends only on the row, so the rows are taken
    from a fill one pixel wide and repeated across.
*/
void fillWithVerticalGradient (juce::Image& deviceImage, float scale, juce::Colour top, juce::Colour bottom, float height);

} // namespace tallowmere
