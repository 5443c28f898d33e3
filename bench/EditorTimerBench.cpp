// One tick of the editor's 25 Hz timer with the window at 1600 x 820 and every view live:
// three loaded references, the analyzer fed one tick's worth of audio (1920 frames at
// 48 kHz) before each tick, the meter running. The goal is under 1 ms a tick, 2.5 % of a
// core (a tick's time in ms times 2.5 is its share of a core in percent). The views' own updates are measured alone as well, to show what dominates; the
// rest of the tick (slot copies, controls, waveform check) is the difference.

#include "engine/ReferenceProcessor.h"
#include "support/AudioFiles.h"
#include "ui/editor/ReferenceEditor.h"

#include <benchmark/benchmark.h>

using namespace tallowmere;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int framesPerTick = 1920;

    /** A playing processor with three references and its editor at 1600 x 820. */
    struct LiveEditor
    {
        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("tallowmere-bench-" + juce::Uuid().toString()) };
        ReferenceProcessor processor;
        std::unique_ptr<ReferenceEditor> editor;
        juce::AudioBuffer<float> block { 2, framesPerTick };
        juce::MidiBuffer midi;

        explicit LiveEditor (int fftOrder)
        {
            folder.createDirectory();
            processor.prepareToPlay (rate, framesPerTick);

            for (int slot = 0; slot < ReferenceProcessor::numSlots; ++slot)
            {
                const auto file = folder.getChildFile ("Reference " + juce::String (slot + 1) + ".wav");
                test::writeAudioFile (file, rate, 2, (juce::int64) (rate * 20.0), test::sine (220.0 * (slot + 1), rate, 0.4f));
                processor.loadReference (slot, file, false);
            }

            processor.waitForLoads (60000);
            processor.setParameterValue ("ab", 1.0f);
            processor.setParameterValue ("fftOrder", (float) fftOrder);
            processor.setParameterValue ("view", 2.0f);

            editor = std::make_unique<ReferenceEditor> (processor, folder.getChildFile ("Presets"));
            editor->setSize (1600, 820);

            juce::Random random (3);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < framesPerTick; ++i)
                    block.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);
        }

        ~LiveEditor()
        {
            editor.reset();
            folder.deleteRecursively();
        }

        void feed()
        {
            auto copy = block;
            processor.processBlock (copy, midi);
        }
    };

    template <typename Step>
    void measureTicks (benchmark::State& state, LiveEditor& live, Step&& step)
    {
        for (int i = 0; i < 50; ++i)
        {
            live.feed();
            step();
        }

        for (auto _ : state)
        {
            state.PauseTiming();
            live.feed();
            state.ResumeTiming();
            step();
        }

    }
}

//==============================================================================
/** The whole tick, at the default FFT size (8192) and the largest (32768). */
static void timerTick (benchmark::State& state)
{
    LiveEditor live ((int) state.range (0));
    measureTicks (state, live, [&] { live.editor->timerCallback(); });
    state.SetLabel ("fft order index " + std::to_string (state.range (0)));
}
BENCHMARK (timerTick)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);

/** The tick at rest: the host stopped and feeding silence, the traces settled, nothing to
    repaint. Without a window there are no questions to the X server, which an open editor
    asks every fifth tick.
*/
static void timerTickAtRest (benchmark::State& state)
{
    LiveEditor live (2);
    live.block.clear();
    live.editor->spectrumView.reset();
    measureTicks (state, live, [&] { live.editor->timerCallback(); });
}
BENCHMARK (timerTickAtRest)->Unit (benchmark::kMicrosecond);

/** The spectrum view's share: intake and the frames due. */
static void spectrumUpdate (benchmark::State& state)
{
    LiveEditor live ((int) state.range (0));
    measureTicks (state, live, [&] { live.editor->spectrumView.update(); });
}
BENCHMARK (spectrumUpdate)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);

/** The meter view's share: the readings copy under the meter lock. */
static void meterUpdate (benchmark::State& state)
{
    LiveEditor live (2);
    measureTicks (state, live, [&] { live.editor->meterView.update(); });
}
BENCHMARK (meterUpdate)->Unit (benchmark::kMicrosecond);

/** The five slot copies the tick makes, each with its 512 waveform points. */
static void slotCopies (benchmark::State& state)
{
    LiveEditor live (2);

    for (auto _ : state)
        for (int i = 0; i < 5; ++i)
            benchmark::DoNotOptimize (live.processor.getSlotInfo (i % 3));
}
BENCHMARK (slotCopies)->Unit (benchmark::kMicrosecond);
