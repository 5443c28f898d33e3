#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace tallowmere
{

//==============================================================================
/** Draws an opaque image that was rendered at the context's device resolution for the area
    starting at the context's origin (so it is the area's size times the display scale), the
    way the cached backgrounds of the editor are kept.

    Into the framework's own software renderer whose transform is that scale with a
    whole-pixel translation, at full opacity, every pixel is copied row by row: the image is
    opaque, so a copy gives exactly what the framework's blend gives, at a fraction of its
    cost. Any other context draws it through the framework.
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

//==============================================================================
/** A view's background: a vertical gradient with what `paintOver` draws on it, kept as an
    opaque image at the display's resolution and copied on every paint until the view's size,
    the display density or the key of what it shows changes. Into a context that does not
    take copies (see copiesOpaqueImages) it is drawn straight, and nothing is kept.
*/
template <typename Key>
class CachedGradientBackground
{
public:
    CachedGradientBackground (juce::Colour topColour, juce::Colour bottomColour) : top (topColour), bottom (bottomColour) {}

    template <typename PaintOver>
    void paint (juce::Graphics& g, juce::Point<int> size, const Key& key, PaintOver&& paintOver)
    {
        if (! copiesOpaqueImages (g))
        {
            g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) size.y, false));
            g.fillAll();
            paintOver (g);
            return;
        }

        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

        if (! image.isValid() || size != shownSize || scale != shownScale || ! (key == shownKey))
        {
            const auto width = std::max (1, juce::roundToInt ((float) size.x * scale));
            const auto height = std::max (1, juce::roundToInt ((float) size.y * scale));

            if (image.getWidth() != width || image.getHeight() != height)
                image = juce::Image (juce::Image::ARGB, width, height, false);

            fillWithVerticalGradient (image, scale, top, bottom, (float) size.y);
            juce::Graphics art (image);
            art.addTransform (juce::AffineTransform::scale (scale));
            paintOver (art);
            shownSize = size;
            shownScale = scale;
            shownKey = key;
        }

        drawOpaqueImage (g, image);
    }

private:
    juce::Colour top, bottom;
    juce::Image image;
    juce::Point<int> shownSize;
    float shownScale = 0.0f;
    Key shownKey {};
};

} // namespace tallowmere
