/*
 * Shared drawing helpers for the artwork: images, repeatable noise, grain, vignette, glow and
 * vertical gradients. addGrain visits every pixel through BitmapData and perturbs it with
 * hashNoise, so its result depends only on pixel position, seed and the existing pixels.
 * addVignette and addGlow both fill a circular gradient and squash it with a vertical scale
 * transform to get an ellipse. Each undoes its transform and clip through ScopedSaveState.
 */
#include "resources/artwork/Surface.h"

namespace tallowmere::artwork
{

juce::Image makeImage (int width, int height)
{
    // A software image, so the pixels never depend on a graphics driver.
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

float hashNoise (int x, int y, juce::uint32 seed)
{
    // Mixes the two coordinates and the seed by multiplying each by a constant and XOR-ing; the
    // shift, multiply and shift steps then spread the bits.
    auto h = (juce::uint32) x * 0x8da6b343u ^ (juce::uint32) y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The low 16 bits run from 0 to 65535, and dividing by 32767.5 maps them to 0..2, so the
    // result spans −1 to 1.
    return (float) (h & 0xffffu) / 32767.5f - 1.0f;
}

void addGrain (juce::Image& image, float amount, juce::uint32 seed)
{
    // Opens the pixels for both reading and writing; each pixel is read as a PixelARGB, whose
    // colour channels are premultiplied by alpha.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < pixels.width; ++x)
        {
            auto& p = *reinterpret_cast<juce::PixelARGB*> (line + x * pixels.pixelStride);
            const auto alpha = p.getAlpha();

            // Fully transparent pixels are left untouched.
            if (alpha == 0)
                continue;

            // Brushing: noise that changes slowly along x, so it reads as fine streaks.
            const auto brushed = 0.5f * (hashNoise (x / 23, y, seed + 1) + hashNoise ((x + 11) / 23, y, seed + 1));
            // The weights 0.45, 0.25 and 0.3 sum to 1, so grain stays within ±amount levels,
            // scaled down by the pixel's alpha.
            const auto grain = (0.45f * hashNoise (x, y, seed) + 0.25f * hashNoise (x / 2, y / 2, seed + 2) + 0.3f * brushed)
                               * amount * (float) alpha / 255.0f;

            auto channel = [&] (juce::uint8 value)
            {
                // Clamping to [0, alpha] keeps every channel at or below alpha, as a premultiplied
                // pixel requires.
                return (juce::uint8) juce::jlimit (0, (int) alpha, juce::roundToInt ((float) value + grain));
            };

            p.setARGB (alpha, channel (p.getRed()), channel (p.getGreen()), channel (p.getBlue()));
        }
    }
}

void addVignette (juce::Graphics& g, juce::Rectangle<float> area, float strength)
{
    // A circular gradient squashed into the rectangle's proportions; the corners reach 1.
    const auto centre = area.getCentre();
    // Half the width × √2 is the distance from the centre to the corners of a width × width
    // square, which become the area's corners once squashed.
    const auto radius = area.getWidth() * 0.5f * juce::MathConstants<float>::sqrt2;
    juce::ColourGradient gradient (juce::Colours::transparentBlack, centre,
                                   juce::Colours::black.withAlpha (strength), centre.translated (radius, 0.0f), true);
    gradient.addColour (0.45, juce::Colours::transparentBlack);
    gradient.addColour (0.78, juce::Colours::black.withAlpha (strength * 0.5f));

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.toNearestInt());
    // Scaling y by height / width about the centre turns the width × width square filled below
    // into exactly `area`, and the circle into an ellipse.
    g.addTransform (juce::AffineTransform::scale (1.0f, area.getHeight() / area.getWidth(), centre.x, centre.y));
    g.setGradientFill (gradient);
    g.fillRect (area.withSizeKeepingCentre (area.getWidth(), area.getWidth()));
}

void addGlow (juce::Graphics& g, juce::Point<float> centre, float radiusX, float radiusY, juce::Colour colour)
{
    juce::Graphics::ScopedSaveState state (g);
    // Scaling y by radiusY / radiusX about the centre turns the circle of radius radiusX into an
    // ellipse with radiusY vertically.
    g.addTransform (juce::AffineTransform::scale (1.0f, radiusY / radiusX, centre.x, centre.y));
    juce::ColourGradient gradient (colour, centre, colour.withAlpha (0.0f), centre.translated (radiusX, 0.0f), true);
    // The stop at 40% already holds only 45% of the alpha, so the light falls off quickly away
    // from the centre.
    gradient.addColour (0.4, colour.withMultipliedAlpha (0.45f));
    g.setGradientFill (gradient);
    g.fillEllipse (juce::Rectangle<float> (radiusX * 2.0f, radiusX * 2.0f).withCentre (centre));
}

juce::ColourGradient verticalGradient (juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
{
    return juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom());
}

} // namespace tallowmere::artwork
