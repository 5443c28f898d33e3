#include "ui/render/ColumnTraceInternals.h"

#include <cstring>
#include <limits>
#include <type_traits>

/*  A trace's drawing, step 4: blending

    A column's fill edge, line and peak are blended over their rows in one pass, in that order
    (blendColumn); in packed ARGB images four adjacent columns go together, row by row
    (blendBlock). Below its edge the fill is whole down to the bottom: those runs are blended
    last, for all columns at once, row by row (blendRunsByRows).

    The sums are the framework's own integer blends, so the pixels do not depend on how the
    columns were grouped, and only the clip's rectangles are written.
*/

namespace tallowmere
{

namespace
{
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

template void ColumnTraceRenderer::blendColumn<juce::PixelARGB> (const Target&, int, Rows, const std::array<Rows, 3>&, int,
                                                                const juce::PixelARGB*);
template void ColumnTraceRenderer::blendColumn<juce::PixelRGB> (const Target&, int, Rows, const std::array<Rows, 3>&, int,
                                                               const juce::PixelARGB*);
template void ColumnTraceRenderer::blendRunsByRows<juce::PixelARGB> (const Target&, int, int, int, juce::Colour);
template void ColumnTraceRenderer::blendRunsByRows<juce::PixelRGB> (const Target&, int, int, int, juce::Colour);

} // namespace tallowmere
