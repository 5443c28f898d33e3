/*
 * Feeds a ReferenceProcessor the audio a playing host would give it, one editor tick at a time.
 * The constructor attaches the scripted play head, prepares at 48 kHz and publishes a ten-second
 * looped reference in slot 0. Each tick then processes 1920 frames of fresh noise and advances the
 * play head by their duration, so the processor runs as it would during playback.
 */
#pragma once

#include "support/ProcessorAccess.h"
#include "support/ScriptedPlayHead.h"

#include <cmath>

namespace tallowmere::bench
{

/** Drives a processor as a playing host does: noise on the mix, a reference of noise and a
    1 kHz sine on side B, one editor tick's worth of audio (48 kHz, 25 Hz) per call.
*/
struct LiveFeed
{
    static constexpr double rate = 48000.0;
    // 48000 / 25 = 1920 frames, one editor tick of audio.
    static constexpr int framesPerTick = 1920;

    explicit LiveFeed (ReferenceProcessor& p) : processor (p)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, framesPerTick);

        const auto frames = (int) rate * 10;
        auto reference = std::make_shared<LoadedReference>();
        reference->decoded.setSize (2, frames);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < frames; ++i)
                reference->decoded.setSample (channel, i, 0.2f * (random.nextFloat() - 0.5f)
                                                            + 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));

        reference->sampleRate = rate;
        reference->lengthSamples = frames;
        reference->lengthSeconds = frames / rate;
        reference->regionEnd = reference->lengthSeconds;
        reference->loop = true;
        ReferenceProcessorTestAccess::publish (processor, 0, reference);
        playHead.playing = true;
    }

    // Detaches the play head, which this object owns and which the processor would otherwise still
    // point at after this object is gone.
    ~LiveFeed() { processor.setPlayHead (nullptr); }

    void tick()
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < framesPerTick; ++i)
                block.setSample (channel, i, 0.5f * (random.nextFloat() - 0.5f));

        processor.processBlock (block, midi);
        playHead.timeSeconds += framesPerTick / rate;
    }

    ReferenceProcessor& processor;
    test::ScriptedPlayHead playHead;
    juce::AudioBuffer<float> block { 2, framesPerTick };
    juce::MidiBuffer midi;
    // A fixed seed, so every run feeds the same noise.
    juce::Random random { 7 };
};

} // namespace tallowmere::bench
