#include "ui/spectrum/SpectrumView.h"

#include "support/Snapshots.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace tallowmere
{

/** Seeds the view's spectra and swaps its trace renderer. */
struct SpectrumViewTestAccess
{
    using Spectrum = std::function<std::pair<float, float> (int trace, int bin)>;

    /** Level and peak of every bin of every trace, as if analysed with the planned FFT. */
    static void seed (SpectrumView& v, const Spectrum& spectrum)
    {
        for (int t = 0; t < SpectrumView::numTraces; ++t)
        {
            for (int k = 0; k < SpectrumView::maximumBins; ++k)
            {
                const auto [level, peak] = spectrum (t, k);
                const auto i = (size_t) t * SpectrumView::maximumBins + (size_t) k;
                v.traceDb[i] = level;
                v.peakDb[i] = std::max (level, peak);
                v.tracePower[i] = std::pow (10.0f, level / 10.0f);
            }
        }

        v.filledSamples = v.fftSize;
        v.hasFrame = true;
    }

    /** Every point of a trace as painted, beside the same point read bin by bin. */
    static void comparePoints (const SpectrumView& v, int trace, const juce::String& name)
    {
        const auto plot = v.plotArea();
        std::vector<SpectrumView::TracePoint> points;
        v.tracePoints (trace, plot, points);
        const auto spacing = plot.width / (float) (points.size() - 1);
        const auto smoothing = v.parameterValue ("smoothing");
        const auto slope = v.parameterValue ("displaySlope");

        for (const auto& point : points)
        {
            const auto hz = plot.axis.toFrequency (point.x);
            const auto scanned = v.levelAt (trace, hz, point.x, spacing * 0.5f, smoothing, plot.axis);
            const auto tilt = std::log2 (hz / 1000.0f) * slope;
            ASSERT_NEAR (point.level, juce::jlimit (plot.floor, plot.ceiling, scanned.level + tilt), 1.0e-3f) << name << " at " << hz;
            ASSERT_EQ (point.peak, juce::jlimit (plot.floor, plot.ceiling, scanned.peak + tilt)) << name << " at " << hz;
        }
    }

    static void useRenderer (SpectrumView& v, std::unique_ptr<TraceRenderer> renderer)
    {
        v.traceRenderer = std::move (renderer);
    }
};

namespace test
{

namespace
{
    using Access = SpectrumViewTestAccess;

    /** How far two renders of one picture are apart, over every channel of every pixel. */
    struct Difference
    {
        int percentile99 = 0, largest = 0;
        double shareAbove = 0.0; // of the channel values that differ by more than `visible`
        static constexpr int visible = 48;
    };

    Difference compare (const juce::Image& a, const juce::Image& b)
    {
        std::array<juce::int64, 256> histogram {};
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto* pa = da.getPixelPointer (x, y);
                const auto* pb = db.getPixelPointer (x, y);

                for (int c = 0; c < da.pixelStride; ++c)
                    ++histogram[(size_t) std::abs ((int) pa[c] - (int) pb[c])];
            }
        }

        const auto total = (juce::int64) a.getWidth() * a.getHeight() * da.pixelStride;
        Difference d;
        juce::int64 seen = 0, above = 0;

        for (int v = 0; v < 256; ++v)
        {
            if (seen < total * 99 / 100)
                d.percentile99 = v;

            seen += histogram[(size_t) v];
            d.largest = histogram[(size_t) v] > 0 ? v : d.largest;
            above += v > Difference::visible ? histogram[(size_t) v] : 0;
        }

        d.shareAbove = (double) above / (double) total;
        return d;
    }

    /** The absolute difference, magnified 4 times, for looking at. */
    juce::Image differenceImage (const juce::Image& a, const juce::Image& b)
    {
        juce::Image result (juce::Image::RGB, a.getWidth(), a.getHeight(), true);

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
                const auto channel = [] (juce::uint8 p, juce::uint8 q) { return (juce::uint8) std::min (255, 4 * std::abs (p - q)); };
                result.setPixelAt (x, y, juce::Colour (channel (pa.getRed(), pb.getRed()), channel (pa.getGreen(), pb.getGreen()),
                                                       channel (pa.getBlue(), pb.getBlue())));
            }
        }

        return result;
    }

    //==============================================================================
    /** A view over a processor at 48 kHz, showing all four traces with fill and peak hold. */
    struct SpectrumTraceDrawingTest : ::testing::Test
    {
        ReferenceProcessor processor;
        SpectrumView view { processor };

        void SetUp() override
        {
            processor.prepareToPlay (48000.0, 512);
            set ("view", 2.0f);
            set ("hold", 1.0f);
            set ("fillOpacity", 0.4f);
            set ("floor", -90.0f);
            set ("ceiling", 0.0f);
            view.setSize (1000, 400);
            view.update();
        }

        void set (const char* id, float value) { processor.setParameterValue (id, value); }

        juce::Image render (std::unique_ptr<TraceRenderer> renderer, float scale,
                            juce::Image::PixelFormat format = juce::Image::ARGB)
        {
            Access::useRenderer (view, std::move (renderer));
            juce::Image image (format, juce::roundToInt ((float) view.getWidth() * scale),
                               juce::roundToInt ((float) view.getHeight() * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            view.paint (g);
            return image;
        }

        juce::Image reference (float scale, juce::Image::PixelFormat format = juce::Image::ARGB)
        {
            return render (std::make_unique<PathTraceRenderer>(), scale, format);
        }

        /** Drawn by a column renderer, which must have drawn every trace into the image itself:
            its fallback draws what the reference draws, so no comparison would tell.
        */
        juce::Image columns (float scale, juce::Image::PixelFormat format = juce::Image::ARGB)
        {
            auto renderer = std::make_unique<ColumnTraceRenderer>();
            const auto& drawing = *renderer;
            auto image = render (std::move (renderer), scale, format);
            EXPECT_EQ (drawing.getNumDirectDraws(), SpectrumView::numTraces) << "scale " << scale;
            return image;
        }
    };

    /** Pink-ish noise: a falling slope with a few dB of scatter per bin, peaks above it. */
    std::pair<float, float> noise (int trace, int bin)
    {
        juce::Random random ((juce::int64) (trace * 100003 + bin));
        const auto slope = -20.0f - 4.0f * (float) trace - 3.0f * std::log2 ((float) std::max (bin, 1));
        const auto level = slope + 8.0f * (random.nextFloat() - 0.5f);
        return { level, level + 6.0f * random.nextFloat() };
    }

    /** A sine at 1 kHz: the window's main lobe over a floor far below the plot. */
    std::pair<float, float> sine (int trace, int bin)
    {
        const auto centre = 1000.0f * 8192.0f / 48000.0f + (float) trace * 7.0f;
        const auto distance = std::abs ((float) bin - centre);
        const auto level = distance < 2.0f ? -6.0f - 6.0f * distance * distance : -140.0f;
        return { level, level + 3.0f };
    }

    /** Cliffs: 70 dB steps every few bins, so most of the line is near vertical. */
    std::pair<float, float> cliffs (int trace, int bin)
    {
        const auto high = ((bin / (3 + trace)) % 2) == 0;
        return { high ? -12.0f : -82.0f, high ? -6.0f : -60.0f };
    }

    /** Above the ceiling below 1 kHz, below the floor above it. */
    std::pair<float, float> clamped (int trace, int bin)
    {
        const auto low = bin < 170 + 10 * trace;
        return { low ? 12.0f : -130.0f, low ? 20.0f : -125.0f };
    }
}

//==============================================================================
TEST_F (SpectrumTraceDrawingTest, ColumnsDrawWhatThePathStrokesDraw)
{
    // Near-vertical lines packed closer than the line width are where the outline's sampling
    // shows most; everywhere else the two agree to within a step or two.
    struct Case { const char* name; std::pair<float, float> (*spectrum) (int, int); int percentile99; };

    for (const auto c : { Case { "noise", noise, 2 }, Case { "sine", sine, 2 }, Case { "cliffs", cliffs, 5 },
                          Case { "clamped", clamped, 2 } })
    {
        Access::seed (view, c.spectrum);

        for (const auto smoothing : { 0.0f, 0.33f })
        {
            set ("smoothing", smoothing);

            for (const auto scale : { 1.0f, 2.0f })
            {
                const auto expected = reference (scale);
                const auto actual = columns (scale);
                const auto d = compare (expected, actual);
                const auto name = juce::String (c.name) + (smoothing > 0.0f ? "-smoothed" : "") + "-" + juce::String ((int) scale) + "x";

                EXPECT_LE (d.percentile99, c.percentile99) << name;
                EXPECT_LT (d.largest, 64) << name;
                EXPECT_LT (d.shareAbove, 1.0e-6) << name;

                writeSnapshot (expected, "SpectrumTraceDrawing/" + name + "-paths.png");
                writeSnapshot (actual, "SpectrumTraceDrawing/" + name + "-columns.png");
                writeSnapshot (differenceImage (expected, actual), "SpectrumTraceDrawing/" + name + "-difference.png");
            }
        }
    }
}

TEST_F (SpectrumTraceDrawingTest, PaintedPointsReadTheSameBandsAsABinByBinScan)
{
    set ("floor", -150.0f);
    set ("ceiling", 10.0f);

    for (const auto order : { 0.0f, 4.0f })
    {
        set ("fftOrder", order);
        view.update();
        Access::seed (view, noise);

        for (const auto smoothing : { 0.0f, 0.33f, 1.0f })
        {
            set ("smoothing", smoothing);

            for (int trace = 0; trace < SpectrumView::numTraces; ++trace)
                Access::comparePoints (view, trace, "order " + juce::String (order) + ", smoothing " + juce::String (smoothing));
        }
    }
}

TEST_F (SpectrumTraceDrawingTest, APartialPaintDrawsOnlyInsideItsClip)
{
    Access::seed (view, noise);

    // The renderer blends four columns at a time: clips on those blocks' edges and across them,
    // and at the plot's ends.
    struct Case { juce::Rectangle<int> clip, band; float scale; };
    std::vector<Case> cases;

    for (const auto scale : { 1.0f, 2.0f })
    {
        cases.push_back ({ { 300, 120, 220, 90 }, { 700, 0, 40, 400 }, scale });
        cases.push_back ({ { 301, 117, 218, 93 }, { 703, 0, 41, 400 }, scale });
        cases.push_back ({ { 47, 60, 5, 300 }, { 961, 0, 3, 400 }, scale });
    }

    for (const auto& [clip, band, scale] : cases)
    {
        SCOPED_TRACE (clip.toString() + " and " + band.toString() + " at scale " + juce::String (scale));
        const auto whole = columns (scale);
        juce::Image part (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);

        {
            juce::Graphics g (part);
            g.addTransform (juce::AffineTransform::scale (scale));
            juce::RectangleList<int> region (clip);
            region.add (band);
            g.reduceClipRegion (region);
            view.paint (g);
        }

        const juce::Image::BitmapData a (whole, juce::Image::BitmapData::readOnly), b (part, juce::Image::BitmapData::readOnly);
        auto inside = 0, outsideDrawn = 0, insideDifferent = 0;

        for (int y = 0; y < whole.getHeight(); ++y)
        {
            for (int x = 0; x < whole.getWidth(); ++x)
            {
                const auto point = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f) / scale;
                const auto isInside = clip.toFloat().contains (point) || band.toFloat().contains (point);

                if (isInside)
                {
                    ++inside;
                    insideDifferent += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;
                }
                else
                {
                    outsideDrawn += b.getPixelColour (x, y).getARGB() != 0 ? 1 : 0;
                }
            }
        }

        EXPECT_GT (inside, 0);
        EXPECT_EQ (insideDifferent, 0);
        EXPECT_EQ (outsideDrawn, 0);
    }
}

TEST_F (SpectrumTraceDrawingTest, OpaqueImagesAndOtherTransformsDrawTheSameTraces)
{
    Access::seed (view, noise);

    // An opaque image, as a window's backing store often is.
    EXPECT_LE (compare (reference (1.0f, juce::Image::RGB), columns (1.0f, juce::Image::RGB)).percentile99, 2);

    // A display scale that is not a whole number.
    EXPECT_LE (compare (reference (1.5f), columns (1.5f)).percentile99, 2);

    // A rotated context is left to the framework's paths, so it matches them exactly.
    auto rotatedColumns = std::make_unique<ColumnTraceRenderer>();
    const auto& columnRenderer = *rotatedColumns;
    const auto rotated = [this] (std::unique_ptr<TraceRenderer> renderer)
    {
        Access::useRenderer (view, std::move (renderer));
        juce::Image image (juce::Image::ARGB, 400, 1000, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi).translated (400.0f, 0.0f));
        view.paint (g);
        return image;
    };

    const auto d = compare (rotated (std::make_unique<PathTraceRenderer>()), rotated (std::move (rotatedColumns)));
    EXPECT_EQ (d.largest, 0);
    EXPECT_EQ (columnRenderer.getNumDirectDraws(), 0);
}

} // namespace test
} // namespace tallowmere
