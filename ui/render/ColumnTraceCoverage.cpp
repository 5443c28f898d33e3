#include "ui/render/ColumnTraceInternals.h"

#include <cmath>
#include <limits>

/*  A trace's drawing, steps 2 and 3: rows and coverage

    2. Rows (columnOf). In each column, the rows that each layer touches: the fill's edge
       between the highest and lowest point of the level line there, and each outline's span.
    3. Coverage (writeLevels). The exact area of each of those pixels under the layer, summed
       from straight pieces of edge (RowAccumulator): the level line's pieces for the fill, a
       stroke's bottom edge less its top edge. Areas become alpha levels from 0 to 256.
*/

namespace tallowmere
{

using namespace columnTrace;

namespace
{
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
}

//==============================================================================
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

} // namespace tallowmere
