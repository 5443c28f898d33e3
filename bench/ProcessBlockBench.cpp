// Cost of processBlock per frame at 48 kHz. The counters report nanoseconds per frame and
// the share of one core that real-time playback at this rate would take.

#include "support/ProcessorAccess.h"
#include "support/ScriptedPlayHead.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace tallowmere;

namespace
{
    constexpr double fs = 48000.0;
    constexpr double seconds = 30.0;

    enum Scenario { aAtRest, bDecoded, bMapped, bSoloMid };

    float noiseSample()
    {
        static std::mt19937 generator (3);
        return std::uniform_real_distribution<float> (-0.3f, 0.3f) (generator);
    }

    ReferencePtr makeDecoded()
    {
        auto reference = std::make_shared<LoadedReference>();
        const auto frames = (int) (fs * seconds);
        reference->decoded.setSize (2, frames);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < frames; ++i)
                reference->decoded.setSample (channel, i, noiseSample());

        reference->lengthSamples = frames;
        reference->lengthSeconds = seconds;
        reference->regionEnd = seconds;
        reference->loop = true;
        return reference;
    }

    ReferencePtr makeMapped (const juce::File& file)
    {
        {
            juce::AudioBuffer<float> audio (2, (int) (fs * seconds));

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.setSample (channel, i, noiseSample());

            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
                file.createOutputStream().release(), fs, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        auto reference = std::make_shared<LoadedReference>();
        reference->mappedReader.reset (juce::WavAudioFormat().createMemoryMappedReader (file));
        reference->mappedReader->mapEntireFile();
        reference->lengthSamples = reference->mappedReader->lengthInSamples;
        reference->lengthSeconds = seconds;
        reference->regionEnd = seconds;
        reference->loop = true;
        return reference;
    }

    void processBlockCost (benchmark::State& state)
    {
        const auto scenario = (Scenario) state.range (0);
        const auto blockSize = (int) state.range (1);

        test::TempFolder folder;
        ReferenceProcessor processor;
        test::ScriptedPlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (fs, blockSize);

        if (scenario != aAtRest)
        {
            ReferenceProcessorTestAccess::publish (processor, 0, scenario == bMapped ? makeMapped (folder.getFile ("b.wav"))
                                                                                       : makeDecoded());
            processor.setParameterValue ("ab", 1.0f);
            playHead.playing = true;
        }

        if (scenario == bSoloMid)
        {
            processor.setParameterValue ("filter", 1.0f);
            processor.setParameterValue ("slope", 1.0f);
            processor.setParameterValue ("monitor", 1.0f);
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, noiseSample());

        for (auto _ : state)
        {
            processor.processBlock (buffer, midi);
            playHead.timeSeconds += blockSize / fs;

            if (playHead.timeSeconds > seconds - 1.0)
                playHead.timeSeconds = 0.0;

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        const auto frames = (double) state.iterations() * blockSize;
        state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["core_share"] = benchmark::Counter (frames / fs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetItemsProcessed ((int64_t) frames);
    }
}

BENCHMARK (processBlockCost)
    ->ArgNames ({ "scenario", "block" })
    ->ArgsProduct ({ { aAtRest, bDecoded, bMapped, bSoloMid }, { 64, 512, 4096 } })
    ->Unit (benchmark::kMicrosecond);
