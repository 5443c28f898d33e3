/*
 * Tests the spectrum view's analysis and drawing against a prepared processor. Audio goes in
 * through processBlock, and each update of the view pulls analyser blocks, fills its ring, and
 * turns every hop into trace levels and peaks. SpectrumViewTestAccess reads and writes the view's
 * internal state, so tests can time frames, seed spectra directly, and call the plot, grid, trace
 * point and hover box helpers. feed calls update every 1920 frames, which is 25 ticks a second at
 * 48 kHz, and once more at the end, so every feed leaves the view current. Later sections send
 * real mouse events through a window, write image snapshots, and check the frequency formatter.
 */
#include "ui/spectrum/SpectrumView.h"

#include "support/ProcessorFixture.h"
#include "support/RoutingPeer.h"
#include "support/Snapshots.h"
#include "ui/skins/Palette.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace tallowmere
{

/** Reads and seeds the view's analysis state. */
struct SpectrumViewTestAccess
{
    static int fftSize (const SpectrumView& v)           { return v.fftSize; }
    static int hopSize (const SpectrumView& v)           { return v.hopSize; }
    static int filledSamples (const SpectrumView& v)     { return v.filledSamples; }
    static int samplesSinceFrame (const SpectrumView& v) { return v.samplesSinceFrame; }
    static bool hasFrame (const SpectrumView& v)         { return v.hasFrame; }
    static double analysisRate (const SpectrumView& v)   { return v.analysisRate; }
    static auto hoverPoint (const SpectrumView& v)       { return v.hoverPoint; }

    static float traceDb (const SpectrumView& v, int trace, int bin)
    {
        // Trace-major layout: trace t's bins start at t * maximumBins.
        return v.traceDb[(size_t) trace * SpectrumView::maximumBins + (size_t) bin];
    }

    static float peakDb (const SpectrumView& v, int trace, int bin)
    {
        return v.peakDb[(size_t) trace * SpectrumView::maximumBins + (size_t) bin];
    }

    /** Every bin of every trace at -120 dB and zero power. */
    static bool isSilent (const SpectrumView& v)
    {
        // A reset leaves every bin at -120 dB with zero power, which the reset test checks through
        // this.
        for (size_t i = 0; i < v.traceDb.size(); ++i)
            if (v.traceDb[i] != -120.0f || v.peakDb[i] != -120.0f || v.tracePower[i] != 0.0f)
                return false;

        return true;
    }

    /** No level, peak or power of any bin is infinite or not a number. */
    static bool isFinite (const SpectrumView& v)
    {
        for (size_t i = 0; i < v.traceDb.size(); ++i)
            if (! (std::isfinite (v.traceDb[i]) && std::isfinite (v.peakDb[i]) && std::isfinite (v.tracePower[i])))
                return false;

        return true;
    }

    /** A full frame of one flat level on a trace, as if analysed. */
    static void setFlat (SpectrumView& v, int trace, float dB)
    {
        for (int k = 0; k < SpectrumView::maximumBins; ++k)
        {
            const auto i = (size_t) trace * SpectrumView::maximumBins + (size_t) k;
            v.traceDb[i] = v.peakDb[i] = dB;
            v.tracePower[i] = std::pow (10.0f, dB / 10.0f);
        }

        v.filledSamples = v.fftSize;
        v.hasFrame = true;
    }

    static void setBin (SpectrumView& v, int trace, int bin, float dB)
    {
        const auto i = (size_t) trace * SpectrumView::maximumBins + (size_t) bin;
        v.traceDb[i] = v.peakDb[i] = dB;
        // Levels at or below -120 dB store zero power, as the silent state does. A NaN level also
        // fails the comparison and stores zero, while +infinity stores infinite power.
        v.tracePower[i] = dB > -120.0f ? std::pow (10.0f, dB / 10.0f) : 0.0f;
    }

    /** The level and peak that a trace point at hz reads, at the current plot's spacing. */
    static auto levelAt (const SpectrumView& v, int trace, float hz)
    {
        const auto plot = v.plotArea();
        // The point count the drawing uses is twice the plot width, clamped to 100..1800, so a 914
        // px plot gets 1800 points. Half the spacing between points is passed on as the span each
        // point reads on either side.
        const auto count = juce::jlimit (100, 1800, (int) (2.0f * plot.width));
        return v.levelAt (trace, hz, v.frequencyToX (hz), plot.width / (float) (count - 1) * 0.5f,
                          v.parameterValue ("smoothing"), plot.axis);
    }

    static SpectrumView::Plot plot (const SpectrumView& v)    { return v.plotArea(); }
    static std::vector<int> dbGrid (const SpectrumView& v)    { return SpectrumView::dbGridLevels (v.plotArea()); }
    static auto frequencyLines (const SpectrumView& v)        { return v.frequencyLines (v.plotArea()); }
    static auto tracePoints (const SpectrumView& v, int t)
    {
        std::vector<SpectrumView::TracePoint> points;
        // tracePoints fills the caller's vector in place, and this copy returns it.
        v.tracePoints (t, v.plotArea(), points);
        return points;
    }

    static auto hoverBox (const SpectrumView& v)              { return v.hoverBox (v.plotArea()); }
};

namespace test
{

namespace
{
    using Access = SpectrumViewTestAccess;

    /** A prepared processor feeding a spectrum view; ticks come at the editor's 25 Hz pace. */
    struct SpectrumViewTest : ProcessorFixture
    {
        SpectrumView view { processor };
        // The running frame index keeps generated signals continuous from one feed to the next.
        juce::int64 frame = 0;

        void SetUp() override
        {
            ProcessorFixture::SetUp();
            view.setSize (1000, 400);
        }

        using Generator = std::function<std::pair<float, float> (juce::int64 frame)>;

        /** Processes frames of the generated mix, calling update every tickFrames frames. */
        void feed (int frames, const Generator& mix, int tickFrames = 1920)
        {
            // One buffer is reused: setSize shrinks it to each chunk without reallocating.
            juce::AudioBuffer<float> buffer (2, 512);
            auto sinceTick = 0;

            while (frames > 0)
            {
                // A chunk never exceeds 512 frames or crosses a tick. With the 1920-frame tick the
                // chunks run 512, 512, 512, 384, and then update runs.
                const auto n = std::min ({ frames, 512, tickFrames - sinceTick });
                buffer.setSize (2, n, false, false, true);

                for (int i = 0; i < n; ++i)
                {
                    const auto [left, right] = mix (frame + i);
                    buffer.setSample (0, i, left);
                    buffer.setSample (1, i, right);
                }

                processor.processBlock (buffer, midi);

                // A playing transport advances by the chunk's duration, so a playing reference is
                // read in step with the mix.
                if (playHead.playing)
                    playHead.timeSeconds += n / fs;

                frame += n;
                frames -= n;
                sinceTick += n;

                if (sinceTick == tickFrames)
                {
                    view.update();
                    sinceTick = 0;
                }
            }

            // A final update takes whatever the last partial tick left, so the view is current
            // when feed returns.
            view.update();
        }

        // Left and right are the same sine unless the two amplitudes differ; opposite signs give a
        // side-only signal.
        static Generator sine (double hz, float leftAmplitude = 1.0f, float rightAmplitude = 1.0f, double rate = 48000.0)
        {
            return [=] (juce::int64 i)
            {
                const auto s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
                return std::pair { leftAmplitude * s, rightAmplitude * s };
            };
        }

        static Generator silence()
        {
            return [] (juce::int64) { return std::pair { 0.0f, 0.0f }; };
        }

        // Reads the raw parameter value that press and drag handlers write.
        float parameter (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }

        void expectPointsInsideThePlot (int trace)
        {
            const auto plot = Access::plot (view);

            for (const auto& point : Access::tracePoints (view, trace))
            {
                // Both level and peak must lie within floor..ceiling; the first point outside
                // stops the test.
                ASSERT_TRUE (point.level >= plot.floor && point.level <= plot.ceiling) << point.level << " at x " << point.x;
                ASSERT_TRUE (point.peak >= plot.floor && point.peak <= plot.ceiling) << point.peak << " at x " << point.x;
            }
        }

        /** Above the plot, less the half width of a line drawn along its top, the view shows
            what a view without spectra shows.
        */
        void expectNothingDrawnAboveThePlot()
        {
            // A second view on the same processor, never updated, so it holds no spectra and gives
            // the baseline picture.
            SpectrumView empty { processor };
            empty.setSize (view.getWidth(), view.getHeight());
            const auto drawn = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
            const auto expected = empty.createComponentSnapshot (empty.getLocalBounds(), true, 1.0f);
            // Only rows wholly above the plot top less half the line width are compared, because a
            // trace clamped to the ceiling may reach that far up.
            const auto top = Access::plot (view).top - TraceRenderer::lineWidth * 0.5f;
            auto changed = 0;

            for (int y = 0; (float) y + 1.0f <= top; ++y)
                for (int x = 0; x < drawn.getWidth(); ++x)
                    changed += drawn.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

            EXPECT_EQ (changed, 0) << "pixels changed above the plot";
        }
    };

    constexpr int binOf1kAt8192 = 170; // 170 x 48000 / 8192 = 996.09 Hz, bin-centred
    // The centre frequency of bin 170, 996.09375 Hz, so the tone lands on exactly one bin.
    constexpr double bin170Hz = 170.0 * 48000.0 / 8192.0;
}

//==============================================================================
// Analysis

TEST_F (SpectrumViewTest, FullScaleSineReadsZeroDbAtItsBinInEveryViewAndSilenceMinus120)
{
    // mixTrace0 and trace1 are the expected levels of traces 0 and 1 at the tone's bin.
    struct Case { int view; float source; float mixTrace0; float trace1; };

    // Identical left and right: everything is mid, the side is exact silence.
    for (const auto c : { Case { 0, 0.0f, 0.0f, -120.0f }, Case { 1, 0.0f, 0.0f, -120.0f },
                          Case { 2, 0.0f, 0.0f, -120.0f }, Case { 1, 1.0f, -120.0f, -120.0f } })
    {
        // With msSource 1, view 1 shows the reference's mid and side. No reference is published
        // here, so both read -120 dB.
        set ("view", (float) c.view);
        set ("msSource", c.source);
        // Updating before the feed applies the view and source change, which resets the analysis,
        // so the frame comes from this case's tone alone.
        view.update();
        // 8192 samples fill the default ring once, which gives exactly one frame.
        feed (8192, sine (bin170Hz));

        ASSERT_TRUE (Access::hasFrame (view)) << "view " << c.view;
        // The scaling makes a full-scale sine that sits on a bin centre read 0 dB in that bin.
        EXPECT_NEAR (Access::traceDb (view, 0, binOf1kAt8192), c.mixTrace0, 0.01f) << "view " << c.view;
        EXPECT_EQ (Access::traceDb (view, 1, binOf1kAt8192), c.trace1) << "view " << c.view;

        for (int t = 2; t < 4; ++t)
            EXPECT_EQ (Access::traceDb (view, t, binOf1kAt8192), -120.0f) << "view " << c.view << " trace " << t;

        // Far from the tone the Hann window's sidelobes are far below the floor of interest.
        EXPECT_LT (Access::traceDb (view, 0, 1000), -100.0f) << "view " << c.view;
    }
}

TEST_F (SpectrumViewTest, ScallopingBetweenBinsStaysWithinTheHannWindowsLoss)
{
    // Half a bin off centre the tone splits between bins 170 and 171, and the louder of the two
    // reads about 1.42 dB down, the Hann window's scalloping loss.
    feed (8192, sine ((binOf1kAt8192 + 0.5) * 48000.0 / 8192.0));
    const auto level = std::max (Access::traceDb (view, 0, binOf1kAt8192), Access::traceDb (view, 0, binOf1kAt8192 + 1));
    EXPECT_NEAR (level, -1.42f, 0.05f);
}

TEST_F (SpectrumViewTest, SideOnlySignalGoesToTheSideTrace)
{
    set ("view", 1.0f);
    // Opposite left and right cancel to exact silence in mid, while side carries the full level.
    feed (8192, sine (bin170Hz, 1.0f, -1.0f));
    EXPECT_EQ (Access::traceDb (view, 0, binOf1kAt8192), -120.0f);
    EXPECT_NEAR (Access::traceDb (view, 1, binOf1kAt8192), 0.0f, 0.01f);
}

TEST_F (SpectrumViewTest, NothingIsAnalysedBeforeTheRingHoldsOneTransform)
{
    // Order n gives a transform of 2048 * 2^n, so order 0 is 2048 and order 4 is 32768.
    for (const auto& [order, size] : { std::pair { 0, 2048 }, std::pair { 4, 32768 } })
    {
        set ("fftOrder", (float) order);
        view.update();
        ASSERT_EQ (Access::fftSize (view), size);
        ASSERT_FALSE (Access::hasFrame (view));

        // One sample short of a full ring nothing is analysed and the spectra stay silent. The
        // next sample completes the ring and makes the first frame at once.
        feed (size - 1, sine (1000.0));
        EXPECT_FALSE (Access::hasFrame (view)) << size;
        EXPECT_EQ (Access::filledSamples (view), size - 1);
        EXPECT_TRUE (Access::isSilent (view));

        feed (1, sine (1000.0));
        EXPECT_TRUE (Access::hasFrame (view)) << size;
        EXPECT_EQ (Access::samplesSinceFrame (view), 0);
    }
}

TEST_F (SpectrumViewTest, HopFollowsTheOverlap)
{
    struct Case { int order; float overlap; int hop; };

    // The hop is size * (1 - overlap / 100): 2048 at 87.5 % gives 256, 8192 at 50 % gives 4096,
    // and 32768 at 75 % gives 8192.
    for (const auto c : { Case { 0, 0.0f, 2048 }, Case { 0, 87.5f, 256 }, Case { 2, 50.0f, 4096 },
                          Case { 4, 75.0f, 8192 }, Case { 4, 0.0f, 32768 } })
    {
        set ("fftOrder", (float) c.order);
        set ("overlap", c.overlap);
        view.update();
        ASSERT_EQ (Access::hopSize (view), c.hop) << c.order << " " << c.overlap;

        // The first frame comes with a full ring, the next one hop later.
        feed (Access::fftSize (view), sine (1000.0));
        ASSERT_TRUE (Access::hasFrame (view));
        feed (c.hop - 1, sine (1000.0));
        EXPECT_EQ (Access::samplesSinceFrame (view), c.hop - 1);
        feed (1, sine (1000.0));
        EXPECT_EQ (Access::samplesSinceFrame (view), 0);
    }
}

TEST_F (SpectrumViewTest, LevelFalls20DbInTheAverageTime)
{
    set ("fftOrder", 0.0f);
    set ("overlap", 50.0f);   // hop 1024
    // The average time is 30 hops of 1024 samples at 48 kHz, 30 * 1024 / 48000 = 0.64 s.
    set ("average", 0.64f);   // 30 hops at 48 kHz
    const auto bin = 43;      // 43 x 48000 / 2048 Hz, bin-centred

    // One second of a tone on bin 43 settles its level at 0 dB.
    feed (48000, sine (bin * 48000.0 / 2048.0));
    EXPECT_NEAR (Access::traceDb (view, 0, bin), 0.0f, 0.05f);

    // Once the window holds only silence, the level only decays.
    feed (2048, silence());
    const auto before = Access::traceDb (view, 0, bin);
    feed (30 * 1024, silence());
    // Silence for the average time, 30 hops, brings the level down by 20 dB.
    EXPECT_NEAR (before - Access::traceDb (view, 0, bin), 20.0f, 0.05f);

    // The peak hold keeps the loudest level.
    EXPECT_NEAR (Access::peakDb (view, 0, bin), 0.0f, 0.05f);
}

TEST_F (SpectrumViewTest, FreezeKeepsTheSpectraAndResumesAtTheNextHop)
{
    set ("fftOrder", 0.0f);
    set ("overlap", 50.0f);
    // One ring of silence gives a frame at -120 dB in every bin.
    feed (2048, silence());
    ASSERT_TRUE (Access::hasFrame (view));

    set ("freeze", 1.0f);
    // While frozen, fed audio changes nothing, not even the peak hold on the tone's bin.
    feed (8192, sine (1000.0));
    EXPECT_EQ (Access::peakDb (view, 0, 43), -120.0f);

    set ("freeze", 0.0f);
    // After unfreezing, the tone shows exactly one hop of 1024 samples later. It does not wait for
    // a fresh ring of 2048.
    feed (1023, sine (1000.0));
    EXPECT_EQ (Access::peakDb (view, 0, 43), -120.0f);
    feed (1, sine (1000.0));
    EXPECT_GT (Access::peakDb (view, 0, 43), -20.0f);
}

TEST_F (SpectrumViewTest, ResetsOnOrderRateViewSourceAndOverflow)
{
    struct Case { const char* name; std::function<void (SpectrumViewTest&)> change; };

    // Each case changes one thing that must reset the analysis. The overflow case writes ten
    // 4096-sample blocks, 40960 samples, with no update between them.
    const Case cases[] = {
        { "fft order", [] (SpectrumViewTest& t) { t.set ("fftOrder", 1.0f); } },
        { "host rate", [] (SpectrumViewTest& t) { t.processor.prepareToPlay (44100.0, 512); } },
        { "view",      [] (SpectrumViewTest& t) { t.set ("view", 2.0f); } },
        { "source",    [] (SpectrumViewTest& t) { t.set ("msSource", 1.0f); } },
        { "overflow",  [] (SpectrumViewTest& t)
          {
              juce::AudioBuffer<float> block (2, 4096);
              block.clear();

              for (int i = 0; i < 10; ++i)
                  t.processor.processBlock (block, t.midi);
          } },
    };

    for (const auto& c : cases)
    {
        set ("fftOrder", 0.0f);
        set ("view", 0.0f);
        set ("msSource", 0.0f);
        set ("freeze", 1.0f); // a reset happens even while frozen
        // Preparing at 48 kHz before each case undoes the host rate case and clears its state.
        processor.prepareToPlay (48000.0, 512);
        set ("freeze", 0.0f);
        feed (4096, sine (1000.0));
        ASSERT_TRUE (Access::hasFrame (view)) << c.name;

        // Freeze stays on during the change to show that the reset is not held back by it.
        set ("freeze", 1.0f);
        c.change (*this);
        view.update();

        EXPECT_FALSE (Access::hasFrame (view)) << c.name;
        EXPECT_EQ (Access::filledSamples (view), 0) << c.name;
        EXPECT_TRUE (Access::isSilent (view)) << c.name;
        set ("freeze", 0.0f);
    }

    // The last prepare at 48 kHz set the analysis rate back.
    EXPECT_EQ (Access::analysisRate (view), 48000.0);
}

TEST_F (SpectrumViewTest, OneNonFiniteOrHugeSampleNeverReachesTheAveragesOrThePeakHold)
{
    // A half-scale sine at bin 170 of 8192 points, with one bad sample in one block, on the
    // mix or on a playing reference; 6 dB quieter from a frame well after the bad one. A
    // finite sample of 1e20 or more makes a bin's power overflow, as a non-finite one does.
    constexpr juce::int64 badFrame = 4 * 8192 + 1000;
    constexpr juce::int64 quieterFrom = badFrame + 8192 + 2 * 4096;
    constexpr int tick = 1920;
    // Half scale is 20 * log10(0.5) = -6.02 dB, and quarter scale is -12.04 dB.
    const auto loud = -6.02f, quiet = -12.04f;

    struct Case { bool onReference; float bad; };
    const Case cases[] {
        { false, std::numeric_limits<float>::quiet_NaN() },
        { false, std::numeric_limits<float>::infinity() },
        { false, -std::numeric_limits<float>::infinity() },
        { true, std::numeric_limits<float>::quiet_NaN() },
        { true, std::numeric_limits<float>::infinity() },
        { true, -std::numeric_limits<float>::infinity() },
        { false, 1.0e20f },
        { false, 1.0e30f },
        { false, -1.0e30f },
        { false, std::numeric_limits<float>::max() },
        { true, 1.0e20f },
        { true, 1.0e30f },
        { true, std::numeric_limits<float>::max() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.onReference ? "reference " : "mix ") + juce::String (c.bad));
        // The bad value goes only on channel 0 at badFrame; every other sample is the sine at its
        // current amplitude.
        const auto signal = [&c] (int channel, juce::int64 i)
        {
            if (i == badFrame && channel == 0)
                return c.bad;

            const auto amplitude = i < quieterFrom ? 0.5f : 0.25f;
            return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * bin170Hz * (double) i / 48000.0);
        };

        frame = 0;
        playHead.timeSeconds = 0.0;
        playHead.playing = c.onReference;
        // Preparing again, with the frame counter and playhead at zero, starts each case from the
        // same state.
        processor.prepareToPlay (fs, 512);
        const auto reference = makeDecodedReference (fs, 3 * 48000, [&] (int channel, int i) { return signal (channel, i); });
        // Only the reference cases publish a reference; the mix cases publish an empty pointer, so
        // trace 1 stays silent.
        ReferenceProcessorTestAccess::publish (processor, 0, c.onReference ? reference : ReferencePtr());
        set ("average", 0.005f); // every frame stands alone
        // reset clears the spectra left by the previous case before feeding.
        view.reset();

        const auto trace = c.onReference ? 1 : 0;
        const Generator mix = [&] (juce::int64 i)
        {
            // In reference cases the mix is silent, so the reference alone drives trace 1.
            return c.onReference ? std::pair { 0.0f, 0.0f } : std::pair { signal (0, i), signal (1, i) };
        };

        // Stops half a tick before the bad sample, once several frames of the loud sine have been
        // analysed.
        feed ((int) badFrame - tick / 2, mix, tick);
        ASSERT_NEAR (Access::traceDb (view, trace, binOf1kAt8192), loud, 0.05f);

        // Tick by tick through the bad sample and the frames that hold it.
        while (frame + tick <= quieterFrom)
        {
            feed (tick, mix, tick);
            ASSERT_NEAR (Access::traceDb (view, trace, binOf1kAt8192), loud, 0.05f) << "frame " << frame;
            ASSERT_NEAR (Access::peakDb (view, trace, binOf1kAt8192), loud, 0.05f) << "frame " << frame;

            for (const auto bin : { 0, 1, 50, 500, 2000, 4096 })
            {
                ASSERT_LT (Access::traceDb (view, trace, bin), -90.0f) << "bin " << bin << ", frame " << frame;
                ASSERT_LT (Access::peakDb (view, trace, bin), -90.0f) << "bin " << bin << ", frame " << frame;
            }

            ASSERT_TRUE (Access::isFinite (view)) << "frame " << frame;
        }

        // The analysis goes on: the quieter sine shows within two frames.
        feed (2 * 8192, mix, tick);
        EXPECT_NEAR (Access::traceDb (view, trace, binOf1kAt8192), quiet, 0.05f);
        EXPECT_TRUE (Access::isFinite (view));
        expectNothingDrawnAboveThePlot();
    }
}

TEST_F (SpectrumViewTest, TracePointsStayInsideThePlotWhateverTheSpectraHold)
{
    // Levels that the analysis never leaves, as the drawing must take them all the same.
    view.update();
    Access::setFlat (view, 0, -30.0f);

    // Non-finite levels placed singly and in runs, at low and high bins, which different points of
    // the trace read.
    for (const auto& [bin, dB] : { std::pair { 40, std::numeric_limits<float>::quiet_NaN() },
                                  std::pair { 41, std::numeric_limits<float>::infinity() },
                                  std::pair { 300, std::numeric_limits<float>::infinity() },
                                  std::pair { 301, std::numeric_limits<float>::quiet_NaN() },
                                  std::pair { 302, -std::numeric_limits<float>::infinity() },
                                  std::pair { 3000, std::numeric_limits<float>::quiet_NaN() } })
        Access::setBin (view, 0, bin, dB);

    // Zero smoothing reads bins point by point, and 0.33 averages over a band, so both ways of
    // reading bins are checked.
    for (const auto smoothing : { 0.0f, 0.33f })
    {
        SCOPED_TRACE (smoothing);
        set ("smoothing", smoothing);
        expectPointsInsideThePlot (0);
        expectNothingDrawnAboveThePlot();
    }
}

TEST_F (SpectrumViewTest, HostRateThatIsNotUsableKeepsThePlan)
{
    feed (8192, sine (bin170Hz));
    ASSERT_TRUE (Access::hasFrame (view));

    // Zero, negative, NaN and infinite host rates must leave the current analysis, its rate and
    // its frequency axis untouched.
    for (const auto rate : { 0.0, -44100.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        processor.hostSampleRate = rate;
        view.update();
        EXPECT_TRUE (Access::hasFrame (view)) << rate;
        EXPECT_EQ (Access::analysisRate (view), 48000.0) << rate;
        EXPECT_TRUE (std::isfinite (view.xToFrequency (500.0f))) << rate;
        // 962 is the plot's right edge in a 1000 px view, where the axis ends at 20 kHz.
        EXPECT_FLOAT_EQ (view.xToFrequency (962.0f), 20000.0f) << rate;
    }

    // A usable new rate replans the analysis and resets it.
    processor.hostSampleRate = 96000.0;
    view.update();
    EXPECT_FALSE (Access::hasFrame (view));
    EXPECT_EQ (Access::analysisRate (view), 96000.0);
}

TEST_F (SpectrumViewTest, AFullFifoIsTakenWholeInOneTick)
{
    // A 32767-sample block, which the processor takes without counting an overflow.
    juce::AudioBuffer<float> block (2, 32767);
    block.clear();

    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, std::sin ((float) i));

    processor.processBlock (block, midi);
    ASSERT_EQ (processor.analyzerOverflowCount.load(), 0);

    view.update();
    EXPECT_TRUE (Access::hasFrame (view));
    // One tick takes the whole block, yet the ring keeps only the last 8192 samples, its size.
    EXPECT_EQ (Access::filledSamples (view), 8192);

    juce::AudioBuffer<float> rest;
    // Nothing is left in the FIFO after that tick.
    EXPECT_FALSE (processor.readAnalyzerBlock (rest));
}

TEST_F (SpectrumViewTest, OfflineFloodLeavesEveryTickBounded)
{
    // Non-realtime mode lets the render thread run processBlock as fast as it can.
    processor.setNonRealtime (true);
    set ("fftOrder", 0.0f);
    set ("overlap", 87.5f);
    view.update();

    // The render thread refills the FIFO as fast as it can while the ticks drain it.
    std::atomic<bool> rendering { true };
    std::thread render ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();

        for (int i = 0; i < 512; ++i)
            block.setSample (0, i, std::sin ((float) i));

        while (rendering)
            processor.processBlock (block, midi);
    });

    // Twenty ticks run while the FIFO keeps refilling; each must return for the loop to end.
    for (int tick = 0; tick < 20; ++tick)
        view.update();

    rendering = false;
    render.join();

    // Once the render stops, the backlog clears within a tick or two and analysis goes on.
    view.update();
    view.update();
    view.update();
    juce::AudioBuffer<float> rest;
    EXPECT_FALSE (processor.readAnalyzerBlock (rest));

    feed (2048, sine (1000.0));
    EXPECT_TRUE (Access::hasFrame (view));
}

//==============================================================================
// Drawing

TEST_F (SpectrumViewTest, PlotGeometryFollowsTheHeight)
{
    struct Case { int h; float top, bottom; };

    // Heights under 230 put the top at 40 and the bottom at height - 24, but never above the top,
    // so 60 gives 40 and 40. From 230 up the top is 62 and the bottom height - 39. Left is 48 and
    // right is width - 38 in every case.
    for (const auto c : { Case { 60, 40.0f, 40.0f }, Case { 229, 40.0f, 205.0f }, Case { 230, 62.0f, 191.0f },
                          Case { 820, 62.0f, 781.0f } })
    {
        view.setSize (1600, c.h);
        const auto plot = Access::plot (view);
        EXPECT_EQ (plot.top, c.top) << c.h;
        EXPECT_EQ (plot.bottom, c.bottom) << c.h;
        EXPECT_EQ (plot.left, 48.0f);
        EXPECT_EQ (plot.right, 1562.0f);
    }
}

TEST_F (SpectrumViewTest, DbGridEvery12DbOrEvery24DbOnALowPlot)
{
    set ("floor", -62.4f);
    set ("ceiling", 2.0f);

    view.setSize (1000, 400);
    // Grid levels are the multiples of the step within floor..ceiling, so -62.4..2 in 12 dB steps
    // gives -60 to 0.
    EXPECT_EQ (Access::dbGrid (view), (std::vector<int> { -60, -48, -36, -24, -12, 0 }));

    // A 200 px view has a plot from 40 to 176, 136 px high, which switches the step to 24 dB: -48,
    // -24, 0.
    view.setSize (1000, 200); // plot 136 px high
    EXPECT_EQ (Access::dbGrid (view), (std::vector<int> { -48, -24, 0 }));

    // A ceiling below floor + 6 draws with floor + 6.
    set ("floor", -20.0f);
    set ("ceiling", -24.0f);
    // The ceiling is raised to -20 + 6 = -14.
    EXPECT_EQ (Access::plot (view).ceiling, -14.0f);
    // No multiple of 24 lies within -20..-14, so no grid line is drawn.
    EXPECT_EQ (Access::dbGrid (view), (std::vector<int> {}));
}

TEST_F (SpectrumViewTest, DbLinesAreDrawnAtTheirLevels)
{
    set ("floor", -62.4f);
    set ("ceiling", 2.0f);
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    const auto plot = Access::plot (view);

    for (auto level : Access::dbGrid (view))
    {
        // Each grid line is found on the row its level rounds to, and more than half the plot
        // width there must be in the line colour.
        const auto y = juce::roundToInt (plot.levelToY ((float) level));
        auto lineCount = 0;

        for (int x = (int) plot.left; x < (int) plot.right; ++x)
            lineCount += image.getPixelAt (x, y) == editorLine ? 1 : 0;

        EXPECT_GT (lineCount, (int) plot.width / 2) << level;
    }
}

TEST_F (SpectrumViewTest, FrequencyLinesAndLabelBoxes)
{
    view.setSize (1000, 400);
    const auto lines = Access::frequencyLines (view);
    // Across 20 Hz..20 kHz there are 22 lines, 10 of them major with label boxes.
    ASSERT_EQ (lines.size(), 22u);

    auto majors = 0;

    for (const auto& line : lines)
    {
        // Each line sits on the rounded x of its frequency.
        EXPECT_EQ (line.x, juce::roundToInt (view.frequencyToX (line.hz)));

        if (line.major)
        {
            ++majors;
            // Label boxes are kept within 22 and width - 78, and they sit at y 371, ten below the
            // plot bottom of 361.
            EXPECT_GE (line.labelBox.getX(), 22) << line.hz;
            EXPECT_LE (line.labelBox.getX(), 1000 - 78) << line.hz;
            EXPECT_EQ (line.labelBox.getY(), 371) << line.hz;
        }
    }

    EXPECT_EQ (majors, 10);
    EXPECT_EQ (lines.front().labelBox.getX(), 28);          // 20 Hz, on the plot's left edge
    EXPECT_EQ (lines.back().labelBox.getX(), 1000 - 78);    // 20 kHz, pulled in
    EXPECT_EQ (lines.back().x, 962);

    // With the end above half a 44.1 kHz rate, the axis ends at 22050 Hz.
    processor.prepareToPlay (44100.0, 512);
    set ("freqHi", 24000.0f);
    EXPECT_NEAR (view.xToFrequency (962.0f), 22050.0f, 0.05f);
    // An x past the plot's right edge is clamped to the top frequency.
    EXPECT_NEAR (view.xToFrequency (5000.0f), 22050.0f, 0.05f);
    EXPECT_NEAR (view.xToFrequency (48.0f), 20.0f, 1.0e-3f);
    EXPECT_NEAR (view.frequencyToX (22050.0f), 962.0f, 1.0e-3f);
    EXPECT_EQ (Access::frequencyLines (view).size(), 22u);

    // A narrow range draws only the lines inside it.
    set ("freqLo", 100.0f);
    set ("freqHi", 1000.0f);
    const auto narrow = Access::frequencyLines (view);
    // From 100 Hz to 1 kHz only 8 lines fall inside, with both ends among them.
    ASSERT_EQ (narrow.size(), 8u);
    EXPECT_EQ (narrow.front().hz, 100.0f);
    EXPECT_EQ (narrow.back().hz, 1000.0f);
}

TEST_F (SpectrumViewTest, TiltTurnsAroundOneKilohertz)
{
    set ("floor", -90.0f);
    set ("ceiling", 0.0f);
    Access::setFlat (view, 0, -30.0f);

    struct Case { float slope, hz, expected; };

    // Tilt adds slope dB per octave around 1 kHz. At +3 a flat -30 dB reads -27 at 2 kHz, -33 at
    // 500 Hz and -30 at 1 kHz itself.
    for (const auto c : { Case { 3.0f, 2000.0f, -27.0f }, Case { 3.0f, 500.0f, -33.0f }, Case { 3.0f, 1000.0f, -30.0f },
                          Case { -3.0f, 2000.0f, -33.0f }, Case { -3.0f, 500.0f, -27.0f } })
    {
        set ("displaySlope", c.slope);
        const auto points = Access::tracePoints (view, 0);
        const auto x = view.frequencyToX (c.hz);
        const auto nearest = std::min_element (points.begin(), points.end(),
                                               [x] (auto& a, auto& b) { return std::abs (a.x - x) < std::abs (b.x - x); });
        // The nearest point's own frequency is not exactly hz, so its extra tilt of log2(f / hz) *
        // slope is taken off before comparing.
        const auto tiltAtPoint = std::log2 (view.xToFrequency (nearest->x) / c.hz) * c.slope;
        EXPECT_NEAR (nearest->level - tiltAtPoint, c.expected, 1.0e-3f) << c.slope << " " << c.hz;
        EXPECT_NEAR (nearest->peak - tiltAtPoint, c.expected, 1.0e-3f);
    }

    // The tilted level is kept inside the plot's range.
    set ("displaySlope", 6.0f);
    set ("ceiling", -24.0f);
    const auto points = Access::tracePoints (view, 0);
    // At +6 dB per octave, 20 kHz would reach -30 + 6 * log2(20), about -4.1, so it is clamped to
    // the -24 ceiling.
    EXPECT_EQ (points.back().level, -24.0f);
    // At 20 Hz the tilted level is -30 + 6 * log2(0.02), about -63.9, still above the -90 floor,
    // so it stays unclamped.
    EXPECT_NEAR (points.front().level, -30.0f + 6.0f * std::log2 (20.0f / 1000.0f), 1.0e-3f);
}

TEST_F (SpectrumViewTest, PointsReadTheirBinsBySmoothingAndSpacing)
{
    // N = 8192 at 48 kHz: 5.86 Hz per bin.
    view.update();
    Access::setFlat (view, 0, -120.0f);
    Access::setBin (view, 0, 1707, -10.0f); // 10001.95 Hz
    Access::setBin (view, 0, 10, -20.0f);   // 58.6 Hz
    Access::setBin (view, 0, 11, -40.0f);

    // Unsmoothed, a high point shows the loudest bin of its span; a low one, covering less
    // than 1.5 bins, blends its two neighbours smoothly.
    EXPECT_EQ (Access::levelAt (view, 0, 10001.95f).level, -10.0f);
    // At bin 10.5 the blend of -20 and -40 is their midpoint, -30.
    EXPECT_NEAR (Access::levelAt (view, 0, 10.5f * 48000.0f / 8192.0f).level, -30.0f, 1.0e-3f);
    // At bin 10.25 the weight is 0.15625, which is 3t^2 - 2t^3 at t = 0.25, so the blend is smooth
    // rather than linear.
    EXPECT_NEAR (Access::levelAt (view, 0, 10.25f * 48000.0f / 8192.0f).level, -20.0f - 20.0f * 0.15625f, 1.0e-3f);
    EXPECT_EQ (Access::levelAt (view, 0, 10.0f * 48000.0f / 8192.0f).level, -20.0f);

    // One octave of smoothing: the mean power over the band, the loudest peak.
    set ("smoothing", 1.0f);
    // One octave around 10001.95 Hz runs from bin floor(1707 / sqrt 2) = 1207 to bin ceil(1707 *
    // sqrt 2) = 2415, so it spans 1209 bins.
    const auto b0 = (int) (8192.0 * 10001.95 * std::pow (2.0, -0.5) / 48000.0);
    const auto b1 = (int) std::ceil (8192.0 * 10001.95 * std::sqrt (2.0) / 48000.0);
    const auto smoothed = Access::levelAt (view, 0, 10001.95f);
    // One bin at -10 dB among 1208 silent ones has a mean power of 0.1 / 1209, which is -10 - 10 *
    // log10(1209), about -40.8 dB.
    EXPECT_NEAR (smoothed.level, -10.0f - 10.0f * std::log10 ((float) (b1 - b0 + 1)), 0.01f);
    // The peak keeps the loudest bin of the band, not the mean.
    EXPECT_EQ (smoothed.peak, -10.0f);
}

TEST_F (SpectrumViewTest, PointsPerTraceFollowThePlotWidth)
{
    // The plot is width - 86 px wide. 100 px gives 28 points, raised to 100; 400 px gives 314 * 2
    // = 628; 1000 px gives 1828, capped at 1800.
    for (const auto& [width, count] : { std::pair { 100, 100 }, std::pair { 1000, 1800 }, std::pair { 400, 628 } })
    {
        view.setSize (width, 400);
        EXPECT_EQ (Access::tracePoints (view, 0).size(), (size_t) count) << width;
    }
}

TEST_F (SpectrumViewTest, HoverBoxStaysInsideThePlot)
{
    view.setSize (1000, 400);
    const auto plot = Access::plot (view);

    struct Case { juce::Point<float> pointer; juce::Point<float> box; };

    // The box sits 10 px right of and 27 px above the pointer. Near the right edge it is pulled in
    // to plot.right - 155, and near the top it stops at plot.top, so a pointer at 950, 70 puts it
    // at 807, 62.
    for (const auto c : { Case { { 500.0f, 200.0f }, { 510.0f, 173.0f } },
                          Case { { 950.0f, 70.0f }, { plot.right - 155.0f, plot.top } },
                          Case { { 48.0f, 300.0f }, { 58.0f, 273.0f } } })
    {
        view.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), c.pointer, {}, 0.0f, 0.0f,
                                          0.0f, 0.0f, 0.0f, &view, &view, juce::Time(), c.pointer, juce::Time(), 1, false));
        EXPECT_EQ (Access::hoverBox (view).getPosition(), c.box);
    }
}

//==============================================================================
// Mouse: presses and drags routed through a real window to the view

namespace
{
    struct MouseSpectrumViewTest : SpectrumViewTest
    {
        RoutingWindow window;
        juce::int64 time = 1000;

        void SetUp() override
        {
            SpectrumViewTest::SetUp();
            // The view's own cursor is the crosshair, checked before it is replaced.
            EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));

            // The routing peer has no native window to show a cursor in.
            view.setMouseCursor (juce::MouseCursor::NormalCursor);
            window.setSize (view.getWidth(), view.getHeight());
            window.addAndMakeVisible (view);
            // The window must be on the desktop to have a peer, and send uses that peer to inject
            // events.
            window.addToDesktop (0);
            window.setVisible (true);
        }

        void TearDown() override
        {
            // The view belongs to the base fixture, so it is taken out of the window before either
            // is destroyed.
            window.removeFromDesktop();
            window.removeChildComponent (&view);
        }

        void send (float hz, bool down)
        {
            // With the left button held the event is a press or drag; without it the event is a
            // plain move.
            const auto mods = down ? juce::ModifierKeys::leftButtonModifier : 0;
            window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                              { view.frequencyToX (hz), 200.0f }, juce::ModifierKeys (mods),
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation, time);
            // Each event comes 50 ms after the last, close enough for two clicks in a row to count
            // as a double click.
            time += 50;
        }

        void press (float hz)   { send (hz, true); }
        void release (float hz) { send (hz, false); }
    };
}

TEST_F (MouseSpectrumViewTest, PressAndDragWriteTheCustomBand)
{
    set ("band", 2.0f);
    set ("filter", 0.0f);

    // A press at 1 kHz picks band 6, 800 to 1250 Hz around it, and turns the solo filter on.
    press (1000.0f);
    EXPECT_EQ (parameter ("band"), 6.0f);
    EXPECT_NEAR (parameter ("low"), 800.0f, 0.05f);
    EXPECT_NEAR (parameter ("high"), 1250.0f, 0.05f);
    EXPECT_EQ (parameter ("filter"), 1.0f);

    // A drag spans from the pressed frequency to the pointer: down to 300 gives 300..1001, and up
    // to 4000 gives 1000..4001.
    press (300.0f); // moves with the button held: a drag
    EXPECT_NEAR (parameter ("low"), 300.0f, 0.05f);
    EXPECT_NEAR (parameter ("high"), 1001.0f, 0.05f);

    press (4000.0f);
    EXPECT_NEAR (parameter ("low"), 1000.0f, 0.05f);
    EXPECT_NEAR (parameter ("high"), 4001.0f, 0.1f);
    release (4000.0f);

    set ("freqLo", 10.0f);
    // Below the lower axis limit of 20 Hz, a press at 15 Hz gives a band of 12..20 Hz.
    press (15.0f);
    EXPECT_NEAR (parameter ("low"), 12.0f, 0.01f);
    EXPECT_EQ (parameter ("high"), 20.0f);
    release (15.0f);
}

TEST_F (MouseSpectrumViewTest, DoubleClickTurnsTheSoloOffAndKeepsTheBand)
{
    // Two quick clicks turn the solo off but keep the band the first click set.
    press (1000.0f);
    release (1000.0f);
    press (1000.0f);
    release (1000.0f);

    EXPECT_EQ (parameter ("filter"), 0.0f);
    EXPECT_EQ (parameter ("band"), 6.0f);
    EXPECT_NEAR (parameter ("low"), 800.0f, 0.05f);
    EXPECT_NEAR (parameter ("high"), 1250.0f, 0.05f);
}

TEST_F (MouseSpectrumViewTest, HoverFollowsThePointerAndLeavesWithIt)
{
    // A move to 500 Hz and then to 1 kHz leaves the hover point at the last pointer position.
    send (500.0f, false);
    send (1000.0f, false);
    const auto pointer = juce::Point<float> (view.frequencyToX (1000.0f), 200.0f);
    EXPECT_EQ (Access::hoverPoint (view), pointer);

    // Presses and drags leave the readout where the press began.
    press (1000.0f);
    // The drag does not move the hover point, which stays where the press began.
    press (300.0f);
    EXPECT_EQ (Access::hoverPoint (view), pointer);
    release (300.0f);

    // Moving outside the window sets the hover point to (-1, -1), which the view takes to mean no
    // hover.
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { -20.0f, -20.0f }, {},
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, time);
    EXPECT_EQ (Access::hoverPoint (view), juce::Point<float> (-1.0f, -1.0f));
}

//==============================================================================
// Snapshots: a pink-noise mix against a brighter reference

namespace
{
    /** Pink noise (Paul Kellet's filter on white noise), partly decorrelated between the
        channels; brightness adds white noise on top for the reference.
    */
    juce::AudioBuffer<float> makeNoise (int frames, float brightness, int seed)
    {
        // A fixed seed gives the same noise on every run, so snapshots can be compared.
        juce::Random random (seed);
        juce::AudioBuffer<float> noise (2, frames);
        // Three independent pink filters, each keeping its own three-pole state.
        double state[3][3] {};

        for (int i = 0; i < frames; ++i)
        {
            float pink[3];

            for (int source = 0; source < 3; ++source)
            {
                const auto white = random.nextFloat() * 2.0f - 1.0f;
                auto* b = state[source];
                b[0] = 0.99765 * b[0] + white * 0.0990460;
                b[1] = 0.96300 * b[1] + white * 0.2965164;
                b[2] = 0.57000 * b[2] + white * 1.0526913;
                // Brightness adds the white sample directly, lifting the highs of the reference.
                pink[source] = (float) (b[0] + b[1] + b[2] + white * 0.1848) * 0.08f + brightness * white;
            }

            // Both channels share pink[0] and each adds 0.35 of its own source, so they are
            // correlated only in part and the side trace carries some signal.
            noise.setSample (0, i, pink[0] + 0.35f * pink[1]);
            noise.setSample (1, i, pink[0] + 0.35f * pink[2]);
        }

        return noise;
    }
}

TEST_F (SpectrumViewTest, SnapshotsOfEveryViewAndSource)
{
    const auto seconds = 30;
    // A two-second mix looped by pinkMix, and a thirty-second reference that outlasts every feed
    // in this test.
    const auto mix = makeNoise ((int) fs * 2, 0.0f, 1);
    const auto reference = makeNoise ((int) fs * seconds, 0.06f, 2);

    ReferenceProcessorTestAccess::publish (processor, 0, makeDecodedReference (fs, (int) fs * seconds, [&] (int c, int i)
    {
        return reference.getSample (c, i);
    }));

    // The transport must play for the reference to reach trace 1.
    playHead.playing = true;
    const auto pinkMix = [&mix] (juce::int64 i)
    {
        const auto index = (int) (i % mix.getNumSamples());
        return std::pair { mix.getSample (0, index), mix.getSample (1, index) };
    };

    set ("hold", 1.0f);
    set ("average", 0.4f);
    set ("filter", 1.0f);
    set ("low", 2000.0f);
    set ("high", 6000.0f);

    struct Case { int view; float source; const char* name; int width, height; };

    for (const auto c : { Case { 0, 0.0f, "mix-reference", 1200, 420 }, Case { 1, 0.0f, "mid-side-mix", 1200, 420 },
                          Case { 1, 1.0f, "mid-side-reference", 1200, 420 }, Case { 2, 0.0f, "all-four", 1200, 420 },
                          Case { 0, 0.0f, "mix-reference-1600x820", 1600, 820 }, Case { 0, 0.0f, "small-200", 700, 200 },
                          Case { 0, 0.0f, "tiny-40", 700, 40 } })
    {
        view.setSize (c.width, c.height);
        set ("view", (float) c.view);
        set ("msSource", c.source);
        feed ((int) fs * 2, pinkMix);

        ASSERT_TRUE (Access::hasFrame (view)) << c.name;
        EXPECT_GT (Access::traceDb (view, 1, 400), -100.0f) << c.name; // the reference plays

        // The hover sits at 1 kHz and 45 % of the height, so each snapshot includes the readout.
        const auto hover = juce::Point<float> (view.frequencyToX (1000.0f), (float) c.height * 0.45f);
        view.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), hover, {}, 0.0f, 0.0f,
                                          0.0f, 0.0f, 0.0f, &view, &view, juce::Time(), hover, juce::Time(), 1, false));
        writeSnapshot (view, "SpectrumView/" + juce::String (c.name) + ".png");
    }

    view.setSize (1200, 420);
    // One-third-octave smoothing for one more second of audio, then back to zero.
    set ("smoothing", 0.33f);
    set ("view", 0.0f);
    feed ((int) fs, pinkMix);
    writeSnapshot (view, "SpectrumView/mix-reference-third-octave.png");
    set ("smoothing", 0.0f);

    // Right after a reset: traces on the floor and the notice.
    view.reset();
    writeSnapshot (view, "SpectrumView/after-reset.png");
}

//==============================================================================
TEST (FormatFrequency, Table)
{
    struct Case { float hz; const char* text; };

    // Frequencies of 1000 Hz and up take a k suffix and lower ones none. The number of decimals
    // varies with the value, so 1500 Hz shows as 1.50k while 1000 and 20000 show as 1k and 20k.
    for (const auto c : { Case { 1000.0f, "1k" }, Case { 1500.0f, "1.50k" }, Case { 12345.0f, "12.35k" },
                          Case { 2000.3f, "2.0003k" }, Case { 123.4567f, "123.457" }, Case { 20.0f, "20" },
                          Case { 12.5f, "12.5" }, Case { 20000.0f, "20k" }, Case { 999.0f, "999" },
                          Case { 22050.0f, "22.05k" }, Case { 1000.9f, "1.0009k" } })
        EXPECT_EQ (formatFrequency (c.hz), juce::String (c.text)) << c.hz;
}

} // namespace test
} // namespace tallowmere
