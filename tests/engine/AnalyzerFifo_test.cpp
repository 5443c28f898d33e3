/*
 * Exercises the processor's analyzer FIFO through readAnalyzerBlock. The fixture writes stereo
 * blocks in which each frame holds its running number on the left and its negation on the right.
 * It then drains the FIFO to check order, chunk sizes, overflow counting, and the gains that the
 * mix and reference sides are written at. SetUp must run first: it attaches the scripted play head
 * and prepares the processor at 48 kHz with 512-sample blocks.
 */
#include "support/ProcessorAccess.h"
#include "support/ScriptedPlayHead.h"

#include <gtest/gtest.h>

using namespace tallowmere;
using Access = ReferenceProcessorTestAccess;

namespace
{
    struct AnalyzerFifoTest : ::testing::Test
    {
        ReferenceProcessor processor;
        test::ScriptedPlayHead playHead;
        juce::MidiBuffer midi;
        // The number given to the next frame written; it grows across calls, so gaps and
        // reordering show in the drained values.
        int nextFrame = 0;

        void SetUp() override
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (48000.0, 512);
        }

        // Each mix frame carries its running number so that order and gaps show.
        juce::AudioBuffer<float> write (int n)
        {
            juce::AudioBuffer<float> buffer (2, n);

            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (0, i, (float) (nextFrame + i));
                buffer.setSample (1, i, -(float) (nextFrame + i));
            }

            nextFrame += n;
            // Copied before processBlock, which overwrites the buffer in place.
            juce::AudioBuffer<float> input (buffer);
            processor.processBlock (buffer, midi);
            return input;
        }

        std::vector<float> drainLeft (std::vector<int>* chunkSizes = nullptr)
        {
            std::vector<float> frames;
            juce::AudioBuffer<float> destination;

            // Reads until the FIFO reports it is empty; only channel 0, the mix left, is
            // collected.
            while (processor.readAnalyzerBlock (destination))
            {
                // Each analyzer frame has four channels: mix left and right, then reference left
                // and right.
                EXPECT_EQ (destination.getNumChannels(), 4);

                if (chunkSizes != nullptr)
                    chunkSizes->push_back (destination.getNumSamples());

                for (int i = 0; i < destination.getNumSamples(); ++i)
                    frames.push_back (destination.getSample (0, i));
            }

            return frames;
        }
    };
}

//==============================================================================
TEST_F (AnalyzerFifoTest, ReadsComeInBoundedChunksInOrderAcrossTheWrap)
{
    // An empty FIFO returns false and leaves the destination's size at 10.
    juce::AudioBuffer<float> untouched (4, 10);
    untouched.clear();
    EXPECT_FALSE (processor.readAnalyzerBlock (untouched));
    EXPECT_EQ (untouched.getNumSamples(), 10);

    // 30000 frames first, so that the next 20000 wrap the end of the storage.
    for (int n : { 10000, 10000, 10000 })
        write (n);

    // 30000 frames are below the capacity of 32767 seen in the next test, so all of them come
    // back.
    EXPECT_EQ (drainLeft().size(), 30000u);

    const auto firstOfSecond = nextFrame;

    for (int n : { 512, 4096, 15000, 392 })
        write (n);

    std::vector<int> chunks;
    const auto frames = drainLeft (&chunks);
    // Reads are capped at 8192 frames whatever the write sizes were: 8192 + 8192 + 3616 = 20000.
    EXPECT_EQ (chunks, (std::vector<int> { 8192, 8192, 3616 }));
    ASSERT_EQ (frames.size(), 20000u);

    // The values run on from firstOfSecond without a gap, so the wrap keeps order.
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ (frames[i], (float) (firstOfSecond + (int) i)) << i;

    EXPECT_EQ (processor.analyzerOverflowCount.load(), 0);
}

TEST_F (AnalyzerFifoTest, ABlockThatDoesNotFitIsWrittenInPartAndCounted)
{
    // 32467 frames leave 300 of the 32767 that can be stored.
    for (int i = 0; i < 63; ++i)
        write (512);

    // 63 × 512 + 211 = 32467 frames, which still fit.
    write (211);
    EXPECT_EQ (processor.analyzerOverflowCount.load(), 0);

    const auto overflowing = nextFrame;
    // Only the first 300 of these 512 frames are stored, and the overflow is counted once.
    write (512);
    EXPECT_EQ (processor.analyzerOverflowCount.load(), 1);

    const auto frames = drainLeft();
    ASSERT_EQ (frames.size(), 32767u);
    // The last stored frame is the 300th of the overflowing block.
    EXPECT_EQ (frames.back(), (float) (overflowing + 299));

    // Offline renders are written the same way.
    processor.setNonRealtime (true);
    write (100);
    EXPECT_EQ (drainLeft().size(), 100u);
}

TEST_F (AnalyzerFifoTest, BothSidesAreWrittenAtTheirBlockGains)
{
    // A 4-second reference at 48 kHz with constant left 0.4 and right −0.2, so any read position
    // gives the same values.
    auto reference = std::make_shared<LoadedReference>();
    reference->decoded.setSize (2, 48000 * 4);

    for (int i = 0; i < 48000 * 4; ++i)
    {
        reference->decoded.setSample (0, i, 0.4f);
        reference->decoded.setSample (1, i, -0.2f);
    }

    reference->lengthSamples = 48000 * 4;
    reference->lengthSeconds = 4.0;
    reference->regionEnd = 4.0;
    reference->gainDb = -6.0f;
    reference->mixGainDb = -3.0f;
    Access::publish (processor, 0, reference);

    // Selects side B, so the reference is what is heard.
    processor.setParameterValue ("ab", 1.0f);
    playHead.playing = true;

    for (int i = 0; i < 4; ++i)
        write (512);

    // Discards the frames from the blocks above, so the next read starts with the measured block.
    drainLeft();
    juce::AudioBuffer<float> buffer (2, 256);

    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 0.5f);
        buffer.setSample (1, i, 0.25f);
    }

    // One second in, inside the reference's region, which ends at 4 seconds.
    playHead.timeSeconds = 1.0;
    processor.processBlock (buffer, midi);

    juce::AudioBuffer<float> analyzer;
    ASSERT_TRUE (processor.readAnalyzerBlock (analyzer));
    const auto referenceGain = juce::Decibels::decibelsToGain (-6.0f);
    const auto mixGain = juce::Decibels::decibelsToGain (-3.0f);

    // The analyzer gets the mix at its −3 dB gain on channels 0 and 1, for example 0.5 × 0.708 ≈
    // 0.354, even though only B is heard.
    EXPECT_FLOAT_EQ (analyzer.getSample (0, 100), 0.5f * mixGain);
    EXPECT_FLOAT_EQ (analyzer.getSample (1, 100), 0.25f * mixGain);
    EXPECT_FLOAT_EQ (analyzer.getSample (2, 100), 0.4f * referenceGain);
    EXPECT_FLOAT_EQ (analyzer.getSample (3, 100), -0.2f * referenceGain);

    // Only B is heard, at its gain.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 0.4f * referenceGain);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 100), -0.2f * referenceGain);
}
