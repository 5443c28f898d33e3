#include "engine/ReferenceProcessor.h"
#include "ui/views/MeterView.h"
#include "ui/views/ReferenceWaveform.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>

#include <cmath>

namespace tallowmere
{

/** Fills the meter's history as an hour of measured audio leaves it, without measuring
    an hour of audio first.
*/
struct MeterEngineTestAccess
{
    static void fillHistory (MeterEngine& m, int entries)
    {
        const juce::ScopedLock sl (m.meterLock);
        m.history.clear();

        for (int i = 0; i < entries; ++i)
        {
            const auto t = i * 0.1;
            m.history.push_back ({ t, -14.0 + 6.0 * std::sin (t * 0.05), -16.0 + 5.0 * std::cos (t * 0.03) });
        }

        m.historyWriteIndex = 0;
        m.historyWrapped = false;
        m.results[0].seconds = entries * 0.1;
        m.results[0].integratedLufs = -14.2;
        m.results[0].shortTermLufs = -13.1;
        m.results[0].momentaryLufs = -2.5;
        m.results[0].recentTruePeakDbtp = -0.8;
        m.results[0].correlationValid = true;
        m.results[0].correlation = 0.62;
    }
};

} // namespace tallowmere

namespace
{

using namespace tallowmere;

/** One tick of the editor's timer on the meter view followed by its paint, with a full hour
    (36000 entries) of history. Arguments: view width and height, and 1 for detailed mode
    (which fetches and draws the history), 0 for normal mode.
*/
void meterUpdateAndPaint (benchmark::State& state)
{
    ReferenceProcessor processor;
    MeterEngineTestAccess::fillHistory (processor.meterEngine, MeterEngine::historyCapacity);

    MeterView view (processor);
    view.detailed = state.range (2) != 0;
    view.setSize ((int) state.range (0), (int) state.range (1));
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);

    for (auto _ : state)
    {
        view.update();
        juce::Graphics g (image);
        view.paint (g);
    }
}

/** One paint of the reference waveform with a loaded 512-point overview, a section and the
    play head. Arguments: width, height, and 1 to draw the well artwork (0 leaves it out, to
    tell the frame's cost from the waveform's own).
*/
void waveformPaint (benchmark::State& state)
{
    ReferenceProcessor processor;
    const auto well = state.range (2) != 0 ? juce::ImageCache::getFromMemory (BinaryData::wellapproved_png,
                                                                              BinaryData::wellapproved_pngSize)
                                           : juce::Image();
    ReferenceWaveform waveform (processor, well);
    waveform.setSize ((int) state.range (0), (int) state.range (1));

    SlotInfo info;
    info.path = "/refs/Reference.wav";
    info.lengthSeconds = 240.0;
    info.sectionIndex = 1;
    info.sections[1] = { "Chorus", 60.0, 120.0 };

    for (int i = 0; i < SlotInfo::waveformPoints; ++i)
        info.waveform.push_back ((float) (0.2 + 0.7 * std::abs (std::sin (i * 0.37))));

    waveform.setSlotInfo (std::move (info));
    processor.referencePositionSeconds = 90.0;
    juce::Image image (juce::Image::ARGB, waveform.getWidth(), waveform.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        waveform.paint (g);
    }
}

} // namespace

// 260 x 491 is the meter view's place in the default 1600 x 820 window.
BENCHMARK (meterUpdateAndPaint)
    ->Args ({ 260, 491, 1 })->Args ({ 260, 491, 0 })
    ->Args ({ 420, 820, 1 })
    ->Unit (benchmark::kMicrosecond);
// 965 x 104 is the waveform's place in the default 1600 x 820 window.
BENCHMARK (waveformPaint)
    ->Args ({ 965, 104, 1 })->Args ({ 965, 104, 0 })
    ->Args ({ 1600, 820, 1 })->Args ({ 1600, 820, 0 })
    ->Unit (benchmark::kMicrosecond);
