#include "ui/TraceRenderers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallowmere
{

namespace
{
    using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;

    /** Reaches the current state of a software renderer: its image, transform and clip. */
    struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
    {
        static SavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
        {
            return *(renderer.*(&SoftwareRendererState::stack)).operator->();
        }
    };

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

    /** The coverage of one pixel column's rows, from straight pieces of outline. Each piece
        adds, to every row, the area between it and the row's top edge: its width to the rows
        wholly above it, a share falling linearly with the row to the rows that it crosses.
        Runs of whole and linear shares are kept as steps and summed once at the end, so a
        steep piece costs no more than a flat one.
    */
    struct RowAccumulator
    {
        float* coverage;
        float* constant;
        float* slope;
        int firstRow = 0, rows = 0;

        void start (int first, int end)
        {
            firstRow = first;
            rows = end - first;
            std::fill (coverage, coverage + rows, 0.0f);
            std::fill (constant, constant + rows + 1, 0.0f);
            std::fill (slope, slope + rows + 1, 0.0f);
        }

        /** A piece of the given width from y0 to y1, in device rows; sign +1 for an outline
            below the covered area, -1 for one above it.
        */
        void add (float y0, float y1, float width, float sign)
        {
            if (width <= 0.0f)
                return;

            const auto lo = std::min (y0, y1) - (float) firstRow;
            const auto hi = std::max (y0, y1) - (float) firstRow;
            const auto w = sign * width;
            const auto lowRow = (int) std::floor (lo), highRow = (int) std::floor (hi);

            addRun (constant, 0, lowRow, w);

            if (highRow == lowRow || hi - lo < 1.0e-4f)
            {
                addExact (lowRow, lo, hi, w);
                return;
            }

            addExact (lowRow, lo, hi, w);
            addExact (highRow, lo, hi, w);

            // Rows wholly inside the piece's span: w (hi - 0.5 - row) / (hi - lo).
            const auto perRow = w / (hi - lo);
            addRun (constant, lowRow + 1, highRow, perRow * (hi - 0.5f));
            addRun (slope, lowRow + 1, highRow, perRow);
        }

        void finish()
        {
            auto c = 0.0f, m = 0.0f;

            for (int i = 0; i < rows; ++i)
            {
                c += constant[i];
                m += slope[i];
                coverage[i] += c - m * (float) i;
            }
        }

    private:
        void addRun (float* steps, int from, int to, float value)
        {
            from = std::max (from, 0);
            to = std::min (to, rows);

            if (from < to)
            {
                steps[from] += value;
                steps[to] -= value;
            }
        }

        void addExact (int row, float y0, float y1, float w)
        {
            if (row >= 0 && row < rows)
                coverage[row] += areaAboveInRow (y0, y1, w, (float) row);
        }
    };

    inline float interpolate (const float* x, const float* y, int segment, float at)
    {
        const auto span = x[segment + 1] - x[segment];
        const auto t = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (at - x[segment]) / span) : 0.0f;
        return y[segment] + (y[segment + 1] - y[segment]) * t;
    }

    inline int coverageLevel (float coverage)
    {
        return std::min (255, juce::roundToInt (coverage * 256.0f));
    }
}

//==============================================================================
struct ColumnTraceRenderer::Target
{
    juce::Image::BitmapData& pixels;
    const juce::RectangleList<int>& clip;
    juce::Rectangle<int> bounds;
    float scale = 1.0f;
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

    const auto count = (size_t) shape.count;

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

    juce::Image::BitmapData pixels (state.image, juce::Image::BitmapData::readWrite);
    const Target target { pixels, region->clip, bounds, scale };

    if (format == juce::Image::ARGB)
        drawInto<juce::PixelARGB> (target, device, style);
    else
        drawInto<juce::PixelRGB> (target, device, style);
}

template <typename PixelType>
void ColumnTraceRenderer::drawInto (const Target& target, const TraceShape& shape, const TraceStyle& style)
{
    const auto rows = (size_t) target.pixels.height + 2;

    for (auto* buffer : { &columnCoverage, &columnSteps, &columnSlopes })
        if (buffer->size() < rows)
            buffer->resize (rows);

    fillUnder<PixelType> (target, { shape.x, shape.levelY, shape.count }, shape.left, shape.right, shape.bottom, style.fill);
    stroke<PixelType> (target, { shape.x, shape.levelY, shape.count }, 0.5f * lineWidth * target.scale, true, style.line);

    if (style.showPeak)
        stroke<PixelType> (target, { shape.x, shape.peakY, shape.count }, 0.5f * peakWidth * target.scale, false, style.peak);
}

//==============================================================================
template <typename PixelType>
void ColumnTraceRenderer::fillUnder (const Target& target, Polyline line, float left, float right, float bottom, juce::Colour colour)
{
    if (colour.getAlpha() == 0 || right <= left)
        return;

    const auto firstColumn = std::max ((int) std::floor (left), target.bounds.getX());
    const auto endColumn = std::min ((int) std::ceil (right), target.bounds.getRight());
    const auto bottomRow = (int) std::floor (bottom);
    const auto bottomPart = bottom - (float) bottomRow;
    auto* coverage = columnCoverage.data();
    RowAccumulator rows { coverage, columnSteps.data(), columnSlopes.data() };
    int segment = 0;

    if (endColumn <= firstColumn)
        return;

    const auto columns = (size_t) (endColumn - firstColumn);

    if (runStarts.size() < columns)
    {
        runStarts.resize (columns);
        runLevels.resize (columns);
    }

    std::fill (runStarts.begin(), runStarts.begin() + (std::ptrdiff_t) columns, std::numeric_limits<int>::max());

    for (int column = firstColumn; column < endColumn; ++column)
    {
        const auto x0 = std::max ((float) column, left);
        const auto x1 = std::min ((float) column + 1.0f, right);
        const auto width = x1 - x0;

        if (width <= 0.0f)
            continue;

        while (segment < line.count - 2 && line.x[segment + 1] <= x0)
            ++segment;

        // The line's pieces inside the column, walked once for their extent and once for
        // their area.
        auto top = std::numeric_limits<float>::max(), low = std::numeric_limits<float>::lowest();

        for (int pass = 0; pass < 2; ++pass)
        {
            auto k = segment;
            auto px = x0;
            auto py = interpolate (line.x, line.y, k, x0);
            // Before the first walk the extent is empty (top above low), and no row is spanned.
            const auto hasExtent = top <= low;
            const auto firstRow = hasExtent ? std::max ((int) std::floor (top), target.bounds.getY()) : target.bounds.getY();
            const auto endRow = hasExtent ? std::max (firstRow, std::min ({ (int) std::ceil (low), bottomRow + 1, target.bounds.getBottom() }))
                                          : firstRow;

            if (pass == 1)
                rows.start (firstRow, endRow);

            for (;;)
            {
                const auto last = k >= line.count - 2;
                const auto nx = last ? x1 : std::min (line.x[k + 1], x1);
                const auto ny = (! last && nx == line.x[k + 1]) ? line.y[k + 1] : interpolate (line.x, line.y, k, nx);

                if (pass == 0)
                {
                    top = std::min ({ top, py, ny });
                    low = std::max ({ low, py, ny });
                }
                else
                {
                    rows.add (py, ny, nx - px, -1.0f);
                }

                if (nx >= x1 || last)
                    break;

                px = nx;
                py = ny;
                ++k;
            }

            if (pass == 1)
            {
                // Rows of the line's own extent: the part below the line, cut at the bottom.
                rows.finish();

                for (int row = firstRow; row < endRow; ++row)
                    coverage[row - firstRow] += width * juce::jlimit (0.0f, 1.0f, bottom - (float) row);

                blendColumn<PixelType> (target, column, firstRow, endRow, coverage, colour);

                // Below the line, down to the bottom: one run, blended with the other columns'
                // runs row by row afterwards, then the bottom's part row.
                const auto tail = std::max (endRow, firstRow);
                runStarts[(size_t) (column - firstColumn)] = tail;
                runLevels[(size_t) (column - firstColumn)] = coverageLevel (width);

                if (bottomPart > 0.0f && bottomRow >= tail)
                {
                    const auto part = width * bottomPart;
                    blendColumn<PixelType> (target, column, bottomRow, bottomRow + 1, &part, colour);
                }
            }
        }
    }

    blendRunsByRows<PixelType> (target, firstColumn, endColumn, bottomRow, colour);
}

//==============================================================================
float ColumnTraceRenderer::prepareMiters (Polyline line, float radius)
{
    auto reach = radius;
    const auto count = (size_t) line.count;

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
        const auto l1 = d1.getDistanceFromOrigin(), l2 = d2.getDistanceFromOrigin();
        miter.from = miter.to = vertex.x;
        miter.corners = { vertex, vertex, vertex, vertex };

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

        miter.corners = { vertex, end1, tip, start2 };
        miter.from = std::min ({ vertex.x, end1.x, tip.x, start2.x });
        miter.to = std::max ({ vertex.x, end1.x, tip.x, start2.x });
        reach = std::max ({ reach, vertex.x - miter.from, miter.to - vertex.x });
    }

    return reach;
}

void ColumnTraceRenderer::prepareBands (Polyline line, float radius)
{
    const auto count = (size_t) line.count;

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
        band.usable = dx > 0.0f;

        if (! band.usable)
            continue;

        band.slope = dy / dx;
        band.half = radius * length / dx;
        band.square = std::abs (dy) > 1.0e-6f * length;
        band.along = band.square ? dx / dy : 0.0f;
        band.span = band.square ? length * length / dy : 0.0f;
    }
}

void ColumnTraceRenderer::outlineAt (Polyline line, float x, float radius, float reach, bool roundJoints,
                                     int& firstSegment, float& top, float& bottom) const
{
    const auto last = line.count - 1;

    while (firstSegment < last - 1 && line.x[firstSegment + 1] + reach < x)
        ++firstSegment;

    top = std::numeric_limits<float>::max();
    bottom = std::numeric_limits<float>::lowest();

    const auto addDisc = [&] (int vertex)
    {
        const auto dx = x - line.x[vertex];
        const auto h2 = radius * radius - dx * dx;

        if (h2 >= 0.0f)
        {
            const auto h = std::sqrt (h2);
            top = std::min (top, line.y[vertex] - h);
            bottom = std::max (bottom, line.y[vertex] + h);
        }
    };

    const auto addMiter = [&] (const Miter& miter)
    {
        if (x < miter.from || x > miter.to)
            return;

        for (size_t i = 0; i < miter.corners.size(); ++i)
        {
            const auto a = miter.corners[i], b = miter.corners[(i + 1) % miter.corners.size()];

            if ((a.x - x) * (b.x - x) > 0.0f || a.x == b.x)
                continue;

            const auto y = a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
            top = std::min (top, y);
            bottom = std::max (bottom, y);
        }
    };

    if (roundJoints && firstSegment == 0)
        addDisc (0);

    for (int k = firstSegment; k < last && line.x[k] - reach <= x; ++k)
    {
        const auto& band = bands[(size_t) k];

        if (band.usable)
        {
            // The band within radius of the segment's line, cut square at its ends.
            const auto u = x - band.x0;
            const auto centre = band.y0 + u * band.slope;
            auto from = centre - band.half, to = centre + band.half;

            if (band.square)
            {
                const auto a = band.y0 - u * band.along;
                const auto b = a + band.span;
                from = std::max (from, std::min (a, b));
                to = std::min (to, std::max (a, b));
            }
            else if (x < band.x0 || x > band.x1)
            {
                from = to + 1.0f;
            }

            if (from <= to)
            {
                top = std::min (top, from);
                bottom = std::max (bottom, to);
            }
        }

        if (roundJoints)
            addDisc (k + 1);
        else if (k + 1 < last)
            addMiter (miters[(size_t) (k + 1)]);
    }

    if (top > bottom)
    {
        const auto segment = std::min (firstSegment, last - 1);
        top = bottom = interpolate (line.x, line.y, segment, x);
    }
}

template <typename PixelType>
void ColumnTraceRenderer::stroke (const Target& target, Polyline line, float radius, bool round, juce::Colour colour)
{
    if (colour.getAlpha() == 0)
        return;

    prepareBands (line, radius);
    const auto reach = round ? radius : prepareMiters (line, radius);

    const auto start = line.x[0] - radius;
    const auto end = line.x[line.count - 1] + radius;
    const auto firstColumn = std::max ((int) std::floor (start), target.bounds.getX());
    const auto endColumn = std::min ((int) std::ceil (end), target.bounds.getRight());

    if (endColumn <= firstColumn)
        return;

    constexpr auto steps = samplesPerColumn;
    const auto samples = (size_t) (endColumn - firstColumn) * steps + 1;

    for (auto* buffer : { &outlineTop, &outlineBottom, &outlineX })
        if (buffer->size() < samples)
            buffer->resize (samples);

    auto* sampleX = outlineX.data();
    int segment = 0;

    for (size_t i = 0; i < samples; ++i)
    {
        sampleX[i] = juce::jlimit (start, end, (float) firstColumn + (float) i / (float) steps);
        outlineAt (line, sampleX[i], radius, reach, round, segment, outlineTop[i], outlineBottom[i]);
    }

    auto* coverage = columnCoverage.data();
    RowAccumulator rows { coverage, columnSteps.data(), columnSlopes.data() };

    for (int column = firstColumn; column < endColumn; ++column)
    {
        const auto first = (size_t) (column - firstColumn) * steps;
        auto top = outlineTop[first], low = outlineBottom[first];

        for (size_t i = first + 1; i <= first + steps; ++i)
        {
            top = std::min (top, outlineTop[i]);
            low = std::max (low, outlineBottom[i]);
        }

        if (low <= top)
            continue;

        const auto firstRow = std::max ((int) std::floor (top), target.bounds.getY());
        const auto endRow = std::min ((int) std::ceil (low), target.bounds.getBottom());

        if (endRow <= firstRow)
            continue;

        rows.start (firstRow, endRow);

        for (size_t i = first; i < first + steps; ++i)
        {
            const auto width = sampleX[i + 1] - sampleX[i];
            rows.add (outlineBottom[i], outlineBottom[i + 1], width, 1.0f);
            rows.add (outlineTop[i], outlineTop[i + 1], width, -1.0f);
        }

        rows.finish();

        blendColumn<PixelType> (target, column, firstRow, endRow, coverage, colour);
    }
}

//==============================================================================
template <typename PixelType, typename LevelOfRow>
void ColumnTraceRenderer::blendRows (const Target& target, int column, int firstRow, int endRow, juce::Colour colour,
                                     LevelOfRow levelOfRow)
{
    const auto src = colour.getPixelARGB();

    for (auto r : target.clip)
    {
        r = r.getIntersection (target.bounds);

        if (column < r.getX() || column >= r.getRight())
            continue;

        const auto from = std::max (firstRow, r.getY());
        const auto to = std::min (endRow, r.getBottom());

        if (from >= to)
            continue;

        auto* p = target.pixels.getPixelPointer (column, from);

        for (int row = from; row < to; ++row, p += target.pixels.lineStride)
        {
            const auto level = levelOfRow (row);

            if (level >= 255)
                reinterpret_cast<PixelType*> (p)->blend (src);
            else if (level > 0)
                reinterpret_cast<PixelType*> (p)->blend (src, (juce::uint32) level);
        }
    }
}

template <typename PixelType>
void ColumnTraceRenderer::blendColumn (const Target& target, int column, int firstRow, int endRow,
                                       const float* coverage, juce::Colour colour)
{
    blendRows<PixelType> (target, column, firstRow, endRow, colour,
                          [coverage, firstRow] (int row) { return coverageLevel (coverage[row - firstRow]); });
}

template <typename PixelType>
void ColumnTraceRenderer::blendRunsByRows (const Target& target, int firstColumn, int endColumn, int endRow, juce::Colour colour)
{
    // Strips of columns a cache line wide, walked row by row: a column at a time would touch
    // a new line of memory at every pixel, which at high display densities dominates the fill.
    constexpr int strip = 16;
    const auto src = colour.getPixelARGB();

    for (auto r : target.clip)
    {
        r = r.getIntersection (target.bounds);
        const auto stripsEnd = std::min (endColumn, r.getRight());

        for (auto from = std::max (firstColumn, r.getX()); from < stripsEnd; from += strip)
        {
            const auto to = std::min (from + strip, stripsEnd);
            const auto* starts = runStarts.data() + (from - firstColumn);
            const auto* levels = runLevels.data() + (from - firstColumn);
            const auto width = to - from;
            const auto top = std::max (r.getY(), *std::min_element (starts, starts + width));
            const auto bottom = std::min (endRow, r.getBottom());

            for (int row = top; row < bottom; ++row)
            {
                auto* p = target.pixels.getPixelPointer (from, row);

                for (int i = 0; i < width; ++i, p += target.pixels.pixelStride)
                {
                    if (starts[i] > row)
                        continue;

                    if (levels[i] >= 255)
                        reinterpret_cast<PixelType*> (p)->blend (src);
                    else if (levels[i] > 0)
                        reinterpret_cast<PixelType*> (p)->blend (src, (juce::uint32) levels[i]);
                }
            }
        }
    }
}

} // namespace tallowmere
