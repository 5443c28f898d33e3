// Cost of processBlock per frame at 48 kHz. The counters report nanoseconds per frame and
// the share of one core that real-time playback at this rate would take.

#include "support/ProcessorAccess.h"
#include "support/ScriptedPlayHead.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace tallowmere;

namespace
{
    constexpr double fs = 48000.0;
    // Length of every generated reference; the play head wraps one second before this end.
    constexpr double seconds = 30.0;

    // aAtRest leaves slot 0 empty and the play head stopped; the other three publish a reference,
    // set ab to 1 and start playing, and bSoloMid also sets filter, slope and monitor to 1.
    enum Scenario { aAtRest, bDecoded, bMapped, bSoloMid };

    float noiseSample()
    {
        // One generator seeded with 3 is shared by every caller, so a run draws the same sequence
        // each time in the same call order.
        static std::mt19937 generator (3);
        return std::uniform_real_distribution<float> (-0.3f, 0.3f) (generator);
    }

    ReferencePtr makeDecoded (double rate)
    {
        auto reference = std::make_shared<LoadedReference>();
        // At 48 kHz this is 1 440 000 frames per channel.
        const auto frames = (int) (rate * seconds);
        reference->decoded.setSize (2, frames);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < frames; ++i)
                reference->decoded.setSample (channel, i, noiseSample());

        reference->sampleRate = rate;
        reference->lengthSamples = frames;
        reference->lengthSeconds = seconds;
        // The region spans the whole reference and loop is set.
        reference->regionEnd = seconds;
        reference->loop = true;
        return reference;
    }

    ReferencePtr makeMapped (const juce::File& file, double rate)
    {
        // The WAV is written only when it is missing, so every instance in one run maps the same
        // 24-bit file.
        if (! file.existsAsFile())
        {
            juce::AudioBuffer<float> audio (2, (int) (rate * seconds));

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.setSample (channel, i, noiseSample());

            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
                file.createOutputStream().release(), rate, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        auto reference = std::make_shared<LoadedReference>();
        reference->mappedReader.reset (juce::WavAudioFormat().createMemoryMappedReader (file));
        // The whole file is mapped before MappedFrames::of reads the reader.
        reference->mappedReader->mapEntireFile();
        reference->mappedFrames = tallowmere::MappedFrames::of (*reference->mappedReader);
        reference->sampleRate = rate;
        reference->lengthSamples = reference->mappedReader->lengthInSamples;
        reference->lengthSeconds = seconds;
        reference->regionEnd = seconds;
        reference->loop = true;
        return reference;
    }

    /** One plug-in instance as a host drives it: its own play head and reference. */
    struct Instance
    {
        Instance (Scenario scenario, double rate, int blockSize, const juce::File& mappedFile)
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (rate, blockSize);

            if (scenario != aAtRest)
            {
                // Only bMapped gets the mapped file; bDecoded and bSoloMid get audio decoded into
                // memory.
                ReferenceProcessorTestAccess::publish (processor, 0, scenario == bMapped ? makeMapped (mappedFile, rate)
                                                                                           : makeDecoded (rate));
                processor.setParameterValue ("ab", 1.0f);
                playHead.playing = true;
            }

            if (scenario == bSoloMid)
            {
                processor.setParameterValue ("filter", 1.0f);
                processor.setParameterValue ("slope", 1.0f);
                processor.setParameterValue ("monitor", 1.0f);
            }
        }

        ReferenceProcessor processor;
        test::ScriptedPlayHead playHead;
    };

    /** Arguments: scenario, block size, host rate, and how many instances process each block in
        turn (a session with that many tracks). ns_per_frame is per instance; core_share is the
        share of one core that all the instances take in real time.
    */
    void processBlockCost (benchmark::State& state)
    {
        const auto scenario = (Scenario) state.range (0);
        const auto blockSize = (int) state.range (1);
        const auto rate = (double) state.range (2);
        const auto numInstances = (int) state.range (3);

        // The folder is made for every scenario, though only bMapped writes b.wav into it.
        test::TempFolder folder;
        std::vector<std::unique_ptr<Instance>> instances;

        for (int i = 0; i < numInstances; ++i)
            instances.push_back (std::make_unique<Instance> (scenario, rate, blockSize, folder.getFile ("b.wav")));

        // input keeps fixed noise; buffer is refilled from it before each instance because
        // processBlock writes its output in place.
        juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (channel, i, noiseSample());

        for (auto _ : state)
        {
            for (auto& instance : instances)
            {
                buffer.makeCopyOf (input, true);
                instance->processor.processBlock (buffer, midi);
                // Each instance's clock moves one block ahead, 512 / 48000 ≈ 10.7 ms, and returns
                // to 0 once past 29 s.
                instance->playHead.timeSeconds += blockSize / rate;

                if (instance->playHead.timeSeconds > seconds - 1.0)
                    instance->playHead.timeSeconds = 0.0;

                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }
        }

        const auto frames = (double) state.iterations() * blockSize;
        // kIsRate with kInvert turns the value into elapsed time divided by it: for 100000
        // iterations of 512 frames with one instance taking 1 s, 1 / (51.2e6 × 1e-9) ≈ 19.5 ns per
        // frame.
        state.counters["ns_per_frame"] = benchmark::Counter (frames * numInstances * 1.0e-9,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        // Elapsed time over the audio's duration, as a fraction: if all instances take 0.5 ms for
        // a 512-frame block (10.67 ms at 48 kHz), core_share is about 0.047.
        state.counters["core_share"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetItemsProcessed ((int64_t) (frames * numInstances));
    }
}

// Every scenario at three block sizes and 48 kHz with one instance, then rest and solo-mid at 96
// kHz, then those two with 32 instances in turn.
BENCHMARK (processBlockCost)
    ->ArgNames ({ "scenario", "block", "rate", "instances" })
    ->ArgsProduct ({ { aAtRest, bDecoded, bMapped, bSoloMid }, { 64, 512, 4096 }, { 48000 }, { 1 } })
    ->ArgsProduct ({ { aAtRest, bSoloMid }, { 512 }, { 96000 }, { 1 } })
    ->ArgsProduct ({ { aAtRest, bSoloMid }, { 512 }, { 48000 }, { 32 } })
    ->Unit (benchmark::kMicrosecond);
