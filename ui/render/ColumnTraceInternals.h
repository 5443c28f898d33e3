#pragma once

#include "ui/render/TraceRenderers.h"

#include <juce_dsp/juce_dsp.h>

#if JUCE_USE_SIMD && defined (__SSE2__)
 #include <emmintrin.h>
#endif

#include <algorithm>

// What the files of ColumnTraceRenderer share: the pass's state and the few helpers that more
// than one of its steps uses. Only those files include this.

namespace tallowmere
{

//==============================================================================
struct ColumnTraceRenderer::Target
{
    juce::Image::BitmapData& pixels;
    const juce::RectangleList<int>& clip;
    juce::Rectangle<int> bounds;
    float scale = 1.0f;
};

/** One trace in device space and what drawing it takes: its layers, the columns they touch,
    their colours, and where each column's levels go.
*/
struct ColumnTraceRenderer::Pass
{
    Pass (const Target& t, const TraceShape& s) : target (t), shape (s), level { s.x, s.levelY, s.count } {}

    const Target& target;
    const TraceShape& shape;
    Polyline level;
    bool hasFill = false, hasLine = false, hasPeak = false;
    int fillFirst = 0, fillEnd = 0, firstColumn = 0, endColumn = 0;
    /** The pixel row of the fill's bottom edge, and how much of that row lies above the edge. */
    int bottomRow = 0;
    float bottomPart = 0.0f;
    /** Ints between one layer's levels and the next's in columnLevels. */
    int layerStride = 0;
    /** Packed ARGB pixels are blended four columns at a time. */
    bool byBlocks = false;
    /** The fill's, the line's and the peak's colours, then their common colour, opaque, when
        they differ only in alpha (otherwise transparent).
    */
    std::array<juce::PixelARGB, 4> colours;
};

/** One pixel column of a pass: its part of the plot along x and each layer's rows in it. */
struct ColumnTraceRenderer::Column
{
    int index = 0;
    float x0 = 0.0f, x1 = 0.0f, width = 0.0f;
    bool filled = false, lined = false, peaked = false;
    Rows fillRows, lineRows, peakRows;
    /** Every layer's rows, the fill's edge's included even when empty. */
    Rows all;
    /** The segment of the level line that holds x0. */
    int fillSegment = 0;
};

// The pass blends through these, which are compiled with the other blends in
// ColumnTraceBlending.cpp.
extern template void ColumnTraceRenderer::blendColumn<juce::PixelARGB> (const Target&, int, Rows, const std::array<Rows, 3>&,
                                                                       int, const juce::PixelARGB*);
extern template void ColumnTraceRenderer::blendColumn<juce::PixelRGB> (const Target&, int, Rows, const std::array<Rows, 3>&,
                                                                      int, const juce::PixelARGB*);
extern template void ColumnTraceRenderer::blendRunsByRows<juce::PixelARGB> (const Target&, int, int, int, juce::Colour);
extern template void ColumnTraceRenderer::blendRunsByRows<juce::PixelRGB> (const Target&, int, int, int, juce::Colour);

namespace columnTrace
{

// Without SSE4.1, std::floor and std::ceil of a float take a long sequence of instructions;
// a pixel position is well within an int.
inline int floorToInt (float v)
{
    const auto i = (int) v;
    return v < (float) i ? i - 1 : i;
}

inline int ceilToInt (float v)
{
    const auto i = (int) v;
    return v > (float) i ? i + 1 : i;
}

inline float interpolate (const float* x, const float* y, int segment, float at)
{
    const auto span = x[segment + 1] - x[segment];
    const auto t = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (at - x[segment]) / span) : 0.0f;
    return y[segment] + (y[segment + 1] - y[segment]) * t;
}

/** The alpha multiplier for a pixel's coverage, 0 to 256: 256 blends the colour as it is,
    0 leaves the pixel alone. A level of 255 counts as whole, as in the framework's fills.
*/
inline int coverageLevel (float coverage)
{
    // Rounded to nearest by truncation: coverage is never far below zero, where truncation
    // and rounding both give zero or less.
    const auto level = std::clamp ((int) (coverage * 256.0f + 0.5f), 0, 256);
    return level == 255 ? 256 : level;
}

} // namespace columnTrace

} // namespace tallowmere
