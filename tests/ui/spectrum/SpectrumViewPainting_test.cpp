/*
 * Checks what the spectrum view paints. Each test seeds the view's spectra through
 * SpectrumViewTestAccess, paints the component, and then reads either pixels of a snapshot or the
 * texts and fills that a PaintRecorder logs. SetUp gives every test a 1000 x 400 view with a -60
 * dB floor, a 0 dB ceiling, and hold and filter at zero. levelOnRow maps a pixel row to the level
 * that lands on it, so a flat trace can be put on a chosen row and its colour read back at a
 * column clear of grid lines. record paints into a fresh image on each call and returns a recorder
 * that stays valid only until the next call.
 */
#include "ui/spectrum/SpectrumView.h"

#include "resources/Fonts.h"
#include "support/PaintRecorder.h"
#include "support/ProcessorFixture.h"
#include "ui/skins/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tallowmere
{

/** Seeds the view's spectra, as if a frame had been analysed. */
struct SpectrumViewTestAccess
{
    /** Every bin of one trace at one level, and the intake marked full. */
    static void setFlat (SpectrumView& v, int trace, float dB)
    {
        for (int k = 0; k < SpectrumView::maximumBins; ++k)
        {
            // The three spectrum arrays are laid out trace by trace, each trace taking maximumBins
            // slots, so bin k of trace t sits at t * maximumBins + k.
            const auto i = (size_t) trace * SpectrumView::maximumBins + (size_t) k;
            v.traceDb[i] = v.peakDb[i] = dB;
            // Power is the linear form of the level, 10^(dB / 10), so -30 dB stores 0.001.
            v.tracePower[i] = std::pow (10.0f, dB / 10.0f);
        }

        // With a full ring and a frame marked present, the view draws the seeded spectra instead
        // of its waiting notice, as the first painting test checks.
        v.filledSamples = v.fftSize;
        v.hasFrame = true;
    }
};

namespace test
{
namespace
{
    using Access = SpectrumViewTestAccess;

    // The colours each trace and legend are expected to paint in, compared exactly for text and
    // within a tolerance for pixels.
    const juce::Colour mixColour { 0xff51baff };
    const juce::Colour referenceColour { 0xffffa34f };
    const juce::Colour midColour { 0xff74e0af };
    const juce::Colour sideColour { 0xffc29aff };

    // A 1000 x 400 view over -60..0 dB: the plot spans x 48..962 and y 62..361.
    constexpr float plotTop = 62.0f, plotBottom = 361.0f;
    constexpr float floorDb = -60.0f, ceilingDb = 0.0f;

    /** The level whose trace line runs through the middle of pixel row y. */
    float levelOnRow (int y)
    {
        // A linear map from row to level that puts the row's centre, y + 0.5, at the floor on
        // plotBottom and at the ceiling on plotTop. Row 200 gives -60 + (200.5 - 361) * 60 / -299,
        // which is about -27.79 dB.
        return floorDb + ((float) y + 0.5f - plotBottom) * (ceilingDb - floorDb) / (plotTop - plotBottom);
    }

    struct SpectrumPaintingTest : ProcessorFixture
    {
        // The view reads the fixture's processor, so parameters written through set reach it on
        // the next paint or update.
        SpectrumView view { processor };

        void SetUp() override
        {
            // The base fixture's setup runs first, and the size and parameter writes below depend
            // on it.
            ProcessorFixture::SetUp();
            view.setSize (1000, 400);
            set ("floor", floorDb);
            set ("ceiling", ceilingDb);
            set ("hold", 0.0f);
            // With filter at zero no band shading is painted unless a test turns it on, which the
            // band shading test relies on for its empty first check.
            set ("filter", 0.0f);
        }

        /** Every trace flat: trace t at the level of row rows[t]. */
        void flatTraces (std::initializer_list<int> rows)
        {
            // Traces are numbered in list order, so the first row goes to trace 0 and the second
            // to trace 1.
            auto trace = 0;

            for (auto row : rows)
                Access::setFlat (view, trace++, levelOnRow (row));
        }

        // Rasterises the whole view at scale 1, so pixel (x, y) of the image is point (x, y) of
        // the view.
        juce::Image render() { return view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f); }

        const PaintRecorder& record()
        {
            // Each call makes a fresh cleared image, and replacing the recorder destroys the
            // previous one, so a reference from an earlier record call must not be used after
            // this.
            image = juce::Image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
            recorder = std::make_unique<PaintRecorder> (image);
            juce::Graphics g (*recorder);
            view.paintEntireComponent (g, false);
            return *recorder;
        }

        void hoverAt (juce::Point<float> p)
        {
            // Delivers a synthetic mouse move straight to the view at p, in the view's own
            // coordinates, without routing it through a window.
            view.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f,
                                              0.0f, 0.0f, 0.0f, &view, &view, juce::Time(), p, juce::Time(), 1, false));
        }

        juce::Image image;
        std::unique_ptr<PaintRecorder> recorder;
    };

    void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        // Only red, green and blue are compared, each within the tolerance; alpha is ignored, and
        // a failure prints both colours.
        const auto near = std::abs (actual.getRed() - expected.getRed()) <= tolerance
                       && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
                       && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
        EXPECT_TRUE (near) << actual.toDisplayString (false) << " vs " << expected.toDisplayString (false);
    }

    // About 1.3 kHz, between the 1k and 2k lines, clear of every vertical line.
    constexpr int clearColumn = 600;
}

//==============================================================================
TEST_F (SpectrumPaintingTest, NoticesBeforeTheFirstFrameAndBelowFiftyPixels)
{
    {
        // Before any frame the notice is centred on the plot's middle, 48 + 914 / 2 = 505, with
        // its baseline within one 11-point line below the plot's vertical middle, 62 + 149.5 =
        // 211.5.
        const auto& painted = record();
        const auto* notice = painted.findText ("Play your mix or a reference");
        ASSERT_NE (notice, nullptr);
        EXPECT_EQ (notice->colour, editorMutedText);
        EXPECT_FLOAT_EQ (notice->height, manropeFont (11.0f).getHeight());
        EXPECT_NEAR ((notice->left + notice->right) * 0.5f, 48.0f + 914.0f * 0.5f, 1.0f);
        EXPECT_GT (notice->baseline, plotTop + 299.0f * 0.5f);
        EXPECT_LT (notice->baseline, plotTop + 299.0f * 0.5f + 11.0f);
    }

    // Any seeded frame removes the waiting notice.
    flatTraces ({ 200, 300 });
    EXPECT_EQ (record().findText ("Play your mix or a reference"), nullptr);

    // At 49 px high the enlarge notice is the only text, centred on the full width at 500. At 50
    // px it is gone, so 50 is the smallest height that draws the spectrum.
    view.setSize (1000, 49);
    const auto& tiny = record();
    ASSERT_EQ (tiny.texts.size(), 1u) << tiny.allTexts().joinIntoString (" | ").toStdString();
    EXPECT_EQ (tiny.texts[0].text, "Enlarge window to view the spectrum");
    EXPECT_EQ (tiny.texts[0].colour, editorMutedText);
    EXPECT_FLOAT_EQ (tiny.texts[0].height, manropeFont (12.0f).getHeight());
    EXPECT_NEAR ((tiny.texts[0].left + tiny.texts[0].right) * 0.5f, 500.0f, 1.0f);

    view.setSize (1000, 50);
    EXPECT_EQ (record().findText ("Enlarge window to view the spectrum"), nullptr);
}

TEST_F (SpectrumPaintingTest, TitleLegendsAndTraceColoursOfEveryView)
{
    struct Trace { const char* legend; juce::Colour colour; };
    // view and source are written to the view and msSource parameters, and title says whether
    // SPECTRUM should be painted in that view.
    struct Case { int view; float source; bool title; int legendStart, cellWidth; std::vector<Trace> traces; };

    // Cell width: (1000 - start - 170) / traces, kept within 56..90.
    const Case cases[] {
        { 0, 0.0f, true,  145, 90, { { "- MIX", mixColour }, { "- REFERENCE", referenceColour } } },
        { 1, 0.0f, true,  145, 90, { { "- MIX MID", midColour }, { "- MIX SIDE", sideColour } } },
        { 1, 1.0f, true,  145, 90, { { "- REF MID", midColour }, { "- REF SIDE", sideColour } } },
        { 2, 0.0f, false, 22,  90, { { "- A MID", midColour }, { "- A SIDE", sideColour },
                                     { "- B MID", mixColour }, { "- B SIDE", referenceColour } } },
    };

    // With no fill and no tilt, each flat trace is a single horizontal line whose pixels carry the
    // trace colour.
    set ("fillOpacity", 0.0f);
    set ("displaySlope", 0.0f);
    const int rows[] = { 100, 160, 220, 280 };
    // Four traces on separate rows; a view that draws two leaves rows 220 and 280 empty.
    flatTraces ({ rows[0], rows[1], rows[2], rows[3] });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.view) + " / " + juce::String (c.source));
        set ("view", (float) c.view);
        set ("msSource", c.source);

        const auto& painted = record();
        const auto* title = painted.findText ("SPECTRUM");
        EXPECT_EQ (title != nullptr, c.title);

        if (title != nullptr)
        {
            EXPECT_EQ (title->colour, juce::Colour (0xffbfc8c3));
        }

        const auto pixels = render();

        for (size_t t = 0; t < c.traces.size(); ++t)
        {
            SCOPED_TRACE (c.traces[t].legend);
            const auto* legend = painted.findText (c.traces[t].legend);
            ASSERT_NE (legend, nullptr) << painted.allTexts().joinIntoString (" | ").toStdString();
            EXPECT_EQ (legend->colour, c.traces[t].colour);
            EXPECT_FLOAT_EQ (legend->height, manropeFont (11.0f).getHeight());
            // Legends start at legendStart and step by cellWidth. In view 2 that is (1000 - 22 -
            // 170) / 4 = 202, capped at 90, so the fourth legend sits at 22 + 3 * 90 = 292.
            EXPECT_NEAR (legend->left, (float) (c.legendStart + (int) t * c.cellWidth), 1.0f);

            // At the clear column, the pixel on a trace's row reads as that trace's colour.
            expectColourNear (pixels.getPixelAt (clearColumn, rows[t]), c.traces[t].colour);
        }

        // Views 0 and 1 draw two traces only: nothing on the rows of traces 2 and 3.
        if (c.traces.size() == 2)
            expectColourNear (pixels.getPixelAt (clearColumn, rows[2]), pixels.getPixelAt (clearColumn, rows[2] - 8));
    }
}

TEST_F (SpectrumPaintingTest, FillUnderTheFirstTraceIsAtTheFullOpacityAndUnderTheOthersAt42Percent)
{
    // A pixel between the trace line (row 150) and the plot bottom, clear of the dB lines.
    constexpr int probeRow = 230;
    // View 0 is the mix and reference pair, and zero slope keeps the traces flat, so the fill
    // under them is a plain band.
    set ("view", 0.0f);
    set ("displaySlope", 0.0f);

    struct Case { int filledTrace; juce::Colour colour; float share; };

    // Trace 0's fill takes the full opacity parameter, and trace 1's takes 0.42 of it.
    for (const auto c : { Case { 0, mixColour, 1.0f }, Case { 1, referenceColour, 0.42f } })
    {
        SCOPED_TRACE (c.filledTrace);

        // The other trace lies on the floor, where its fill has no area.
        Access::setFlat (view, c.filledTrace, levelOnRow (150));
        Access::setFlat (view, 1 - c.filledTrace, floorDb);

        set ("fillOpacity", 0.0f);
        // The unfilled pixel is the baseline. The fill blends the trace colour over it by opacity
        // * share, so the reference at 0.4 blends by 0.4 * 0.42 = 0.168.
        const auto background = render().getPixelAt (clearColumn, probeRow);

        for (auto opacity : { 0.4f, 1.0f })
        {
            SCOPED_TRACE (opacity);
            set ("fillOpacity", opacity);
            const auto expected = background.interpolatedWith (c.colour, opacity * c.share);
            expectColourNear (render().getPixelAt (clearColumn, probeRow), expected);
        }

        // Nothing is filled above the line.
        set ("fillOpacity", 0.0f);
        // Row 120 lies above the line on row 150, so it must not change when the fill turns on.
        const auto above = render().getPixelAt (clearColumn, 120);
        set ("fillOpacity", 1.0f);
        EXPECT_EQ (render().getPixelAt (clearColumn, 120), above);
    }
}

TEST_F (SpectrumPaintingTest, BandShadingSpansTheSoloBandOverThePlotHeight)
{
    // The shading is the accent colour at alpha 0.09; fillsIn returns the recorded fills in that
    // colour.
    const auto shading = editorAccent.withAlpha (0.09f);
    set ("low", 200.0f);
    set ("high", 2000.0f);

    // With filter off nothing is shaded, even though a band is set.
    EXPECT_TRUE (record().fillsIn (shading).empty());

    set ("filter", 1.0f);
    const auto fills = record().fillsIn (shading);
    ASSERT_EQ (fills.size(), 1u);

    const auto area = fills[0].area;
    // The single fill runs from the low band edge to the high one across x, and over the full plot
    // height.
    EXPECT_NEAR (area.getX(), view.frequencyToX (200.0f), 0.01f);
    EXPECT_NEAR (area.getRight(), view.frequencyToX (2000.0f), 0.01f);
    EXPECT_FLOAT_EQ (area.getY(), plotTop);
    EXPECT_FLOAT_EQ (area.getBottom(), plotBottom);
}

TEST_F (SpectrumPaintingTest, HoverReadoutNamesTheFrequencyAndLevelUnderThePointer)
{
    flatTraces ({ 300, 330 });

    // A third of the way along 20 Hz..20 kHz is 200 Hz; the plot's middle row is -30 dB.
    const juce::Point<float> pointer { 48.0f + 914.0f / 3.0f, (plotTop + plotBottom) * 0.5f };
    // The pointer lies a third of the way along the plot and on its middle row, which the readout
    // should name as 200 Hz and -30.0 dB.
    hoverAt (pointer);

    const auto& painted = record();
    const auto* readout = painted.findText ("200 Hz  /  -30.0 dB");
    ASSERT_NE (readout, nullptr) << painted.allTexts().joinIntoString (" | ").toStdString();
    EXPECT_EQ (readout->colour, editorText);
    EXPECT_FLOAT_EQ (readout->height, manropeFont (11.0f).getHeight());
    // The readout text starts 16 px right of the pointer.
    EXPECT_NEAR (readout->left, pointer.x + 10.0f + 6.0f, 1.0f);

    // x 970 lies right of the plot's 962 edge, and there no frequency readout is painted.
    hoverAt ({ 970.0f, pointer.y });
    EXPECT_FALSE (record().allTexts().joinIntoString ("|").contains (" Hz"));
}

} // namespace test
} // namespace tallowmere
