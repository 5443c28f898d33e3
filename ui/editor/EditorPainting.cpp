/*
 * Draws the editor. paint renders the static artwork (background, logo, simple-view title,
 * spectrum frame, preset well) into surfaceArt at the display's pixel scale, redraws it only when
 * SurfaceShape changes, blits it, and draws the gain readouts live on top. drawNineSlice stretches
 * an image while keeping its corners unscaled. The readouts are three texts at fixed positions
 * below the waveform, drawn only in the tall detailed view when no status or slot message is
 * shown.
 */
#include "ui/editor/ReferenceEditor.h"

#include "resources/Fonts.h"
#include "ui/render/OpaqueImage.h"
#include "ui/skins/Palette.h"

namespace tallowmere
{

//==============================================================================
void drawNineSlice (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> dest,
                    int sourceCorner, float destCorner)
{
    if (! image.isValid() || dest.getWidth() <= 0.0f || dest.getHeight() <= 0.0f)
        return;

    // The corner is capped at 45% of the shorter side so a middle remains: a 100 by 20 target with
    // corner 28 gets 9. The source corner is capped at half the image's shorter side.
    const auto d = juce::jmin (0.45f * juce::jmin (dest.getWidth(), dest.getHeight()), destCorner);
    const auto iw = image.getWidth(), ih = image.getHeight();
    const auto s = juce::jmin (juce::jmin (iw, ih) / 2, sourceCorner);

    // Each axis is cut at four edges into three bands: corner, stretched middle, corner.
    const int sourceX[] { 0, s, iw - s, iw };
    const int sourceY[] { 0, s, ih - s, ih };
    const float destX[] { dest.getX(), dest.getX() + d, dest.getRight() - d, dest.getRight() };
    const float destY[] { dest.getY(), dest.getY() + d, dest.getBottom() - d, dest.getBottom() };

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const auto sw = sourceX[column + 1] - sourceX[column];
            const auto sh = sourceY[row + 1] - sourceY[row];
            // Widths are truncated to whole pixels, so pieces can lose up to a pixel at their
            // edges.
            const auto dw = (int) (destX[column + 1] - destX[column]);
            const auto dh = (int) (destY[row + 1] - destY[row]);

            // An empty piece (a source without a middle, or a corner truncated to nothing) has nothing to show.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                continue;

            // The final false draws the image's own colours instead of filling its alpha with the
            // current brush.
            g.drawImage (image, (int) destX[column], (int) destY[row], dw, dh,
                         sourceX[column], sourceY[row], sw, sh, false);
        }
    }
}

//==============================================================================
juce::String referenceGainReadout (float referenceGainDb)
{
    return "REFERENCE  " + juce::String (referenceGainDb, 1) + " dB";
}

juce::String mixGainReadout (float mixGainDb)
{
    // Gains under 0.01 dB either way read as unchanged; 1.26 shows "MIX  1.3 dB".
    if (std::abs (mixGainDb) < 0.01f)
        return "MIX UNCHANGED";

    return "MIX  " + juce::String (mixGainDb, 1) + " dB";
}

juce::String hostSyncReadout (double hostSampleRate)
{
    return "HOST SYNC  /  " + formatSampleRate (hostSampleRate);
}

//==============================================================================
void ReferenceEditor::paint (juce::Graphics& g)
{
    // Shown again after a pause while hidden: what comes into view is brought up to date first.
    if (pausedWhileHidden)
        resumeAfterHidden();

    const auto width = getWidth(), height = getHeight();
    const auto simple = referenceProcessor.simpleView.load();
    // The same aspect test as the layout, plus the wide art having been loaded there.
    const auto wide = (double) width > 2.75 * (double) height && wideBackgroundArt.isValid();
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Stretching the large artwork with high-quality resampling costs far more than a 25 Hz
    // repaint can afford, and its result changes only with the window's shape: it is drawn
    // once per shape and display density, and blitted on every other paint.
    const SurfaceShape shape { width, height, scale, simple, wide, spectrumArea,
                               showsPresetWell() ? presetSelector.getBounds() : juce::Rectangle<int>() };

    // The cache is rebuilt on the first paint and whenever size, scale, view, area or well
    // position changes.
    if (! (shape == surfaceShape) || ! surfaceArt.isValid())
    {
        // At 1600 by 860 on a scale of 2 the image is 3200 by 1720; the minimum of 1 keeps a
        // zero-sized window valid.
        surfaceArt = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) width * scale)),
                                  juce::jmax (1, juce::roundToInt ((float) height * scale)), true);
        juce::Graphics surface (surfaceArt);
        // Scaled so the art is drawn in the same logical coordinates as the children.
        surface.addTransform (juce::AffineTransform::scale (scale));
        paintSurfaceArt (surface, simple, wide);
        surfaceShape = shape;
    }

    drawOpaqueImage (g, surfaceArt);
    paintGainReadouts (g);
}

void ReferenceEditor::paintSurfaceArt (juce::Graphics& g, bool simple, bool wide)
{
    const auto width = getWidth(), height = getHeight();

    // An opaque base under the artwork, so transparent parts of it show this colour.
    g.fillAll (juce::Colour (0xff0b1012));
    drawNineSlice (g, wide ? wideBackgroundArt : backgroundArt, getLocalBounds().toFloat(), 56, 28.0f);

    if (! simple && logoArt.isValid())
    {
        // Scales 1, 0.82 and 0.58 by width; at 1.0 the logo is half of 381 by 117, 190.5 by 58.5
        // px.
        const auto logoScale = width >= 1450 ? 1.0f : (width >= 1000 ? 0.82f : 0.58f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (logoArt, { width < 1000 ? 30.0f : 54.0f, height < 480 ? 10.0f : 31.5f,
                                0.5f * 381.0f * logoScale, 0.5f * 117.0f * logoScale },
                     juce::RectanglePlacement::stretchToFit);
    }

    if (simple)
    {
        g.setFont (manropeFont (11.0f));
        g.setColour (juce::Colour (0xff8fa3a6).withAlpha (0.65f));
        g.drawText ("TALLOWMERE / REFERENCE", width < 1000 ? 34 : 54, 21, 260, 18,
                    juce::Justification::centredLeft, true);
    }

    const auto area = spectrumArea.toFloat();
    // The frame extends 4.5 px past the spectrum area on every side.
    drawNineSlice (g, spectrumFrameArt,
                   { area.getX() - 4.5f, area.getY() - 4.5f,
                     juce::jmax (0.0f, area.getWidth() + 9.0f), juce::jmax (0.0f, area.getHeight() + 9.0f) },
                   24, 12.0f);

    paintPresetWell (g);
}

bool ReferenceEditor::showsPresetWell() const
{
    return presetSelector.isVisible() && propertyIsTrue (presetSelector, "approvedWell") && blankKeyArt.isValid();
}

void ReferenceEditor::paintPresetWell (juce::Graphics& g)
{
    if (! showsPresetWell())
        return;

    // A 260 by 44 piece taken 44 px down the key art.
    const auto crop = blankKeyArt.getClippedImage ({ 0, 44, 260, 44 });
    const auto atDesignSize = getWidth() == 1600 && getHeight() == 860;

    // At the 1600 by 860 design size the crop is drawn as is; other sizes use a feathered copy,
    // made once and kept.
    if (! atDesignSize && ! presetWellArt.isValid())
        presetWellArt = featherImageEdges (crop, 6);

    const auto selector = presetSelector.getBounds().toFloat();
    // The well extends 7 px beyond the selector left, right and above, and 6 px below it.
    drawNineSlice (g, atDesignSize ? crop : presetWellArt,
                   { selector.getX() - 7.0f, selector.getY() - 7.0f, selector.getWidth() + 14.0f, selector.getHeight() + 13.0f },
                   13, 13.0f);
}

namespace
{
    struct ReadoutPlace
    {
        int x, width;
        juce::uint32 colour;
    };

    // In the order of gainReadoutTexts: reference gain, mix gain, host sync.
    constexpr ReadoutPlace readoutPlaces[] { { 80, 180, 0xff9bcad7 }, { 286, 180, 0xffb9c3bd }, { 550, 220, 0xff7b9093 } };
    constexpr int readoutHeight = 24;
}

juce::StringArray ReferenceEditor::gainReadoutTexts() const
{
    // An empty list makes paintGainReadouts draw nothing.
    if (referenceProcessor.simpleView.load() || getHeight() < 480 || statusText.isNotEmpty())
        return {};

    const auto slot = currentSlot();
    const auto info = referenceProcessor.getSlotInfo (slot);

    // Also hidden while the slot has a message, or while "ab" is above 0.5 and the slot has no
    // file.
    if (info.message.isNotEmpty() || (parameterValue ("ab") > 0.5f && info.path.isEmpty()))
        return {};

    return { referenceGainReadout (referenceProcessor.getReferenceGainDb (slot)),
             mixGainReadout (referenceProcessor.getMixGainDb (slot)),
             hostSyncReadout (referenceProcessor.hostSampleRate.load()) };
}

juce::Rectangle<int> ReferenceEditor::gainReadoutArea() const
{
    const auto& last = readoutPlaces[std::size (readoutPlaces) - 1];
    const auto left = readoutPlaces[0].x;
    // From the first place's left (80) to the last one's right (770): 690 px wide, one row below
    // the waveform.
    return { left, referenceWaveform.getBottom() + 4, last.x + last.width - left, readoutHeight };
}

void ReferenceEditor::paintGainReadouts (juce::Graphics& g)
{
    const auto texts = gainReadoutTexts();

    if (texts.isEmpty())
        return;

    // The readouts use the row statusLabel sits in, and are not drawn when there is status text.
    const auto top = gainReadoutArea().getY();
    g.setFont (manropeFont (12.0f));

    for (size_t i = 0; i < std::size (readoutPlaces); ++i)
    {
        const auto& place = readoutPlaces[i];
        g.setColour (juce::Colour (place.colour));
        g.drawText (texts[(int) i], place.x, top, place.width, readoutHeight, juce::Justification::centred, true);
    }
}

} // namespace tallowmere
