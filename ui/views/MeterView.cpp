/*
 * Draws the loudness panel from a snapshot of the meter engine's results. The owner's timer calls
 * update, which copies fresh results and, in detailed mode with room for it, the short-term
 * history, and repaints only when something the panel draws has changed. paint lays the panel out
 * from the bottom up: status line, correlation bar, optional history graph, then a bar column on
 * the left with the readings beside it. paint stores the readings area, row height and row count,
 * and drawReading uses them for each row. The source button and the seek toggle write into the
 * view and the processor.
 */
#include "ui/views/MeterView.h"

#include "engine/ReferenceProcessor.h"
#include "resources/Fonts.h"
#include "ui/skins/Palette.h"

#include <algorithm>
#include <cmath>

namespace tallowmere
{

const juce::Colour meterText { 0xffedf4f3 };
const juce::Colour meterMutedText { 0xffa8b7bd };
const juce::Colour meterAccent { 0xff58ddbd };
const juce::Colour meterAlert { 0xffff6e78 };

namespace
{
    const juce::Colour edgeLine { 0xff526266 };
    const juce::Colour keyBackground { 0xff263238 };
    const juce::Colour correlationTrack { 0xff2e3d41 };
    const juce::Colour historyBackground { 0xff203035 };
    const juce::Colour historyLine { 0xffa4d5e5 };
    const juce::Colour barTrack { 0xff223237 };
    const juce::Colour barBase { 0xff87ada0 };
    const juce::Colour barHot { 0xffd3ac79 };
    const juce::Colour barTop { 0xffa8bca6 };
    const juce::Colour rowSeparator { 0xff28393d };

    constexpr int historyPoints = 1200;
    constexpr int historyMinHeight = 460;
    constexpr int fullRowsMinHeight = 300;
    constexpr int largeValueMinHeight = 400;

    // Compact rows are never lower than their 9-size title, so fewer rows are shown when
    // the panel is short; the reading shrinks from 14 to fit a row it would overflow.
    constexpr float compactRowMinHeight = 13.0f;
    constexpr float compactValueSize = 14.0f;
    constexpr float scaleTextSize = 8.0f;

    /** Where a level sits on a -60..0 dB scale running from bottom up to top. */
    float levelToY (double level, float top, float bottom)
    {
        // Levels outside the scale stick to its ends. For example, -30 with top 0 and bottom 120
        // gives 120 + 30 * -120 / 60 = 60, the middle.
        const auto clamped = juce::jlimit (-60.0, 0.0, level);
        return bottom + (float) (clamped + 60.0) * (top - bottom) / 60.0f;
    }

    /** Equal, with any two values that are not numbers counted as the same drawn "--". */
    bool same (double a, double b)
    {
        // A plain == would call two NaNs different, so a reading that stays "--" would repaint on
        // every tick.
        return a == b || (std::isnan (a) && std::isnan (b));
    }

    // Covers every field the panel draws for one source, including the correlation flag and the
    // measured seconds.
    bool sameReadings (const MeterResults& a, const MeterResults& b)
    {
        return same (a.integratedLufs, b.integratedLufs) && same (a.shortTermLufs, b.shortTermLufs)
            && same (a.momentaryLufs, b.momentaryLufs) && same (a.truePeakDbtp, b.truePeakDbtp)
            && same (a.samplePeakDbfs, b.samplePeakDbfs) && same (a.maxShortTermLufs, b.maxShortTermLufs)
            && same (a.maxMomentaryLufs, b.maxMomentaryLufs) && same (a.recentTruePeakDbtp, b.recentTruePeakDbtp)
            && a.correlationValid == b.correlationValid && same (a.loudnessRangeLu, b.loudnessRangeLu)
            && same (a.rmsDbfs, b.rmsDbfs) && same (a.correlation, b.correlation) && same (a.seconds, b.seconds);
    }

    /** The drawn line of one source: its times and that source's loudness. */
    bool sameHistory (const std::vector<LoudnessHistoryEntry>& a, const std::vector<LoudnessHistoryEntry>& b, int source)
    {
        // The four-iterator form also compares lengths, so a history that grows or shrinks counts
        // as changed. Only the shown source's loudness is compared, so the other source's values
        // never cause a repaint.
        return std::equal (a.begin(), a.end(), b.begin(), b.end(), [source] (const auto& x, const auto& y)
        {
            return same (x.seconds, y.seconds)
                && (source == 0 ? same (x.mixShortTermLufs, y.mixShortTermLufs)
                                : same (x.referenceShortTermLufs, y.referenceShortTermLufs));
        });
    }

    // Used for compact rows. A title not in the table, such as "RMS", is returned unchanged.
    juce::String shortTitle (const juce::String& title)
    {
        static const std::pair<const char*, const char*> shortTitles[] = {
            { "INTEGRATED", "INT" },       { "SHORT TERM", "ST" },       { "MOMENTARY", "M" },
            { "TRUE PEAK MAX", "TP" },     { "LOUDNESS RANGE", "LRA" },  { "SAMPLE PEAK MAX", "SP MAX" },
            { "SHORT TERM MAX", "ST MAX" }, { "MOMENTARY MAX", "M MAX" }, { "PEAK / LOUDNESS", "PLR" }
        };

        for (const auto& [full, brief] : shortTitles)
            if (title == full)
                return brief;

        return title;
    }
}

juce::String formatMeterValue (double value, int decimals)
{
    // Catches NaN and both infinities; a silent meter's minus infinity shows as "--".
    if (! std::isfinite (value))
        return "--";

    // For example, -130 shows as "<-120", while -14.04 with one decimal shows as "-14.0".
    if (value < -120.0)
        return "<-120";

    return juce::String (value, decimals);
}

//==============================================================================
MeterView::MeterView (ReferenceProcessor& p)
    : processor (p), background (viewBackgroundTop, viewBackgroundBottom)
{
    // Its background covers it, so the window's own background is not drawn under it.
    setOpaque (true);
    // The status, correlation, history, readings and bars are painted, not child components; only
    // these three are children.
    addAndMakeVisible (sourceButton);
    addAndMakeVisible (headerLabel);
    addAndMakeVisible (seekToggle);

    sourceButton.setColour (juce::TextButton::buttonColourId, keyBackground);
    sourceButton.setColour (juce::TextButton::textColourOffId, meterText);
    sourceButton.setColour (juce::TextButton::textColourOnId, meterText);
    // The "textOnly" property is only a flag on the button; it draws differently only if the look
    // and feel reads it.
    sourceButton.getProperties().set ("textOnly", true);
    sourceButton.setTooltip ("Meters read the original selected source before Match, manual reference trim "
                             "and listening filters. Switching A/B changes what you hear, not this meter source.");
    sourceButton.onClick = [this] { switchSource(); };

    headerLabel.setColour (juce::Label::textColourId, meterAccent);
    headerLabel.setFont (manropeFont (12.0f));
    headerLabel.setJustificationType (juce::Justification::centredLeft);
    headerLabel.setInterceptsMouseClicks (false, false);

    seekToggle.setColour (juce::ToggleButton::textColourId, meterMutedText);
    seekToggle.setTooltip ("Start a new meter pass on a DAW jump or loop. Stop/resume keeps the pass.");
    seekToggle.onClick = [this] { seekToggled(); };

    // Fills the snapshot and header before the first paint. Because shownSource starts at -1, this
    // first update always counts as changed.
    update();
}

MeterView::~MeterView() = default;

//==============================================================================
void MeterView::switchSource()
{
    // Toggles between 0 and 1; any other stored value would give a value outside that pair.
    meterSource = 1 - meterSource;
    sourceButton.setButtonText (meterSource == 1 ? "REFERENCE B" : "MIX A");
    update();
}

void MeterView::seekToggled()
{
    // Stores the toggle in the processor, then tells the host that non-parameter state changed, so
    // the setting is treated as part of the plugin's saved state.
    processor.resetOnSeek.exchange (seekToggle.getToggleState());
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void MeterView::mouseDoubleClick (const juce::MouseEvent&)
{
    // Advances the engine's reset generation counter, then pulls whatever results the engine now
    // publishes.
    ++processor.meterEngine.resetGeneration;
    update();
}

void MeterView::update()
{
    headerLabel.setText (meterSource != 0 ? "ORIGINAL REF / BEFORE MATCH" : "ORIGINAL MIX / BEFORE MATCH",
                         juce::dontSendNotification);

    const auto fresh = processor.meterEngine.getResults();
    // Has to be worked out before snapshot is overwritten below. A switch of source or mode
    // repaints even when the readings are equal. Only the shown source's readings are compared.
    auto changed = meterSource != shownSource || detailed != shownDetailed || fresh.ok != snapshot.ok
                || ! sameReadings (meterSource == 0 ? fresh.mix : fresh.reference,
                                   meterSource == 0 ? snapshot.mix : snapshot.reference);
    snapshot = fresh;
    shownSource = meterSource;
    shownDetailed = detailed;

    seekToggle.setVisible (detailed && snapshot.ok);
    seekToggle.setToggleState (processor.resetOnSeek.load(), juce::dontSendNotification);

    // Same condition as the history block in paint, so the history is fetched only when it will be
    // drawn.
    if (detailed && getHeight() >= historyMinHeight)
    {
        auto history = processor.meterEngine.getHistory (historyPoints);
        // Combined with the earlier result, so a change in either the readings or the drawn line
        // triggers a repaint.
        changed = changed || ! sameHistory (history, historyCopy, meterSource);
        historyCopy = std::move (history);
    }

    // The meter thread publishes only while the host plays, so a stopped transport leaves the
    // readings, and the panel, as they are.
    if (changed)
        repaint();
}

void MeterView::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Fixed positions inside the 48-pixel header band that paint leaves at the top, and a 20-pixel
    // strip at the bottom for the toggle.
    sourceButton.setBounds (10, 8, 70, 25);
    headerLabel.setBounds (86, 10, w - 98, 26);
    headerLabel.setFont (manropeFont (9.0f));
    seekToggle.setBounds (10, h - 23, w - 20, 20);
    seekToggle.setVisible (detailed);
}

//==============================================================================
void MeterView::paintBackground (juce::Graphics& g)
{
    // The framework's gradient fill costs more than the rest of the panel.
    background.paint (g, { getWidth(), getHeight() }, std::monostate(), [this] (juce::Graphics& art)
    {
        // The lambda draws over the gradient: a one-pixel line down the left edge.
        art.setColour (edgeLine);
        art.drawVerticalLine (0, 0.0f, (float) getHeight());
    });
}

void MeterView::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The same snapshot field that update compared, so what is painted is what decided the
    // repaint.
    const auto& r = meterSource == 0 ? snapshot.mix : snapshot.reference;

    paintBackground (g);

    const int x0 = 12;
    // The inner area has a 12-pixel margin. H is then cut down from the bottom as each section
    // takes its strip, and what is left goes to the readings. For example, h = 500 in detailed
    // mode: 476, less the 48 header, 26 status, 26 correlation, 9 gap, 90 history and 10 gap,
    // leaves 267.
    int W = juce::jmax (0, w - 24);
    int H = juce::jmax (0, h - 24);
    const int header = juce::jmin (48, H);
    const int y1 = 12 + header;
    H -= header;

    // Status line
    const int s = juce::jmin (H, detailed ? 26 : 17);
    const juce::Rectangle<int> status (x0, y1 + H - s, W, s);
    H -= s;
    g.setFont (manropeFont (9.0f));

    // In detailed mode with good data nothing is written here: the seek toggle sits in this strip
    // instead.
    if (! snapshot.ok)
    {
        g.setColour (meterAlert);
        g.drawText ("DATA GAP - RESET", status, juce::Justification::centredRight, true);
    }
    else if (! detailed)
    {
        g.setColour (meterMutedText);
        g.drawText (juce::String (r.seconds, 1) + " s measured", status, juce::Justification::centredRight, true);
    }

    // Correlation
    const int c = juce::jmin (26, H);
    const int cy = y1 + H - c;
    H -= c;
    // An 11-pixel caption over the bar; the value is right-aligned in the strip below it. All
    // heights shrink with c when the panel is very short.
    const int l = juce::jmin (11, c);
    g.setColour (meterMutedText);
    g.drawText ("CORRELATION", x0, cy, W, l, juce::Justification::centredLeft, true);
    g.drawText (r.correlationValid ? juce::String (r.correlation, 2) : juce::String ("--"),
                x0, cy + l - 11, W, c - l, juce::Justification::centredRight, true);

    const juce::Rectangle<float> bar ((float) x0 + 1.0f, (float) (cy + l + 3),
                                      (float) juce::jmax (0, W - 2), (float) juce::jmax (0, c - l - 6));
    g.setColour (correlationTrack);
    g.fillRect (bar);
    g.setColour (meterMutedText);
    g.drawVerticalLine (juce::roundToInt (bar.getCentreX()), bar.getY(), bar.getBottom());

    if (r.correlationValid && snapshot.ok)
    {
        // Maps -1 to the left edge and +1 to the right edge, with the centre line at 0. For
        // example, 0.5 on a 200-pixel bar lands 150 pixels in.
        const auto markerX = bar.getX() + bar.getWidth() * (float) (r.correlation + 1.0) / 2.0f;
        g.setColour (r.correlation < 0.0 ? meterAlert : meterAccent);
        g.fillRect (juce::Rectangle<float> (markerX - 1.5f, bar.getY() - 1.0f, 3.0f, bar.getHeight() + 2.0f));
    }

    // A gap of up to 9 pixels between the correlation and the section above.
    H -= juce::jmin (9, H);

    // Short-term history
    if (detailed && h >= historyMinHeight)
    {
        const int block = juce::jmin (90, H);
        const int hy = y1 + H - block;
        H -= block;
        H -= juce::jmin (10, H);

        const int titleHeight = juce::jmin (14, block);
        g.setColour (meterMutedText);
        g.drawText ("SHORT-TERM HISTORY", x0, hy, W, titleHeight, juce::Justification::centredLeft, true);

        const juce::Rectangle<int> graph (x0, hy + titleHeight, W, block - titleHeight);
        g.setColour (historyBackground);
        g.fillRect (graph);

        if (historyCopy.size() > 1)
        {
            const auto t0 = historyCopy.front().seconds;
            // The span is at least 0.1 s, so a single instant, or times that do not rise, never
            // divide by zero.
            const auto t1 = juce::jmax (historyCopy.back().seconds, t0 + 0.1);
            const auto top = (float) graph.getY();
            const auto bottom = (float) graph.getBottom();
            juce::Path line;
            bool drawing = false;

            for (const auto& entry : historyCopy)
            {
                const auto value = meterSource == 0 ? entry.mixShortTermLufs : entry.referenceShortTermLufs;

                // A gap in the loudness ends the current stroke; the next finite point starts a
                // new sub-path instead of joining across the gap.
                if (! std::isfinite (value))
                {
                    drawing = false;
                    continue;
                }

                const auto x = (float) x0 + (float) ((entry.seconds - t0) / (t1 - t0)) * (float) W;
                const auto y = levelToY (value, top, bottom);

                if (drawing)
                    line.lineTo (x, y);
                else
                    line.startNewSubPath (x, y);

                drawing = true;
            }

            g.setColour (historyLine);
            g.strokePath (line, juce::PathStrokeType (1.0f));
        }
    }

    // Readings
    const int cw = juce::jmin (88, w / 3, W);
    W -= cw;
    const int gap = juce::jmin (8, W);
    readingsArea = { x0 + cw + gap, y1, W - gap, H };
    const int rows = detailed ? 6 : 5;
    // A short panel shows only as many rows as fit at 13 pixels each, and the last rows are
    // dropped first. For example, H = 50 shows 3 of the 5 compact rows.
    shownRows = h >= fullRowsMinHeight ? rows : juce::jmin (rows, (int) ((float) H / compactRowMinHeight));
    // jmax keeps a zero row count from dividing by zero; with zero rows drawReading draws nothing.
    rowHeight = (float) H / (float) juce::jmax (1, shownRows);

    if (detailed)
    {
        drawReading (g, 0, "RMS", r.rmsDbfs, "dBFS");
        drawReading (g, 1, "SAMPLE PEAK MAX", r.samplePeakDbfs, "dBFS");
        drawReading (g, 2, "SHORT TERM MAX", r.maxShortTermLufs, "LUFS");
        drawReading (g, 3, "MOMENTARY MAX", r.maxMomentaryLufs, "LUFS");
        // A NaN in either operand gives NaN, which formatMeterValue shows as "--".
        drawReading (g, 4, "PEAK / LOUDNESS", r.truePeakDbtp - r.integratedLufs, "LU");
        drawReading (g, 5, "INTEGRATED", r.integratedLufs, "LUFS");
    }
    else
    {
        drawReading (g, 0, "INTEGRATED", r.integratedLufs, "LUFS");
        drawReading (g, 1, "SHORT TERM", r.shortTermLufs, "LUFS");
        drawReading (g, 2, "MOMENTARY", r.momentaryLufs, "LUFS");
        drawReading (g, 3, "TRUE PEAK MAX", r.truePeakDbtp, "dBTP");
        // The loudness range is shown as "--" until 3 seconds have been measured.
        drawReading (g, 4, "LOUDNESS RANGE",
                     r.seconds >= 3.0 ? r.loudnessRangeLu : std::numeric_limits<double>::quiet_NaN(), "LU");
    }

    // Level bars
    const auto barsLeft = (float) (x0 + 26);
    const auto barsWidth = (float) juce::jmax (0, cw - 26);
    const auto top = (float) y1;
    const auto bottom = (float) (y1 + juce::jmax (0, H - 17));

    g.setFont (manropeFont (scaleTextSize));
    g.setColour (meterMutedText);

    // Every 12 dB where the labels fit, else only the ends, else only 0.
    const auto labelHeight = g.getCurrentFont().getHeight();
    // Step 60 labels only -60 and 0. Step 120 labels only 0, because -60 % 120 is not zero. For
    // example, a 30-pixel span with 8-pixel labels gives 6 per interval, so the step is 60.
    const auto scaleStep = (bottom - top) / 5.0f >= labelHeight ? 12 : ((bottom - top) >= labelHeight ? 60 : 120);

    for (int v = -60; v <= 0; v += 12)
    {
        if (v % scaleStep != 0)
            continue;

        const auto y = juce::roundToInt (levelToY (v, top, bottom));
        g.drawText (juce::String (v), x0 - 2, y - 5, 22, 10, juce::Justification::centredRight, true);
    }

    const double levels[] = { r.momentaryLufs, r.shortTermLufs, r.recentTruePeakDbtp };
    const char* names[] = { "M", "S", "TP" };
    // Three equal bars with two 6-pixel gaps. For example, cw = 88 gives barsWidth 62 and bw about
    // 16.7.
    const auto bw = (barsWidth - 12.0f) / 3.0f;
    g.setFont (manropeFont (9.0f));

    for (int i = 0; i < 3; ++i)
    {
        const auto x = barsLeft + (float) i * (bw + 6.0f);
        g.setColour (barTrack);
        g.fillRect (juce::Rectangle<float> (x, top, bw, bottom - top));

        if (std::isfinite (levels[i]))
        {
            const auto yv = levelToY (levels[i], top, bottom);
            // The gradient runs from the base colour at the bottom up to the level. The top colour
            // turns hot above -3.
            g.setGradientFill ({ barBase, x, bottom, levels[i] > -3.0 ? barHot : barTop, x, yv, false });
            g.fillRect (juce::Rectangle<float> (x, yv, bw, juce::jmax (0.0f, bottom - yv)));
            g.setColour (meterText);
            g.drawHorizontalLine (juce::roundToInt (yv), x - 1.0f, x + bw + 1.0f);
        }

        g.setColour (meterMutedText);
        g.drawText (names[i], (int) (x - 3.0f), (int) (bottom + 5.0f), (int) (bw + 6.0f), 12,
                    juce::Justification::centred, true);
    }
}

void MeterView::drawReading (juce::Graphics& g, int row, const juce::String& title, double value,
                             const juce::String& unit)
{
    // Rows past the count chosen in paint are skipped, so callers can draw every row without
    // checking.
    if (row >= shownRows)
        return;

    const auto& area = readingsArea;
    const int Y = juce::roundToInt ((float) area.getY() + (float) row * rowHeight);
    const int RH = juce::roundToInt (rowHeight);
    const int RW = area.getWidth();
    // Only the true peak row has the unit "dBTP", so it alone turns red above 0. The
    // peak-to-loudness row uses "LU".
    const auto valueColour = unit == "dBTP" && value > 0.0 ? meterAlert : meterText;
    const auto valueText = formatMeterValue (value, 1);
    const auto h = getHeight();

    // Full rows put a 12-pixel title above and a 42-pixel unit column at the right, with a
    // 12-pixel gap before the value. Compact rows fit the title, unit and value on one line.
    if (h >= fullRowsMinHeight)
    {
        const int t = juce::jmin (RH, 12);
        const int uw = juce::jmin (42, RW);
        g.setFont (manropeFont (9.0f));
        g.setColour (meterMutedText);
        g.drawText (title, area.getX(), Y, RW, t, juce::Justification::centredLeft, true);
        g.drawText (unit, area.getX() + RW - uw, Y + t, uw, RH - t, juce::Justification::centredLeft, true);

        const auto maxSize = h < largeValueMinHeight ? 22.0f : 28.0f;
        // The value grows with the row. For example, rowHeight 44.5 gives 28.5, held to 28 on a
        // tall panel or 22 below 400 pixels, and never below 10.
        g.setFont (manropeFont (juce::jlimit (10.0f, maxSize, rowHeight - 16.0f)));
        g.setColour (valueColour);
        g.drawText (valueText, area.getX(), Y + t, (RW - uw) - juce::jmin (12, RW - uw), RH - t,
                    juce::Justification::centredRight, true);

        if (row < shownRows - 1)
        {
            g.setColour (rowSeparator);
            // Drawn 3 pixels above the next row's top, and never after the last shown row.
            g.drawHorizontalLine (juce::roundToInt ((float) area.getY() + (float) (row + 1) * rowHeight - 3.0f),
                                  (float) area.getX(), (float) area.getRight());
        }
    }
    else
    {
        g.setFont (manropeFont (9.0f));
        g.setColour (meterMutedText);
        g.drawText (shortTitle (title) + " " + unit, area.getX(), Y, juce::jmax (0, RW - 58), RH,
                    juce::Justification::centredLeft, true);

        const int valueWidth = juce::jmin (58, RW);
        auto valueFont = manropeFont (compactValueSize);
        // The font height is capped at the row height, so a 10-pixel row draws a 10-pixel value
        // instead of 14.
        valueFont.setHeight (juce::jmin (valueFont.getHeight(), rowHeight));
        g.setFont (valueFont);
        g.setColour (valueColour);
        g.drawText (valueText, area.getX() + RW - valueWidth, Y, valueWidth, RH,
                    juce::Justification::centredRight, true);
    }
}

} // namespace tallowmere
