#include "support/FrameworkDrawing.h"
#include "support/LiveFeed.h"
#include "support/SpectrumViewAccess.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

using tallowmere::ReferenceProcessor;
using tallowmere::SpectrumView;
using Access = tallowmere::SpectrumViewTestAccess;

constexpr double rate = tallowmere::bench::LiveFeed::rate;

/** A processor playing noise on the mix and noise with a sine on the reference. */
struct Feed
{
    ReferenceProcessor processor;
    tallowmere::bench::LiveFeed live { processor };

    void set (const char* id, float value) { processor.setParameterValue (id, value); }
    void tick() { live.tick(); }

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
    1 their fill, 2 their stroke, 3 the peak stroke, 4 all three; drawn with the framework's
    paths (renderer 0) and by columns (renderer 1), at display scale 1 or 2.
*/
void paintParts (benchmark::State& state)
{
    Feed feed;
    feed.set ("fftOrder", 4.0f);
    SpectrumView view (feed.processor);
    view.setSize (1600, 820);
    feed.settle (view);

    const auto plot = Access::plot (view);
    const auto points = Access::tracePoints (view, 0);
    std::vector<float> x, levelY, peakY;

    for (const auto& point : points)
    {
        x.push_back (point.x);
        levelY.push_back (plot.levelToY (point.level));
        peakY.push_back (plot.levelToY (point.peak));
    }

    const tallowmere::TraceShape shape { x.data(), levelY.data(), peakY.data(), (int) x.size(), plot.left, plot.right, plot.bottom };
    const auto colour = juce::Colours::orange.withAlpha (0.4f);
    const auto part = state.range (0);
    tallowmere::TraceStyle style;
    const auto whole = part == 4;
    style.fill = part == 1 || whole ? colour : juce::Colours::transparentBlack;
    style.line = part == 2 || whole ? colour : juce::Colours::transparentBlack;
    style.peak = part == 3 || whole ? colour : juce::Colours::transparentBlack;
    style.showPeak = part == 3 || whole;

    juce::Path line;
    line.startNewSubPath (x.front(), levelY.front());

    for (size_t i = 1; i < x.size(); ++i)
        line.lineTo (x[i], levelY[i]);

    auto fill = line;
    fill.lineTo (plot.right, plot.bottom);
    fill.lineTo (plot.left, plot.bottom);
    fill.closeSubPath();

    tallowmere::ColumnTraceRenderer columns;
    tallowmere::PathTraceRenderer paths;
    const auto scale = (float) state.range (2);
    juce::Image image (juce::Image::ARGB, (int) (1600 * scale), (int) (820 * scale), true);
    const auto byColumns = state.range (1) == 1;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (colour);

        if (part == 0)
            benchmark::DoNotOptimize (Access::tracePoints (view, 0));
        else if (byColumns)
            columns.draw (g, shape, style);
        else if (whole)
            paths.draw (g, shape, style);
        else if (part == 1)
            g.fillPath (fill);
        else if (part == 2)
            g.strokePath (line, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        else
            g.strokePath (line, juce::PathStrokeType (0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    state.SetLabel (part == 0 ? "points" : juce::String (Access::rendererName ((int) state.range (1))).toStdString() + " at "
                                               + std::to_string ((int) scale) + "x");
}
BENCHMARK (paintParts)->Args ({ 0, 0, 1 })->ArgsProduct ({ { 1, 2, 3, 4 }, { 0, 1 }, { 1, 2 } })->Unit (benchmark::kMicrosecond);

/** A paint of the view alone at 1600 x 820 with live spectra: view 0 (two traces) or 2 (four),
    each with fill and peak hold, smoothing off and on, at display scale 1 and 2, drawn as
    before (drawing 0: the framework's gradient, grid, labels and band shading on every paint,
    the traces by path strokes) and as the editor draws now (drawing 1: the cached background
    copied, the traces by columns).
*/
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
    const auto before = state.range (2) == 0;
    Access::useRenderer (view, before ? 0 : 1);

    const auto scale = (float) state.range (3);
    juce::Image image (juce::Image::ARGB, (int) (1600 * scale), (int) (820 * scale), true);

    for (auto _ : state)
    {
        tallowmere::test::FrameworkDrawing framework (image);
        juce::LowLevelGraphicsSoftwareRenderer renderer (image);
        juce::Graphics g (before ? static_cast<juce::LowLevelGraphicsContext&> (framework) : renderer);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paint (g);
    }

    state.SetLabel (std::string (before ? "before" : "now") + " at " + std::to_string ((int) scale) + "x");
    state.counters["core_share_at_25Hz_pct"] = benchmark::Counter (1.0 / 2500.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                  | benchmark::Counter::kInvert);
}
BENCHMARK (paintFull)->ArgsProduct ({ { 0, 2 }, { 0, 1 }, { 0, 1 }, { 1, 2 } })->Unit (benchmark::kMillisecond);

} // namespace
