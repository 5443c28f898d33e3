#include "ui/SpectrumView.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace tallowmere
{

/** Reaches the view's analysis step and spectra. */
struct SpectrumViewTestAccess
{
    static void analyse (SpectrumView& v) { v.analyse(); }
    static int hopSize (const SpectrumView& v) { return v.hopSize; }
    static int fftSize (const SpectrumView& v) { return v.fftSize; }
    static auto tracePoints (const SpectrumView& v, int trace) { return v.tracePoints (trace, v.plotArea()); }
    static auto plot (const SpectrumView& v) { return v.plotArea(); }
};

} // namespace tallowmere

namespace
{

using tallowmere::ReferenceProcessor;
using tallowmere::SpectrumView;
using Access = tallowmere::SpectrumViewTestAccess;

constexpr double rate = 48000.0;
constexpr int framesPerTick = 1920; // 48 kHz at the editor's 25 Hz

/** A processor whose analyzer FIFO carries noise on both sides, one tick at a time. */
struct Feed
{
    ReferenceProcessor processor;
    juce::AudioBuffer<float> block { 2, framesPerTick };
    juce::MidiBuffer midi;

    Feed()
    {
        processor.prepareToPlay (rate, framesPerTick);
        juce::Random random (7);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < framesPerTick; ++i)
                block.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);
    }

    void set (const char* id, float value) { processor.setParameterValue (id, value); }
    void tick() { processor.processBlock (block, midi); }

    /** All four traces at 87.5 % overlap with this FFT order. */
    void setForAnalysis (int fftOrder)
    {
        set ("fftOrder", (float) fftOrder);
        set ("overlap", 87.5f);
        set ("view", 2.0f);
    }

    /** Enough ticks for the view's averages and peaks to settle. */
    void settle (SpectrumView& view)
    {
        for (int i = 0; i < 40; ++i)
        {
            tick();
            view.update();
        }
    }
};

/** One analysis frame (four transforms and the trace pass) per FFT order 0..4. */
void analyseFrame (benchmark::State& state)
{
    Feed feed;
    feed.setForAnalysis ((int) state.range (0));
    SpectrumView view (feed.processor);
    view.update();

    for (auto _ : state)
        Access::analyse (view);

    const auto framesPerSecond = rate / Access::hopSize (view);
    state.counters["frames_per_s"] = framesPerSecond;
    state.SetLabel ("N=" + std::to_string (Access::fftSize (view)));
}
BENCHMARK (analyseFrame)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);

/** One whole editor tick at 87.5 % overlap: FIFO intake, the frames due, no painting. */
void updateTick (benchmark::State& state)
{
    Feed feed;
    feed.setForAnalysis ((int) state.range (0));
    SpectrumView view (feed.processor);
    view.update();

    for (auto _ : state)
    {
        state.PauseTiming();
        feed.tick();
        state.ResumeTiming();
        view.update();
    }

    state.counters["core_share_at_25Hz_pct"] = benchmark::Counter (1.0 / 2500.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                  | benchmark::Counter::kInvert);
}
BENCHMARK (updateTick)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);

/** The parts of drawing one unsmoothed trace at 1600 x 820 with N = 32768: 0 the points,
    1 their fill, 2 their stroke, 3 the peak stroke.
*/
void paintParts (benchmark::State& state)
{
    Feed feed;
    feed.set ("fftOrder", 4.0f);
    SpectrumView view (feed.processor);
    view.setSize (1600, 820);
    feed.settle (view);

    const auto plot = Access::plot (view);
    juce::Path line;

    const auto points = Access::tracePoints (view, 0);
    line.startNewSubPath (points.front().x, plot.levelToY (points.front().level));

    for (size_t i = 1; i < points.size(); ++i)
        line.lineTo (points[i].x, plot.levelToY (points[i].level));

    auto fill = line;
    fill.lineTo (plot.right, plot.bottom);
    fill.lineTo (plot.left, plot.bottom);
    fill.closeSubPath();

    juce::Image image (juce::Image::ARGB, 1600, 820, true);
    const auto part = state.range (0);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::orange.withAlpha (0.4f));

        if (part == 0)
            benchmark::DoNotOptimize (Access::tracePoints (view, 0));
        else if (part == 1)
            g.fillPath (fill);
        else if (part == 2)
            g.strokePath (line, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        else
            g.strokePath (line, juce::PathStrokeType (0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}
BENCHMARK (paintParts)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);

/** A full paint at 1600 x 820: four traces with fill and peak hold, smoothing off and on. */
void paintFull (benchmark::State& state)
{
    Feed feed;
    feed.set ("fftOrder", 4.0f);
    feed.set ("view", (float) state.range (0));
    feed.set ("hold", 1.0f);
    feed.set ("fillOpacity", 0.4f);
    feed.set ("smoothing", state.range (1) != 0 ? 0.33f : 0.0f);
    feed.set ("filter", 1.0f);
    SpectrumView view (feed.processor);
    view.setSize (1600, 820);
    feed.settle (view);

    juce::Image image (juce::Image::ARGB, 1600, 820, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paint (g);
    }

    state.counters["core_share_at_25Hz_pct"] = benchmark::Counter (1.0 / 2500.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                  | benchmark::Counter::kInvert);
}
BENCHMARK (paintFull)->ArgsProduct ({ { 0, 2 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

} // namespace
