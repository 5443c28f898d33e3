#include "engine/MeterEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

using tallowmere::MeterEngine;

/** Two blocks of a 997 Hz tone at different levels per side, so that both channels of both
    sides carry different audio, as a real mix and reference do.
*/
juce::AudioBuffer<float> toneBlock (int numSamples, float amplitude, double sampleRate)
{
    juce::AudioBuffer<float> block (2, numSamples);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (channel, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / sampleRate
                                                                       + 0.3 * channel));

    return block;
}

/** Frames per second that the meter thread measures on both sides, fed offline through pushBlock
    in 512-frame blocks. Arguments: seconds of audio per iteration.
*/
void meterThroughput (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto seconds = (double) state.range (0);
    const auto blocks = (juce::int64) (seconds * rate / blockSize);

    const auto mix = toneBlock (blockSize, 0.3f, rate);
    const auto reference = toneBlock (blockSize, 0.1f, rate);
    MeterEngine meter;
    juce::int64 frames = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        meter.prepare (rate);
        state.ResumeTiming();

        for (juce::int64 i = 0; i < blocks; ++i)
            meter.pushBlock (mix, reference, blockSize, false, false, true);

        if (! meter.waitUntilProcessed (600000))
            state.SkipWithError ("meter did not finish");

        frames += blocks * blockSize;
    }

    state.counters["frames_per_second"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter ((double) frames / rate, benchmark::Counter::kIsRate);
}

BENCHMARK (meterThroughput)->Arg (60)->Arg (600)->Arg (3600)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);

} // namespace
