// The editor's drawing and opening costs. A full paint of the window is measured as a
// playing host shows it, both sides fed through processBlock and the timer ticked before
// every paint, drawn as before (the framework drawing the backgrounds on every paint, the
// spectrum's traces by path strokes) and as the editor draws now (cached backgrounds copied
// row by row, the traces by columns). The parts of the window are measured one by one to
// show what dominates. Opening is measured from createEditor to the end of the first full
// paint, with the image cache empty (the first window of the process) and warm (every
// later one), and the resident memory that the decoded artwork adds for a first and a
// second editor.

#include "engine/ReferenceProcessor.h"
#include "support/FrameworkDrawing.h"
#include "support/LiveFeed.h"
#include "support/SpectrumViewAccess.h"
#include "ui/editor/ReferenceEditor.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace tallowmere;

namespace
{
    /** A processor with the default window, and its editor. */
    struct OpenEditor
    {
        ReferenceProcessor processor;
        std::unique_ptr<ReferenceEditor> editor { dynamic_cast<ReferenceEditor*> (processor.createEditor()) };
    };

    void paintWindow (ReferenceEditor& editor, juce::Image& canvas, float scale, bool before = false)
    {
        test::FrameworkDrawing framework (canvas);
        juce::LowLevelGraphicsSoftwareRenderer renderer (canvas);
        juce::Graphics g (before ? static_cast<juce::LowLevelGraphicsContext&> (framework) : renderer);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
    }

    juce::int64 residentBytes()
    {
        long long pages = 0, resident = 0;
        const auto statm = juce::File ("/proc/self/statm").loadFileAsString();
        std::sscanf (statm.toRawUTF8(), "%lld %lld", &pages, &resident);
        return (juce::int64) resident * (juce::int64) sysconf (_SC_PAGESIZE);
    }

    juce::int64 decodedBytes (const juce::Image& image)
    {
        return image.isValid() ? (juce::int64) image.getWidth() * image.getHeight() * 4 : 0;
    }
}

//==============================================================================
/** The whole window at display scale 1 or 2 while both sides play: spectrum view 0 (two
    traces) or 2 (four), fill and peak hold on, smoothing off or on, drawn as before
    (drawing 0) or now (drawing 1).
*/
static void fullPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    const auto before = state.range (3) == 0;
    OpenEditor open;
    auto& editor = *open.editor;
    bench::LiveFeed feed (open.processor);
    open.processor.setParameterValue ("view", (float) state.range (1));
    open.processor.setParameterValue ("smoothing", state.range (2) != 0 ? 0.33f : 0.0f);
    open.processor.setParameterValue ("hold", 1.0f);
    SpectrumViewTestAccess::useRenderer (editor.spectrumView, before ? 0 : 1);

    for (int i = 0; i < 40; ++i)
    {
        feed.tick();
        editor.timerCallback();
    }

    juce::Image canvas (juce::Image::ARGB, (int) (1600 * scale), (int) (820 * scale), true);
    paintWindow (editor, canvas, scale, before);

    for (auto _ : state)
    {
        state.PauseTiming();
        feed.tick();
        editor.timerCallback();
        state.ResumeTiming();

        paintWindow (editor, canvas, scale, before);
        benchmark::DoNotOptimize (canvas.getPixelData());
    }

    state.SetLabel ("1600 x 820 at " + std::to_string ((int) scale) + "x, " + (before ? "before" : "now"));
}
BENCHMARK (fullPaint)->ArgsProduct ({ { 1, 2 }, { 0, 2 }, { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

/** One part of the window painted alone into a 1600 x 820 canvas at display scale 1 or 2,
    as the editor draws now, while both sides play with spectrum view 2 (four traces, fill
    and peak hold, smoothing off).
*/
static void partPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (1);
    OpenEditor open;
    auto& editor = *open.editor;
    bench::LiveFeed feed (open.processor);
    open.processor.setParameterValue ("view", 2.0f);
    open.processor.setParameterValue ("hold", 1.0f);
    juce::Image canvas (juce::Image::ARGB, (int) (1600 * scale), (int) (820 * scale), true);

    const std::pair<const char*, juce::Component*> parts[] {
        { "window surface: background, logo, frame, well, readouts", nullptr },
        { "key artwork layer", &editor.approvedKeyLayer },
        { "spectrum view", &editor.spectrumView },
        { "meter view", &editor.meterView },
        { "reference waveform", &editor.referenceWaveform } };

    const auto& [label, part] = parts[(size_t) state.range (0)];

    for (int i = 0; i < 40; ++i)
    {
        feed.tick();
        editor.timerCallback();
    }

    paintWindow (editor, canvas, scale);

    for (auto _ : state)
    {
        state.PauseTiming();
        feed.tick();
        editor.timerCallback();
        state.ResumeTiming();

        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (part == nullptr)
        {
            editor.paint (g);
        }
        else
        {
            g.setOrigin (part->getPosition());
            part->paintEntireComponent (g, true);
        }

        benchmark::DoNotOptimize (canvas.getPixelData());
    }

    state.SetLabel (std::string (label) + " at " + std::to_string ((int) scale) + "x");
}
BENCHMARK (partPaint)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 1, 2 } })->Unit (benchmark::kMillisecond);

static void layoutPass (benchmark::State& state)
{
    OpenEditor open;

    for (auto _ : state)
        open.editor->resized();

    state.SetLabel ("resized at 1600 x 820");
}
BENCHMARK (layoutPass)->Unit (benchmark::kMicrosecond);

//==============================================================================
/** From createEditor to the end of the first full paint. Argument 1 empties the image cache
    first, as for the first window a process opens.
*/
static void openEditor (benchmark::State& state)
{
    const auto cold = state.range (0) == 1;
    ReferenceProcessor processor;
    juce::Image canvas (juce::Image::ARGB, 1600, 820, true);

    for (auto _ : state)
    {
        state.PauseTiming();
        if (cold)
            juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();

        std::unique_ptr<ReferenceEditor> editor (dynamic_cast<ReferenceEditor*> (processor.createEditor()));
        paintWindow (*editor, canvas, 1.0f);

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }

    state.SetLabel (cold ? "image cache empty" : "image cache warm");
}
BENCHMARK (openEditor)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

/** Resident memory added by a first and by a second open editor, each after one full paint,
    beside the decoded size of the first editor's artwork.
*/
static void editorMemory (benchmark::State& state)
{
    juce::ImageCache::releaseUnusedImages();
    juce::Image canvas (juce::Image::ARGB, 1600, 820, true);

    for (auto _ : state)
    {
        const auto before = residentBytes();
        OpenEditor first;
        paintWindow (*first.editor, canvas, 1.0f);
        const auto afterFirst = residentBytes();
        OpenEditor second;
        paintWindow (*second.editor, canvas, 1.0f);
        const auto afterSecond = residentBytes();

        auto& e = *first.editor;
        juce::int64 decoded = 0;
        for (auto* image : { &e.blankKeyArt, &e.defaultsSheet, &e.alternatesSheet, &e.headersSheet, &e.backgroundArt,
                             &e.logoArt, &e.spectrumFrameArt, &e.presetWellArt, &e.compactKeyArt,
                             &e.premiumSkin.keyBackgroundArt })
            decoded += decodedBytes (*image);

        for (auto& [key, image] : e.keyArtCache)
            decoded += decodedBytes (image);

        state.counters["firstEditorBytes"] = (double) (afterFirst - before);
        state.counters["secondEditorBytes"] = (double) (afterSecond - afterFirst);
        state.counters["decodedArtworkBytes"] = (double) decoded;
    }
}
BENCHMARK (editorMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
