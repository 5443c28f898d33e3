/*
 * Checks what the reference path renders when the processor is run block by block through the test
 * fixture. It covers which file frame each output frame comes from, given host time, offset and
 * loop region, and silence outside the file. It also covers sample-rate interpolation,
 * memory-mapped versus decoded sources, the A/B crossfade around a slot switch, gain takeover,
 * offline pass-through and meter publish requests. Each test publishes a LoadedReference into a
 * slot through the test-access class, sets the scripted play head and calls run. It then reads the
 * processor's scratch buffer, the returned output or the published atomics.
 */
#include "support/AudioFiles.h"
#include "support/ProcessorFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace tallowmere;
using Access = ReferenceProcessorTestAccess;

namespace
{
    // Host rate that all frame arithmetic below assumes; for example, 8 s is frame 384000 and 0.02
    // s is 960 frames.
    constexpr double fs = 48000.0;

    // A reference whose left sample encodes its frame number; right is the negation.
    float ramp (juce::int64 frame) { return (float) frame * 1.0e-6f; }

    // The sample callback receives (channel, frame index), and this wrapper only reorders
    // arguments for the support helper.
    ReferencePtr makeDecoded (int frames, double sampleRate, const std::function<float (int, int)>& sample)
    {
        return test::makeDecodedReference (sampleRate, frames, sample);
    }

    // Channel 0 holds ramp(i) and any other channel its negation, so one rendered value gives both
    // the source frame and whether the channels were swapped.
    ReferencePtr makeRampReference (int frames, double sampleRate = fs)
    {
        return makeDecoded (frames, sampleRate, [] (int channel, int i) { return channel == 0 ? ramp (i) : -ramp (i); });
    }

    // The default length is 20 s, far longer than the blocks the crossfade and gain tests run, so
    // those tests never reach the end of the constant.
    ReferencePtr makeConstant (float value, int frames = (int) fs * 20)
    {
        return makeDecoded (frames, fs, [value] (int, int) { return value; });
    }

    //==============================================================================
    struct PlaybackTest : test::ProcessorFixture
    {
        // Gives tests the processor's internal scratch buffer, where the reference samples checked
        // below are found.
        const juce::AudioBuffer<float>& scratch() { return Access::scratch (processor); }
    };
}

//==============================================================================
TEST_F (PlaybackTest, RendersAtHostTimeMinusOffsetFrameExactAcrossBlockSizes)
{
    // Offset 2 s with the host at 10 s puts the first output frame at reference time 8 s, which is
    // frame 384000.
    auto reference = makeRampReference ((int) fs * 12);
    reference->offset = 2.0;
    Access::publish (processor, 0, reference);

    playHead.playing = true;
    playHead.timeSeconds = 10.0;

    run (512);
    EXPECT_FLOAT_EQ (scratch().getSample (0, 0), ramp (384000));
    // The position published after the block is the reference time at its end, 8 s + 512/48000.
    EXPECT_DOUBLE_EQ (processor.referencePositionSeconds.load(), 8.0 + 512 / fs);

    // From here each block must continue exactly where the previous one ended, whatever its size,
    // including a single frame and odd sizes such as 777 and 3.
    juce::int64 expected = 384000 + 512;

    for (int n : { 1, 64, 777, 4096, 3 })
    {
        run (n);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_FLOAT_EQ (scratch().getSample (0, i), ramp (expected + i)) << "block " << n << " frame " << i;
            ASSERT_FLOAT_EQ (scratch().getSample (1, i), -ramp (expected + i));
        }

        expected += n;
    }
}

TEST_F (PlaybackTest, SilentBeforeTheOffsetAndAfterTheEnd)
{
    // One second of 0.5 that starts at host time 5 s and so ends at host time 6 s.
    auto reference = makeConstant (0.5f, (int) fs);
    reference->offset = 5.0;
    Access::publish (processor, 0, reference);
    playHead.playing = true;

    playHead.timeSeconds = 4.0;
    // Host time 4 s is before the offset, so the block is silent and the published position is 0.
    run (512);
    EXPECT_EQ (scratch().getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (processor.referencePositionSeconds.load(), 0.0);

    // A block that crosses the offset starts B at the frame where host time reaches it.
    playHead.timeSeconds = 5.0 - 1000 / fs;
    run (4096);
    EXPECT_EQ (scratch().getMagnitude (0, 0, 1000), 0.0f);
    EXPECT_EQ (scratch().getSample (0, 1000), 0.5f);
    EXPECT_EQ (scratch().getMagnitude (0, 1000, 3096), 0.5f);
    EXPECT_DOUBLE_EQ (processor.referencePositionSeconds.load(), 3096 / fs);

    // The block that crosses the end stops exactly at the last frame.
    playHead.timeSeconds = 6.0 - 100 / fs;
    run (512);
    EXPECT_EQ (scratch().getMagnitude (0, 0, 100), 0.5f);
    EXPECT_EQ (scratch().getMagnitude (0, 100, 412), 0.0f);
    // Once the end is crossed, the position holds at the reference length of 1 s.
    EXPECT_DOUBLE_EQ (processor.referencePositionSeconds.load(), 1.0);

    // A later block past the end stays silent, and the position stays at the length.
    run (512);
    EXPECT_EQ (scratch().getMagnitude (0, 512), 0.0f);
    EXPECT_DOUBLE_EQ (processor.referencePositionSeconds.load(), 1.0);
}

TEST_F (PlaybackTest, StoppedTransportRendersNothingButPublishesThePosition)
{
    auto reference = makeConstant (0.5f);
    Access::publish (processor, 0, reference);

    // With the transport stopped nothing is rendered, but the position still follows host time
    // minus the offset, which is 0 here.
    playHead.playing = false;
    playHead.timeSeconds = 3.0;
    run (256);
    EXPECT_EQ (scratch().getMagnitude (0, 256), 0.0f);
    EXPECT_DOUBLE_EQ (processor.referencePositionSeconds.load(), 3.0);

    // Without any host position, the published position falls back to 0.
    playHead.hasPosition = false;
    run (256);
    EXPECT_DOUBLE_EQ (processor.referencePositionSeconds.load(), 0.0);
}

TEST_F (PlaybackTest, LoopWrapsInsideTheRegionWithinABlock)
{
    auto reference = makeRampReference ((int) fs * 13);
    // This is a 2 s region at 10..12 s, so reference time t maps to 10 + (t - 10) mod 2; host 15 s
    // gives 10 + 1 = 11 s.
    reference->regionStart = 10.0;
    reference->regionEnd = 12.0;
    reference->loop = true;
    Access::publish (processor, 0, reference);

    playHead.playing = true;
    playHead.timeSeconds = 15.0; // 11 s into the region's loop
    run (512);
    EXPECT_FLOAT_EQ (scratch().getSample (0, 0), ramp (11 * 48000));

    // 100 frames before the region's end: the rest of the block continues at its start.
    playHead.timeSeconds = 16.0 - 100 / fs;
    // Host 16 s minus 100 frames maps to 12 s minus 100 frames. Frames 0..99 read up to frame
    // 575999, frame 100 wraps to 480000 and frame 511 reads 480411.
    run (512);
    EXPECT_FLOAT_EQ (scratch().getSample (0, 99), ramp (12 * 48000 - 1));
    EXPECT_FLOAT_EQ (scratch().getSample (0, 100), ramp (10 * 48000));
    EXPECT_FLOAT_EQ (scratch().getSample (0, 511), ramp (10 * 48000 + 411));
}

TEST_F (PlaybackTest, RegionsThatCannotLoopPlayTheFileAtHostTime)
{
    struct Case { double start, end; bool loop; };

    // The first region is only half a frame long even with loop on, and the second has loop off.
    // In both cases the region is ignored and host 4 s reads frame 192000.
    for (const auto& c : { Case { 10.0, 10.0 + 0.5 / fs, true }, Case { 2.0, 3.0, false } })
    {
        auto reference = makeRampReference ((int) fs * 6);
        reference->regionStart = c.start;
        reference->regionEnd = c.end;
        reference->loop = c.loop;
        Access::publish (processor, 0, reference);

        playHead.playing = true;
        playHead.timeSeconds = 4.0;
        run (512);
        EXPECT_FLOAT_EQ (scratch().getSample (0, 0), ramp (4 * 48000));
        EXPECT_FLOAT_EQ (scratch().getSample (0, 511), ramp (4 * 48000 + 511));
    }
}

TEST_F (PlaybackTest, ReferenceAtAnotherRateIsInterpolated)
{
    // 24 kHz audio at a 48 kHz host: every other output frame falls halfway between two frames.
    Access::publish (processor, 0, makeRampReference (24000 * 4, 24000.0));

    playHead.playing = true;
    playHead.timeSeconds = 1.0;
    // Host 1 s is 24 kHz frame 24000, and each output frame advances half a reference frame, so
    // the ramp rises 0.5e-6 per output frame. For example, output 3 lies halfway between frames
    // 24001 and 24002.
    run (64);

    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (scratch().getSample (0, i), ramp (24000) + (float) i * 0.5e-6f, 1.0e-7f) << i;

    // The position is in seconds and advances by host frames, 64/48000.
    EXPECT_DOUBLE_EQ (processor.referencePositionSeconds.load(), 1.0 + 64 / fs);
}

TEST_F (PlaybackTest, MappedFilesPlayFromTheMapAndMonoFeedsBothSides)
{
    test::TempFolder folder;

    // The mono and stereo files hold the same ramp; only the stereo file has a negated second
    // channel.
    for (int channels : { 1, 2 })
    {
        const auto file = folder.getFile ("ramp" + juce::String (channels) + ".wav");
        juce::AudioBuffer<float> audio (channels, 48000 * 3);

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (channel, i, channel == 0 ? ramp (i) : -ramp (i));

        // Writes 3 s at 48 kHz through the float WAV helper; the FLOAT_EQ checks below need those
        // values back unchanged.
        ASSERT_TRUE (test::writeFloatWav (file, fs, audio));

        // Builds the reference around a memory-mapped reader instead of decoded audio, and fills
        // the length fields by hand to match the 3 s file.
        auto reference = std::make_shared<LoadedReference>();
        reference->mappedReader.reset (juce::WavAudioFormat().createMemoryMappedReader (file));
        ASSERT_NE (reference->mappedReader, nullptr);
        ASSERT_TRUE (reference->mappedReader->mapEntireFile());
        reference->mappedFrames = MappedFrames::of (*reference->mappedReader);
        reference->lengthSamples = audio.getNumSamples();
        reference->lengthSeconds = 3.0;
        reference->regionEnd = 3.0;
        reference->numChannels = channels;
        Access::publish (processor, 0, reference);

        playHead.playing = true;
        // Host 1.5 s reads from frame 72000 onward.
        playHead.timeSeconds = 1.5;
        run (300);

        for (int i = 0; i < 300; ++i)
        {
            ASSERT_FLOAT_EQ (scratch().getSample (0, i), ramp (72000 + i));
            // A mono file must feed its one channel to both outputs.
            ASSERT_FLOAT_EQ (scratch().getSample (1, i), channels == 1 ? ramp (72000 + i) : -ramp (72000 + i));
        }
    }
}

namespace
{
    // Values that use every mantissa bit, so any interpolation between frames shows.
    float noise (int channel, juce::int64 frame)
    {
        // Mixes frame and channel into a 32-bit integer with multiplies, shifts and xors, then
        // divides by 2^32 and rescales to roughly -1..1, so neighbouring frames share almost no
        // bits.
        auto x = (juce::uint32) frame * 2654435761u + (juce::uint32) channel * 40503u;
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        return (float) x / 4294967296.0f * 2.0f - 1.0f;
    }
}

TEST_F (PlaybackTest, AtTheHostRateEveryFrameIsTheFilesFrameExactly)
{
    test::TempFolder folder;
    // Twelve seconds of stereo noise serve both as the WAV contents and as the decoded copy, so
    // both sources hold identical samples.
    constexpr int frames = 48000 * 12;
    juce::AudioBuffer<float> audio (2, frames);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            audio.setSample (channel, i, noise (channel, i));

    const auto file = folder.getFile ("noise.wav");
    ASSERT_TRUE (test::writeFloatWav (file, fs, audio));

    // Offset 2 s, looping over 0.5 .. 1.0 s of the file.
    const auto expectedFrame = [] (juce::int64 hostFrame) -> juce::int64
    {
        // Host frame minus the 96000-frame (2 s) offset gives p. Negative p means silence, p below
        // 24000 plays straight, and from 24000 on it loops over the 24000-frame region. For
        // example, host 146000 gives p 50000 and file frame 24000 + 26000 % 24000 = 26000.
        const auto p = hostFrame - 96000;
        return p < 24000 ? p : 24000 + (p - 24000) % 24000;
    };

    // All four combinations of source type and host position format must land on exactly the same
    // file frame.
    for (bool mapped : { false, true })
    {
        for (bool hostGivesSamples : { false, true })
        {
            SCOPED_TRACE (juce::String (mapped ? "mapped" : "decoded") + (hostGivesSamples ? ", samples" : ", seconds"));

            auto reference = mapped ? std::make_shared<LoadedReference>()
                                    : makeDecoded (frames, fs, [&audio] (int c, int i) { return audio.getSample (c, i); });

            if (mapped)
            {
                reference->mappedReader.reset (juce::WavAudioFormat().createMemoryMappedReader (file));
                ASSERT_NE (reference->mappedReader, nullptr);
                ASSERT_TRUE (reference->mappedReader->mapEntireFile());
                reference->mappedFrames = MappedFrames::of (*reference->mappedReader);
                reference->sampleRate = fs;
                reference->lengthSamples = frames;
                reference->lengthSeconds = frames / fs;
                reference->numChannels = 2;
            }

            reference->offset = 2.0;
            reference->regionStart = 0.5;
            reference->regionEnd = 1.0;
            reference->loop = true;
            Access::publish (processor, 0, reference);

            juce::int64 host = 0;
            const auto locate = [&] (juce::int64 frame)
            {
                host = frame;
                playHead.timeSeconds = (double) frame / fs;
                // Without a sample position the processor has only seconds, frame / 48000, to
                // place the block.
                playHead.timeSamples = hostGivesSamples ? juce::Optional<int64_t> (frame) : juce::Optional<int64_t>();
            };

            const auto play = [&] (int n)
            {
                run (n);

                for (int i = 0; i < n; ++i)
                {
                    const auto p = expectedFrame (host + i);

                    for (int channel = 0; channel < 2; ++channel)
                        ASSERT_EQ (scratch().getSample (channel, i), p < 0 ? 0.0f : audio.getSample (channel, (int) p))
                            << "host frame " << host + i;
                }

                host += n;
            };

            // From 1 s: B starts in the middle of block 94 and wraps every 24000 frames.
            playHead.playing = true;
            locate (48000);

            for (int block = 0; block < 200; ++block)
                play (512);

            // Jumps to an odd frame well inside the looping part, then plays irregular block sizes
            // that together span more than one 24000-frame wrap.
            locate (437903);

            for (int n : { 1, 64, 777, 4096, 3, 4096, 4096, 4096, 4096, 4096, 4096, 4096 })
                play (n);
        }
    }
}

//==============================================================================
TEST_F (PlaybackTest, SlotSwitchWhileBIsHeardFadesOutSwitchesAtZeroAndFadesIn)
{
    // Crossfade length in frames: floor(0.02 * 48000) = 960.
    const int fade = (int) std::floor (0.02 * fs);
    Access::publish (processor, 0, makeConstant (0.5f));
    Access::publish (processor, 1, makeConstant (-0.25f));

    playHead.playing = true;
    // ab at 1 selects B, and eight blocks of 256 (2048 frames) exceed 960, so the crossfade has
    // settled at 1.
    set ("ab", 1.0f);

    for (int i = 0; i < 8; ++i)
        run (256);

    ASSERT_EQ (Access::crossfade (processor).getCurrentValue(), 1.0f);

    set ("slot", 1.0f);

    // The old reference keeps playing while the crossfade heads for A.
    std::vector<float> heard;

    // 100-frame blocks run until the crossfade reaches A, which takes ten blocks, so heard ends
    // with 1000 samples.
    while (Access::crossfade (processor).getCurrentValue() > 0.0f)
    {
        const auto out = run (100);

        for (int i = 0; i < 100; ++i)
            heard.push_back (out.getSample (0, i));
    }

    ASSERT_GE ((int) heard.size(), fade);

    for (int k = 0; k < fade; ++k)
        ASSERT_NEAR (heard[(size_t) k], 0.5f * (1.0f - (float) (k + 1) / (float) fade), 1.0e-5f) << k;

    for (size_t k = (size_t) fade; k < heard.size(); ++k)
        ASSERT_EQ (heard[k], 0.0f);

    // The slot has not changed yet, because the switch waits for the crossfade to sit at A.
    EXPECT_EQ (Access::activeSlot (processor), 0);

    // The next block starts at A, switches, and fades the new reference in.
    const auto firstNew = run (fade);
    EXPECT_EQ (Access::activeSlot (processor), 1);

    for (int k = 0; k < fade; ++k)
        ASSERT_NEAR (firstNew.getSample (0, k), -0.25f * (float) (k + 1) / (float) fade, 1.0e-5f) << k;
}

TEST_F (PlaybackTest, GainsAreTakenOverAtOnceOnlyWhenNoSlotWasActive)
{
    auto first = makeConstant (0.5f);
    first->gainDb = -6.0f;
    first->mixGainDb = -3.0f;
    auto second = makeConstant (0.5f);
    second->gainDb = -12.0f;
    second->mixGainDb = -9.0f;
    Access::publish (processor, 0, first);
    Access::publish (processor, 1, second);

    // No slot was active before this first block, so both gains take slot 0's values without
    // ramping.
    run (64);
    EXPECT_FLOAT_EQ (Access::referenceGain (processor).getCurrentValue(), juce::Decibels::decibelsToGain (-6.0f));
    EXPECT_NEAR (Access::mixGain (processor).getCurrentValue(), juce::Decibels::decibelsToGain (-3.0f), 1.0e-6f);

    // A is heard, so the switch happens at once: reference gain jumps, mix gain ramps.
    set ("slot", 1.0f);
    run (64);
    EXPECT_EQ (Access::activeSlot (processor), 1);
    EXPECT_FLOAT_EQ (Access::referenceGain (processor).getCurrentValue(), juce::Decibels::decibelsToGain (-12.0f));
    EXPECT_TRUE (Access::mixGain (processor).isSmoothing());
    EXPECT_FLOAT_EQ (Access::mixGain (processor).getTargetValue(), juce::Decibels::decibelsToGain (-9.0f));
}

TEST_F (PlaybackTest, OfflineRenderPassesTheMixAndRealTimeResumesOnA)
{
    Access::publish (processor, 0, makeConstant (0.5f));
    set ("ab", 1.0f);
    set ("filter", 1.0f);
    set ("monitor", 2.0f);
    playHead.playing = true;

    // In non-realtime mode the buffer must come out bit-identical to its input for every block
    // size, even with B, filter and monitor set.
    processor.setNonRealtime (true);

    for (int n : { 512, 33, 4096 })
    {
        juce::AudioBuffer<float> buffer (2, n);

        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, std::sin ((float) i * 0.01f));
            buffer.setSample (1, i, 0.25f);
        }

        juce::AudioBuffer<float> input (buffer);
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i));
    }

    processor.setNonRealtime (false);
    set ("filter", 0.0f);
    set ("monitor", 0.0f);
    // Back in real time the crossfade restarts from A toward B. The first frame therefore carries
    // one 960th of B's 0.5, about 0.00052, and the crossfade is still moving.
    const auto out = run (64, 0.0f, 0.0f);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f / (float) std::floor (0.02 * fs), 1.0e-6f);
    EXPECT_TRUE (Access::crossfade (processor).isSmoothing());
}

//==============================================================================
TEST_F (PlaybackTest, StoppingAsksTheMeterForOnePublish)
{
    // Two playing blocks set up a running transport before the count is read.
    playHead.playing = true;
    run (512);
    run (512);

    const auto before = processor.meterEngine.publishRequests.load();
    // The change from playing to stopped raises the publish request count by exactly one.
    playHead.playing = false;
    run (512);
    EXPECT_EQ (processor.meterEngine.publishRequests.load(), before + 1);

    // Further stopped blocks add no requests.
    run (512);
    run (512);
    EXPECT_EQ (processor.meterEngine.publishRequests.load(), before + 1);
}
