/*
 * Drives the processor one block at a time through the test fixture and checks what reaches its
 * output. The checks cover the listen modes, the A/B crossfade, the gain and band-solo stages, and
 * when the untouched fast path applies. The band solo's measured response is compared with an
 * analytic Butterworth band pass built from prewarped bilinear edges. Tests that reach into the
 * processor's state use ReferenceProcessorTestAccess, for example to publish a reference or read a
 * smoother.
 */
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

using namespace tallowmere;
using Access = ReferenceProcessorTestAccess;

namespace
{
    // Builds a ten-second decoded reference whose left and right channels hold constant values, so
    // an output sample shows directly how much of the reference got through.
    ReferencePtr makeConstantReference (double sampleRate, float left, float right, float mixGainDb = 0.0f)
    {
        // The cast applies to sampleRate before the multiply, so the length is whole seconds of
        // frames. The generator ignores the frame index.
        auto reference = test::makeDecodedReference (sampleRate, (int) sampleRate * 10,
                                                     [=] (int channel, int) { return channel == 0 ? left : right; });
        reference->mixGainDb = mixGainDb;
        return reference;
    }

    struct OutputPathTest : test::ProcessorFixture
    {
        // Gain in dB of the band solo for a sine, measured after the filters have settled.
        double soloGainDb (double frequency)
        {
            // One second lets the filter sections settle before energy is summed, and the next
            // half second is measured. The loop runs in 512-frame blocks, so it can overshoot the
            // end by up to one block.
            const int settle = (int) fs, measure = (int) fs / 2;
            juce::AudioBuffer<float> buffer (2, 512);
            double sumIn = 0.0, sumOut = 0.0;
            juce::int64 frame = 0;

            while (frame < settle + measure)
            {
                for (int i = 0; i < 512; ++i)
                {
                    const auto x = (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) (frame + i) / fs);
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }

                // processBlock works in place, so the input is copied first to keep it for the
                // energy ratio.
                juce::AudioBuffer<float> input (buffer);
                processor.processBlock (buffer, midi);

                for (int i = 0; i < 512; ++i, ++frame)
                {
                    if (frame >= settle)
                    {
                        sumIn += (double) input.getSample (0, i) * input.getSample (0, i);
                        sumOut += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
                    }
                }
            }

            // Power ratio of the left channel only, in dB. Both channels carry the same sine.
            return 10.0 * std::log10 (sumOut / sumIn);
        }
    };

    // Butterworth band pass made of a high-pass at low and a low-pass at high, each of the
    // given order, through the bilinear transform with prewarped edges.
    double butterworthBandDb (double f, double low, double high, int order, double fs)
    {
        // Prewarped analogue frequency. Mapping each edge and the test frequency through tan(pi f
        // / fs) makes the bilinear design exact at the edges.
        const auto w = [fs] (double x) { return std::tan (juce::MathConstants<double>::pi * x / fs); };
        // Squared Butterworth high-pass magnitude, 1 / (1 + (wc / w)^(2n)). At f equal to low this
        // is 1/2, which is -3.01 dB.
        const auto highPass = 1.0 / (1.0 + std::pow (w (low) / w (f), 2 * order));
        const auto lowPass = 1.0 / (1.0 + std::pow (w (f) / w (high), 2 * order));
        // The two squared magnitudes multiply into a power gain, so 10 log10 gives dB. For
        // example, at 200 Hz in a 200 to 4000 Hz band, the low-pass term adds almost nothing to
        // the -3 dB.
        return 10.0 * std::log10 (highPass * lowPass);
    }
}

//==============================================================================
TEST_F (OutputPathTest, MonitorModes)
{
    struct Case { int monitor; float inLeft, inRight, outLeft, outRight; };

    // Each case gives a listen mode, an input pair and the expected output pair. Mode 1 outputs
    // (L+R)/2 on both sides: (0.3+0.7)/2 = 0.5. Mode 2 outputs the side signal, (L-R)/2 on the
    // left and its negative on the right: 0.3 and 0.7 give -0.2 and 0.2, and equal inputs cancel
    // to 0. Modes 3 and 4 copy the left or the right channel to both outputs.
    const Case cases[] {
        { 0, 0.3f, 0.7f,  0.3f,  0.7f },
        { 1, 0.3f, 0.7f,  0.5f,  0.5f },
        { 2, 0.3f, 0.7f, -0.2f,  0.2f },
        { 2, 1.0f, 0.0f,  0.5f, -0.5f },
        { 2, 0.4f, 0.4f,  0.0f,  0.0f },
        { 3, 0.3f, 0.7f,  0.3f,  0.3f },
        { 4, 0.3f, 0.7f,  0.7f,  0.7f },
    };

    for (const auto& c : cases)
    {
        set ("monitor", (float) c.monitor);
        const auto out = run (256, c.inLeft, c.inRight);

        for (int i = 0; i < 256; ++i)
        {
            ASSERT_NEAR (out.getSample (0, i), c.outLeft, 1.0e-6f) << "monitor " << c.monitor;
            ASSERT_NEAR (out.getSample (1, i), c.outRight, 1.0e-6f) << "monitor " << c.monitor;
        }
    }
}

TEST_F (OutputPathTest, CrossfadeIsLinearOverTwentyMillisecondsAndWeightsSumToOne)
{
    // A only on the left, B only on the right: the outputs are the two weights.
    Access::publish (processor, 0, makeConstantReference (fs, 0.0f, 1.0f));
    // The reference renders only while the play head reports playing. With the reference's left
    // channel at 0 and the mix's right channel at 0, the left output equals the A weight and the
    // right output equals the B weight.
    playHead.playing = true;
    run (512, 1.0f, 0.0f);

    set ("ab", 1.0f);
    // The fade length is 20 ms in whole frames, for example 960 frames at 48 kHz.
    const int fade = (int) std::floor (0.02 * fs);
    const auto out = run (fade + 100, 1.0f, 0.0f);

    for (int k = 0; k < fade + 100; ++k)
    {
        // The first processed frame already carries a weight of 1/fade. The weight rises linearly
        // and reaches 1 at frame fade-1, then holds. The extra 100 frames check that it stays
        // there.
        const auto x = (float) juce::jmin (k + 1, fade) / (float) fade;
        ASSERT_NEAR (out.getSample (1, k), x, 1.0e-5f) << k;
        // A and B weights must sum to one at every frame, so the fade has no level dip or bump.
        ASSERT_NEAR (out.getSample (0, k) + out.getSample (1, k), 1.0f, 1.0e-5f) << k;
    }
}

TEST_F (OutputPathTest, FastPathOnlyAtUnityMixGainWithEverythingAtRest)
{
    // Untouched means untouched: a non-finite input comes back as it was only on the fast path.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // With nothing to apply, the NaN left sample comes back unchanged, which shows the buffer was
    // not processed.
    EXPECT_TRUE (std::isnan (run (64, nan, 0.25f).getSample (0, 10)));

    // A reference whose mix gain is -6 dB takes the processor off the fast path, even though its
    // slot plays silence.
    Access::publish (processor, 0, makeConstantReference (fs, 0.0f, 0.0f, -6.0f));
    run (64, 0.5f, 0.5f);
    EXPECT_TRUE (Access::mixGain (processor).isSmoothing());
    // These 2048 frames give the gain smoother time to finish before the level is read.
    run (2048, 0.5f, 0.5f);

    const auto out = run (64, 0.5f, 0.5f);
    // The expected value is 0.5 times the -6 dB factor, about 0.2506.
    EXPECT_NEAR (out.getSample (0, 63), 0.5f * juce::Decibels::decibelsToGain (-6.0f), 1.0e-6f);
    // Off the fast path, the NaN input is silenced to 0 instead of passed through.
    EXPECT_EQ (run (64, nan, 0.25f).getSample (0, 10), 0.0f);
}

TEST_F (OutputPathTest, SoloOffFadesOutThenTheFastPathResumes)
{
    set ("filter", 1.0f);
    run (2048, 0.1f, 0.1f);
    // After 2048 frames with the solo on, the solo amount has fully reached 1.
    ASSERT_EQ (Access::soloAmount (processor).getCurrentValue(), 1.0f);

    set ("filter", 0.0f);
    // The solo fade-out lasts 10 ms in whole frames. One frame short of that, some solo remains,
    // and the following frame brings it exactly to 0.
    const int fade = (int) std::floor (0.01 * fs);
    run (fade - 1, 0.1f, 0.1f);
    EXPECT_GT (Access::soloAmount (processor).getCurrentValue(), 0.0f);
    run (1, 0.1f, 0.1f);
    EXPECT_EQ (Access::soloAmount (processor).getCurrentValue(), 0.0f);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Once the solo amount is 0, the fast path is back, as shown by the NaN coming through.
    EXPECT_TRUE (std::isnan (run (64, nan, 0.1f).getSample (0, 0)));
}

TEST_F (OutputPathTest, BandSoloFollowsTheButterworthDesignAtBothSlopes)
{
    // The band is 200 to 4000 Hz. Slope index 0 is a second-order design (12 dB per octave) and
    // index 1 is an eighth-order design (48 dB per octave).
    const double low = 200.0, high = 4000.0;
    set ("low", (float) low);
    set ("high", (float) high);
    set ("filter", 1.0f);

    struct Slope { int index, order; };

    for (const auto slope : { Slope { 0, 2 }, Slope { 1, 8 } })
    {
        set ("slope", (float) slope.index);

        // Measured at both edges, at 1000 Hz inside the band, and one octave beyond each edge.
        for (const double f : { low, high, 1000.0, low / 2.0, high * 2.0 })
        {
            const auto measured = soloGainDb (f);
            EXPECT_NEAR (measured, butterworthBandDb (f, low, high, slope.order, fs), 0.1)
                << "slope " << slope.index << " at " << f << " Hz";
        }
    }

    // One octave outside the band: 12 and 48 dB per octave.
    set ("slope", 0.0f);
    // The gain at 50 Hz minus the gain at 100 Hz is the stopband slope over one octave: 6 dB per
    // order.
    EXPECT_NEAR (soloGainDb (low / 4.0) - soloGainDb (low / 2.0), -12.0, 0.5);
    set ("slope", 1.0f);
    EXPECT_NEAR (soloGainDb (low / 4.0) - soloGainDb (low / 2.0), -48.0, 1.0);
    // With the 48 dB slope, each edge sits at the Butterworth -3 dB point.
    EXPECT_NEAR (soloGainDb (low), -3.0, 0.1);
    EXPECT_NEAR (soloGainDb (high), -3.0, 0.1);
}

TEST_F (OutputPathTest, BandEdgesAreClampedToWhatTheRateAllows)
{
    struct Case { double rate; float low, high, designLow, designHigh; };

    // Edges beyond what the rate allows are pulled in. At 44.1 kHz, 22000 becomes 19845, which is
    // 0.45 of the rate, and 23900 becomes 22005.9, which is 0.499 of it. A high edge below the low
    // edge is raised just above it, to 1001 Hz.
    const Case cases[] {
        { 44100.0,    10.0f,   500.0f,    10.0f,   500.0f },
        { 44100.0, 22000.0f, 23900.0f, 19845.0f, 22005.9f },
        { 48000.0,  1000.0f,   500.0f,  1000.0f,  1001.0f },
    };

    for (const auto& c : cases)
    {
        set ("low", c.low);
        set ("high", c.high);
        // The parameters are set before prepareToPlay, so the clamped design comes from the rate
        // given here.
        processor.prepareToPlay (c.rate, 512);
        EXPECT_FLOAT_EQ (Access::soloDesignLow (processor), c.designLow);
        EXPECT_NEAR (Access::soloDesignHigh (processor), c.designHigh, 0.01f);
    }
}

TEST_F (OutputPathTest, EdgeChangesKeepTheFilterStatesAndSlopeChangesResetThem)
{
    // DC through a settled high-pass is gone; fresh sections would let the step through.
    set ("low", 200.0f);
    set ("slope", 0.0f);
    set ("filter", 1.0f);

    // 50 blocks of DC let the 200 Hz high-pass settle, so the constant input is fully removed.
    for (int i = 0; i < 50; ++i)
        run (512, 1.0f, 1.0f);

    // Moving the edge to 210 Hz takes effect immediately but keeps the section states, so the DC
    // stays removed and no step appears.
    set ("low", 210.0f);
    EXPECT_LT (run (512, 1.0f, 1.0f).getMagnitude (0, 0, 512), 0.05f);
    EXPECT_FLOAT_EQ (Access::soloDesignLow (processor), 210.0f);

    for (int i = 0; i < 50; ++i)
        run (512, 1.0f, 1.0f);

    set ("slope", 1.0f);
    // Changing the slope starts the sections fresh, so the DC step gets through at more than half
    // scale.
    EXPECT_GT (run (512, 1.0f, 1.0f).getMagnitude (0, 0, 512), 0.5f);
}

TEST_F (OutputPathTest, ANonFiniteSampleIsSilencedAndTheSoloRecovers)
{
    set ("filter", 1.0f);
    // A wide band, so that once the filter state recovers, the sine passes nearly unchanged.
    set ("low", 20.0f);
    set ("high", 20000.0f);

    for (int i = 0; i < 10; ++i)
        run (512, 0.5f, 0.5f);

    juce::AudioBuffer<float> buffer (2, 4096);

    for (int i = 0; i < 4096; ++i)
    {
        const auto x = (float) std::sin (0.05 * i);
        // A single infinite sample is placed on the left channel only, at frame 100.
        buffer.setSample (0, i, i == 100 ? std::numeric_limits<float>::infinity() : x);
        buffer.setSample (1, i, x);
    }

    processor.processBlock (buffer, midi);

    // The non-finite sample itself is output as silence, and no later sample turns non-finite.
    EXPECT_EQ (buffer.getSample (0, 100), 0.0f);

    for (int i = 0; i < 4096; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));

    // The left channel plays again once its sections have started over.
    EXPECT_GT (buffer.getMagnitude (0, 3000, 1096), 0.5f);
}
