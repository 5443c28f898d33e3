#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace tallowmere
{

//==============================================================================
/** One spectrum trace in the view's coordinates: its level line and its peak line over the
    same x positions, which rise strictly from left to right.
*/
struct TraceShape
{
    const float* x = nullptr;
    const float* levelY = nullptr;
    const float* peakY = nullptr;
    int count = 0;
    float left = 0.0f, right = 0.0f, bottom = 0.0f;
};

/** How a trace is drawn: the area under the level line is filled, the level line stroked
    1.5 px wide with round joints and ends, and the peak line, when shown, stroked 0.8 px wide
    with mitered joints and flat ends.
*/
struct TraceStyle
{
    juce::Colour fill, line, peak;
    bool showPeak = false;
};

//==============================================================================
/** Draws spectrum traces. Message thread only, like the view that owns it. */
class TraceRenderer
{
public:
    virtual ~TraceRenderer() = default;
    virtual void draw (juce::Graphics&, const TraceShape&, const TraceStyle&) = 0;

    static constexpr float lineWidth = 1.5f;
    static constexpr float peakWidth = 0.8f;
};

//==============================================================================
/** The framework's path fill and path strokes. Exact for any graphics context, but for traces
    of many points the stroke outlines (a curved joint at every point) make this expensive.
*/
class PathTraceRenderer final : public TraceRenderer
{
public:
    void draw (juce::Graphics&, const TraceShape&, const TraceStyle&) override;
};

//==============================================================================
/** Draws the same shapes column by column at device resolution, straight into the image of
    a software renderer: the fill as one span per pixel column under the line, each stroke as
    the span that its outline covers in the column. Coverage is the exact area of each pixel
    under the outline (a stroke's outline is sampled at quarter-pixel steps), so edges are
    antialiased like the framework's own. A column's fill edge, level line and peak line are
    blended in one pass, in that order, so each pixel there is read and written once; in packed
    ARGB images, four adjacent columns at a time.

    The translation, a uniform scale and rectangle clips of the context are honoured; any
    other context (vector, rotated or unevenly scaled, clipped to a path) is drawn by a
    PathTraceRenderer. Buffers grow to the largest size seen and are then reused, so painting
    at a settled size allocates nothing.
*/
class ColumnTraceRenderer final : public TraceRenderer
{
public:
    void draw (juce::Graphics&, const TraceShape&, const TraceStyle&) override;

    /** How many traces were drawn into an image directly, not through the fallback. */
    int getNumDirectDraws() const noexcept { return numDirectDraws; }

    /** Outline samples per pixel column of a stroke. */
    static constexpr int samplesPerColumn = 4;

private:
    struct Target;
    struct Pass;
    struct Column;
    struct Polyline
    {
        const float* x = nullptr;
        const float* y = nullptr;
        int count = 0;
    };

    /** The band that a segment's stroke covers, without its ends, ready for cross-sections. */
    struct Band
    {
        float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, slope = 0.0f, half = 0.0f, along = 0.0f, span = 0.0f, length = 0.0f;
        bool usable = false, square = false;
    };

    /** An outer edge of a mitered joint's corner: y = y0 + (x - x0) * rise * perRun for x in
        [lo, hi]. One with lo > hi takes no sample.
    */
    struct MiterEdge
    {
        float x0 = 0.0f, y0 = 0.0f, rise = 0.0f, perRun = 0.0f, lo = 1.0f, hi = 0.0f;
    };

    /** The outer corner that a mitered joint adds to the two segments' bands, by its edges from
        the first band's end to the tip and from the tip to the second band's start. Its edges
        from the vertex lie along the bands' square ends, inside them.
    */
    struct Miter
    {
        std::array<MiterEdge, 2> edges;
        float from = 0.0f, to = 0.0f;
    };

    /** A stroke's outline, sampled samplesPerColumn times across each column that it touches. */
    struct Outline
    {
        std::vector<float> x, top, bottom;
        std::vector<Band> bands;
        std::vector<Miter> miters;
        float radius = 0.0f, reach = 0.0f;
        int firstColumn = 0, endColumn = 0;
    };

    /** A span of rows, empty when end <= first. */
    struct Rows
    {
        int first = 0, end = 0;
        bool isEmpty() const { return end <= first; }
    };

    /** Where a column's levels go: layer k's level for a row at
        base + k * layerOffset + (row - originRow) * rowStride.
    */
    struct LevelCells
    {
        int* base = nullptr;
        int rowStride = 1, layerOffset = 0, originRow = 0;

        int* at (int layer, int row) const { return base + layer * layerOffset + (row - originRow) * rowStride; }
    };

    /** The shape in the target's pixels, in buffers of this renderer. */
    TraceShape toDevice (const TraceShape&, const juce::AffineTransform&);
    template <typename PixelType> void drawInto (const Target&, const TraceShape&, const TraceStyle&);
    /** Samples the outlines and readies the buffers; false when the trace touches no column. */
    bool preparePass (Pass&, const TraceStyle&);
    /** A column's layers and their rows; fillSegment follows the level line from column to column. */
    Column columnOf (const Pass&, int column, int& fillSegment) const;
    /** Works out the levels of the column's layers over their rows, and blends them or hands
        them to the block of columns.
    */
    template <typename PixelType> void drawColumn (const Pass&, const Column&);
    void writeLevels (const Pass&, const Column&, LevelCells);
    /** Records the column's run of whole fill below its other rows, and blends the part row at
        the bottom.
    */
    template <typename PixelType> void startFillRun (const Pass&, const Column&);

    /** Round: round joints and ends. Otherwise mitered joints and flat ends. Returns false when
        the stroke touches no column of the target.
    */
    static bool sampleOutline (Outline&, const Target&, Polyline, float radius, bool round);
    /** The union of the stroke's shapes (bands, joints, the round start) at each sample. */
    static void sampleShapes (Outline&, Polyline, int samples, bool round);
    static void closeOnLine (Outline&, Polyline, int samples);
    static void prepareBands (Outline&, Polyline);
    /** Returns how far along x from its vertex any joint's corner reaches, at least the
        radius. Reads the lengths that prepareBands leaves.
    */
    static float prepareMiters (Outline&, Polyline);
    /** The rows that the outline covers in the column, within the target's bounds. */
    static Rows outlineRows (const Outline&, const Target&, int column);

    /** The rows of the fill's edge in a column, walking the line's pieces inside it. */
    Rows fillEdgeRows (const Target&, Polyline, int segment, float x0, float x1, int bottomRow) const;

    /** colours: the fill's, the line's and the peak's, then their common colour, opaque, when
        they differ only in alpha (otherwise transparent).
    */
    template <typename PixelType>
    void blendColumn (const Target&, int column, Rows, const std::array<Rows, 3>& layers, int layerStride,
                      const juce::PixelARGB* colours);
    /** Makes the column's block of columns the current one, first blending the block before
        when the column is past it.
    */
    void enterBlock (const Target&, int column, const juce::PixelARGB* colours);
    void blendBlock (const Target&, const juce::PixelARGB* colours);
    /** Each layer's rows over the block's columns. */
    std::array<Rows, 3> blockSpans() const;

    /** The runs below the line that the column pass left, one per column of firstColumn..endColumn,
        each from its start row down to endRow.
    */
    template <typename PixelType>
    void blendRunsByRows (const Target&, int firstColumn, int endColumn, int endRow, juce::Colour);

    PathTraceRenderer fallback;
    int numDirectDraws = 0;
    std::vector<float> deviceX, deviceLevelY, devicePeakY;
    Outline levelOutline, peakOutline;
    std::vector<float> columnSteps;
    /** Per row of the column being drawn: the coverage levels of fill, line and peak. */
    std::vector<int> columnLevels;
    /** Columns whose pixels are blended together, a row of them at a time, where the image
        is packed ARGB.
    */
    static constexpr int blockColumns = 4;
    struct Block
    {
        int start = 0;
        std::array<std::array<Rows, 3>, blockColumns> layers;
    };
    Block block;
    /** Per image row: each layer's levels for the block's columns, zero outside their rows. */
    std::vector<int> blockLevels;
    std::vector<int> runStarts, runLevels;
    /** Columns a cache line wide, whose fill runs are blended row by row. */
    static constexpr int runStrip = 16;
    std::vector<int> stripTops;
};

} // namespace tallowmere
