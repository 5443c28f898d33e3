/*
 * Draws the reference well: the name and times in a left title column, and a column-per-pixel peak
 * overview to the right, coloured by play progress, with the play head and the selected section
 * shaded. setSlotInfo replaces the record and repaints at once. refresh builds a DrawnState from
 * the record, the processor's play position and the bounds, and repaints only when it differs from
 * the last one. The frame artwork is stretched once into a cache at physical pixel size and reused
 * until the size or display scale changes.
 */
#include "ui/views/ReferenceWaveform.h"

#include "engine/ReferenceProcessor.h"
#include "resources/Fonts.h"
#include "ui/skins/Palette.h"

#include <cmath>
#include <optional>
#include <tuple>

namespace tallowmere
{

namespace
{
    const juce::Colour nameColour { 0xffc9d4ce };
    const juce::Colour detailColour { 0xff8b9fa3 };
    const juce::Colour playedColour { 0xffffa34f };
    const juce::Colour unplayedColour { 0xff65818b };
    const juce::Colour playHeadColour { 0xffd3dfd7 };
    const juce::Colour sectionShade = juce::Colour (0xffffa34f).withAlpha (0.18f);

    constexpr float compactHeight = 70.0f;

    juce::String twoDigits (int value)
    {
        return juce::String (value).paddedLeft ('0', 2);
    }

    /** How many of the columns paint colours as played: those left of the progress. */
    int playedColumns (double progress, int columns)
    {
        // Has to count the columns i for which progress > i / columns, the test paint uses. The
        // loops correct any rounding in the first estimate. For example, progress 0.5 over 10
        // columns gives 5 (columns 0 to 4); progress 0 gives 0.
        auto count = juce::jlimit (0, columns, (int) (progress * columns));

        while (count < columns && progress > (double) count / columns)
            ++count;

        while (count > 0 && ! (progress > (double) (count - 1) / columns))
            --count;

        return count;
    }

    juce::Rectangle<int> roundedRectangle (float x, float y, float width, float height)
    {
        return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (width), juce::roundToInt (height) };
    }
}

juce::String formatTime (double seconds)
{
    // A damaged state or a failed read can hand over a time no int can hold.
    if (! std::isfinite (seconds) || std::abs (seconds) >= 2147483648.0)
        return "--:--";

    // Drops the fraction. For example, 125.7 gives "02:05", and 6000 gives "100:00".
    const auto s = (int) seconds;
    return twoDigits (s / 60) + ":" + twoDigits (s % 60);
}

juce::String referenceName (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        return juce::File (path).getFileNameWithoutExtension();

    // Strips everything up to the last forward slash and then the last backslash. For example,
    // "C:\Music\song.wav" gives "song".
    const auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    const auto dot = name.lastIndexOfChar ('.');
    // dot > 0 keeps a name that only starts with a dot, such as ".wav", whole.
    return dot > 0 ? name.substring (0, dot) : name;
}

//==============================================================================
ReferenceWaveform::ReferenceWaveform (ReferenceProcessor& p, juce::Image well)
    : wellImage (std::move (well)), processor (p)
{
    setInterceptsMouseClicks (false, false);
}

ReferenceWaveform::~ReferenceWaveform() = default;

void ReferenceWaveform::setSlotInfo (SlotInfo info)
{
    shownSlot = std::move (info);
    // Stores the state for the new record, so the next refresh does not repaint again for the same
    // change.
    shownState = drawnState();
    repaint();
}

void ReferenceWaveform::refresh()
{
    const auto state = drawnState();

    if (! (state == shownState))
    {
        shownState = state;
        repaint();
    }
}

juce::Rectangle<float> ReferenceWaveform::peakArea() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The title column is at most 55 percent of the width, and at most 190 pixels when compact or
    // 245 otherwise; paint uses the same rule. For example, w = 600 and h = 80 give a peak area
    // starting at 257 and 331 pixels wide.
    const auto titleWidth = juce::jmin (w, juce::jmin (0.55f * w, h < compactHeight ? 190.0f : 245.0f));
    return { titleWidth + 12.0f, 10.0f, juce::jmax (0.0f, w - titleWidth - 24.0f), juce::jmax (0.0f, h - 20.0f) };
}

std::pair<double, double> ReferenceWaveform::shownRegion() const
{
    // Falls back to the whole length when the section index is out of range or the section is
    // empty or reversed.
    if (juce::isPositiveAndBelow (shownSlot.sectionIndex, SlotInfo::numSections))
    {
        const auto& section = shownSlot.sections[(size_t) shownSlot.sectionIndex];

        if (section.end > section.start)
            return { section.start, section.end };
    }

    return { 0.0, shownSlot.lengthSeconds };
}

ReferenceWaveform::DrawnState ReferenceWaveform::drawnState() const
{
    DrawnState state;
    state.path = shownSlot.path;
    state.loading = shownSlot.loading;
    state.lengthSeconds = shownSlot.lengthSeconds;
    state.sectionIndex = shownSlot.sectionIndex;
    std::tie (state.regionStart, state.regionEnd) = shownRegion();
    // The bounds are part of the state, so moving or resizing the well also repaints on the next
    // refresh.
    state.bounds = getBounds();

    const auto position = processor.referencePositionSeconds.load();
    const auto length = shownSlot.lengthSeconds;

    // The time text is kept only when paint shows it, and only to whole seconds, so smaller moves
    // need no repaint unless a column or the play head moves.
    if ((float) getHeight() >= compactHeight)
        state.positionText = formatTime (position);

    // Columns and play head count only when paint draws the peaks; otherwise they stay 0 and
    // position changes do not matter.
    if (! shownSlot.loading && ! shownSlot.waveform.empty())
    {
        const auto peaks = peakArea();
        const auto progress = length > 0.0 ? juce::jlimit (0.0, 1.0, position / length) : 0.0;
        state.playedColumns = playedColumns (progress, juce::jmax (1, (int) peaks.getWidth()));
        state.playHeadX = juce::roundToInt (peaks.getX() + (float) progress * peaks.getWidth());
    }

    return state;
}

//==============================================================================
void ReferenceWaveform::drawFrame (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Sized in physical pixels, so the cached artwork is sharp on high-density displays.
    const auto width = juce::roundToInt (bounds.getWidth() * scale);
    const auto height = juce::roundToInt (bounds.getHeight() * scale);

    if (! wellImage.isValid() || width <= 0 || height <= 0)
        return;

    if (frameCache.getWidth() != width || frameCache.getHeight() != height || frameCacheScale != scale)
    {
        // A fresh cleared image is drawn at logical size through a scale transform. The draw call
        // below scales it back, so it covers the component exactly.
        frameCache = juce::Image (juce::Image::ARGB, width, height, true);
        frameCacheScale = scale;
        juce::Graphics frame (frameCache);
        frame.addTransform (juce::AffineTransform::scale (scale));
        drawNineSlice (frame, wellImage, bounds, 20, 10.0f);
    }

    g.drawImageTransformed (frameCache, juce::AffineTransform::scale (1.0f / scale));
}

void ReferenceWaveform::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    const bool compact = h < compactHeight;

    drawFrame (g);

    // Must match peakArea, so the title column and the peaks never overlap.
    const auto titleWidth = juce::jmin (w, juce::jmin (0.55f * w, compact ? 190.0f : 245.0f));
    const auto peaks = peakArea();
    const auto textTop = compact ? 38.0f : 56.0f;
    const auto room = juce::jmax (0.0f, h - textTop);
    const auto textWidth = juce::jmax (0.0f, titleWidth - 24.0f);

    const auto name = shownSlot.path.isEmpty() ? juce::String ("Load or drop a reference") : referenceName (shownSlot.path);
    const auto nameHeight = juce::jmin (room, 19.0f);
    g.setColour (nameColour);
    g.setFont (manropeFont (12.0f));
    g.drawFittedText (name, roundedRectangle (12.0f, textTop, textWidth, nameHeight),
                      juce::Justification::centredLeft, 1);

    g.setColour (detailColour);
    g.setFont (manropeFont (10.0f));
    const auto length = shownSlot.lengthSeconds;

    if (! compact)
        g.drawText (formatTime (processor.referencePositionSeconds.load()) + " / " + formatTime (length),
                    roundedRectangle (12.0f, textTop + nameHeight, textWidth, juce::jmin (room - nameHeight, 18.0f)),
                    juce::Justification::centredLeft, true);

    const auto [regionStart, regionEnd] = shownRegion();

    const auto& points = shownSlot.waveform;

    if (shownSlot.loading || points.empty())
    {
        // The loading and empty messages sit in the peak area; no play head or section is drawn
        // with them.
        g.drawText (shownSlot.loading ? juce::String (juce::CharPointer_UTF8 ("Loading reference\xe2\x80\xa6"))
                                      : juce::String ("Reference waveform"),
                    peaks, juce::Justification::centred, true);
        return;
    }

    const int columns = juce::jmax (1, (int) peaks.getWidth());
    const auto progress = length > 0.0
                              ? juce::jlimit (0.0, 1.0, processor.referencePositionSeconds.load() / length)
                              : 0.0;
    const auto numPoints = (int) points.size();
    const auto centre = peaks.getY() + 0.5f * peaks.getHeight();
    std::optional<bool> lastPlayed;

    for (int i = 0; i < columns; ++i)
    {
        // Each column takes its share of the points and always at least one. With fewer points
        // than columns, neighbouring columns reuse the same point. For example, 100 points over
        // 331 columns gives column 0 the range [0, 1).
        const auto first = (int) (numPoints * ((double) i / columns));
        const auto last = juce::jmin (numPoints, juce::jmax (first + 1, (int) ((double) (i + 1) / columns * numPoints)));
        auto peak = 0.0f;

        for (int k = first; k < last; ++k)
            peak = juce::jmax (peak, points[(size_t) k]);

        const bool played = progress > (double) i / columns;

        // The colour changes only where the played state flips, usually once per paint.
        if (lastPlayed != played)
        {
            g.setColour (played ? playedColour : unplayedColour);
            lastPlayed = played;
        }

        // Peaks are capped at 1 and reach 47 percent of the height each side of the centre,
        // leaving a small margin.
        const auto halfHeight = juce::jmin (peak, 1.0f) * peaks.getHeight() * 0.47f;
        g.drawVerticalLine (juce::roundToInt (peaks.getX() + (float) i), centre - halfHeight, centre + halfHeight);
    }

    if (length > 0.0)
    {
        g.setColour (playHeadColour);
        g.drawVerticalLine (juce::roundToInt (peaks.getX() + (float) progress * peaks.getWidth()),
                            peaks.getY(), peaks.getBottom());

        // The shade uses the same region as shownRegion, so an out-of-range or empty section
        // shades the whole length.
        if (shownSlot.sectionIndex >= 0)
        {
            g.setColour (sectionShade);
            g.fillRect (juce::Rectangle<float> (peaks.getX() + (float) (regionStart / length) * peaks.getWidth(),
                                                peaks.getY(),
                                                juce::jmax (0.0f, (float) ((regionEnd - regionStart) / length) * peaks.getWidth()),
                                                peaks.getHeight()));
        }
    }
}

} // namespace tallowmere
