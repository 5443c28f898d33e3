/*
 * Checks ReferenceWaveform by painting it through a PaintRecorder and inspecting the recorded
 * texts and fills, with no live playback involved. The Well fixture owns an idle
 * ReferenceProcessor and the waveform under test. Each test sets the slot through show or
 * setSlotInfo, may set the processor's position, and then paints. Every paint builds a fresh image
 * and recorder, so references taken from an earlier paint must not be used after a later one.
 * Checks cover time formatting, the title, layout per size, peak columns, play progress, section
 * shading, the nine-slice frame and snapshot images.
 */
#include "ui/views/ReferenceWaveform.h"

#include "engine/ReferenceProcessor.h"
#include "support/PaintRecorder.h"
#include "support/Snapshots.h"
#include "ui/skins/Palette.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{

using namespace tallowmere;
using test::PaintRecorder;
using test::writeSnapshot;

// Expected colours, compared with == against recorded fills, so they must equal the component's
// drawing colours exactly.
const juce::Colour nameColour { 0xffc9d4ce };
const juce::Colour detailColour { 0xff8b9fa3 };
const juce::Colour played { 0xffffa34f };
const juce::Colour unplayed { 0xff65818b };
const juce::Colour playHead { 0xffd3dfd7 };

// Non-finite inputs for the time formatting and play position cases.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Loads the embedded well artwork through ImageCache, and is also used as the reference image for
// the nine-slice comparison.
juce::Image wellArt()
{
    return juce::ImageCache::getFromMemory (BinaryData::wellapproved_png, BinaryData::wellapproved_pngSize);
}

/** A waveform component of a given size over an idle processor. */
struct Well
{
    // The waveform is given the processor member, and it is valid here only because processor is
    // declared before waveform; swapping the two fields would hand over an unconstructed
    // processor.
    Well (int width, int height, juce::Image art = {}) : waveform (processor, std::move (art))
    {
        waveform.setSize (width, height);
    }

    // The default path gives the title "Song", which the layout test searches for.
    void show (double lengthSeconds, std::vector<float> points, juce::String path = "/refs/Song.wav")
    {
        SlotInfo info;
        info.path = std::move (path);
        info.lengthSeconds = lengthSeconds;
        info.waveform = std::move (points);
        waveform.setSlotInfo (std::move (info));
    }

    const PaintRecorder& paint()
    {
        // The image is rebuilt at the component's current size, so a resize between paints is
        // picked up; replacing the recorder destroys the previous one, leaving references from
        // earlier paints dangling.
        image = juce::Image (juce::Image::ARGB, waveform.getWidth(), waveform.getHeight(), true);
        recorder = std::make_unique<PaintRecorder> (image);
        // The Graphics context draws into the recorder, which keeps what was drawn after g is
        // gone.
        juce::Graphics g (*recorder);
        waveform.paint (g);
        return *recorder;
    }

    /** The peak columns drawn, left to right: vertical lines in either progress colour. */
    std::vector<PaintRecorder::Fill> columns()
    {
        std::vector<PaintRecorder::Fill> result;

        // Only solid fills exactly 1 px wide in the two progress colours count: the play head has
        // its own colour, and the section shade has alpha below 255, so neither matches.
        for (auto& f : paint().fills)
            if (f.fill.isColour() && (f.fill.colour == played || f.fill.colour == unplayed) && f.area.getWidth() == 1.0f)
                result.push_back (f);

        return result;
    }

    ReferenceProcessor processor;
    ReferenceWaveform waveform;
    juce::Image image;
    std::unique_ptr<PaintRecorder> recorder;
};

//==============================================================================
TEST (ReferenceWaveform, FormatsTimesAsMinutesAndSeconds)
{
    // Times are truncated rather than rounded: 59.99 gives 00:59 and 75.9 gives 01:15. Minutes are
    // not capped, so 6000 s gives 100:00, while 1e12 falls outside the shown range and gives the
    // placeholder.
    struct Case { double seconds; const char* text; };

    const Case cases[] {
        { 0.0, "00:00" },     { 59.99, "00:59" },   { 75.9, "01:15" },    { 600.0, "10:00" },
        { 3599.9, "59:59" },  { 6000.0, "100:00" },
        // A damaged state or a failed read: no time to show.
        { nan, "--:--" },     { inf, "--:--" },     { -inf, "--:--" },    { 1.0e12, "--:--" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatTime (c.seconds), c.text) << c.seconds;
}

TEST (ReferenceWaveform, AnEmptySlotInvitesALoad)
{
    // At 800 px wide and 120 px high the title column is 245 px, so the title must sit between x
    // 12 and 233, with its baseline in the band from 56 to 75.
    Well well (800, 120);
    const auto& painted = well.paint();

    const auto* name = painted.findText ("Load or drop a reference");
    ASSERT_NE (name, nullptr) << painted.allTexts().joinIntoString ("|");
    EXPECT_EQ (name->colour, nameColour);
    EXPECT_GE (name->left, 12.0f);
    EXPECT_LE (name->right, 12.0f + 245.0f - 24.0f);
    EXPECT_GT (name->baseline, 56.0f);
    EXPECT_LT (name->baseline, 56.0f + 19.0f);

    const auto* time = painted.findText ("00:00 / 00:00");
    ASSERT_NE (time, nullptr) << painted.allTexts().joinIntoString ("|");
    EXPECT_EQ (time->colour, detailColour);
    EXPECT_GT (time->baseline, 75.0f);
    EXPECT_LT (time->baseline, 75.0f + 18.0f);

    const auto* placeholder = painted.findText ("Reference waveform");
    ASSERT_NE (placeholder, nullptr);
    EXPECT_EQ (placeholder->colour, detailColour);
    // The placeholder is centred over the peak area, which runs from the 245 px title column to
    // the 800 px right edge, giving a centre of 522.5 ± 1.5.
    EXPECT_NEAR ((placeholder->left + placeholder->right) * 0.5f, (245.0f + 800.0f) * 0.5f, 1.5f);
    // Both flags start true, so the test also fails if the call leaves them unset.
    bool clicks = true, childClicks = true;
    well.waveform.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks) << "clicks reach what lies below";
}

TEST (ReferenceWaveform, ShowsTheFileNameAndWhileLoadingSaysSo)
{
    Well well (800, 120);
    SlotInfo info;
    info.path = "/refs/Night Drive.final.flac";
    info.lengthSeconds = 75.9;
    info.loading = true;
    well.waveform.setSlotInfo (std::move (info));
    // 59.99 s of 75.9 s is formatted as "00:59 / 01:15".
    well.processor.referencePositionSeconds = 59.99;
    const auto& painted = well.paint();

    EXPECT_NE (painted.findText ("Night Drive.final"), nullptr) << painted.allTexts().joinIntoString ("|");
    EXPECT_NE (painted.findText ("00:59 / 01:15"), nullptr);
    EXPECT_NE (painted.findText (juce::CharPointer_UTF8 ("Loading reference\xe2\x80\xa6")), nullptr);
    // The slot has no waveform points here, and no peak columns are drawn.
    EXPECT_TRUE (well.columns().empty());
}

TEST (ReferenceWaveform, TheTitleIsTheFileNameWhereverThePathWasSaved)
{
    // Paths use forward slashes, backslashes, a UNC prefix or both kinds of separator. The title
    // is what follows the last separator with only the final extension removed, so "Night
    // Drive.final.flac" keeps ".final".
    const std::pair<const char*, const char*> cases[] {
        { "/refs/Night Drive.final.flac", "Night Drive.final" },
        { "C:\\Music\\Mixes\\Song Final.wav", "Song Final" },
        { "\\\\studio\\refs\\Take 3.aiff", "Take 3" },
        { "D:/Masters/Album/02 Hold.wav", "02 Hold" },
    };

    for (const auto& [path, title] : cases)
    {
        Well well (800, 120);
        well.show (60.0, {}, path);
        const auto& painted = well.paint();
        const auto* name = painted.findText (title);
        ASSERT_NE (name, nullptr) << path << ": " << painted.allTexts().joinIntoString ("|");
        EXPECT_EQ (name->colour, nameColour);
        // The free function referenceName must agree with the painted title.
        EXPECT_EQ (referenceName (path), title);
    }
}

TEST (ReferenceWaveform, ANonFinitePositionShowsNoTime)
{
    Well well (800, 120);
    well.show (60.0, std::vector<float> (512, 0.5f));

    // Only the position part becomes "--:--"; the 60 s length still shows as "01:00".
    for (auto position : { nan, inf })
    {
        well.processor.referencePositionSeconds = position;
        EXPECT_NE (well.paint().findText ("--:-- / 01:00"), nullptr) << position;
    }
}

TEST (ReferenceWaveform, LayoutFollowsWidthAndHeight)
{
    // Title column T = min(w, 0.55 w, 190 below 70 px high else 245); peaks from T + 12, 10 down.
    struct Case { int width, height; float titleWidth; bool timeLine; };

    // Example: 300 px wide gives T = min(300, 165, 245) = 165 and 300 − 165 − 24 = 111 columns. At
    // 1600 × 69, T is 190 and the time line is dropped.
    const Case cases[] {
        { 1600, 120, 245.0f, true },
        { 1600, 100, 245.0f, true },
        { 1600, 69, 190.0f, false },
        { 300, 120, 165.0f, true },
        { 300, 60, 165.0f, false },
    };

    for (const auto& c : cases)
    {
        Well well (c.width, c.height);
        well.show (60.0, std::vector<float> (512, 0.5f));
        const auto columns = well.columns();
        const auto& painted = *well.recorder;

        const auto peakX = c.titleWidth + 12.0f;
        // The peak area is inset by 12 px on each side of its span and by 10 px top and bottom.
        const auto peakWidth = (float) c.width - c.titleWidth - 24.0f;
        const auto peakHeight = (float) c.height - 20.0f;
        const auto centre = 10.0f + 0.5f * peakHeight;

        // One column per whole pixel of peak width; the width is truncated, not rounded.
        ASSERT_EQ ((int) columns.size(), (int) peakWidth) << c.width << "x" << c.height;
        EXPECT_EQ (columns.front().area.getX(), (float) juce::roundToInt (peakX));
        // A 0.5 point spans 0.5 × 0.94 of the peak height around the centre. At 120 px high that
        // is 47 px each side of y 60, from 36.5 to 83.5.
        EXPECT_NEAR (columns.front().area.getY(), centre - 0.5f * 0.47f * peakHeight, 0.01f);
        EXPECT_NEAR (columns.front().area.getBottom(), centre + 0.5f * 0.47f * peakHeight, 0.01f);

        const auto* name = painted.findText ("Song");
        ASSERT_NE (name, nullptr);
        // Below 70 px high the text block moves up to 38 and the time line is omitted.
        const auto textTop = c.height < 70 ? 38.0f : 56.0f;
        EXPECT_GT (name->baseline, textTop) << c.width << "x" << c.height;
        EXPECT_LT (name->baseline, textTop + 19.0f);
        // The title must end before the title column's 24 px inset, plus half a pixel of
        // tolerance.
        EXPECT_LE (name->right, 12.0f + c.titleWidth - 24.0f + 0.5f);
        EXPECT_EQ (painted.findText ("00:00 / 01:00") != nullptr, c.timeLine) << c.width << "x" << c.height;
    }
}

TEST (ReferenceWaveform, ColumnsTakeTheLargestPointTheyCoverAndStayInsideTheWell)
{
    // 72 x 120: the peak area is 8.4 px wide (8 columns) and 100 high.
    struct Case { int width; std::vector<float> points; std::vector<float> peaks; };

    // At 72 px wide, T = 39.6 and the peak width is 8.4, giving 8 columns from x 52. Eight points
    // map one to one, and four points each fill two columns. Sixteen points take the larger of
    // each pair, so (0.1, 0.9) gives 0.9. Points outside 0..1 are clamped: 3.0 gives 1.0 and −1.0
    // gives 0.
    const Case cases[] {
        { 72, { 0.1f, 0.9f, 0.2f, 0.3f, 0.8f, 0.1f, 0.4f, 0.5f }, { 0.1f, 0.9f, 0.2f, 0.3f, 0.8f, 0.1f, 0.4f, 0.5f } },
        { 72, { 0.2f, 0.4f, 0.6f, 0.8f }, { 0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f } },
        { 72, { 0.1f, 0.9f, 0.2f, 0.3f, 0.8f, 0.1f, 0.4f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.7f },
              { 0.9f, 0.3f, 0.8f, 0.5f, 0.0f, 0.0f, 0.0f, 0.7f } },
        { 72, { 3.0f, 1.0f, -1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
    };

    for (const auto& c : cases)
    {
        Well well (c.width, 120);
        well.show (60.0, c.points);
        const auto columns = well.columns();
        // Zero-filled, so a column whose fill was not recorded reads as a zero peak.
        std::vector<float> drawn (8, 0.0f);

        for (auto& f : columns)
        {
            // The column index is x minus the rounded peak start; 0.55 × 72 + 12 = 51.6, which
            // rounds to 52.
            const auto i = (int) f.area.getX() - juce::roundToInt (0.55f * (float) c.width + 12.0f);
            ASSERT_TRUE (juce::isPositiveAndBelow (i, 8));
            EXPECT_LE (f.area.getHeight(), 0.94f * 100.0f + 0.001f);
            EXPECT_GE (f.area.getY(), 10.0f);
            // A full-scale peak is 0.94 × 100 = 94 px tall, so the height over 94 recovers the
            // point value.
            drawn[(size_t) i] = f.area.getHeight() / 94.0f;
        }

        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR (drawn[i], c.peaks[i], 0.001f) << "column " << i;
    }
}

TEST (ReferenceWaveform, PlayedColumnsAndThePlayHeadFollowThePosition)
{
    // 1600 x 120: the peak area runs from x 257, 1331 px wide.
    constexpr float peakX = 257.0f, peakWidth = 1331.0f;

    struct Case { double position; int playedColumns; float headX; };

    // A column counts as played when its x lies before the head position. At 30 s the head is at
    // 257 + 665.5 = 922.5, so columns 0..665 (x up to 922) are played. Positions past the end or
    // below zero clamp to the edges.
    const Case cases[] {
        { 0.0, 0, peakX },
        { 30.0, 666, peakX + 0.5f * peakWidth },   // columns 0..665 lie before the half
        { 60.0, 1331, peakX + peakWidth },
        { 95.0, 1331, peakX + peakWidth },         // past the end: all played, head at the right edge
        { -5.0, 0, peakX },
    };

    for (const auto& c : cases)
    {
        Well well (1600, 120);
        well.show (60.0, std::vector<float> (512, 0.5f));
        well.processor.referencePositionSeconds = c.position;
        const auto columns = well.columns();
        int playedColumns = 0;

        for (auto& f : columns)
            playedColumns += f.fill.colour == played ? 1 : 0;

        EXPECT_EQ (playedColumns, c.playedColumns) << c.position;

        const auto heads = well.recorder->fillsIn (playHead);
        // Exactly one play-head fill is drawn, and it spans the full peak area height from y 10 to
        // 110.
        ASSERT_EQ (heads.size(), 1u);
        EXPECT_EQ (heads[0].area.getX(), (float) juce::roundToInt (c.headX)) << c.position;
        EXPECT_EQ (heads[0].area.getY(), 10.0f);
        EXPECT_EQ (heads[0].area.getHeight(), 100.0f);
    }
}

TEST (ReferenceWaveform, TheSelectedSectionIsShadedOverThePeaks)
{
    constexpr float peakX = 257.0f, peakWidth = 1331.0f;

    struct Case { int sectionIndex; double start, end; bool shaded; float x, width; };

    // Index −1 means no section is selected. For 15..30 s of 60 s the shade starts at 257 + 0.25 ×
    // 1331 = 589.75 and is 332.75 px wide. An end that is not after the start covers the whole
    // length.
    const Case cases[] {
        { -1, 10.0, 20.0, false, 0.0f, 0.0f },
        { 1, 15.0, 30.0, true, peakX + 0.25f * peakWidth, 0.25f * peakWidth },
        { 1, 30.0, 30.0, true, peakX, peakWidth },   // an empty section plays, and shows, the whole length
        { 4, 40.0, 10.0, true, peakX, peakWidth },
    };

    for (const auto& c : cases)
    {
        Well well (1600, 120);
        well.show (60.0, std::vector<float> (512, 0.5f));
        // The sections are edited after show so that the values set here are the ones painted.
        well.waveform.shownSlot.sectionIndex = c.sectionIndex;

        for (auto& section : well.waveform.shownSlot.sections)
            section = { "S", c.start, c.end };

        const auto& painted = well.paint();
        std::vector<PaintRecorder::Fill> shades;

        for (auto& f : painted.fills)
            if (f.fill.isColour() && f.fill.colour.withAlpha (1.0f) == played && f.fill.colour.getAlpha() < 255)
                shades.push_back (f);

        ASSERT_EQ (shades.size(), c.shaded ? 1u : 0u) << c.sectionIndex;

        if (c.shaded)
        {
            EXPECT_NEAR (shades[0].fill.colour.getFloatAlpha(), 0.18f, 0.005f);
            EXPECT_NEAR (shades[0].area.getX(), c.x, 0.01f);
            EXPECT_NEAR (shades[0].area.getWidth(), c.width, 0.01f);
            EXPECT_EQ (shades[0].area.getY(), 10.0f);
            EXPECT_EQ (shades[0].area.getHeight(), 100.0f);
        }
    }
}

TEST (ReferenceWaveform, TheWellArtworkFramesTheWholeComponentAtEverySize)
{
    // One Well is resized across all three sizes, so each paint must follow the new size.
    Well well (400, 104, wellArt());

    for (auto [width, height] : { std::pair { 400, 104 }, std::pair { 965, 104 }, std::pair { 965, 56 } })
    {
        well.waveform.setSize (width, height);
        well.paint();

        juce::Image direct (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (direct);
            // The expected frame is the artwork nine-sliced over the full bounds at the same size.
            drawNineSlice (g, wellArt(), { 0.0f, 0.0f, (float) width, (float) height }, 20, 10.0f);
        }

        // Along the edges, clear of the texts, the frame is the stretched artwork.
        int compared = 0, different = 0;
        const auto compare = [&] (int x, int y)
        {
            ++compared;
            different += well.image.getPixelAt (x, y).getARGB() != direct.getPixelAt (x, y).getARGB() ? 1 : 0;
        };

        // Every 7th x in the top three rows is sampled; the bottom rows are sampled only right of
        // x 260, where no text is drawn.
        for (int x = 0; x < width; x += 7)
            for (int y : { 0, 1, 2, height - 3, height - 2, height - 1 })
                if (y < 3 || x > 260)
                    compare (x, y);

        // Every 5th y in the three outermost columns on each side is sampled.
        for (int y = 0; y < height; y += 5)
            for (int x : { 0, 1, 2, width - 3, width - 2, width - 1 })
                compare (x, y);

        EXPECT_EQ (different, 0) << width << "x" << height << ", of " << compared << " pixels";
        // This guards against the comparison passing only because both images are transparent
        // there.
        EXPECT_NE (direct.getPixelAt (width / 2, 1).getAlpha(), 0) << "the artwork covers the edge";
    }
}

TEST (ReferenceWaveform, TakesOverTheWaveformPointsWithoutCopying)
{
    Well well (800, 120);
    SlotInfo info;
    info.waveform.assign (512, 0.25f);
    // The buffer's address is recorded before the move; seeing the same address afterwards shows
    // that setSlotInfo took over the vector's storage.
    const auto* points = info.waveform.data();
    well.waveform.setSlotInfo (std::move (info));
    EXPECT_EQ (well.waveform.shownSlot.waveform.data(), points);
}

TEST (ReferenceWaveform, Snapshots)
{
    std::vector<float> points (512);

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto t = (double) i / (double) points.size();
        // Synthetic peaks ranging from 0.35 to 0.8: |sin 19t| swings between 0 and 1, and 0.6 +
        // 0.4 sin 3t stays between 0.6 and 1 because 3t stays below π.
        points[i] = (float) (0.35 + 0.45 * std::abs (std::sin (t * 19.0)) * (0.6 + 0.4 * std::sin (t * 3.0)));
    }

    for (auto [name, width, height] : { std::tuple { "ReferenceWaveform_detailed", 1000, 120 },
                                        std::tuple { "ReferenceWaveform_simple", 800, 62 } })
    {
        Well well (width, height, wellArt());
        // A length of 212.4 s is shown as "03:32", and the position of 75.9 s as "01:15".
        well.show (212.4, points, "/refs/Night Drive (Master).wav");
        well.waveform.shownSlot.sectionIndex = 2;
        well.waveform.shownSlot.sections[2] = { "Chorus", 60.0, 105.0 };
        well.processor.referencePositionSeconds = 75.9;
        const auto columns = well.columns();
        // The recorder is read after columns(), because columns() repaints and any earlier
        // reference would be stale.
        const auto& painted = *well.recorder;
        writeSnapshot (well.image, juce::String (name) + ".png");

        // What the picture shows: the title, the time line only in the taller well, the
        // peaks coloured up to the play position, the shaded section and the well's rim.
        EXPECT_NE (painted.findText ("Night Drive (Master)"), nullptr) << name;
        EXPECT_EQ (painted.findText ("01:15 / 03:32") != nullptr, height >= 70) << name;

        // At 1000 × 120, T = 245 and the peaks span 731 px from x 257. At 800 × 62, T = 190 and
        // the peaks span 586 px from x 202.
        const auto titleWidth = juce::jmin (0.55f * (float) width, height < 70 ? 190.0f : 245.0f);
        const juce::Rectangle<float> peaks (titleWidth + 12.0f, 10.0f, (float) width - titleWidth - 24.0f, (float) height - 20.0f);
        const auto headX = peaks.getX() + (float) (75.9 / 212.4) * peaks.getWidth();
        ASSERT_EQ ((int) columns.size(), (int) peaks.getWidth()) << name;

        for (auto& column : columns)
        {
            // Columns within 1 px of the head are skipped, since rounding at that boundary can
            // land either way.
            if (std::abs (column.area.getX() - headX) > 1.0f)
            {
                EXPECT_EQ (column.fill.colour, column.area.getX() < headX ? played : unplayed) << name << " at " << column.area.getX();
            }
        }

        // The shade is found by an exact match on the played colour at alpha 0.18.
        const auto shade = painted.fillsIn (juce::Colour (0xffffa34f).withAlpha (0.18f));
        ASSERT_EQ (shade.size(), 1u) << name;
        EXPECT_NEAR (shade[0].area.getX(), peaks.getX() + (float) (60.0 / 212.4) * peaks.getWidth(), 0.01f);
        EXPECT_NEAR (shade[0].area.getWidth(), (float) (45.0 / 212.4) * peaks.getWidth(), 0.01f);

        // The top and left edges must be non-transparent, showing that the artwork rim was drawn.
        EXPECT_GT (well.image.getPixelAt (width / 2, 1).getAlpha(), 0) << name << ": the rim is drawn";
        EXPECT_GT (well.image.getPixelAt (1, height / 2).getAlpha(), 0) << name;
    }

    // An empty slot drawn with artwork shows the load prompt and placeholder and no peak columns.
    Well empty (1000, 120, wellArt());
    const auto& painted = empty.paint();
    writeSnapshot (empty.image, "ReferenceWaveform_empty.png");
    EXPECT_NE (painted.findText ("Load or drop a reference"), nullptr);
    EXPECT_NE (painted.findText ("Reference waveform"), nullptr);
    EXPECT_TRUE (empty.columns().empty());
}

} // namespace
