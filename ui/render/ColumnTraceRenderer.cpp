#include "ui/render/ColumnTraceInternals.h"

#include "ui/render/SoftwareRendererState.h"

#include <cmath>
#include <limits>
#include <type_traits>

/*  How a trace is drawn here

    A trace is three layers over the same columns: the fill under the level line, the level
    line's stroke and the peak line's stroke. They are drawn one pixel column at a time, in
    device pixels, from the left of the clip to its right, in four steps:

    1. Outlines (ColumnTraceOutlines.cpp): each stroke's outline, sampled across its columns.
    2. Rows (ColumnTraceCoverage.cpp): in each column, the rows that each layer touches.
    3. Coverage (ColumnTraceCoverage.cpp): the exact area of each of those pixels under its
       layer, as an alpha level.
    4. Blending (ColumnTraceBlending.cpp): each column's layers over their rows, and the
       fill's whole runs below its edge, row by row.

    Here, the entry and the pass: draw takes the shape to the device pixels of a software
    renderer's image (any other context goes to the fallback), preparePass samples the
    outlines and readies the buffers, and drawInto walks the columns from left to right.
*/

namespace tallowmere
{

using namespace columnTrace;

namespace
{
    using SavedState = SoftwareRendererState::SavedState;
}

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

} // namespace tallowmere
