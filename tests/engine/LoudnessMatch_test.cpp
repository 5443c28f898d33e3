/*
 * Tests the loudness-matching path of ReferenceProcessor. The fixture feeds a synthetic stereo mix
 * through processBlock in blocks while a scripted play head advances. A match request sets a flag,
 * plays one more block, and takes the status the processor left. References are built from the
 * same signal generators and published into slot 0 with a chosen true peak. Access reads internal
 * state such as the mean powers, the power ring and its fill, and the playing reference's gains;
 * the last test checks ExactPowerSum on its own.
 */
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace tallowmere;
using Access = ReferenceProcessorTestAccess;

namespace
{
    using Signal = std::function<float (int channel, juce::int64 frame)>;

    Signal noise (float amplitude, unsigned seed)
    {
        // Shared, so every copy of the lambda draws from one engine; values follow call order, not
        // channel or frame, and a fresh noise call with the same seed replays the same sequence.
        auto generator = std::make_shared<std::mt19937> (seed);
        return [generator, amplitude] (int, juce::int64)
        {
            return amplitude * std::uniform_real_distribution<float> (-1.0f, 1.0f) (*generator);
        };
    }

    Signal tone (float amplitude, double frequency, double fs)
    {
        // A pure function of the frame index, identical on both channels, so replaying a frame
        // gives the same sample.
        return [=] (int, juce::int64 frame)
        {
            return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) frame / fs);
        };
    }

    ReferencePtr makeReference (double fs, double seconds, const Signal& signal, double truePeakDb)
    {
        // Seconds become frames by truncation, e.g. 10 s at 48 kHz gives 480000.
        auto reference = test::makeDecodedReference (fs, (int) (seconds * fs), [&] (int channel, int i) { return signal (channel, i); });
        reference->lengthSeconds = seconds;
        reference->regionEnd = seconds;
        // Set directly rather than measured, so each test chooses the headroom the match may use.
        reference->truePeakDb = truePeakDb;
        return reference;
    }

    struct LoudnessMatchTest : ::testing::Test
    {
        double fs = 48000.0;
        ReferenceProcessor processor;
        test::ScriptedPlayHead playHead;
        juce::MidiBuffer midi;
        // Runs on across play calls, so a signal continues instead of restarting with each call.
        juce::int64 mixFrame = 0;

        void SetUp() override
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (fs, 512);
            playHead.playing = true;
        }

        void play (double seconds, const Signal& mix, int blockSize = 512)
        {
            // For example, 3.2 s at 48 kHz is 153600 frames, exactly 300 blocks of 512.
            const auto total = (juce::int64) (seconds * fs);

            for (juce::int64 done = 0; done < total;)
            {
                // The last block is shorter when the total is not a multiple of the block size.
                const auto n = (int) juce::jmin ((juce::int64) blockSize, total - done);
                juce::AudioBuffer<float> buffer (2, n);

                for (int i = 0; i < n; ++i)
                    for (int channel = 0; channel < 2; ++channel)
                        buffer.setSample (channel, i, mix (channel, mixFrame + i));

                processor.processBlock (buffer, midi);
                mixFrame += n;
                done += n;

                // Time stands still while stopped, as a stopped transport reports.
                if (playHead.playing)
                    playHead.timeSeconds += n / fs;
            }
        }

        int requestMatch (const Signal& mix)
        {
            // The match happens inside processBlock, so one block must follow; it also adds 512
            // frames to the window.
            processor.matchRequested = true;
            play (512 / fs, mix);
            // The exchange resets the status to noResult, so the next request reads only its own
            // result.
            return processor.matchStatus.exchange (noResult);
        }
    };
}

//==============================================================================
TEST_F (LoudnessMatchTest, WindowReadsTheEbuToneAtItsLoudness)
{
    // A 1 kHz tone at -23 dBFS on both channels is -23 LUFS; the window holds the same power.
    for (const double rate : { 48000.0, 44100.0 })
    {
        fs = rate;
        processor.prepareToPlay (fs, 512);
        playHead.timeSeconds = 0.0;
        play (3.5, tone (juce::Decibels::decibelsToGain (-23.0f), 1000.0, fs));

        // The -0.691 is the offset of the ITU-R BS.1770 loudness formula applied to the window's
        // mean power.
        EXPECT_NEAR (-0.691 + 10.0 * std::log10 (Access::mixMeanPower (processor)), -23.0, 0.05) << rate;
        // 3.5 s played but only 3 s kept: 144000 frames at 48 kHz, 132300 at 44.1 kHz.
        EXPECT_EQ (Access::powerRingFill (processor), (int) (3.0 * fs));
    }
}

TEST_F (LoudnessMatchTest, MatchesNoiseOfKnownLoudnessDifference)
{
    // Reference amplitude 0.05 against a mix of 0.5 is a factor of 10, so the expected reference
    // gain is 20 dB.
    Access::publish (processor, 0, makeReference (fs, 10.0, noise (0.05f, 2), -30.0));
    play (3.2, noise (0.5f, 1));

    EXPECT_EQ (requestMatch (noise (0.5f, 1)), matched);

    const auto reference = Access::playingReference (processor);
    EXPECT_NEAR (reference->gainDb.load(), 20.0f, 0.1f);
    // Without safe comparison the mix is left untouched.
    EXPECT_EQ (reference->mixGainDb.load(), 0.0f);
}

TEST_F (LoudnessMatchTest, HeadroomLimitsTheReferenceGain)
{
    struct Case { double truePeakDb, loudnessDifferenceDb; float expectedGainDb; int status; };

    const Case cases[] {
        { -6.0, 10.0, 5.0f, limitedByHeadroom },
        { -20.0, 10.0, 10.0f, matched },
        // A silent file's unmeasured peak leaves the full range; the difference is capped at 30 dB.
        { -std::numeric_limits<double>::infinity(), 35.0, 30.0f, matched },
    };

    for (const auto& c : cases)
    {
        // For a 10 dB difference this is 0.5 × 10^(-0.5) ≈ 0.158, the mix tone lowered by 10 dB.
        const auto referenceLevel = 0.5f * juce::Decibels::decibelsToGain ((float) -c.loudnessDifferenceDb);
        Access::publish (processor, 0, makeReference (fs, 10.0, tone (referenceLevel, 1000.0, fs), c.truePeakDb));
        // Moving the play head back acts as a locate, emptying the window before the next 3.2 s
        // refill it.
        playHead.timeSeconds = 0.0;
        play (3.2, tone (0.5f, 1000.0, fs));

        EXPECT_EQ (requestMatch (tone (0.5f, 1000.0, fs)), c.status) << c.truePeakDb;
        EXPECT_NEAR (Access::playingReference (processor)->gainDb.load(), c.expectedGainDb, 0.05f) << c.truePeakDb;
        EXPECT_EQ (Access::playingReference (processor)->mixGainDb.load(), 0.0f);
    }
}

TEST_F (LoudnessMatchTest, SafeComparisonLowersBothSidesByOneAmount)
{
    // Mix peak about -0.9 dBFS, reference 20 dB quieter.
    struct Case { double referenceTruePeakDb; float expectedCommonDb; };

    // Both expectations put the louder peak at -1 dB: -0.92 dB for the mix in the first case, and
    // -18 + 20 - 3 for the reference in the second.
    const Case cases[] {
        { -40.0, -1.0f - juce::Decibels::gainToDecibels (0.9f) },   // the mix's own peak decides
        { -18.0, -3.0f },                                            // the reference's headroom decides
    };

    processor.safeComparison = true;

    for (const auto& c : cases)
    {
        Access::publish (processor, 0, makeReference (fs, 10.0, tone (0.09f, 1000.0, fs), c.referenceTruePeakDb));
        playHead.timeSeconds = 0.0;
        play (3.2, tone (0.9f, 1000.0, fs));

        EXPECT_EQ (requestMatch (tone (0.9f, 1000.0, fs)), matched);
        const auto reference = Access::playingReference (processor);
        EXPECT_NEAR (reference->mixGainDb.load(), c.expectedCommonDb, 0.05f) << c.referenceTruePeakDb;
        // The shared cut keeps the reference exactly 20 dB above the mix.
        EXPECT_NEAR (reference->gainDb.load() - reference->mixGainDb.load(), 20.0f, 0.05f);
    }
}

TEST_F (LoudnessMatchTest, NotEnoughAudio)
{
    const auto mix = noise (0.3f, 7);

    // No reference at all.
    play (3.2, mix);
    EXPECT_EQ (requestMatch (mix), notEnoughAudio);

    // Only 2.8 s since playback started.
    auto reference = makeReference (fs, 10.0, noise (0.1f, 3), -30.0);
    Access::publish (processor, 0, reference);
    playHead.timeSeconds = 0.0;
    // 2.8 s plus the request's own 512 frames is still under the 3 s window.
    play (2.8, mix);
    EXPECT_EQ (requestMatch (mix), notEnoughAudio);
    play (0.2, mix);
    EXPECT_EQ (requestMatch (mix), matched);

    // A locate while playing empties the window.
    playHead.timeSeconds = 1.0;
    // The play head jumps to 1.0 s while audio covered more, which the processor takes as a
    // locate.
    EXPECT_EQ (requestMatch (mix), notEnoughAudio);

    // Stopped transport.
    play (3.2, mix);
    playHead.playing = false;
    EXPECT_EQ (requestMatch (mix), notEnoughAudio);

    // Reference silent in this block though the window still holds its audio.
    Access::publish (processor, 0, makeReference (fs, 3.3, noise (0.1f, 4), -10.0));
    playHead.playing = true;
    playHead.timeSeconds = 0.0;
    play (3.35, mix);
    EXPECT_GE (Access::powerRingFill (processor), (int) (2.9 * fs));
    EXPECT_GT (Access::referenceMeanPower (processor), 1.0e-9);
    EXPECT_EQ (requestMatch (mix), notEnoughAudio);
}

TEST_F (LoudnessMatchTest, ANonFiniteMixSampleDoesNotSpoilTheWindow)
{
    Access::publish (processor, 0, makeReference (fs, 10.0, noise (0.05f, 2), -30.0));
    const auto clean = noise (0.5f, 1);
    const Signal spoiled = [clean] (int channel, juce::int64 frame)
    {
        // One NaN on both channels, in the first second, so it would sit in every window until the
        // match.
        return frame == 1000 ? std::numeric_limits<float>::quiet_NaN() : clean (channel, frame);
    };

    play (3.2, spoiled);
    EXPECT_TRUE (std::isfinite (Access::mixMeanPower (processor)));
    EXPECT_EQ (requestMatch (clean), matched);
    EXPECT_NEAR (Access::playingReference (processor)->gainDb.load(), 20.0f, 0.1f);
}

TEST_F (LoudnessMatchTest, AHugeSampleLeavesNoTraceOnceOutOfTheWindow)
{
    // An unstable plug-in before ours, or a damaged file, can pass one huge but finite sample.
    // Mix and reference are noise 6 dB apart; the sample comes at 0.1 s, the match at 3.6 s,
    // when it and the filters' ringing after it are out of the window.
    const auto spiked = [this] (unsigned seed, float amplitude, float value) -> Signal
    {
        const auto clean = noise (amplitude, seed);
        // 4800 frames at 48 kHz, 4410 at 44.1 kHz.
        const auto spikeFrame = (juce::int64) (0.1 * fs);

        return [=] (int channel, juce::int64 frame)
        {
            const auto sample = clean (channel, frame);   // drawn always, so the noise stays the same
            return frame == spikeFrame ? value : sample;
        };
    };

    const auto matchedGainDb = [&] (float mixSpike, float referenceSpike)
    {
        processor.prepareToPlay (fs, 512);
        Access::publish (processor, 0, makeReference (fs, 10.0, spiked (2, 0.1f, referenceSpike), -30.0));
        playHead.timeSeconds = 0.0;
        // Reset so the spike lands at 0.1 s on every run.
        mixFrame = 0;
        const auto mix = spiked (1, 0.2f, mixSpike);
        play (3.6, mix);

        // The running means are the ring's own: nothing of the sample stays in them.
        const auto& ring = Access::powerRing (processor);
        const auto fill = Access::powerRingFill (processor);
        const double means[] { Access::mixMeanPower (processor), Access::referenceMeanPower (processor) };

        for (int side = 0; side < 2; ++side)
        {
            // A long double sum of the ring gives an independent value to compare the running mean
            // against, to a relative 1e-12.
            long double sum = 0;

            for (int i = 0; i < fill; ++i)
                sum += ring.getSample (side, i);

            EXPECT_NEAR (means[side], (double) (sum / fill), 1.0e-12 * means[side]) << "side " << side;
        }

        EXPECT_EQ (requestMatch (mix), matched);
        return Access::playingReference (processor)->gainDb.load();
    };

    for (const double rate : { 48000.0, 44100.0 })
    {
        fs = rate;
        const auto clean = matchedGainDb (0.0f, 0.0f);   // a silent sample where the huge one goes
        // Mix amplitude 0.2 against reference 0.1 is 20·log10 2 ≈ 6.02 dB.
        EXPECT_NEAR (clean, 6.02f, 0.1f) << rate;

        // From 1e20 upward a value's square no longer fits in a float.
        for (const float value : { 1.0e4f, 1.0e8f, 1.0e10f, 1.0e15f, 1.0e18f, std::numeric_limits<float>::max() })
        {
            SCOPED_TRACE (juce::String (value) + " at " + juce::String (rate) + " Hz");
            EXPECT_NEAR (matchedGainDb (value, 0.0f), clean, 0.05f) << "in the mix";
            EXPECT_NEAR (matchedGainDb (0.0f, value), clean, 0.05f) << "in the reference";
        }
    }
}

TEST (ExactPowerSumTest, HoldsEveryFiniteValueAndGivesItBackWhole)
{
    using limits = std::numeric_limits<float>;
    const float values[] { limits::denorm_min(), 3.0e-40f, limits::min(), 1.0e-30f, 0.5f, 1.0f, 3.0f,
                           255.0f, 256.0f, 1.0e20f, 1.0e36f, limits::max() };
    ExactPowerSum sum;

    // Each value alone reads back exactly, on either side of every bucket's edge.
    for (const auto value : values)
    {
        sum.add (value);
        // Exact equality: no rounding is allowed for any single value, from denormals to the
        // largest float.
        EXPECT_EQ (sum.total(), (double) value) << value;
        sum.remove (value);
        EXPECT_EQ (sum.total(), 0.0) << value;
    }

    // Small values under huge ones come out whole when the huge ones have gone.
    sum.add (0.25f);
    // Added first so that the huge values which follow would swamp them in an ordinary
    // floating-point sum.
    sum.add (1.0e-30f);

    for (const auto value : values)
        sum.add (value);

    for (const auto value : values)
        sum.remove (value);

    // After all the values leave, only the first two remain, within a few ulps.
    EXPECT_DOUBLE_EQ (sum.total(), 0.25 + (double) 1.0e-30f);
}
