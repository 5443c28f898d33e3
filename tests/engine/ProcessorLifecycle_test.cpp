/*
 * Tests the lifecycle of ReferenceProcessor: a fresh instance's identity and defaults, the one bus
 * layout it accepts, what prepareToPlay sizes, how releaseResources and destruction affect its
 * threads, and which blocks processBlock leaves untouched. Private state is read through
 * ReferenceProcessorTestAccess. Thread counts come from Linux's /proc. Each test builds its own
 * processor, so none depends on the order the tests run in.
 */
#include "support/ProcessorAccess.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using tallowmere::ReferenceProcessor;
using Access = tallowmere::ReferenceProcessorTestAccess;

namespace
{

/** Counts this process's threads, all of them or those the kernel knows by a name. Linux
    refuses names longer than 15 characters, so the meter thread is only counted in the total.
*/
int countThreads (const juce::String& name)
{
    int count = 0;

    // Each subdirectory of /proc/self/task is one thread of this process, and its comm file holds
    // the thread's name followed by a newline, hence the trim. An empty name matches every thread.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                             juce::File::findDirectories))
        if (name.isEmpty() || entry.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
            ++count;

    return count;
}

/** A thread comes and goes asynchronously: waits until the count is the expected one. */
int countThreads (const juce::String& name, int expected)
{
    // The count is taken once more after waiting, so a failed expectation shows the number
    // actually seen.
    tallowmere::test::waitUntil ([&] { return countThreads (name) == expected; });
    return countThreads (name);
}

TEST (ProcessorLifecycle, FreshInstanceIdentity)
{
    ReferenceProcessor processor;
    EXPECT_EQ (processor.getName(), "Tallowmere Reference");
    EXPECT_EQ (processor.getTailLengthSeconds(), 60.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Mix");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Monitor");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    // Of the flags, only resetOnSeek starts enabled. The host rate reads 48000 before any
    // prepareToPlay, and construction alone does not start the meter thread.
    EXPECT_TRUE (processor.resetOnSeek.load());
    EXPECT_FALSE (processor.safeComparison.load());
    EXPECT_FALSE (processor.simpleView.load());
    EXPECT_FALSE (processor.matchRequested.load());
    EXPECT_EQ (processor.matchStatus.load(), 0);
    EXPECT_EQ (processor.editorWidth.load(), 1600);
    EXPECT_EQ (processor.editorHeight.load(), 820);
    EXPECT_EQ (processor.hostSampleRate.load(), 48000.0);
    EXPECT_FALSE (processor.meterEngine.isThreadRunning());

    // Every slot starts with the same five section names in this order.
    const char* names[] { "Intro", "Tension", "Build", "Climax", "Ending" };
    for (int slot = 0; slot < ReferenceProcessor::numSlots; ++slot)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (processor.getSlotInfo (slot).sections[(size_t) i].name, names[i]);

    // The band edges are contiguous: each band starts at the previous band's upper edge, running
    // from 20 up to 20000.
    const std::pair<float, float> bands[] { { 20, 60 }, { 60, 250 }, { 250, 800 }, { 800, 2500 }, { 2500, 6000 }, { 6000, 20000 } };
    for (int i = 0; i < ReferenceProcessor::numBands; ++i)
        EXPECT_EQ (processor.getBandRange (i), bands[i]);
}

TEST (ProcessorLifecycle, OnlyStereoInAndStereoOutIsAccepted)
{
    ReferenceProcessor processor;
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto disabled = juce::AudioChannelSet::disabled();

    // Only stereo in to stereo out is accepted. Mono, disabled or 5.1 on either side is rejected.
    const struct { juce::AudioChannelSet in, out; bool accepted; } cases[] {
        { stereo, stereo, true },
        { mono, stereo, false },
        { stereo, mono, false },
        { disabled, stereo, false },
        { stereo, disabled, false },
        { juce::AudioChannelSet::create5point1(), stereo, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // The streamed descriptions identify the failing case.
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorLifecycle, PrepareTwiceLeavesTheLastRate)
{
    ReferenceProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    // The second call must replace what the first one sized. 288000 is 3 × 96000, not 3 × 44100 =
    // 132300. The scratch holds 65536 frames although the announced blocks are only 512 and 1024.
    processor.prepareToPlay (96000.0, 1024);

    EXPECT_EQ (processor.hostSampleRate.load(), 96000.0);
    EXPECT_EQ (Access::currentSampleRate (processor), 96000.0);
    EXPECT_EQ (Access::powerRing (processor).getNumSamples(), 288000);
    EXPECT_EQ (Access::powerRing (processor).getNumChannels(), 2);
    EXPECT_EQ (Access::scratch (processor).getNumSamples(), 65536);
    EXPECT_EQ (Access::scratch (processor).getNumChannels(), 2);
    EXPECT_EQ (Access::scratchCapacity (processor), 65536);
    EXPECT_EQ (Access::activeSlot (processor), -1);
    // Preparing leaves no slot active (-1) and starts the meter thread.
    EXPECT_TRUE (processor.meterEngine.isThreadRunning());
}

TEST (ProcessorLifecycle, LargeAnnouncedBlocksSizeTheScratch)
{
    ReferenceProcessor processor;
    // An announced block above 65536 grows the scratch to exactly that size, here 100000.
    processor.prepareToPlay (48000.0, 100000);
    EXPECT_EQ (Access::scratchCapacity (processor), 100000);
    EXPECT_EQ (Access::scratch (processor).getNumSamples(), 100000);
}

TEST (ProcessorLifecycle, ReleaseKeepsThreadsAndDestructionEndsThem)
{
    const auto poolsBefore = countThreads ("Pool");
    const auto threadsBefore = countThreads ({});

    {
        ReferenceProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        // releaseResources must raise publishRequests by exactly one and leave the meter thread
        // running.
        const auto requests = processor.meterEngine.publishRequests.load();
        processor.releaseResources();

        EXPECT_EQ (processor.meterEngine.publishRequests.load(), requests + 1);
        EXPECT_TRUE (processor.meterEngine.isThreadRunning());
        EXPECT_EQ (processor.meterEngine.getThreadName(), "Reference loudness meter");
        // One new thread named Pool appears, and the total rises by two: that Pool thread plus the
        // meter thread, whose name is too long to be matched by name.
        EXPECT_EQ (countThreads ("Pool", poolsBefore + 1), poolsBefore + 1);
        EXPECT_EQ (countThreads ({}, threadsBefore + 2), threadsBefore + 2);
    }

    // Leaving the scope destroys the processor, which must bring both counts back to where they
    // started.
    EXPECT_EQ (countThreads ("Pool", poolsBefore), poolsBefore);
    EXPECT_EQ (countThreads ({}, threadsBefore), threadsBefore);
}

TEST (ProcessorLifecycle, UnusableBlocksPassThroughUntouched)
{
    ReferenceProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    // A sine with a phase offset per channel gives each channel distinct, mostly nonzero samples,
    // so a change made by processBlock would show.
    const auto fill = [] (juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, std::sin (0.01f * (float) (i + 100 * c)));
    };

    // A mono block, and a stereo block of 65537 frames, one more than the 65536-frame scratch
    // prepared for 512-sample blocks, must both come back unchanged.
    for (const auto& [channels, frames] : { std::pair { 1, 512 }, std::pair { 2, 65537 } })
    {
        juce::AudioBuffer<float> buffer (channels, frames), original (channels, frames);
        fill (buffer);
        original.makeCopyOf (buffer);
        processor.processBlock (buffer, midi);

        for (int c = 0; c < channels; ++c)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * (size_t) frames), 0);
    }
}

} // namespace
