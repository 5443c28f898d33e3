#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tallowmere::artwork
{

//==============================================================================
/** The artwork's shared colours: the blue-green surfaces and the four accents that the
    editor's palettes use for A (mix), B (reference), Mid and Side.
*/
namespace colours
{
    const juce::Colour mixAccent       { 0xff51baff };
    const juce::Colour referenceAccent { 0xffffa34f };
    const juce::Colour midAccent       { 0xff74e0af };
    const juce::Colour sideAccent      { 0xffc29aff };
    const juce::Colour keyOnText       { 0xffa4d5e5 };
    const juce::Colour keyOffText      { 0xffbac5c1 };

    const juce::Colour panelTop        { 0xff142024 };
    const juce::Colour panelBottom     { 0xff0b1113 };
    const juce::Colour keyTop          { 0xff27343a };
    const juce::Colour keyBottom       { 0xff192327 };
    const juce::Colour outline         { 0xff05090b };
}

//==============================================================================
/** A transparent ARGB image; the software renderer keeps every run byte-identical. */
juce::Image makeImage (int width, int height);

/** A repeatable value in [-1, 1] for a pixel and a seed. */
float hashNoise (int x, int y, juce::uint32 seed);

/** Adds a fine grain to every visible pixel: noise at one and two pixels plus faint horizontal
    brushing, scaled by the pixel's own alpha so transparent areas stay transparent.
    `amount` is in 8-bit levels.
*/
void addGrain (juce::Image& image, float amount, juce::uint32 seed);

/** Darkens towards the edges of `area` with an elliptical falloff. */
void addVignette (juce::Graphics& g, juce::Rectangle<float> area, float strength);

/** A soft radial light, strongest at `centre`. */
void addGlow (juce::Graphics& g, juce::Point<float> centre, float radiusX, float radiusY, juce::Colour colour);

/** A vertical gradient over a rectangle. */
juce::ColourGradient verticalGradient (juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom);

} // namespace tallowmere::artwork
