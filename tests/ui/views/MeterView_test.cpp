/*
 * Checks how MeterView turns meter snapshots into painted text, bars, a correlation marker and a
 * short-term history graph. Each paint call is recorded with PaintRecorder, so tests can find
 * texts by content and colour and fills by area. Friend access structs let tests write the view's
 * snapshot and history copy directly and mark the engine's data as broken, so most tests set
 * readings and paint without feeding audio. Layout tests vary size and detailed mode. The final
 * fixture plays a stereo 1 kHz tone at -23 dBFS through a real processor, waits for the meter
 * engine and reads the results through update().
 */
#include "ui/views/MeterView.h"

#include "engine/ReferenceProcessor.h"
#include "resources/Fonts.h"
#include "support/AudioFiles.h"
#include "support/PaintRecorder.h"
#include "support/ProcessorFixture.h"
#include "support/Snapshots.h"
#include "support/TempFolder.h"
#include "ui/editor/ReferenceEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace tallowmere
{

struct MeterViewTestAccess
{
    // Reaches the view's private readings so tests can set what paint() draws. update() fills them
    // from the engine, so tests that set readings do so after their last update().
    static MeterSnapshot& snapshot (MeterView& v)                      { return v.snapshot; }
    // The view's copy of the loudness history. Only update() in detailed mode with room for the
    // graph replaces it.
    static std::vector<LoudnessHistoryEntry>& history (MeterView& v)   { return v.historyCopy; }
};

struct MeterEngineTestAccess
{
    /** Reports a data gap as a dropped block or a failed feed would. */
    static void reportGap (MeterEngine& m)
    {
        // Clearing ok under meterLock is what the view then reports as a data gap.
        const juce::ScopedLock sl (m.meterLock);
        m.ok = false;
    }
};

} // namespace tallowmere

namespace
{

using namespace tallowmere;
using test::PaintRecorder;
using test::writeSnapshot;
using Access = MeterViewTestAccess;

// MeterResults' value for nothing measured, which formatMeterValue shows as "--".
constexpr double minusInf = MeterResults::minusInfinity;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Colours the bar tests match exactly: the gradient's base, its top at or below -3 and above -3,
// and the empty track.
const juce::Colour barHot { 0xffd3ac79 };
const juce::Colour barTop { 0xffa8bca6 };
const juce::Colour barBase { 0xff87ada0 };
const juce::Colour barTrack { 0xff223237 };

juce::MouseEvent doubleClickOn (juce::Component& c)
{
    // A left-button event at the component's centre. The click count of 2 in the argument list
    // makes it a double click.
    const juce::Point<float> position ((float) c.getWidth() * 0.5f, (float) c.getHeight() * 0.5f);
    // The same time serves as both the event time and the mouse-down time.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, 2, false };
}

/** The reading values in row order: the only texts in the value colours. */
juce::StringArray valuesOf (const PaintRecorder& painted)
{
    juce::StringArray result;

    // The gap message also uses meterAlert, so it is filtered out to keep the result to readings.
    for (auto& t : painted.texts)
        if ((t.colour == meterText || t.colour == meterAlert) && t.text != "DATA GAP - RESET")
            result.add (t.text);

    return result;
}

/** A meter view of a given size over an idle processor; tests set the readings it paints. */
struct Panel
{
    Panel (int width, int height, bool detailedMode = false)
    {
        // detailed is set before setSize, so the first layout already uses the chosen mode.
        // update() then runs once before tests touch the snapshot.
        view.detailed = detailedMode;
        view.setSize (width, height);
        view.update();
    }

    MeterSnapshot& snapshot() { return Access::snapshot (view); }
    // The readings paint() shows: the mix when meterSource is 0, the reference otherwise.
    MeterResults& shown()     { return view.meterSource == 0 ? snapshot().mix : snapshot().reference; }

    const PaintRecorder& paint()
    {
        // Each call paints onto a new transparent image and replaces the recorder, so use the
        // returned recorder before painting again.
        image = juce::Image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        recorder = std::make_unique<PaintRecorder> (image);
        juce::Graphics g (*recorder);
        view.paint (g);
        return *recorder;
    }

    /** Paints and returns the reading values in row order. */
    juce::StringArray values() { return valuesOf (paint()); }

    // The processor is declared before the view, so the view is built over a constructed
    // processor.
    ReferenceProcessor processor;
    MeterView view { processor };
    juce::Image image;
    std::unique_ptr<PaintRecorder> recorder;
};

//==============================================================================
TEST (MeterView, FormatsValuesWithDashesForNothingMeasuredAndAFloorAtMinus120)
{
    struct Case { double value; int decimals; const char* text; };

    // Non-finite values read as nothing measured, and -120 is still printed. Anything lower shows
    // "<-120". decimals sets the places after rounding, so 0.456 with 2 gives "0.46".
    const Case cases[] {
        { minusInf, 1, "--" },   { std::numeric_limits<double>::infinity(), 1, "--" }, { nan, 1, "--" },
        { -120.0, 1, "-120.0" }, { -120.01, 1, "<-120" }, { -1.0e300, 1, "<-120" },
        { -23.04, 1, "-23.0" },  { 0.3, 1, "0.3" },        { 12.0, 1, "12.0" },       { 0.456, 2, "0.46" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatMeterValue (c.value, c.decimals), c.text) << c.value;
}

TEST (MeterView, ChildrenFollowTheViewSize)
{
    Panel panel (300, 520, true);

    // At 300 x 520 the header starts 6 px right of the source button (10 + 70 + 6 = 86) and ends
    // 12 px from the right edge (86 + 202 = 288). The toggle ends 3 px above the bottom (497 + 20
    // = 517) and is inset 10 px on each side.
    EXPECT_EQ (panel.view.sourceButton.getBounds(), juce::Rectangle<int> (10, 8, 70, 25));
    EXPECT_EQ (panel.view.headerLabel.getBounds(), juce::Rectangle<int> (86, 10, 202, 26));
    EXPECT_EQ (panel.view.seekToggle.getBounds(), juce::Rectangle<int> (10, 497, 280, 20));
    // Comparing heights checks that the header uses manropeFont at size 9.
    EXPECT_FLOAT_EQ (panel.view.headerLabel.getFont().getHeight(), manropeFont (9.0f).getHeight());
    EXPECT_TRUE (panel.view.seekToggle.isVisible());

    // Clearing detailed and running resized() again hides the toggle, so the layout decides its
    // visibility.
    panel.view.detailed = false;
    panel.view.resized();
    EXPECT_FALSE (panel.view.seekToggle.isVisible());
}

TEST (MeterView, AFreshPanelShowsTheMixWithNothingMeasured)
{
    Panel panel (320, 520);
    const auto& painted = panel.paint();

    EXPECT_EQ (panel.view.sourceButton.getButtonText(), "MIX A");
    EXPECT_EQ (panel.view.headerLabel.getText(), "ORIGINAL MIX / BEFORE MATCH");
    // Normal mode has five readings: integrated, short term, momentary, true peak max and loudness
    // range. The correlation is drawn in the muted colour, so valuesOf skips it.
    EXPECT_EQ (valuesOf (painted), juce::StringArray ({ "--", "--", "--", "--", "--" }));
    EXPECT_FALSE (panel.view.seekToggle.isVisible());

    for (auto* title : { "INTEGRATED", "SHORT TERM", "MOMENTARY", "TRUE PEAK MAX", "LOUDNESS RANGE", "CORRELATION" })
        ASSERT_NE (painted.findText (title), nullptr) << title;

    const auto* status = painted.findText ("0.0 s measured");
    ASSERT_NE (status, nullptr) << painted.allTexts().joinIntoString ("|");
    EXPECT_EQ (status->colour, meterMutedText);
    // On a 320 px wide view, the status text's right edge must fall between 300 and 308.5.
    EXPECT_LE (status->right, 308.5f);   // centred-right against the frame's right edge
    EXPECT_GT (status->right, 300.0f);

    EXPECT_EQ (painted.countTexts ("--"), 6) << "five readings and the correlation";
    EXPECT_EQ (painted.fillsIn (meterAlert).size() + painted.fillsIn (meterAccent).size(), 0u) << "no marker";
}

TEST (MeterView, TheSourceKeySwitchesTheMeasuredSideButNotPlayback)
{
    Panel panel (320, 520);
    // The ab parameter's value is saved to check that the source key never writes it.
    auto* ab = panel.processor.parameters.getRawParameterValue ("ab");
    const auto abBefore = ab->load();

    // Calling onClick directly toggles meterSource between 0 (mix) and 1 (reference), along with
    // the button and header texts.
    panel.view.sourceButton.onClick();

    EXPECT_EQ (panel.view.meterSource, 1);
    EXPECT_EQ (panel.view.sourceButton.getButtonText(), "REFERENCE B");
    EXPECT_EQ (panel.view.headerLabel.getText(), "ORIGINAL REF / BEFORE MATCH");
    EXPECT_EQ (ab->load(), abBefore);

    // The two sides get different readings, so the first value shows which side is painted: -20
    // for the reference.
    panel.snapshot().mix.integratedLufs = -14.0;
    panel.snapshot().reference.integratedLufs = -20.0;
    EXPECT_EQ (panel.values()[0], "-20.0");

    panel.view.sourceButton.onClick();
    EXPECT_EQ (panel.view.sourceButton.getButtonText(), "MIX A");
    EXPECT_EQ (panel.view.headerLabel.getText(), "ORIGINAL MIX / BEFORE MATCH");
    panel.snapshot().mix.integratedLufs = -14.0;
    EXPECT_EQ (panel.values()[0], "-14.0");
}

TEST (MeterView, OnlyATruePeakAboveZeroIsShownInTheAlertColour)
{
    struct Case { double truePeak; bool detailedMode; const char* text; bool alert; };

    // Only 0.3 is above zero, and it is the one alert text; 0.0 and -1.0 use the normal colour. In
    // detailed mode no row carries true peak, so the row check is skipped.
    const Case cases[] {
        { 0.3, false, "0.3", true },
        { 0.0, false, "0.0", false },
        { -1.0, false, "-1.0", false },
        { 0.3, true, "", false },   // no row of the detailed readings is in dBTP
    };

    for (const auto& c : cases)
    {
        Panel panel (320, 520, c.detailedMode);
        panel.shown().truePeakDbtp = c.truePeak;
        panel.shown().integratedLufs = -10.0;
        const auto& painted = panel.paint();
        int alerts = 0;

        for (auto& t : painted.texts)
            alerts += t.colour == meterAlert ? 1 : 0;

        EXPECT_EQ (alerts, c.alert ? 1 : 0) << c.truePeak;

        if (! c.detailedMode)
        {
            // True peak is the fourth reading, at index 3.
            EXPECT_EQ (valuesOf (painted)[3], c.text);
        }
    }
}

TEST (MeterView, LoudnessRangeWaitsForThreeSeconds)
{
    Panel panel (320, 520);
    panel.shown().loudnessRangeLu = 5.0;
    // With 2.95 s measured the range shows dashes even though a value is stored. At exactly 3.0 s
    // it appears, so the threshold is inclusive.
    panel.shown().seconds = 2.95;
    EXPECT_EQ (panel.values()[4], "--");

    panel.shown().seconds = 3.0;
    EXPECT_EQ (panel.values()[4], "5.0");
    EXPECT_NE (panel.paint().findText ("3.0 s measured"), nullptr);
}

TEST (MeterView, ReadingsBelowMinus120ShowAFloor)
{
    Panel panel (320, 520);
    // -130 is below the floor and shows "<-120", while -120 itself is printed as a number.
    panel.shown().integratedLufs = -130.0;
    panel.shown().momentaryLufs = -120.0;
    EXPECT_EQ (panel.values()[0], "<-120");
    EXPECT_EQ (panel.values()[2], "-120.0");
}

TEST (MeterView, BarsFillToTheirLevelWithAWarmTopAboveMinus3)
{
    // 320 x 520, normal: the bars run from y 60 to 439, the M bar from x 38, 50/3 wide.
    constexpr float top = 60.0f, bottom = 439.0f, barX = 38.0f, barWidth = 50.0f / 3.0f;

    struct Case { double level; bool fill; float fillTop; juce::Colour topColour; bool cap; };

    // The bar spans 60 dB, and the fill top is bottom + (level + 60) * (top - bottom) / 60. So -2
    // gives 439 - 58 * 379 / 60 ≈ 72.6. The top colour turns hot only above -3; -3 itself keeps
    // barTop. Levels under -60 clamp to the bottom.
    const Case cases[] {
        { -2.0, true, bottom + 58.0f * (top - bottom) / 60.0f, barHot, true },
        { -3.0, true, bottom + 57.0f * (top - bottom) / 60.0f, barTop, true },
        { 0.0, true, top, barHot, true },
        { -70.0, true, bottom, barTop, true },   // below the scale: the cap alone, at the bottom
        { minusInf, false, 0.0f, {}, false },     // nothing measured: the track alone
    };

    for (const auto& c : cases)
    {
        Panel panel (320, 520);
        panel.shown().momentaryLufs = c.level;
        const auto& painted = panel.paint();
        const PaintRecorder::Fill* gradient = nullptr;

        // The M bar's gradient is the gradient fill whose left edge is at x 38; if several match,
        // the last one wins.
        for (auto& f : painted.fills)
            if (f.fill.isGradient() && std::abs (f.area.getX() - barX) < 0.01f)
                gradient = &f;

        bool track = false;

        // The track must cover the whole bar, from y 60 to 439 and 50/3 px wide, whatever the
        // level.
        for (auto& f : painted.fillsIn (barTrack))
            track |= std::abs (f.area.getX() - barX) < 0.01f && std::abs (f.area.getBottom() - bottom) < 0.01f
                     && std::abs (f.area.getY() - top) < 0.01f && std::abs (f.area.getWidth() - barWidth) < 0.01f;

        EXPECT_TRUE (track) << c.level;
        ASSERT_EQ (gradient != nullptr, c.fill) << c.level;

        if (c.fill)
        {
            EXPECT_NEAR (gradient->area.getY(), c.fillTop, 0.01f) << c.level;
            EXPECT_NEAR (gradient->area.getBottom(), bottom, 0.01f) << c.level;
            // The gradient runs from barBase at the bottom to the top colour at the fill top, so
            // its end points follow the level, not the full bar.
            const auto& g = *gradient->fill.gradient;
            EXPECT_EQ (g.getColourAtPosition (0.0), barBase) << c.level;
            EXPECT_EQ (g.getColourAtPosition (1.0), c.topColour) << c.level;
            EXPECT_NEAR (g.point1.y, bottom, 0.01f);
            EXPECT_NEAR (g.point2.y, c.fillTop, 0.01f);
        }

        int caps = 0;

        // The cap is a 1 px meterText fill that starts 1 px left of the bar and is 2 px wider. It
        // sits at the fill top, rounded to a whole pixel.
        for (auto& f : painted.fillsIn (meterText))
            if (f.area.getHeight() == 1.0f && std::abs (f.area.getX() - (barX - 1.0f)) < 0.01f)
            {
                ++caps;
                EXPECT_EQ (f.area.getY(), (float) juce::roundToInt (c.fillTop)) << c.level;
                EXPECT_NEAR (f.area.getWidth(), barWidth + 2.0f, 0.01f);
            }

        EXPECT_EQ (caps, c.cap ? 1 : 0) << c.level;
    }
}

TEST (MeterView, TheCorrelationMarkerSitsOnTheBarWhenValid)
{
    // 320 x 520: the correlation bar runs from x 13, 294 wide, from y 479 to 488.
    struct Case { double correlation; bool valid; bool ok; const char* text; float centre; juce::Colour colour; };

    // The marker centre is 13 + 294 * (correlation + 1) / 2, so -0.5 gives 13 + 73.5 = 86.5.
    // Negative values use meterAlert, and zero and positive ones use meterAccent. The number is
    // muted in every case, and the marker needs both correlationValid and ok.
    const Case cases[] {
        { -0.5, true, true, "-0.50", 13.0f + 294.0f * 0.25f, meterAlert },
        { 0.5, true, true, "0.50", 13.0f + 294.0f * 0.75f, meterAccent },
        { -1.0, true, true, "-1.00", 13.0f, meterAlert },
        { 0.0, true, true, "0.00", 13.0f + 147.0f, meterAccent },
        { 0.0, false, true, "--", 0.0f, {} },
        { 0.9, true, false, "0.90", 0.0f, {} },   // data gap: value shown, marker hidden
    };

    for (const auto& c : cases)
    {
        Panel panel (320, 520);
        panel.shown().correlation = c.correlation;
        panel.shown().correlationValid = c.valid;
        panel.snapshot().ok = c.ok;
        const auto& painted = panel.paint();

        const auto* value = painted.findText (c.text);
        ASSERT_NE (value, nullptr) << c.correlation;
        EXPECT_EQ (value->colour, meterMutedText);

        std::vector<PaintRecorder::Fill> markers;

        for (auto colour : { meterAlert, meterAccent })
            for (auto& f : painted.fillsIn (colour))
                if (f.area.getWidth() == 3.0f)
                    markers.push_back (f);

        ASSERT_EQ (markers.size(), c.valid && c.ok ? 1u : 0u) << c.correlation;

        if (! markers.empty())
        {
            EXPECT_FLOAT_EQ (markers[0].area.getCentreX(), c.centre);
            // The marker reaches 1 px beyond the bar at each end: 478 to 489 around the bar's 479
            // to 488.
            EXPECT_FLOAT_EQ (markers[0].area.getY(), 478.0f);
            EXPECT_FLOAT_EQ (markers[0].area.getBottom(), 489.0f);
            EXPECT_EQ (markers[0].fill.colour, c.colour);
        }
    }
}

TEST (MeterView, HeightDecidesRowsValueSizesAndHistory)
{
    struct Case
    {
        int height;
        bool detailedMode;
        const char* firstTitle;
        float valueHeight;
        bool history;
    };

    // Below 300 px the view uses compact titles like "INT LUFS", size 14 values and no separators.
    // From 300 the value size is jlimit (10, 22, 176 / 5 - 16) = 19.2, rising to 22 at 399 and 28
    // at 400. In detailed mode the history appears from 460 px, where the size drops to 227 / 6 -
    // 16 ≈ 21.8.
    const Case cases[] {
        { 299, false, "INT LUFS", manropeFont (14.0f).getHeight(), false },
        { 299, true, "RMS dBFS", manropeFont (14.0f).getHeight(), false },
        { 300, false, "INTEGRATED", manropeFont (juce::jlimit (10.0f, 22.0f, 176.0f / 5.0f - 16.0f)).getHeight(), false },
        { 399, false, "INTEGRATED", manropeFont (22.0f).getHeight(), false },
        { 400, false, "INTEGRATED", manropeFont (28.0f).getHeight(), false },
        { 459, true, "RMS", manropeFont (28.0f).getHeight(), false },
        { 460, true, "RMS", manropeFont (227.0f / 6.0f - 16.0f).getHeight(), true },   // the history takes 100 px
    };

    for (const auto& c : cases)
    {
        Panel panel (320, c.height, c.detailedMode);
        // Keeping true peak below zero keeps its text in meterText, so the size check below covers
        // it too.
        panel.shown().truePeakDbtp = -1.0;
        panel.shown().integratedLufs = -9.0;
        const auto& painted = panel.paint();
        const auto values = valuesOf (painted);

        EXPECT_EQ (values.size(), c.detailedMode ? 6 : 5) << c.height;
        ASSERT_NE (painted.findText (c.firstTitle), nullptr) << c.height << painted.allTexts().joinIntoString ("|");
        EXPECT_EQ (painted.findText ("SHORT-TERM HISTORY") != nullptr, c.history) << c.height;

        for (auto& t : painted.texts)
        {
            if (t.colour == meterText)
            {
                EXPECT_FLOAT_EQ (t.height, c.valueHeight) << c.height << " " << t.text;
            }
        }

        if (c.height < 300)
        {
            EXPECT_NE (painted.findText (c.detailedMode ? "PLR LU" : "TP dBTP"), nullptr);
            EXPECT_EQ (painted.fillsIn (juce::Colour (0xff28393d)).size(), 0u) << "no separators";
        }
        else
        {
            // Separators sit between rows: four for the five normal rows, five for the six
            // detailed ones.
            EXPECT_EQ (painted.fillsIn (juce::Colour (0xff28393d)).size(), c.detailedMode ? 5u : 4u);
        }
    }
}

// The meter view at the heights the editor gives it: at 480 px high windows it gets 151 px,
// at 800 x 300 182 px, so its rows must be chosen from the height there is.
TEST (MeterView, NoTwoTextsOverlapAtAnyWindowSize)
{
    // Measures a text's ink by laying out its glyphs again. Dividing the recorded height by the
    // height at size 1 recovers the size to pass to manropeFont.
    const auto inkOf = [] (const PaintRecorder::Text& t)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (manropeFont (t.height / manropeFont (1.0f).getHeight()), t.text, t.left, t.baseline);
        juce::Path outlines;
        glyphs.createPath (outlines);
        return outlines.getBounds();
    };

    struct Case { int width, height; bool allRows; };

    // allRows marks the sizes tall enough for every row. At the others rows may be dropped, and
    // only the first value and the overlap check are required.
    const Case cases[] {
        { 1600, 480, false }, { 800, 480, false }, { 800, 300, false }, { 1600, 300, false }, { 1600, 479, false },
        { 1100, 560, true }, { 1600, 630, true }, { 1600, 730, true }, { 1600, 820, true }, { 2800, 1000, true },
        { 4000, 2200, true } };

    // The editor needs a presets folder, and a temporary one is used.
    test::TempFolder presets;

    for (const auto& c : cases)
    {
        for (const bool detailedMode : { false, true })
        {
            const auto size = juce::String (c.width) + " x " + juce::String (c.height) + (detailedMode ? " detailed" : "");
            ReferenceProcessor processor;
            // Setting the stored editor size before construction gives the meter view the height
            // that window size leads to.
            processor.editorWidth = c.width;
            processor.editorHeight = c.height;
            ReferenceEditor editor (processor, presets.get());
            // Stopping the timer keeps update() from replacing the readings set below.
            editor.stopTimer();

            auto& view = editor.meterView;
            view.detailed = detailedMode;
            // resized() lays out the view for the new mode before update() and painting.
            view.resized();
            view.update();
            auto& shown = Access::snapshot (view).mix;
            shown.integratedLufs = -14.2;
            shown.shortTermLufs = -12.5;
            shown.momentaryLufs = -10.1;
            shown.truePeakDbtp = -0.8;
            shown.correlationValid = true;
            shown.correlation = 0.75;

            juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
            PaintRecorder painted (image);
            {
                juce::Graphics g (painted);
                view.paint (g);
            }

            writeSnapshot (image, "MeterView_at_" + size.replace (" ", "") + ".png");
            const auto values = valuesOf (painted);
            ASSERT_GE (values.size(), 1) << size;
            // None of detailed mode's first-row readings are set, so that row shows dashes. Normal
            // mode's first row is the integrated -14.2.
            EXPECT_EQ (values[0], detailedMode ? "--" : "-14.2") << size;

            if (c.allRows)
            {
                EXPECT_EQ (values.size(), detailedMode ? 6 : 5) << size;
            }

            // The level scale's "0" label must survive even at the smallest sizes.
            EXPECT_NE (painted.findText ("0"), nullptr) << size << ": the scale's top";

            for (size_t i = 0; i < painted.texts.size(); ++i)
                for (size_t j = i + 1; j < painted.texts.size(); ++j)
                    EXPECT_FALSE (inkOf (painted.texts[i]).reduced (0.25f).intersects (inkOf (painted.texts[j]).reduced (0.25f)))
                        << size << ": \"" << painted.texts[i].text << "\" over \"" << painted.texts[j].text << "\"";
        }
    }
}

TEST (MeterView, HistoryIsFetchedOnlyInDetailedModeWithRoomForIt)
{
    struct Case { int height; bool detailedMode; bool fetched; };
    const Case cases[] { { 520, false, false }, { 459, true, false }, { 460, true, true } };

    for (const auto& c : cases)
    {
        Panel panel (320, c.height, c.detailedMode);
        Access::history (panel.view).assign (3, {});   // a stale copy; the idle engine has no history
        panel.view.update();
        // The stale three-entry copy is emptied only when update() fetches the idle engine's empty
        // history, so an unchanged copy means no fetch.
        EXPECT_EQ (Access::history (panel.view).empty(), c.fetched) << c.height;
    }
}

TEST (MeterView, HistoryLineFollowsTheShownSideAndBreaksAtGaps)
{
    Panel panel (320, 520, true);
    auto& history = Access::history (panel.view);
    // Each entry holds a time and one level per side. The mix is -12 apart from the gap at 2 s,
    // and the reference is -48 throughout.
    history = { { 0.0, -12.0, -48.0 }, { 1.0, -12.0, -48.0 }, { 2.0, minusInf, -48.0 }, { 3.0, -12.0, -48.0 }, { 4.0, -12.0, -48.0 } };

    // 520 high, detailed: the graph spans y 371..447 and x 12..308.
    const auto lineY = [] (double level) { return 447.0f + (float) (level + 60.0) * (371.0f - 447.0f) / 60.0f; };
    const juce::Colour lineColour { 0xffa4d5e5 };

    for (int source : { 0, 1 })
    {
        panel.view.meterSource = source;
        panel.paint();
        const auto level = source == 0 ? -12.0 : -48.0;
        int dark = 0, lit = 0;

        // Sample along the line: lit where it runs, dark at the mix's gap between 1 s and 3 s.
        for (int second = 0; second < 4; ++second)
        {
            // Samples the middle of each second across 296 px, at x 49, 123, 197 and 271. The
            // mix's segments from 1 to 2 s and from 2 to 3 s both touch the gap, so two samples
            // are dark.
            const auto x = 12 + juce::roundToInt ((second + 0.5) / 4.0 * 296.0);
            // On the 60 dB scale -12 maps to y 386.2 and -48 to 431.8. The pixels above and below
            // are checked too.
            const auto y = (int) lineY (level);
            const auto brightest = juce::jmax (panel.image.getPixelAt (x, y - 1).getBrightness(),
                                               panel.image.getPixelAt (x, y).getBrightness(),
                                               panel.image.getPixelAt (x, y + 1).getBrightness());
            // A sample counts as lit when it is at least half as bright as the line colour.
            const bool onLine = brightest > 0.5f * lineColour.getBrightness();
            (onLine ? lit : dark) += 1;
        }

        EXPECT_EQ (lit, source == 0 ? 2 : 4) << source;
        EXPECT_EQ (dark, source == 0 ? 2 : 0) << source;
    }
}

TEST (MeterView, ADataGapIsReportedAndHidesTheToggleAndMarker)
{
    Panel panel (320, 520, true);
    EXPECT_TRUE (panel.view.seekToggle.isVisible());

    // reportGap clears ok, and the next update() hides the toggle.
    MeterEngineTestAccess::reportGap (panel.processor.meterEngine);
    panel.view.update();
    EXPECT_FALSE (panel.view.seekToggle.isVisible());

    panel.shown().correlationValid = true;
    panel.shown().correlation = 0.5;
    const auto& painted = panel.paint();
    const auto* gap = painted.findText ("DATA GAP - RESET");
    ASSERT_NE (gap, nullptr);
    EXPECT_EQ (gap->colour, meterAlert);
    // The gap message replaces the seconds status line.
    EXPECT_EQ (painted.findText ("0.0 s measured"), nullptr);
    // All six detailed readings are still drawn during a gap.
    EXPECT_EQ (valuesOf (painted).size(), 6);

    // Normal mode: the status line says the same, the layout keeps the toggle hidden.
    panel.view.detailed = false;
    panel.view.resized();
    panel.view.update();
    EXPECT_FALSE (panel.view.seekToggle.isVisible());
    EXPECT_NE (panel.paint().findText ("DATA GAP - RESET"), nullptr);
}

TEST (MeterView, TheSeekToggleMirrorsAndSetsResetOnSeekAndTellsTheHost)
{
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            nonParameterChanges += details.nonParameterStateChanged ? 1 : 0;
        }
        int nonParameterChanges = 0;
    };

    Panel panel (320, 520, true);
    Listener listener;
    panel.processor.addListener (&listener);

    EXPECT_TRUE (panel.view.seekToggle.getToggleState());

    // The framework flips a toggle's state before it runs the click action.
    panel.view.seekToggle.setToggleState (false, juce::dontSendNotification);
    // Calling onClick after flipping the state by hand follows that order. The handler writes
    // false to resetOnSeek and sends one non-parameter change.
    panel.view.seekToggle.onClick();
    EXPECT_FALSE (panel.processor.resetOnSeek.load());
    EXPECT_EQ (listener.nonParameterChanges, 1);

    panel.processor.resetOnSeek = true;
    panel.view.update();
    // update() copies the flag back into the toggle without sending another change notification.
    EXPECT_TRUE (panel.view.seekToggle.getToggleState());
    EXPECT_EQ (listener.nonParameterChanges, 1) << "mirroring the flag is no change of state";

    panel.processor.removeListener (&listener);
}

//==============================================================================
/** The EBU 3341 case 1 tone (1 kHz at -23 dBFS per channel) played through the processor. */
struct MeteredProcessor : test::ProcessorFixture
{
    void SetUp() override
    {
        test::ProcessorFixture::SetUp();
        processor.setNonRealtime (true);   // the feed waits for the meter instead of dropping blocks
        // The play head reports playing while play() advances its time block by block.
        playHead.playing = true;
    }

    void play (double seconds)
    {
        constexpr int blockSize = 512;
        // The tone is taken per channel and absolute frame, so consecutive blocks and calls
        // continue the waveform.
        const auto tone = test::sine (1000.0, fs, (float) juce::Decibels::decibelsToGain (-23.0), 0.0);
        juce::AudioBuffer<float> buffer (2, blockSize);

        // The block count rounds seconds * fs / 512, so the time played is a whole number of
        // blocks close to the request.
        for (int b = 0; b < juce::roundToInt (seconds * fs / blockSize); ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, tone (ch, frame + i));

            processor.processBlock (buffer, midi);
            frame += blockSize;
            playHead.timeSeconds += blockSize / fs;
        }

        // Blocks until the meter engine has processed the fed audio, and fails the test if it does
        // not finish within the limit.
        ASSERT_TRUE (processor.meterEngine.waitUntilProcessed (120000));
    }

    // Absolute frame position, carried across play() calls.
    juce::int64 frame = 0;
};

TEST_F (MeteredProcessor, TheEbuMinus23ToneReadsMinus23Integrated)
{
    MeterView view (processor);
    view.setSize (320, 520);
    // Twenty seconds of tone is what the "20.0 s measured" check below expects.
    play (20.0);

    // The editor's timer ticks.
    for (int tick = 0; tick < 3; ++tick)
        view.update();

    juce::Image image (juce::Image::ARGB, 320, 520, true);
    PaintRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        view.paint (g);
    }

    juce::StringArray values;

    // Only meterText texts are collected, so an alert-coloured value would be missing from the
    // count.
    for (auto& t : recorder.texts)
        if (t.colour == meterText)
            values.add (t.text);

    ASSERT_EQ (values.size(), 5) << recorder.allTexts().joinIntoString ("|");
    EXPECT_EQ (values[0], "-23.0");   // integrated
    EXPECT_EQ (values[1], "-23.0");   // short term
    EXPECT_EQ (values[2], "-23.0");   // momentary
    EXPECT_NE (recorder.findText ("20.0 s measured"), nullptr);
    // The correlation reads 1.00 because both channels carry the same samples.
    EXPECT_NE (recorder.findText ("1.00"), nullptr) << "identical channels correlate fully";
    writeSnapshot (view, "MeterView_normal.png");

    view.detailed = true;
    view.resized();
    view.update();
    writeSnapshot (view, "MeterView_detailed.png");

    // A double click restarts both sides and the history.
    view.mouseDoubleClick (doubleClickOn (view));
    play (1.0);
    view.update();
    // Readings restart from zero, so after 1 s of tone both sides report about one second; the
    // tolerance allows for block rounding.
    EXPECT_NEAR (Access::snapshot (view).mix.seconds, 1.0, 0.06);
    EXPECT_NEAR (Access::snapshot (view).reference.seconds, 1.0, 0.06);
    // After the restart the history holds between 1 and 11 entries, so the earlier 20 s of history
    // is gone.
    EXPECT_GT (Access::history (view).size(), 0u);
    EXPECT_LE (Access::history (view).size(), 11u);
}

TEST_F (MeteredProcessor, ADoubleClickClearsADataGap)
{
    MeterView view (processor);
    view.detailed = true;
    view.setSize (320, 520);
    MeterEngineTestAccess::reportGap (processor.meterEngine);
    view.update();
    EXPECT_FALSE (view.seekToggle.isVisible());

    // Each reset raises resetGeneration by one, so comparing with the earlier value shows the
    // double click issued exactly one reset.
    const auto generation = processor.meterEngine.resetGeneration.load();
    view.mouseDoubleClick (doubleClickOn (view));
    EXPECT_EQ (processor.meterEngine.resetGeneration.load(), generation + 1);

    // Once fresh audio has been metered, the snapshot's ok flag is true again and the toggle shows
    // once more.
    play (0.2);
    view.update();
    EXPECT_TRUE (Access::snapshot (view).ok);
    EXPECT_TRUE (view.seekToggle.isVisible());
}

} // namespace
