/*
 * Each benchmark builds a 16.56-pixel font from one of two typefaces, chosen by its argument (0
 * the bare face, 1 the face from manropeTypeface), then times the same line either laid out into a
 * glyph arrangement or drawn into a 400 x 30 image.
 */
#include "resources/Fonts.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>

// What the embedded typefaces cost a Latin text with the system-face fallback around them,
// against the bare framework typeface made from the same font data: layout and drawing.
namespace
{
    const juce::String latinText ("INTEGRATED  -14.2 LUFS  Night Drive (Master)");

    juce::Font font (bool withFallback)
    {
        // A function-local static, so the bare typeface is created from the embedded data once, on
        // the first call, and shared by every later run.
        static const auto bare = juce::Typeface::createSystemTypefaceFor (BinaryData::ManropeMedium_ttf,
                                                                          (size_t) BinaryData::ManropeMedium_ttfSize);
        juce::Font result (withFallback ? tallowmere::manropeTypeface() : bare);
        result.setHeight (16.56f);
        return result;
    }

    void textLayout (benchmark::State& state)
    {
        const auto f = font (state.range (0) != 0);

        for (auto _ : state)
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (f, latinText, 0.0f, 20.0f);
            // Reading the glyph count keeps the layout from being optimised away.
            benchmark::DoNotOptimize (glyphs.getNumGlyphs());
        }

        state.SetLabel (state.range (0) != 0 ? "embedded face with fallback" : "bare embedded face");
    }

    void textDrawing (benchmark::State& state)
    {
        const auto f = font (state.range (0) != 0);
        juce::Image image (juce::Image::ARGB, 400, 30, true);

        for (auto _ : state)
        {
            // A new Graphics each iteration gives every draw a fresh context state; the image is
            // never cleared, so each draw lands on the last one.
            juce::Graphics g (image);
            g.setFont (f);
            g.setColour (juce::Colours::white);
            g.drawText (latinText, 0, 0, 400, 30, juce::Justification::centredLeft, true);
        }

        state.SetLabel (state.range (0) != 0 ? "embedded face with fallback" : "bare embedded face");
    }
}

BENCHMARK (textLayout)->Arg (0)->Arg (1);
BENCHMARK (textDrawing)->Arg (0)->Arg (1);
