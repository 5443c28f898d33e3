/*
 * Draws the brand image: an emblem of two overlapping rings beside a wordmark and a subtitle, laid
 * out in display units and rendered at twice that size.
 */
#include "resources/artwork/Artwork.h"
#include "resources/artwork/Surface.h"
#include "resources/Fonts.h"

namespace tallowmere::artwork
{

juce::Image drawBrand()
{
    // Twice the 190.5 x 58.5 display size: the editor draws it at half scale.
    constexpr float s = 2.0f;
    auto image = makeImage (381, 117);
    juce::Graphics g (image);
    // From here every coordinate is in display units, so 190.5 x 58.5 fills the 381 x 117 image.
    g.addTransform (juce::AffineTransform::scale (s));

    // Emblem: A and B as two overlapping rings, mix blue and reference orange.
    const juce::Point<float> centre (19.0f, 29.25f);
    g.setColour (colours::mixAccent.withAlpha (0.9f));
    g.drawEllipse (juce::Rectangle<float> (24.0f, 24.0f).withCentre (centre.translated (-4.5f, 0.0f)), 2.2f);
    g.setColour (colours::referenceAccent.withAlpha (0.9f));
    // Each ring is 24 units wide with centres 9 apart, so they overlap by 15 units.
    g.drawEllipse (juce::Rectangle<float> (24.0f, 24.0f).withCentre (centre.translated (4.5f, 0.0f)), 2.2f);

    const auto textLeft = 40.0f;
    // 149.5 units: the text runs from 40 to one unit short of the right edge.
    const auto maxWidth = 190.5f - textLeft - 1.0f;

    g.setColour (juce::Colour (0xffe3ecea));
    g.setFont (manropeFont (14.0f).withExtraKerningFactor (0.12f));
    // Keeps the text to one line, squeezing it to as little as 80 % width before it would be cut;
    // the rectangle is rounded because this overload takes integers.
    g.drawFittedText ("TALLOWMERE", juce::Rectangle<float> (textLeft, 9.0f, maxWidth, 22.0f).toNearestInt(),
                      juce::Justification::centredLeft, 1, 0.8f);

    const auto subtitleFont = figtreeFont (10.5f).withExtraKerningFactor (0.34f);
    g.setFont (subtitleFont);
    g.setColour (colours::referenceAccent);
    g.drawText ("/", juce::Rectangle<float> (textLeft, 33.0f, 10.0f, 15.0f), juce::Justification::centredLeft);
    g.setColour (juce::Colour (0xff8fb3bd));
    g.drawFittedText ("REFERENCE", juce::Rectangle<float> (textLeft + 10.0f, 33.0f, maxWidth - 10.0f, 15.0f).toNearestInt(),
                      juce::Justification::centredLeft, 1, 0.8f);
    return image;
}

} // namespace tallowmere::artwork
