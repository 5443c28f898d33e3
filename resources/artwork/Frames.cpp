#include "resources/artwork/Artwork.h"
#include "resources/artwork/Surface.h"

namespace tallowmere::artwork
{

namespace
{
    juce::Path ring (juce::Rectangle<float> outer, float outerCorner, juce::Rectangle<float> inner, float innerCorner)
    {
        juce::Path path;
        path.addRoundedRectangle (outer, outerCorner);
        path.addRoundedRectangle (inner, innerCorner);
        path.setUsingNonZeroWinding (false);
        return path;
    }
}

//==============================================================================
juce::Image drawGlassRim()
{
    // Drawn 4.5 display pixels (9 here) outside the spectrum area; everything within the
    // rim's 24-pixel corners, the inside stays fully transparent.
    auto image = makeImage (3036, 1028);
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();
    const auto inner = bounds.reduced (9.0f);

    g.setGradientFill (verticalGradient (bounds, juce::Colour (0xff33464c), juce::Colour (0xff141e21)));
    g.fillPath (ring (bounds.reduced (0.5f), 18.0f, inner, 10.0f));

    // Outer dark edge, a lit top edge of the glass and a bright inner line.
    g.setColour (juce::Colour (0xff040809));
    g.drawRoundedRectangle (bounds.reduced (1.0f), 17.5f, 2.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.22f), bounds.getY() + 2.0f,
                                                       juce::Colours::white.withAlpha (0.0f), bounds.getY() + 12.0f));
    g.drawRoundedRectangle (bounds.reduced (2.5f), 16.0f, 1.5f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffb9e3ee).withAlpha (0.30f), inner.getY(),
                                                       juce::Colour (0xffb9e3ee).withAlpha (0.10f), inner.getBottom()));
    g.drawRoundedRectangle (inner.expanded (0.75f), 10.5f, 1.5f);

    // Shadow cast by the rim onto the spectrum, fading out within the corner band.
    for (int step = 0; step < 13; ++step)
    {
        const auto alpha = 0.30f * (1.0f - (float) step / 13.0f);
        g.setColour (juce::Colours::black.withAlpha (alpha * alpha * 2.4f));
        g.drawRoundedRectangle (inner.reduced ((float) step + 0.5f), juce::jmax (1.0f, 10.0f - (float) step * 0.6f), 1.0f);
    }

    addGrain (image, 1.8f, 0x61a55000u);
    return image;
}

//==============================================================================
juce::Image drawWell()
{
    // The waveform's well, twice a 968 x 100 component, nine-sliced with 20-pixel corners.
    auto image = makeImage (1936, 200);
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();
    const auto cut = bounds.reduced (2.0f, 1.0f).withTrimmedBottom (1.0f);

    // Lower lip, the dark cut and the well's floor.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRoundedRectangle (cut.translated (0.0f, 2.0f), 14.0f);
    g.setColour (colours::outline);
    g.fillRoundedRectangle (cut, 14.0f);
    const auto floor = cut.reduced (2.0f);
    g.setGradientFill (verticalGradient (floor, juce::Colour (0xff070d0f), juce::Colour (0xff0d171a)));
    g.fillRoundedRectangle (floor, 12.0f);

    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (floor, 12.0f);
    g.reduceClipRegion (clip);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.55f), floor.getY(),
                                                       juce::Colours::transparentBlack, floor.getY() + 16.0f));
    g.fillRect (floor);
    addGlow (g, floor.getCentre(), floor.getWidth() * 0.5f, floor.getHeight() * 0.6f, juce::Colour (0xff16303a).withAlpha (0.35f));

    // The peaks' centre line and two faint level lines.
    g.setColour (colours::keyOnText.withAlpha (0.07f));
    g.fillRect (floor.getX() + 20.0f, bounds.getCentreY() - 1.0f, floor.getWidth() - 40.0f, 2.0f);
    g.setColour (colours::keyOnText.withAlpha (0.03f));
    for (auto y : { 0.27f, 0.73f })
        g.fillRect (floor.getX() + 20.0f, bounds.getHeight() * y, floor.getWidth() - 40.0f, 1.0f);

    addGrain (image, 1.8f, 0x3e11000u);
    return image;
}

} // namespace tallowmere::artwork
