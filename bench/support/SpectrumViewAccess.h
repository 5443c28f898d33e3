#pragma once

#include "ui/spectrum/SpectrumView.h"

namespace tallowmere
{

/** Reaches the view's analysis step, trace points and trace renderer. */
struct SpectrumViewTestAccess
{
    static void analyse (SpectrumView& v) { v.analyse(); }
    static int hopSize (const SpectrumView& v) { return v.hopSize; }
    static int fftSize (const SpectrumView& v) { return v.fftSize; }
    static auto plot (const SpectrumView& v) { return v.plotArea(); }

    static auto tracePoints (const SpectrumView& v, int trace)
    {
        std::vector<SpectrumView::TracePoint> points;
        v.tracePoints (trace, v.plotArea(), points);
        return points;
    }

    /** 0: the framework's path strokes, 1: the column renderer that the editor uses. */
    static void useRenderer (SpectrumView& v, int renderer)
    {
        if (renderer == 0)
            v.traceRenderer = std::make_unique<PathTraceRenderer>();
        else
            v.traceRenderer = std::make_unique<ColumnTraceRenderer>();
    }

    static const char* rendererName (int renderer) { return renderer == 0 ? "paths" : "columns"; }
};

} // namespace tallowmere
