#include "ui/TraceRenderers.h"

#include "ui/SoftwareRendererState.h"

#include <juce_dsp/juce_dsp.h>

#if JUCE_USE_SIMD && defined (__SSE2__)
 #include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

/*  How a trace is drawn here

    A trace is three layers over the same columns: the fill under the level line, the level
    line's stroke and the peak line's stroke. They are drawn one pixel column at a time, in
    device pixels, from the left of the clip to its right:

    1. Outlines (sampleOutline). Each stroke's outline is the union of its segments' bands, the
       discs of its round joints and ends or the corners of its mitered joints; it is sampled
       samplesPerColumn times across every column that it touches, as a top and a bottom edge.
    2. Rows (columnOf). In each column, the rows that each layer touches: the fill's edge
       between the highest and lowest point of the level line there, and each outline's span.
    3. Coverage (writeLevels). The exact area of each of those pixels under the layer, summed
       from straight pieces of edge (RowAccumulator): the level line's pieces for the fill, a
       stroke's bottom edge less its top edge. Areas become alpha levels from 0 to 256.
    4. Blending. A column's fill edge, line and peak are blended over their rows in one pass,
       in that order (blendColumn); in packed ARGB images four adjacent columns go together,
       row by row (blendBlock). Below its edge the fill is whole down to the bottom: those
       runs are blended last, for all columns at once, row by row (blendRunsByRows).

    The sums are the framework's own integer blends, so the pixels do not depend on how the
    columns were grouped, and only the clip's rectangles are written.
*/

namespace tallowmere
{

namespace
{
    using SavedState = SoftwareRendererState::SavedState;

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

    /** Area of the part of t's unit row that lies above a level rising from 0: the integral
        of clamp (s, 0, 1) from minus infinity to t.
    */
    inline float rampIntegral (float t)
    {
        return t <= 0.0f ? 0.0f : (t < 1.0f ? 0.5f * t * t : t - 0.5f);
    }

    /** The area that the straight piece from (0, y0) to (width, y1) leaves below itself in
        pixel row `row`: the integral over the piece of clamp (y - row, 0, 1).
    */
    inline float areaAboveInRow (float y0, float y1, float width, float row)
    {
        const auto rise = y1 - y0;

        if (std::abs (rise) < 1.0e-4f)
            return width * juce::jlimit (0.0f, 1.0f, 0.5f * (y0 + y1) - row);

        return width * (rampIntegral (y1 - row) - rampIntegral (y0 - row)) / rise;
    }

    inline float interpolate (const float* x, const float* y, int segment, float at)
    {
        const auto span = x[segment + 1] - x[segment];
        const auto t = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (at - x[segment]) / span) : 0.0f;
        return y[segment] + (y[segment + 1] - y[segment]) * t;
    }

    /** Calls piece (x0, y0, x1, y1) for each straight piece of the line between x0 and x1,
        from the segment that holds x0.
    */
    template <typename Piece>
    inline void forEachPiece (const float* x, const float* y, int count, int segment, float x0, float x1, Piece piece)
    {
        auto px = x0;
        auto py = interpolate (x, y, segment, x0);

        for (auto k = segment;; ++k)
        {
            const auto last = k >= count - 2;
            const auto nx = last ? x1 : std::min (x[k + 1], x1);
            const auto ny = (! last && nx == x[k + 1]) ? y[k + 1] : interpolate (x, y, k, nx);
            piece (px, py, nx, ny);

            if (nx >= x1 || last)
                break;

            px = nx;
            py = ny;
        }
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

    /** The coverage of one pixel column's rows, from straight pieces of outline. Each piece
        adds, to every row, the area between it and the row's top edge: its width to the rows
        wholly above it, a share falling linearly with the row to the rows that it crosses.
        Runs of whole and linear shares are kept as steps and summed once at the end, so a
        steep piece costs no more than a flat one.
    */
    struct RowAccumulator
    {
        /** Room for three arrays of a column's rows: the exact shares and the whole and linear
            steps, cleared together at the start of each column.
        */
        float* cells;
        int firstRow = 0, rows = 0;
        float* exact = nullptr;
        float* whole = nullptr;
        float* linear = nullptr;

        float& coverage (int row) { return exact[row]; }
        float& constant (int row) { return whole[row]; }
        float& slope (int row) { return linear[row]; }

        void start (int first, int end)
        {
            firstRow = first;
            rows = end - first;
            // One more than the rows: a piece ending exactly on the last row's lower edge writes
            // its steps there, where they reach no row. Then up to a whole block of four, which
            // finish reads past the rows. The cells are zero: the buffer starts so, and finish
            // clears what it reads.
            const auto size = (rows + 1 + 3) / 4 * 4;
            exact = cells;
            whole = cells + size;
            linear = cells + 2 * size;
        }

        /** A piece of the given width from y0 to y1, in device rows; sign +1 for an outline
            below the covered area, -1 for one above it. The piece's whole width in the rows
            above it is left out: there a stroke's upper and lower outlines cancel, and a fill
            counts only what lies below its line.
        */
        forcedinline void add (float y0, float y1, float width, float sign)
        {
            const auto lo = std::min (y0, y1) - (float) firstRow;
            const auto hi = std::max (y0, y1) - (float) firstRow;
            const auto w = sign * width;

            if (! (width > 0.0f && lo >= 0.0f && hi <= (float) rows))
            {
                if (width > 0.0f)
                    addClipped (lo, hi, w);

                return;
            }

            // Inside the rows, as every piece is unless the target's bounds cut the column.
            const auto lowRow = (int) lo, highRow = (int) hi;
            constant (lowRow) -= w;

            // Within one row the piece's share is its mean depth into the row.
            if (highRow == lowRow || hi - lo < 1.0e-4f)
            {
                coverage (lowRow) += w * std::min (1.0f, 0.5f * (lo + hi) - (float) lowRow);
                return;
            }

            const auto perRow = w / (hi - lo);
            const auto low = lo - (float) lowRow, high = hi - (float) highRow;
            coverage (lowRow) += perRow * (rampIntegral (hi - (float) lowRow) - 0.5f * low * low);

            if (highRow != lowRow)
            {
                coverage (highRow) += perRow * 0.5f * high * high;
                // Rows wholly inside the piece's span: w (hi - 0.5 - row) / (hi - lo).
                constant (lowRow + 1) += perRow * (hi - 0.5f);
                constant (highRow) -= perRow * (hi - 0.5f);
                slope (lowRow + 1) += perRow;
                slope (highRow) -= perRow;
            }
        }

        /** Writes the coverage of each row as a level, one every stride ints. With SSE2 and a
            stride of one, also up to three levels past the rows, to the end of the last block of
            four.
        */
        void finish (int* levels, int stride)
        {
           #if JUCE_USE_SIMD && defined (__SSE2__)
            // A few rows are summed one by one: a vector load of cells that the pieces have
            // just written one by one waits for those stores to complete.
            if (rows > 4)
                finishBlocks (levels, stride);
            else
           #endif
            {
                auto c = 0.0f, m = 0.0f;

                for (int i = 0; i < rows; ++i)
                {
                    c += whole[i];
                    m += linear[i];
                    levels[i * stride] = coverageLevel (exact[i] + (c - m * (float) i));
                    exact[i] = whole[i] = linear[i] = 0.0f;
                }
            }

            exact[rows] = whole[rows] = linear[rows] = 0.0f;
        }

    private:
       #if JUCE_USE_SIMD && defined (__SSE2__)
        static __m128 prefixSums (__m128 v)
        {
            v = _mm_add_ps (v, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 4)));
            return _mm_add_ps (v, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 8)));
        }

        /** finish's sums four rows at a time, the last block running past the rows into the
            zero cells after them.
        */
        void finishBlocks (int* levels, int stride)
        {
            const auto zero = _mm_setzero_ps();
            auto carried = zero, carriedSlope = zero;
            auto row = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);

            for (int i = 0; i < rows; i += 4)
            {
                const auto sums = _mm_add_ps (carried, prefixSums (_mm_loadu_ps (whole + i)));
                const auto slopes = _mm_add_ps (carriedSlope, prefixSums (_mm_loadu_ps (linear + i)));
                const auto coverage = _mm_add_ps (_mm_loadu_ps (exact + i), _mm_sub_ps (sums, _mm_mul_ps (slopes, row)));

                // coverageLevel's rounding and clamp: truncating a value clamped to [0, 256]
                // equals clamping the truncated value.
                const auto scaled = _mm_add_ps (_mm_mul_ps (coverage, _mm_set1_ps (256.0f)), _mm_set1_ps (0.5f));
                auto level = _mm_cvttps_epi32 (_mm_min_ps (_mm_max_ps (scaled, zero), _mm_set1_ps (256.0f)));
                level = _mm_add_epi32 (level, _mm_and_si128 (_mm_cmpeq_epi32 (level, _mm_set1_epi32 (255)), _mm_set1_epi32 (1)));
                if (stride == 1)
                {
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (levels + i), level);
                }
                else if (i + 4 <= rows)
                {
                    auto* at = levels + i * stride;
                    at[0] = _mm_cvtsi128_si32 (level);
                    at[stride] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (level, _MM_SHUFFLE (1, 1, 1, 1)));
                    at[2 * stride] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (level, _MM_SHUFFLE (2, 2, 2, 2)));
                    at[3 * stride] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (level, _MM_SHUFFLE (3, 3, 3, 3)));
                }
                else
                {
                    // Only the rows themselves: past them the levels may be another layer's.
                    alignas (16) int four[4];
                    _mm_store_si128 (reinterpret_cast<__m128i*> (four), level);

                    for (int j = 0; j < rows - i; ++j)
                        levels[(i + j) * stride] = four[j];
                }

                _mm_storeu_ps (exact + i, zero);
                _mm_storeu_ps (whole + i, zero);
                _mm_storeu_ps (linear + i, zero);
                carried = _mm_shuffle_ps (sums, sums, _MM_SHUFFLE (3, 3, 3, 3));
                carriedSlope = _mm_shuffle_ps (slopes, slopes, _MM_SHUFFLE (3, 3, 3, 3));
                row = _mm_add_ps (row, _mm_set1_ps (4.0f));
            }
        }
       #endif

        void addClipped (float lo, float hi, float w)
        {
            const auto lowRow = floorToInt (lo), highRow = floorToInt (hi);

            constant (juce::jlimit (0, rows, lowRow)) -= w;

            if (highRow == lowRow || hi - lo < 1.0e-4f)
            {
                addExact (lowRow, lo, hi, w);
                return;
            }

            addExact (lowRow, lo, hi, w);
            addExact (highRow, lo, hi, w);

            const auto perRow = w / (hi - lo);
            addRun (1, lowRow + 1, highRow, perRow * (hi - 0.5f));
            addRun (2, lowRow + 1, highRow, perRow);
        }

        /** Adds a value to the steps of kind 1 (whole) or 2 (linear) over rows from..to. */
        void addRun (int kind, int from, int to, float value)
        {
            from = std::max (from, 0);
            to = std::min (to, rows);

            if (from < to)
            {
                auto* steps = kind == 1 ? whole : linear;
                steps[from] += value;
                steps[to] -= value;
            }
        }

        void addExact (int row, float y0, float y1, float w)
        {
            if (row >= 0 && row < rows)
                coverage (row) += areaAboveInRow (y0, y1, w, (float) row);
        }
    };

    /** Whether an outline's edge over a column is straight to well within a 1/255 step of
        coverage: its pieces then cover the rows as one piece across the column does.
    */
    inline bool isStraight (const float* x, const float* y)
    {
        constexpr auto tolerance = 1.0f / 1024.0f;
        constexpr auto n = ColumnTraceRenderer::samplesPerColumn;
        const auto width = x[n] - x[0];

        if (! (width > 0.0f))
            return false;

        // Each inner sample's distance from the chord, times the width: no division to wait for.
        const auto rise = y[n] - y[0];
        auto straight = true;

        for (int i = 1; i < n; ++i)
            straight = straight && std::abs ((y[0] - y[i]) * width + (x[i] - x[0]) * rise) <= tolerance * width;

        return straight;
    }

    /** Without a branch: the framework's blend with an alpha multiplier is exact at 0 and 256. */
    template <typename PixelType>
    inline void blendLevel (PixelType& pixel, juce::PixelARGB src, int level)
    {
        pixel.blend (src, (juce::uint32) level);
    }

    /** A premultiplied colour's channels in pairs, as PixelARGB::blend splits them. */
    struct ChannelPairs
    {
        explicit ChannelPairs (juce::PixelARGB colour)
            : redBlue (colour.getEvenBytes()), alphaGreen (colour.getOddBytes())
        {
        }

        juce::uint32 redBlue, alphaGreen;
    };

    /** A native ARGB pixel scaled by keep / 256, plus a colour's pairs of channels. The caller
        keeps each channel's sum within 255, so no pair carries over.
    */
    inline juce::uint32 mixPairs (juce::uint32 native, juce::uint32 redBlue, juce::uint32 alphaGreen, juce::uint32 keep)
    {
        return (redBlue + ((((native & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu))
               | ((alphaGreen + (((((native >> 8) & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu)) << 8);
    }

    /** PixelARGB::blend with an alpha multiplier, without its clamp: with a premultiplied
        source no channel's sum can exceed 255, so the clamp never acts.
    */
    inline void blendLevel (juce::PixelARGB& pixel, ChannelPairs src, int level)
    {
        const auto redBlue = ((src.redBlue * (juce::uint32) level) >> 8) & 0x00ff00ffu;
        const auto alphaGreen = ((src.alphaGreen * (juce::uint32) level) >> 8) & 0x00ff00ffu;
        const auto native = mixPairs (pixel.getNativeARGB(), redBlue, alphaGreen, 0x100u - (alphaGreen >> 16));
        std::memcpy (static_cast<void*> (&pixel), &native, sizeof (native));
    }

    /** Blends an opaque-coverage colour over a run of adjacent pixels. */
    template <typename PixelType>
    inline void blendRun (PixelType* pixels, int count, juce::PixelARGB src)
    {
        for (int i = 0; i < count; ++i)
            pixels[i].blend (src);
    }

    /** The same sum as PixelARGB::blend, byte by byte so that it vectorises: with a
        premultiplied source no channel can exceed 255, so the framework's clamp never acts.
    */
    template <>
    inline void blendRun (juce::PixelARGB* pixels, int count, juce::PixelARGB src)
    {
        const auto alpha = (juce::uint16) (256 - src.getAlpha());
        juce::uint8 source[4];
        std::memcpy (source, &src, sizeof (source));
        auto* bytes = reinterpret_cast<juce::uint8*> (pixels);

        for (int i = 0; i < 4 * count; i += 4)
            for (int c = 0; c < 4; ++c)
                bytes[i + c] = (juce::uint8) (source[c] + ((bytes[i + c] * alpha) >> 8));
    }

    /** Blends layers of one colour (1 fill, 2 line, 4 peak) as one: that colour at alphas a1, a2
        and a3 in turn leaves a pixel as it would at 1 - (1 - a1) (1 - a2) (1 - a3). colours[3]
        is the colour, opaque. An alpha of 255 counts as whole, so that a line that covers a
        pixel wholly leaves its colour there exactly.
    */
    template <int mask>
    void blendLayersOfOneColour (juce::uint8* p, int lineStride, const int* levels, int layerStride, int count,
                                 const juce::PixelARGB* colours)
    {
        const auto* fill = levels;
        const auto* line = levels + layerStride;
        const auto* peak = levels + 2 * layerStride;
        const auto alphaOf = [] (juce::PixelARGB c) { return (juce::uint32) c.getAlpha() + ((juce::uint32) c.getAlpha() >> 7); };
        const auto fillAlpha = alphaOf (colours[0]), lineAlpha = alphaOf (colours[1]), peakAlpha = alphaOf (colours[2]);
        const ChannelPairs colour { colours[3] };

        for (int i = 0; i < count; ++i, p += lineStride)
        {
            juce::uint32 keep = 256;

            if constexpr ((mask & 1) != 0)
                keep = (keep * (256u - ((fillAlpha * (juce::uint32) fill[i]) >> 8))) >> 8;

            if constexpr ((mask & 2) != 0)
                keep = (keep * (256u - ((lineAlpha * (juce::uint32) line[i]) >> 8))) >> 8;

            if constexpr ((mask & 4) != 0)
                keep = (keep * (256u - ((peakAlpha * (juce::uint32) peak[i]) >> 8))) >> 8;

            // Each channel's sum is at most 255, as cover + keep = 256.
            const auto cover = 256u - keep;
            juce::uint32 native;
            std::memcpy (&native, p, sizeof (native));
            native = mixPairs (native, ((colour.redBlue * cover) >> 8) & 0x00ff00ffu,
                               ((colour.alphaGreen * cover) >> 8) & 0x00ff00ffu, keep);
            std::memcpy (p, &native, sizeof (native));
        }
    }

    /** Blends a colour at one level down a run of a column's pixels. */
    template <typename PixelType>
    inline void blendDown (juce::uint8* p, int lineStride, int count, juce::PixelARGB src, int level)
    {
        using Source = std::conditional_t<std::is_same_v<PixelType, juce::PixelARGB>, ChannelPairs, juce::PixelARGB>;
        const Source colour { src };

        for (int i = 0; i < count; ++i, p += lineStride)
            blendLevel (*reinterpret_cast<PixelType*> (p), colour, level);
    }

    /** Blends the layers in the mask (1 fill, 2 line, 4 peak), in that order, down a column. */
    template <int mask, typename PixelType>
    void blendLayers (juce::uint8* p, int lineStride, const int* levels, int layerStride, int count,
                      const juce::PixelARGB* colours)
    {
        const auto* fill = levels;
        const auto* line = levels + layerStride;
        const auto* peak = levels + 2 * layerStride;
        using Source = std::conditional_t<std::is_same_v<PixelType, juce::PixelARGB>, ChannelPairs, juce::PixelARGB>;
        const Source fillColour { colours[0] }, lineColour { colours[1] }, peakColour { colours[2] };

        for (int i = 0; i < count; ++i, p += lineStride)
        {
            auto pixel = *reinterpret_cast<PixelType*> (p);

            if constexpr ((mask & 1) != 0)
                blendLevel (pixel, fillColour, fill[i]);

            if constexpr ((mask & 2) != 0)
                blendLevel (pixel, lineColour, line[i]);

            if constexpr ((mask & 4) != 0)
                blendLevel (pixel, peakColour, peak[i]);

            *reinterpret_cast<PixelType*> (p) = pixel;
        }
    }

    /** Calls run (first, end, mask) for each run of the rows from..to where the same layers
        (1 fill, 2 line, 4 peak) are present, cut where a layer starts or ends; runs without
        a layer are skipped.
    */
    template <typename Layers, typename Run>
    void forEachLayerRun (int from, int to, const Layers& layers, Run run)
    {
        std::array<int, 2 + 2 * 3> cuts { from, to };
        size_t count = 2;

        for (const auto& layer : layers)
        {
            for (const auto edge : { layer.first, layer.end })
            {
                if (layer.isEmpty() || edge <= from || edge >= to)
                    continue;

                // Kept in order as they come: there are at most six.
                auto i = count++;

                for (; cuts[i - 1] > edge; --i)
                    cuts[i] = cuts[i - 1];

                cuts[i] = edge;
            }
        }

        for (size_t i = 0; i + 1 < count; ++i)
        {
            const auto first = cuts[i], end = cuts[i + 1];
            auto mask = 0;

            for (size_t k = 0; k < layers.size(); ++k)
                mask |= (first >= layers[k].first && first < layers[k].end ? 1 : 0) << k;

            if (first < end && mask != 0)
                run (first, end, mask);
        }
    }

   #if JUCE_USE_SIMD && defined (__SSE2__)
    /** Four adjacent pixels of a row blended at once, each by its own levels: the integer sums
        of blendLevel and blendLayersOfOneColour, lane by lane, so the pixels come out the same.
        Levels are read as each layer's four lanes in turn.
    */
    struct FourPixelBlends
    {
        explicit FourPixelBlends (const juce::PixelARGB* colours)
        {
            for (size_t k = 0; k < 4; ++k)
            {
                const ChannelPairs pairs { colours[k] };
                redBlue[k] = _mm_set1_epi32 ((int) pairs.redBlue);
                alphaGreen[k] = _mm_set1_epi32 ((int) pairs.alphaGreen);
            }

            for (size_t k = 0; k < 3; ++k)
                alpha[k] = _mm_set1_epi32 (colours[k].getAlpha() + (colours[k].getAlpha() >> 7));
        }

        template <int mask>
        __m128i asOne (__m128i pixels, const int* levels) const
        {
            const auto whole = _mm_set1_epi32 (256);
            auto keep = whole;

            for (size_t k = 0; k < 3; ++k)
                if ((mask & (1 << k)) != 0)
                    keep = product (keep, _mm_sub_epi32 (whole, product (alpha[k], levelsOf (levels, k))));

            const auto cover = _mm_sub_epi32 (whole, keep);
            return mix (pixels, scalePairs (redBlue[3], cover), scalePairs (alphaGreen[3], cover), keep);
        }

        template <int mask>
        __m128i layerByLayer (__m128i pixels, const int* levels) const
        {
            for (size_t k = 0; k < 3; ++k)
            {
                if ((mask & (1 << k)) != 0)
                {
                    const auto level = levelsOf (levels, k);
                    const auto scaledAlphaGreen = scalePairs (alphaGreen[k], level);
                    pixels = mix (pixels, scalePairs (redBlue[k], level), scaledAlphaGreen,
                                  _mm_sub_epi32 (_mm_set1_epi32 (256), _mm_srli_epi32 (scaledAlphaGreen, 16)));
                }
            }

            return pixels;
        }

    private:
        static __m128i levelsOf (const int* levels, size_t layer)
        {
            return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (levels + 4 * layer));
        }

        /** (a b) >> 8 in each 32-bit lane, for a and b from 0 to 256. */
        static __m128i product (__m128i a, __m128i b) { return _mm_srli_epi32 (_mm_madd_epi16 (a, b), 8); }

        /** (pairs factor) >> 8 for each channel of a pair, for a factor from 0 to 256. */
        static __m128i scalePairs (__m128i pairs, __m128i factor)
        {
            return _mm_srli_epi16 (_mm_mullo_epi16 (pairs, _mm_or_si128 (factor, _mm_slli_epi32 (factor, 16))), 8);
        }

        static __m128i mix (__m128i native, __m128i redBlue, __m128i alphaGreen, __m128i keep)
        {
            const auto evenBytes = _mm_set1_epi32 (0x00ff00ff);
            const auto rb = _mm_add_epi16 (redBlue, scalePairs (_mm_and_si128 (native, evenBytes), keep));
            const auto ag = _mm_add_epi16 (alphaGreen, scalePairs (_mm_and_si128 (_mm_srli_epi32 (native, 8), evenBytes), keep));
            return _mm_or_si128 (rb, _mm_slli_epi32 (ag, 8));
        }

        __m128i redBlue[4], alphaGreen[4], alpha[3];
    };

    /** Blends the layers in the mask down rows of four pixels, of which the lanes firstLane to
        endLane are drawn. levels holds, per row, each layer's four lanes; with clear, they are
        left zero.
    */
    template <int mask, bool asOne, bool clear>
    void blendFourDown (juce::uint8* p, int lineStride, int* levels, int count, int firstLane, int endLane,
                        const FourPixelBlends& blends)
    {
        const auto allLanes = firstLane == 0 && endLane == 4;
        const auto bytes = (size_t) (endLane - firstLane) * sizeof (juce::uint32);

        for (int i = 0; i < count; ++i, p += lineStride, levels += 3 * 4)
        {
            alignas (16) juce::uint32 lanes[4] {};

            if (allLanes)
                std::memcpy (lanes, p, sizeof (lanes));
            else
                std::memcpy (lanes + firstLane, p + firstLane * 4, bytes);

            const auto pixels = _mm_load_si128 (reinterpret_cast<const __m128i*> (lanes));
            const auto blended = asOne ? blends.asOne<mask> (pixels, levels) : blends.layerByLayer<mask> (pixels, levels);
            _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), blended);

            if constexpr (clear)
                std::memset (levels, 0, 3 * 4 * sizeof (int));

            if (allLanes)
                std::memcpy (p, lanes, sizeof (lanes));
            else
                std::memcpy (p + firstLane * 4, lanes + firstLane, bytes);
        }
    }

    using FourDownBlender = void (*) (juce::uint8*, int, int*, int, int, int, const FourPixelBlends&);

    /** blendFourDown for the layers in the mask. */
    FourDownBlender fourDownBlender (int mask, bool asOne, bool clear)
    {
        static constexpr FourDownBlender blenders[2][2][8] {
            { { nullptr, blendFourDown<1, false, false>, blendFourDown<2, false, false>, blendFourDown<3, false, false>,
                blendFourDown<4, false, false>, blendFourDown<5, false, false>, blendFourDown<6, false, false>, blendFourDown<7, false, false> },
              { nullptr, blendFourDown<1, false, true>, blendFourDown<2, false, true>, blendFourDown<3, false, true>,
                blendFourDown<4, false, true>, blendFourDown<5, false, true>, blendFourDown<6, false, true>, blendFourDown<7, false, true> } },
            { { nullptr, blendFourDown<1, true, false>, blendFourDown<2, true, false>, blendFourDown<3, true, false>,
                blendFourDown<4, true, false>, blendFourDown<5, true, false>, blendFourDown<6, true, false>, blendFourDown<7, true, false> },
              { nullptr, blendFourDown<1, true, true>, blendFourDown<2, true, true>, blendFourDown<3, true, true>,
                blendFourDown<4, true, true>, blendFourDown<5, true, true>, blendFourDown<6, true, true>, blendFourDown<7, true, true> } }
        };

        return blenders[asOne ? 1 : 0][clear ? 1 : 0][mask];
    }
   #endif
}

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

void ColumnTraceRenderer::draw (juce::Graphics& g, const TraceShape& shape, const TraceStyle& style)
{
    if (shape.count < 2)
        return;

    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

    if (renderer == nullptr)
    {
        fallback.draw (g, shape, style);
        return;
    }

    auto& state = SoftwareRendererState::of (*renderer);

    if (state.clip == nullptr)
        return;

    const auto* region = dynamic_cast<SavedState::RectangleListRegionType*> (state.clip.get());
    const auto transform = state.transform.getTransform();
    const auto scale = transform.mat00;
    const auto format = state.image.getFormat();

    if (region == nullptr || transform.mat01 != 0.0f || transform.mat10 != 0.0f || scale <= 0.0f
        || std::abs (transform.mat11 - scale) > 1.0e-5f * scale
        || ! (format == juce::Image::ARGB || format == juce::Image::RGB))
    {
        fallback.draw (g, shape, style);
        return;
    }

    const auto bounds = region->clip.getBounds().getIntersection (state.image.getBounds());

    if (bounds.isEmpty())
        return;

    const auto device = toDevice (shape, transform);
    juce::Image::BitmapData pixels (state.image, juce::Image::BitmapData::readWrite);
    const Target target { pixels, region->clip, bounds, scale };

    if (format == juce::Image::ARGB)
        drawInto<juce::PixelARGB> (target, device, style);
    else
        drawInto<juce::PixelRGB> (target, device, style);

    ++numDirectDraws;
}

TraceShape ColumnTraceRenderer::toDevice (const TraceShape& shape, const juce::AffineTransform& transform)
{
    const auto count = (size_t) shape.count;
    const auto scale = transform.mat00;

    for (auto* buffer : { &deviceX, &deviceLevelY, &devicePeakY })
        if (buffer->size() < count)
            buffer->resize (count);

    for (size_t i = 0; i < count; ++i)
    {
        deviceX[i] = shape.x[i] * scale + transform.mat02;
        deviceLevelY[i] = shape.levelY[i] * scale + transform.mat12;
        devicePeakY[i] = shape.peakY[i] * scale + transform.mat12;
    }

    auto device = shape;
    device.x = deviceX.data();
    device.levelY = deviceLevelY.data();
    device.peakY = devicePeakY.data();
    device.left = shape.left * scale + transform.mat02;
    device.right = shape.right * scale + transform.mat02;
    device.bottom = shape.bottom * scale + transform.mat12;
    return device;
}

template <typename PixelType>
void ColumnTraceRenderer::drawInto (const Target& target, const TraceShape& shape, const TraceStyle& style)
{
    Pass pass { target, shape };

    if (! preparePass (pass, style))
        return;

   #if JUCE_USE_SIMD && defined (__SSE2__)
    pass.byBlocks = std::is_same_v<PixelType, juce::PixelARGB> && target.pixels.pixelStride == 4;

    if (pass.byBlocks)
    {
        const auto cells = (size_t) target.pixels.height * 3 * blockColumns;

        if (blockLevels.size() < cells)
            blockLevels.resize (cells, 0);

        block = {};
        block.start = pass.firstColumn;
    }
   #endif

    int fillSegment = 0;

    for (int index = pass.firstColumn; index < pass.endColumn; ++index)
    {
        const auto column = columnOf (pass, index, fillSegment);

        if (! column.all.isEmpty())
            drawColumn<PixelType> (pass, column);

        if (column.filled)
            startFillRun<PixelType> (pass, column);
    }

   #if JUCE_USE_SIMD && defined (__SSE2__)
    if (pass.byBlocks)
        blendBlock (target, pass.colours.data());
   #endif

    if (pass.hasFill)
        blendRunsByRows<PixelType> (target, pass.fillFirst, pass.fillEnd, pass.bottomRow, style.fill);
}

bool ColumnTraceRenderer::preparePass (Pass& pass, const TraceStyle& style)
{
    const auto& target = pass.target;
    const auto& shape = pass.shape;
    const auto rows = (size_t) target.pixels.height + 2;

    // Three accumulators' three arrays, each padded to a block of four rows past the last.
    if (columnSteps.size() < 9 * (rows + 4))
        columnSteps.resize (9 * (rows + 4), 0.0f);

    // Each layer's levels over the rows of the column being drawn, one array after another,
    // and room for the accumulator's last block past the last layer's rows.
    pass.layerStride = (int) rows;

    if (columnLevels.size() < 3 * rows + 4)
        columnLevels.resize (3 * rows + 4);

    const Polyline peak { shape.x, shape.peakY, shape.count };
    const auto& bounds = target.bounds;
    pass.hasLine = style.line.getAlpha() != 0
                   && sampleOutline (levelOutline, target, pass.level, 0.5f * lineWidth * target.scale, true);
    pass.hasPeak = style.showPeak && style.peak.getAlpha() != 0
                   && sampleOutline (peakOutline, target, peak, 0.5f * peakWidth * target.scale, false);

    pass.fillFirst = std::max (floorToInt (shape.left), bounds.getX());
    pass.fillEnd = std::min (ceilToInt (shape.right), bounds.getRight());
    pass.hasFill = style.fill.getAlpha() != 0 && shape.right > shape.left && pass.fillEnd > pass.fillFirst;

    pass.firstColumn = std::numeric_limits<int>::max();
    pass.endColumn = std::numeric_limits<int>::lowest();

    const auto include = [&pass] (bool has, int from, int to)
    {
        if (has)
        {
            pass.firstColumn = std::min (pass.firstColumn, from);
            pass.endColumn = std::max (pass.endColumn, to);
        }
    };

    include (pass.hasFill, pass.fillFirst, pass.fillEnd);
    include (pass.hasLine, levelOutline.firstColumn, levelOutline.endColumn);
    include (pass.hasPeak, peakOutline.firstColumn, peakOutline.endColumn);

    if (pass.endColumn <= pass.firstColumn)
        return false;

    pass.bottomRow = floorToInt (shape.bottom);
    pass.bottomPart = shape.bottom - (float) pass.bottomRow;

    if (pass.hasFill)
    {
        const auto columns = (size_t) (pass.fillEnd - pass.fillFirst);

        if (runStarts.size() < columns)
        {
            runStarts.resize (columns);
            runLevels.resize (columns);
            stripTops.resize (columns / runStrip + 1);
        }

        std::fill (runStarts.begin(), runStarts.begin() + (std::ptrdiff_t) columns, std::numeric_limits<int>::max());
    }

    const auto opaque = style.line.withAlpha (1.0f);
    const auto oneColour = style.fill.withAlpha (1.0f) == opaque && style.peak.withAlpha (1.0f) == opaque;
    pass.colours = { style.fill.getPixelARGB(), style.line.getPixelARGB(), style.peak.getPixelARGB(),
                     oneColour ? opaque.getPixelARGB() : juce::PixelARGB() };
    return true;
}

ColumnTraceRenderer::Column ColumnTraceRenderer::columnOf (const Pass& pass, int index, int& fillSegment) const
{
    const auto& shape = pass.shape;
    const auto& level = pass.level;

    Column column;
    column.index = index;
    column.x0 = std::max ((float) index, shape.left);
    column.x1 = std::min ((float) index + 1.0f, shape.right);
    column.width = column.x1 - column.x0;
    column.filled = pass.hasFill && index >= pass.fillFirst && index < pass.fillEnd && column.width > 0.0f;
    column.lined = pass.hasLine && index >= levelOutline.firstColumn && index < levelOutline.endColumn;
    column.peaked = pass.hasPeak && index >= peakOutline.firstColumn && index < peakOutline.endColumn;

    if (column.filled)
    {
        while (fillSegment < level.count - 2 && level.x[fillSegment + 1] <= column.x0)
            ++fillSegment;

        column.fillRows = fillEdgeRows (pass.target, level, fillSegment, column.x0, column.x1, pass.bottomRow);
    }

    column.fillSegment = fillSegment;

    if (column.lined)
        column.lineRows = outlineRows (levelOutline, pass.target, index);

    if (column.peaked)
        column.peakRows = outlineRows (peakOutline, pass.target, index);

    // The rows that the column's layers blend: every layer's own, and below the fill's edge
    // the rows of the others, where the fill is whole.
    column.all = { std::numeric_limits<int>::max(), std::numeric_limits<int>::lowest() };

    for (const auto& [has, span] : { std::pair { column.filled, column.fillRows },
                                     std::pair { column.lined && ! column.lineRows.isEmpty(), column.lineRows },
                                     std::pair { column.peaked && ! column.peakRows.isEmpty(), column.peakRows } })
    {
        if (has)
        {
            column.all.first = std::min (column.all.first, span.first);
            column.all.end = std::max (column.all.end, span.end);
        }
    }

    return column;
}

template <typename PixelType>
void ColumnTraceRenderer::drawColumn (const Pass& pass, const Column& column)
{
    // Where a layer's level for a row goes: the column's own arrays, or its lane of the block
    // of columns.
    LevelCells cells { columnLevels.data(), 1, pass.layerStride, column.all.first };

   #if JUCE_USE_SIMD && defined (__SSE2__)
    if (pass.byBlocks)
    {
        enterBlock (pass.target, column.index, pass.colours.data());
        cells = { blockLevels.data() + (column.index - block.start), 3 * blockColumns, blockColumns, 0 };
    }
   #endif

    writeLevels (pass, column, cells);

    const std::array<Rows, 3> layers { column.filled ? Rows { column.fillRows.first, column.all.end } : Rows {},
                                       column.lined ? column.lineRows : Rows {},
                                       column.peaked ? column.peakRows : Rows {} };

    if (pass.byBlocks)
        block.layers[(size_t) (column.index - block.start)] = layers;
    else
        blendColumn<PixelType> (pass.target, column.index, column.all, layers, pass.layerStride, pass.colours.data());
}

void ColumnTraceRenderer::writeLevels (const Pass& pass, const Column& column, LevelCells cells)
{
    const auto& level = pass.level;
    const auto steps = (size_t) 3 * ((size_t) pass.layerStride + 4);
    RowAccumulator fill { columnSteps.data() }, line { columnSteps.data() + steps }, peak { columnSteps.data() + 2 * steps };

    // Each layer's levels are written over its own rows, the only ones it blends. All pieces
    // are added before any sums are taken, so that the sums' vector loads find the pieces'
    // scalar stores done.
    const auto hasFillEdge = column.filled && ! column.fillRows.isEmpty();
    const auto hasLineRows = column.lined && ! column.lineRows.isEmpty();
    const auto hasPeakRows = column.peaked && ! column.peakRows.isEmpty();

    const auto addOutline = [&column] (const Outline& outline, Rows span, RowAccumulator& accumulator)
    {
        accumulator.start (span.first, span.end);
        const auto first = (size_t) (column.index - outline.firstColumn) * samplesPerColumn;

        for (const auto& [edge, sign] : { std::pair { outline.bottom.data(), 1.0f }, std::pair { outline.top.data(), -1.0f } })
        {
            if (isStraight (outline.x.data() + first, edge + first))
            {
                accumulator.add (edge[first], edge[first + samplesPerColumn],
                                 outline.x[first + samplesPerColumn] - outline.x[first], sign);
                continue;
            }

            for (size_t i = first; i < first + samplesPerColumn; ++i)
                accumulator.add (edge[i], edge[i + 1], outline.x[i + 1] - outline.x[i], sign);
        }
    };

    if (hasFillEdge)
    {
        fill.start (column.fillRows.first, column.fillRows.end);
        forEachPiece (level.x, level.y, level.count, column.fillSegment, column.x0, column.x1,
                      [&] (float px, float py, float nx, float ny) { fill.add (py, ny, nx - px, -1.0f); });

        // Without the pieces' whole width above them, each row holds the part below the line;
        // the bottom's row, the last one can be, loses what lies below the bottom.
        if (pass.bottomRow >= column.fillRows.first && pass.bottomRow < column.fillRows.end)
            fill.coverage (pass.bottomRow - column.fillRows.first) -= column.width * (1.0f - pass.bottomPart);
    }

    if (hasLineRows)
        addOutline (levelOutline, column.lineRows, line);

    if (hasPeakRows)
        addOutline (peakOutline, column.peakRows, peak);

    if (column.filled)
    {
        if (hasFillEdge)
            fill.finish (cells.at (0, column.fillRows.first), cells.rowStride);

        // Rows above the bottom's row are whole.
        const auto wholeEnd = std::max (column.fillRows.end, std::min (column.all.end, pass.bottomRow));
        const auto whole = coverageLevel (column.width);

        for (auto row = column.fillRows.end; row < wholeEnd; ++row)
            *cells.at (0, row) = whole;

        for (int row = wholeEnd; row < column.all.end; ++row)
            *cells.at (0, row) = coverageLevel (column.width * juce::jlimit (0.0f, 1.0f, pass.shape.bottom - (float) row));
    }

    if (hasLineRows)
        line.finish (cells.at (1, column.lineRows.first), cells.rowStride);

    if (hasPeakRows)
        peak.finish (cells.at (2, column.peakRows.first), cells.rowStride);
}

template <typename PixelType>
void ColumnTraceRenderer::startFillRun (const Pass& pass, const Column& column)
{
    // Below the rows blended with the other layers, down to the bottom: one run, blended with
    // the other columns' runs row by row afterwards, then the bottom's part row.
    const auto tail = std::max (column.all.end, column.fillRows.end);
    const auto run = (size_t) (column.index - pass.fillFirst);
    runStarts[run] = tail;
    runLevels[run] = coverageLevel (column.width);

    if (pass.bottomPart > 0.0f && pass.bottomRow >= tail)
    {
        const Rows part { pass.bottomRow, pass.bottomRow + 1 };
        columnLevels[0] = coverageLevel (column.width * pass.bottomPart);
        blendColumn<PixelType> (pass.target, column.index, part, { part, Rows {}, Rows {} }, pass.layerStride, pass.colours.data());
    }
}

ColumnTraceRenderer::Rows ColumnTraceRenderer::fillEdgeRows (const Target& target, Polyline line, int segment,
                                                             float x0, float x1, int bottomRow) const
{
    auto top = std::numeric_limits<float>::max(), low = std::numeric_limits<float>::lowest();

    forEachPiece (line.x, line.y, line.count, segment, x0, x1, [&] (float, float py, float, float ny)
    {
        top = std::min ({ top, py, ny });
        low = std::max ({ low, py, ny });
    });

    const auto& bounds = target.bounds;
    const auto first = juce::jlimit (bounds.getY(), bounds.getBottom(), floorToInt (top));
    return { first, std::max (first, std::min ({ ceilToInt (low), bottomRow + 1, bounds.getBottom() })) };
}

//==============================================================================
float ColumnTraceRenderer::prepareMiters (Outline& outline, Polyline line)
{
    const auto radius = outline.radius;
    auto reach = radius;
    const auto count = (size_t) line.count;
    auto& miters = outline.miters;

    if (miters.size() < count)
        miters.resize (count);

    // The framework's limit: a miter reaching more than three line widths past its segment's
    // end is cut off straight.
    const auto limit = 6.0f * radius;

    for (int v = 1; v + 1 < line.count; ++v)
    {
        auto& miter = miters[(size_t) v];
        const juce::Point<float> vertex { line.x[v], line.y[v] };
        const auto d1 = juce::Point<float> { line.x[v] - line.x[v - 1], line.y[v] - line.y[v - 1] };
        const auto d2 = juce::Point<float> { line.x[v + 1] - line.x[v], line.y[v + 1] - line.y[v] };
        const auto l1 = outline.bands[(size_t) v - 1].length, l2 = outline.bands[(size_t) v].length;
        miter.from = miter.to = vertex.x;
        miter.edges = {};

        if (l1 <= 0.0f || l2 <= 0.0f)
            continue;

        const auto t1 = d1 / l1, t2 = d2 / l2;
        const juce::Point<float> n1 { -t1.y, t1.x }, n2 { -t2.y, t2.x };
        const auto cosine = n1.x * n2.x + n1.y * n2.y;
        const auto turn = n2.x * t1.x + n2.y * t1.y;

        if (std::abs (turn) < 1.0e-6f)
            continue;

        // The outer side is the one whose offset lines meet beyond the first segment's end.
        const auto side = turn > 0.0f ? 1.0f : -1.0f;
        const auto end1 = vertex + n1 * (side * radius);
        const auto start2 = vertex + n2 * (side * radius);
        const auto beyond = side * radius * turn / (1.0f + cosine);
        const auto tip = cosine > -0.9999f && beyond < limit ? vertex + (n1 + n2) * (side * radius / (1.0f + cosine)) : start2;

        // A vertical edge, or the second one of a corner cut off at the tip, takes no sample.
        const auto edgeOf = [] (juce::Point<float> a, juce::Point<float> b)
        {
            return a.x == b.x ? MiterEdge {}
                              : MiterEdge { a.x, a.y, b.y - a.y, 1.0f / (b.x - a.x), std::min (a.x, b.x), std::max (a.x, b.x) };
        };

        miter.edges = { edgeOf (end1, tip), edgeOf (tip, start2) };
        miter.from = std::min ({ end1.x, tip.x, start2.x });
        miter.to = std::max ({ end1.x, tip.x, start2.x });
        reach = std::max ({ reach, vertex.x - miter.from, miter.to - vertex.x });
    }

    return reach;
}

void ColumnTraceRenderer::prepareBands (Outline& outline, Polyline line)
{
    const auto count = (size_t) line.count;
    auto& bands = outline.bands;

    if (bands.size() < count)
        bands.resize (count);

    for (int k = 0; k + 1 < line.count; ++k)
    {
        auto& band = bands[(size_t) k];
        const auto dx = line.x[k + 1] - line.x[k], dy = line.y[k + 1] - line.y[k];
        const auto length = std::sqrt (dx * dx + dy * dy);
        band.x0 = line.x[k];
        band.x1 = line.x[k + 1];
        band.y0 = line.y[k];
        band.length = length;
        band.usable = dx > 0.0f;

        if (! band.usable)
            continue;

        band.slope = dy / dx;
        band.half = outline.radius * length / dx;
        band.square = std::abs (dy) > 1.0e-6f * length;
        band.along = band.square ? dx / dy : 0.0f;
        band.span = band.square ? length * length / dy : 0.0f;
    }
}

//==============================================================================
namespace
{
    //==============================================================================
    // The outline is sampled a register of samples at a time: each shape that reaches the
    // register gives its cross-section there, or `none` above and below where it misses a
    // sample, and the outline is their union. The buffers hold whole registers, the ones past
    // the last sample at x = `none`, which every shape misses.
    constexpr auto none = std::numeric_limits<float>::max();

    using Lanes = juce::dsp::SIMDRegister<float>;
    using Mask = Lanes::vMaskType;
    constexpr auto laneCount = (int) Lanes::SIMDNumElements;

    inline Lanes select (Mask mask, Lanes chosen, Lanes otherwise)
    {
        // Masked lanes are zero bits, so the sum is the chosen lane as it is.
        return (chosen & mask) + (otherwise & ~mask);
    }

    inline Lanes squareRoot (Lanes v)
    {
       #if JUCE_USE_SIMD && defined (__SSE2__)
        return Lanes::fromNative (_mm_sqrt_ps (v.value));
       #else
        for (size_t i = 0; i < Lanes::size(); ++i)
            v.set (i, std::sqrt (v.get (i)));

        return v;
       #endif
    }

    inline Mask within (Lanes x, float from, float to)
    {
        return Lanes::greaterThanOrEqual (x, from) & Lanes::lessThanOrEqual (x, to);
    }

    inline std::pair<Lanes, Lanes> discSection (Lanes x, float cx, float cy, float radius)
    {
        const auto dx = x - cx;
        const auto h2 = Lanes (radius * radius) - dx * dx;
        const auto h = squareRoot (Lanes::max (h2, 0.0f));
        const auto inside = Lanes::greaterThanOrEqual (h2, 0.0f);
        return { select (inside, Lanes (cy) - h, none), select (inside, Lanes (cy) + h, -none) };
    }

    /** A segment's band, within the radius of its line and cut square at its ends, which lie
        within x from..to.
    */
    template <typename BandType>
    inline std::pair<Lanes, Lanes> bandSection (Lanes x, const BandType& band, float from, float to)
    {
        const auto u = x - band.x0;
        const auto centre = u * band.slope + band.y0;
        auto top = centre - band.half, bottom = centre + band.half;
        Mask inside;

        if (band.square)
        {
            const auto a = Lanes (band.y0) - u * band.along;
            const auto b = a + band.span;
            top = Lanes::max (top, Lanes::min (a, b));
            bottom = Lanes::min (bottom, Lanes::max (a, b));
            inside = Lanes::lessThanOrEqual (top, bottom) & within (x, from, to);
        }
        else
        {
            inside = within (x, band.x0, band.x1);
        }

        return { select (inside, top, none), select (inside, bottom, -none) };
    }

    template <typename EdgeType>
    inline std::pair<Lanes, Lanes> edgeSection (Lanes x, const EdgeType& edge)
    {
        const auto y = (x - edge.x0) * edge.rise * edge.perRun + edge.y0;
        const auto inside = within (x, edge.lo, edge.hi);
        return { select (inside, y, none), select (inside, y, -none) };
    }
}

bool ColumnTraceRenderer::sampleOutline (Outline& outline, const Target& target, Polyline line, float radius, bool round)
{
    outline.radius = radius;
    prepareBands (outline, line);
    outline.reach = round ? radius : prepareMiters (outline, line);

    const auto start = line.x[0] - radius;
    const auto end = line.x[line.count - 1] + radius;
    outline.firstColumn = std::max (floorToInt (start), target.bounds.getX());
    outline.endColumn = std::min (ceilToInt (end), target.bounds.getRight());

    if (outline.endColumn <= outline.firstColumn)
        return false;

    constexpr auto steps = samplesPerColumn;
    const auto samples = (outline.endColumn - outline.firstColumn) * steps + 1;
    const auto padded = (size_t) (samples + laneCount - 1) / (size_t) laneCount * (size_t) laneCount;

    for (auto* buffer : { &outline.top, &outline.bottom, &outline.x })
        if (buffer->size() < padded)
            buffer->resize (padded);

    auto* xs = outline.x.data();

    for (int i = 0; i < samples; ++i)
        xs[i] = juce::jlimit (start, end, (float) outline.firstColumn + (float) i * (1.0f / (float) steps));

    std::fill (xs + samples, xs + padded, none);

    sampleShapes (outline, line, samples, round);
    closeOnLine (outline, line, samples);
    return true;
}

void ColumnTraceRenderer::sampleShapes (Outline& outline, Polyline line, int samples, bool round)
{
    const auto* xs = outline.x.data();
    const auto last = line.count - 1;
    const auto radius = outline.radius;
    const auto& bands = outline.bands;
    const auto& miters = outline.miters;
    // How far along x from its ends the shapes of a segment reach: its band, the joint at its
    // end and, for a round stroke, the disc at the line's start.
    const auto reach = outline.reach;
    int firstSegment = 0;

    for (int base = 0; base < samples; base += laneCount)
    {
        const auto x = Lanes::fromRawArray (xs + base);
        const auto lowest = xs[base], highest = xs[std::min (base + laneCount, samples) - 1];
        auto from = Lanes (none), to = Lanes (-none);

        const auto take = [&] (std::pair<Lanes, Lanes> section)
        {
            from = Lanes::min (from, section.first);
            to = Lanes::max (to, section.second);
        };

        // Each shape is taken where its extent along x meets the register's samples.
        const auto meets = [&] (float a, float b) { return a <= highest && b >= lowest; };

        while (firstSegment < last - 1 && line.x[firstSegment + 1] + reach < lowest)
            ++firstSegment;

        if (round && meets (line.x[0] - radius, line.x[0] + radius))
            take (discSection (x, line.x[0], line.y[0], radius));

        for (int k = firstSegment; k < last && line.x[k] - reach <= highest; ++k)
        {
            const auto& band = bands[(size_t) k];
            const auto vertex = line.x[k + 1];

            if (band.usable && meets (line.x[k] - radius, vertex + radius))
                take (bandSection (x, band, line.x[k] - radius, vertex + radius));

            if (round)
            {
                if (meets (vertex - radius, vertex + radius))
                    take (discSection (x, vertex, line.y[k + 1], radius));
            }
            else if (k + 1 < last)
            {
                const auto& miter = miters[(size_t) (k + 1)];

                if (meets (miter.from, miter.to))
                    for (const auto& edge : miter.edges)
                        take (edgeSection (x, edge));
            }
        }

        from.copyToRawArray (outline.top.data() + base);
        to.copyToRawArray (outline.bottom.data() + base);
    }
}

void ColumnTraceRenderer::closeOnLine (Outline& outline, Polyline line, int samples)
{
    // Where no shape reaches (past a flat end), the outline closes on the line itself.
    const auto* xs = outline.x.data();
    auto* top = outline.top.data();
    auto* bottom = outline.bottom.data();
    const auto last = line.count - 1;
    int segment = 0;

    for (int i = 0; i < samples; ++i)
    {
        if (top[i] <= bottom[i])
            continue;

        while (segment < last - 1 && line.x[segment + 1] + outline.reach < xs[i])
            ++segment;

        top[i] = bottom[i] = interpolate (line.x, line.y, segment, xs[i]);
    }
}

ColumnTraceRenderer::Rows ColumnTraceRenderer::outlineRows (const Outline& outline, const Target& target, int column)
{
    const auto first = (size_t) (column - outline.firstColumn) * samplesPerColumn;
    auto top = outline.top[first], low = outline.bottom[first];

    for (size_t i = first + 1; i <= first + samplesPerColumn; ++i)
    {
        top = std::min (top, outline.top[i]);
        low = std::max (low, outline.bottom[i]);
    }

    if (low <= top)
        return {};

    const auto& bounds = target.bounds;
    return { juce::jlimit (bounds.getY(), bounds.getBottom(), floorToInt (top)),
             juce::jlimit (bounds.getY(), bounds.getBottom(), ceilToInt (low)) };
}

//==============================================================================
template <typename PixelType>
void ColumnTraceRenderer::blendColumn (const Target& target, int column, Rows rows, const std::array<Rows, 3>& layers,
                                       int layerStride, const juce::PixelARGB* colours)
{
    using Blender = void (*) (juce::uint8*, int, const int*, int, int, const juce::PixelARGB*);
    static constexpr Blender layerByLayer[] { nullptr,
                                              blendLayers<1, PixelType>, blendLayers<2, PixelType>, blendLayers<3, PixelType>,
                                              blendLayers<4, PixelType>, blendLayers<5, PixelType>, blendLayers<6, PixelType>,
                                              blendLayers<7, PixelType> };
    const Blender* blenders = layerByLayer;

    if constexpr (std::is_same_v<PixelType, juce::PixelARGB>)
    {
        static constexpr Blender asOne[] { nullptr,
                                           blendLayersOfOneColour<1>, blendLayersOfOneColour<2>, blendLayersOfOneColour<3>,
                                           blendLayersOfOneColour<4>, blendLayersOfOneColour<5>, blendLayersOfOneColour<6>,
                                           blendLayersOfOneColour<7> };

        if (colours[3].getAlpha() != 0)
            blenders = asOne;
    }

    for (auto r : target.clip)
    {
        r = r.getIntersection (target.bounds);

        if (column < r.getX() || column >= r.getRight())
            continue;

        const auto from = std::max (rows.first, r.getY());
        const auto to = std::min (rows.end, r.getBottom());

        if (from >= to)
            continue;

        // Each run blends only the layers it has.
        forEachLayerRun (from, to, layers, [&] (int first, int end, int mask)
        {
            blenders[mask] (target.pixels.getPixelPointer (column, first), target.pixels.lineStride,
                            columnLevels.data() + (first - rows.first), layerStride, end - first, colours);
        });
    }
}

#if JUCE_USE_SIMD && defined (__SSE2__)
void ColumnTraceRenderer::enterBlock (const Target& target, int column, const juce::PixelARGB* colours)
{
    if (column < block.start + blockColumns)
        return;

    const auto start = block.start + (column - block.start) / blockColumns * blockColumns;
    blendBlock (target, colours);
    block.start = start;
}

std::array<ColumnTraceRenderer::Rows, 3> ColumnTraceRenderer::blockSpans() const
{
    // Its levels are zero where a column does not have the layer, which leaves those pixels
    // as they are.
    std::array<Rows, 3> spans;
    spans.fill ({ std::numeric_limits<int>::max(), std::numeric_limits<int>::lowest() });

    for (const auto& lane : block.layers)
    {
        for (size_t k = 0; k < lane.size(); ++k)
        {
            if (! lane[k].isEmpty())
            {
                spans[k].first = std::min (spans[k].first, lane[k].first);
                spans[k].end = std::max (spans[k].end, lane[k].end);
            }
        }
    }

    return spans;
}

void ColumnTraceRenderer::blendBlock (const Target& target, const juce::PixelARGB* colours)
{
    const auto spans = blockSpans();

    // With one clip rectangle each row is blended at most once, and the blend clears its levels.
    const auto single = target.clip.getNumRectangles() == 1;
    const auto asOne = colours[3].getAlpha() != 0;
    const auto pick = [asOne, single] (int mask) { return fourDownBlender (mask, asOne, single); };

    const FourPixelBlends blends { colours };
    const auto& pixels = target.pixels;
    const auto rowCells = [this] (int row) { return blockLevels.data() + (size_t) row * 3 * blockColumns; };

    auto from = std::numeric_limits<int>::max(), to = std::numeric_limits<int>::lowest();

    for (const auto& span : spans)
    {
        from = std::min (from, span.first);
        to = std::max (to, span.end);
    }

    // Each run blends only the layers it has.
    forEachLayerRun (from, to, spans, [&] (int runFirst, int runEnd, int mask)
    {
        auto clearedFrom = runFirst, clearedTo = runFirst;

        for (auto r : target.clip)
        {
            r = r.getIntersection (target.bounds);
            const auto first = std::max (runFirst, r.getY()), end = std::min (runEnd, r.getBottom());
            const auto firstLane = std::max (0, r.getX() - block.start);
            const auto endLane = std::min (blockColumns, r.getRight() - block.start);

            if (first < end && firstLane < endLane)
            {
                pick (mask) (pixels.getPixelPointer (block.start, first), pixels.lineStride, rowCells (first), end - first,
                             firstLane, endLane, blends);

                if (single)
                {
                    clearedFrom = first;
                    clearedTo = end;
                }
            }
        }

        if (clearedFrom > runFirst)
            std::fill (rowCells (runFirst), rowCells (clearedFrom), 0);

        if (clearedTo < runEnd)
            std::fill (rowCells (clearedTo), rowCells (runEnd), 0);
    });

    block.layers = {};
}
#endif

namespace
{
    /** One row of a fill's runs from..to, each of which has started by it, at their levels. */
    template <typename PixelType>
    void blendFillSpan (const juce::Image::BitmapData& pixels, const int* levels, int from, int to, int row, juce::PixelARGB src)
    {
        auto* p = pixels.getPixelPointer (from, row);
        const auto width = to - from;

        if (pixels.pixelStride == (int) sizeof (PixelType))
        {
            // Only the partial columns at the fill's ends need levels.
            auto* span = reinterpret_cast<PixelType*> (p);
            auto lo = 0, hi = width;

            for (; lo < hi && levels[lo] < 256; ++lo)
                blendLevel (span[lo], src, levels[lo]);

            for (; hi > lo && levels[hi - 1] < 256; --hi)
                blendLevel (span[hi - 1], src, levels[hi - 1]);

            blendRun (span + lo, hi - lo, src);
            return;
        }

        for (int i = 0; i < width; ++i, p += pixels.pixelStride)
            blendLevel (*reinterpret_cast<PixelType*> (p), src, levels[i]);
    }
}

template <typename PixelType>
void ColumnTraceRenderer::blendRunsByRows (const Target& target, int firstColumn, int endColumn, int endRow, juce::Colour colour)
{
    // Strips of columns a cache line wide. Where a strip's runs start at different rows, each
    // column's top is blended down to the strip's lowest start, which stays within a few
    // kilobytes of cache lines; below that the strips are walked row by row, adjacent ones
    // that have all started as one span. A column at a time all the way down would touch a
    // new line of memory at every pixel, which at high display densities dominates the fill.
    constexpr auto strip = runStrip;
    const auto src = colour.getPixelARGB();
    const auto& pixels = target.pixels;
    const auto blendSpan = [&] (int from, int to, int row)
    {
        blendFillSpan<PixelType> (pixels, runLevels.data() + (from - firstColumn), from, to, row, src);
    };

    for (auto r : target.clip)
    {
        r = r.getIntersection (target.bounds);
        const auto from = std::max (firstColumn, r.getX());
        const auto to = std::min (endColumn, r.getRight());
        const auto bottom = std::min (endRow, r.getBottom());

        if (from >= to)
            continue;

        const auto lowestStart = std::max (r.getY(), *std::max_element (runStarts.data() + (from - firstColumn),
                                                                        runStarts.data() + (to - firstColumn)));
        const auto stripCount = (to - from + strip - 1) / strip;
        auto firstRow = bottom;

        for (int s = 0; s < stripCount; ++s)
        {
            const auto left = from + s * strip, right = std::min (left + strip, to);
            const auto* starts = runStarts.data() + (left - firstColumn);
            const auto stripTop = std::min (bottom, std::max (r.getY(), *std::max_element (starts, starts + (right - left))));
            stripTops[(size_t) s] = stripTop;
            firstRow = std::min (firstRow, stripTop);

            for (auto column = left; column < right; ++column)
            {
                const auto i = (size_t) (column - firstColumn);
                const auto top = std::max (r.getY(), runStarts[i]);

                if (top < stripTop)
                    blendDown<PixelType> (pixels.getPixelPointer (column, top), pixels.lineStride, stripTop - top, src, runLevels[i]);
            }
        }

        // Row by row, each run of adjacent strips that have all started as one span.
        for (int row = firstRow; row < std::min (bottom, lowestStart); ++row)
        {
            for (int s = 0; s < stripCount;)
            {
                if (stripTops[(size_t) s] > row)
                {
                    ++s;
                    continue;
                }

                auto e = s + 1;

                while (e < stripCount && stripTops[(size_t) e] <= row)
                    ++e;

                blendSpan (from + s * strip, std::min (to, from + e * strip), row);
                s = e;
            }
        }

        for (int row = lowestStart; row < bottom; ++row)
            blendSpan (from, to, row);
    }
}

} // namespace tallowmere
