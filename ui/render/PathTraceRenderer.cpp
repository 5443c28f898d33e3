/*
 * Draws a trace with the framework's path fill and strokes. The level line is closed down to the
 * bottom edge and filled, then stroked over the fill. The peak line is stroked on top, but only
 * when the style shows it.
 */
#include "ui/render/TraceRenderers.h"

namespace tallowmere
{

void PathTraceRenderer::draw (juce::Graphics& g, const TraceShape& shape, const TraceStyle& style)
{
    if (shape.count < 2)
        return;

    juce::Path levelLine, peakLine;
    levelLine.preallocateSpace (3 * shape.count + 8);
    levelLine.startNewSubPath (shape.x[0], shape.levelY[0]);

    for (int i = 1; i < shape.count; ++i)
        levelLine.lineTo (shape.x[i], shape.levelY[i]);

    // The fill is a copy, so the stroke below draws the open line without the closing edges along
    // the bottom.
    auto fill = levelLine;
    fill.lineTo (shape.right, shape.bottom);
    fill.lineTo (shape.left, shape.bottom);
    fill.closeSubPath();
    g.setColour (style.fill);
    g.fillPath (fill);

    g.setColour (style.line);
    g.strokePath (levelLine, juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (! style.showPeak)
        return;

    peakLine.preallocateSpace (3 * shape.count);
    peakLine.startNewSubPath (shape.x[0], shape.peakY[0]);

    for (int i = 1; i < shape.count; ++i)
        peakLine.lineTo (shape.x[i], shape.peakY[i]);

    g.setColour (style.peak);
    g.strokePath (peakLine, juce::PathStrokeType (peakWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace tallowmere
