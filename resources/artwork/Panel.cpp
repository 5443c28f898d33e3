#include "resources/artwork/Artwork.h"
#include "resources/artwork/Surface.h"

namespace tallowmere::artwork
{

namespace
{
    // The standard panel is the 1600 x 860 design at twice its size; the wide one keeps
    // the same proportions for the header and the lower deck, so both stretch alike.
    constexpr float designHeight = 860.0f;
    constexpr float headerBottom = 100.0f;      // the header strip the editor double-clicks
    constexpr float deckTop = 646.0f;           // under the spectrum frame: band keys, waveform, actions

    void drawSeparator (juce::Graphics& g, float y, float left, float right, float s)
    {
        g.setColour (juce::Colour (0xff050a0b).withAlpha (0.9f));
        g.fillRect (left, y - s, right - left, s);
        juce::ColourGradient light (juce::Colours::white.withAlpha (0.0f), left, y, juce::Colours::white.withAlpha (0.0f), right, y, false);
        light.addColour (0.12, juce::Colours::white.withAlpha (0.045f));
        light.addColour (0.88, juce::Colours::white.withAlpha (0.045f));
        g.setGradientFill (light);
        g.fillRect (left, y, right - left, s);
    }
}

juce::Image drawPanel (int width, int height)
{
    constexpr float s = 2.0f;
    auto image = makeImage (width, height);
    juce::Graphics g (image);

    const auto bounds = image.getBounds().toFloat();
    const auto proportion = bounds.getHeight() / (designHeight * s);
    const auto header = headerBottom * s * proportion;
    const auto deck = deckTop * s * proportion;

    // Base: blue-green, lightest under the header, with a broad light over the upper centre.
    g.setGradientFill (verticalGradient (bounds, colours::panelTop, colours::panelBottom));
    g.fillRect (bounds);
    addGlow (g, { bounds.getCentreX(), header * 1.6f }, bounds.getWidth() * 0.55f, bounds.getHeight() * 0.45f,
             juce::Colour (0xff1f3a40).withAlpha (0.55f));

    // Header strip: a slightly raised plate.
    const auto headerArea = bounds.withHeight (header);
    g.setGradientFill (verticalGradient (headerArea, juce::Colour (0xff18262a), juce::Colour (0xff111b1e)));
    g.fillRect (headerArea);
    addGlow (g, { bounds.getX() + 240.0f * s, header * 0.45f }, 420.0f * s, header * 0.9f,
             colours::mixAccent.withAlpha (0.035f));
    addGlow (g, { bounds.getRight() - 300.0f * s, header * 0.45f }, 420.0f * s, header * 0.9f,
             colours::referenceAccent.withAlpha (0.02f));
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.32f), header,
                                                       juce::Colours::transparentBlack, header + 14.0f * s));
    g.fillRect (bounds.withTop (header).withHeight (14.0f * s));
    drawSeparator (g, header, bounds.getX() + 20.0f * s, bounds.getRight() - 20.0f * s, s);

    // Lower deck: a plate under the spectrum for the band keys, the waveform and the actions.
    const auto deckArea = bounds.withTop (deck);
    g.setGradientFill (verticalGradient (deckArea, juce::Colour (0xff121c1f), juce::Colour (0xff0c1315)));
    g.fillRect (deckArea);
    addGlow (g, { bounds.getCentreX(), deck }, bounds.getWidth() * 0.5f, 110.0f * s * proportion,
             juce::Colour (0xff1d363c).withAlpha (0.4f));
    drawSeparator (g, deck, bounds.getX() + 20.0f * s, bounds.getRight() - 20.0f * s, s);

    addVignette (g, bounds, 0.42f);

    // Window edge: a dark outer line and a faint lit inner line, square like a host window.
    g.setColour (juce::Colour (0xff030607));
    g.drawRect (bounds, s);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRect (bounds.reduced (s), s * 0.5f);

    addGrain (image, 3.0f, 0x9a7e1000u + (juce::uint32) width);
    return image;
}

} // namespace tallowmere::artwork
