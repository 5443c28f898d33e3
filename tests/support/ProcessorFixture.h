#pragma once

#include "support/ProcessorAccess.h"
#include "support/ScriptedPlayHead.h"

#include <gtest/gtest.h>

#include <functional>

namespace tallowmere::test
{

/** A reference held in memory, as the loader leaves a decoded file, whose samples come from
    a function of channel and frame. Published with ReferenceProcessorTestAccess::publish.
*/
inline ReferencePtr makeDecodedReference (double sampleRate, int frames,
                                          const std::function<float (int channel, int frame)>& sample)
{
    auto reference = std::make_shared<LoadedReference>();
    reference->decoded.setSize (2, frames);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            reference->decoded.setSample (channel, i, sample (channel, i));

    reference->sampleRate = sampleRate;
    reference->lengthSamples = frames;
    reference->lengthSeconds = frames / sampleRate;
    reference->regionEnd = reference->lengthSeconds;
    return reference;
}

//==============================================================================
/** A prepared processor driven by a scripted transport, one block at a time. */
struct ProcessorFixture : ::testing::Test
{
    double fs = 48000.0;
    ReferenceProcessor processor;
    ScriptedPlayHead playHead;
    juce::MidiBuffer midi;

    void SetUp() override
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (fs, 512);
    }

    void set (const char* id, float value) { processor.setParameterValue (id, value); }

    /** Processes one block of a constant mix at the play head's time, then moves the time on
        while playing.
    */
    juce::AudioBuffer<float> run (int n, float left = 0.0f, float right = 0.0f)
    {
        juce::AudioBuffer<float> buffer (2, n);

        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, left);
            buffer.setSample (1, i, right);
        }

        processor.processBlock (buffer, midi);

        if (playHead.playing)
        {
            playHead.timeSeconds += n / fs;

            if (playHead.timeSamples)
                playHead.timeSamples = *playHead.timeSamples + n;
        }

        return buffer;
    }
};

} // namespace tallowmere::test
