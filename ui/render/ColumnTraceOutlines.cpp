#include "ui/render/ColumnTraceInternals.h"

#include <cmath>
#include <limits>

/*  A trace's drawing, step 1: outlines

    Each stroke's outline is the union of its segments' bands, the discs of its round joints
    and ends or the corners of its mitered joints; it is sampled samplesPerColumn times across
    every column that it touches, as a top and a bottom edge (sampleOutline).
*/

namespace tallowmere
{

using namespace columnTrace;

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

} // namespace tallowmere
