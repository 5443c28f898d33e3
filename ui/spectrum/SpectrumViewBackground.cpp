/*
 * Maps between frequency, level and pixels through a Plot built from the component's size and the
 * current parameters, and draws everything below the traces. plotArea combines a margin-based
 * rectangle with the level range and a logarithmic Axis; the grid helpers derive line levels,
 * label spacing and frequency lines from that Plot. paintBackground reduces the plot and
 * parameters to a BackgroundShape and hands it to the cached background, which calls
 * paintBackgroundDetails. paintBackgroundDetails draws, in order, the grid lines, their labels,
 * the band shading and the legends.
 */
#include "ui/spectrum/SpectrumView.h"

#include "resources/Fonts.h"
#include "ui/render/OpaqueImage.h"
#include "ui/skins/Palette.h"
#include "ui/views/TypedNumbers.h"

#include <algorithm>
#include <cmath>

// The plot's geometry (its area, axis and grid) and the layers under the traces that change
// only with it: the gradient, the grid and its labels, the band shading and the legends.

namespace tallowmere
{

namespace
{
    constexpr float plotLeft = 48.0f;
    // Axis span is width minus 86, and the plot width is width minus 48 minus 38, so the axis ends
    // at the plot's right edge: width 600 gives span 514 and right 562.
    constexpr float axisMargin = 86.0f;

    const juce::Colour majorFrequencyLine { 0xff293638 };
    const juce::Colour minorFrequencyLine { 0xff1d2b2e };
    const juce::Colour frequencyLabel { 0xff819497 };
    const juce::Colour titleColour { 0xffbfc8c3 };

    const juce::Colour mixColour { 0xff51baff };
    const juce::Colour referenceColour { 0xffffa34f };
    const juce::Colour midColour { 0xff74e0af };
    const juce::Colour sideColour { 0xffc29aff };

    constexpr float gridFrequencies[] = { 20, 30, 40, 50, 60, 80, 100, 200, 300, 400, 500, 600, 800,
                                          1000, 2000, 3000, 4000, 5000, 6000, 8000, 10000, 20000 };

    // Exact comparison works because both lists hold whole numbers that a float stores exactly.
    bool isMajorFrequency (float hz)
    {
        for (auto major : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
            if (hz == major)
                return true;

        return false;
    }

    juce::String legendText (const juce::String& name)
    {
        // For example, "Mix A" becomes "- MIX", "Reference B" becomes "- REFERENCE" and "B Side"
        // becomes "- B SIDE", because only a space followed by A or B is removed.
        return "- " + name.toUpperCase().replace (" A", "").replace (" B", "");
    }
}

//==============================================================================
juce::String formatFrequency (float hz)
{
    if (hz >= 1000.0f)
    {
        const auto kilo = hz / 1000.0f;

        // Near-whole kilohertz keep up to six significant digits: 1000 gives "1k" and 2000.3 gives
        // "2.0003k", while 12345 (0.345 off a whole number) takes the two-decimal branch.
        if (std::abs (kilo - std::round (kilo)) <= 0.001f)
            return formatNumber ((double) kilo, std::chars_format::general, 6) + "k";

        return formatNumber ((double) kilo, std::chars_format::fixed, 2) + "k";
    }

    return formatNumber ((double) hz, std::chars_format::general, 6);
}

//==============================================================================
float SpectrumView::Plot::clampLevel (float level) const
{
    // Not a number fails both comparisons.
    return level >= ceiling ? ceiling : (level > floor ? level : floor);
}

float SpectrumView::Plot::levelToY (float level) const
{
    // Floor maps to bottom and ceiling to top: floor -90, ceiling 0, top 62, bottom 362 puts -45
    // dB at 362 + 45 x (-300) / 90 = 212.
    return bottom + (clampLevel (level) - floor) * (top - bottom) / (ceiling - floor);
}

SpectrumView::Plot SpectrumView::plotArea() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto small = h < 230.0f;

    Plot plot;
    plot.top = small ? 40.0f : 62.0f;
    // A small view (height below 230) uses tighter margins: height 200 gives top 40 and plot
    // height 200 - 40 - 24 = 136.
    plot.height = std::max (0.0f, std::max (0.0f, h - plot.top) - (small ? 24.0f : 39.0f));
    plot.width = std::max (0.0f, std::max (0.0f, w - plotLeft) - 38.0f);
    plot.right = plot.left + plot.width;
    plot.bottom = plot.top + plot.height;
    plot.floor = parameterValue ("floor");
    // The range is kept at least 6 dB, so levelToY and dbLabelStride never divide by zero for a
    // plot built here.
    plot.ceiling = std::max (parameterValue ("ceiling"), plot.floor + 6.0f);
    plot.axis = frequencyAxis();
    return plot;
}

std::vector<int> SpectrumView::dbGridLevels (const Plot& plot)
{
    const auto step = plot.height < 140.0f ? 24 : 12;
    std::vector<int> levels;

    // Starts at the first multiple of the step at or above the floor: floor -90, step 12 gives
    // ceil(-7.5) = -7, so -84, -72, up to the ceiling.
    for (auto level = (int) (std::ceil (plot.floor / (float) step) * (float) step); (float) level <= plot.ceiling; level += step)
        levels.push_back (level);

    return levels;
}

int SpectrumView::dbLabelStride (const Plot& plot)
{
    constexpr auto labelHeight = 12.0f;
    const auto step = plot.height < 140.0f ? 24.0f : 12.0f;
    const auto stepHeight = plot.height * step / (plot.ceiling - plot.floor);

    // The negated test also catches a zero or NaN spacing, for example a plot with no height.
    if (! (stepHeight > 0.0f))
        return 1;

    return std::max (1, (int) std::ceil (labelHeight / stepHeight));
}

std::vector<SpectrumView::FrequencyLine> SpectrumView::frequencyLines (const Plot& plot) const
{
    // The slight widening keeps lines that sit exactly on the axis ends, such as 20 and 20000,
    // despite rounding in pow.
    const auto lowest = plot.axis.toFrequency (plot.left) * 0.9999f;
    const auto highest = plot.axis.toFrequency (plot.right) * 1.0001f;
    std::vector<FrequencyLine> lines;

    for (auto hz : gridFrequencies)
    {
        if (hz < lowest || hz > highest)
            continue;

        FrequencyLine line;
        line.hz = hz;
        line.major = isMajorFrequency (hz);
        const auto x = plot.axis.toX (hz);
        line.x = juce::roundToInt (x);

        if (line.major)
        {
            const auto whole = (int) x;
            // The 40-pixel box is centred on the line but kept between 22 from the left and 78
            // from the right edge.
            const auto labelX = whole - 20 < 22 ? 22 : std::min (getWidth() - 78, whole - 20);
            line.labelBox = { labelX, (int) plot.bottom + 10, 40, 16 };
        }

        lines.push_back (line);
    }

    return lines;
}

//==============================================================================
float SpectrumView::Axis::toFrequency (float x) const
{
    // Span is at least 1 to avoid dividing by zero, and t is clamped to the axis: lo 20, hi 20000,
    // t 0.5 gives 20 x sqrt(1000), about 632 Hz.
    const auto t = juce::jlimit (0.0f, 1.0f, (x - plotLeft) / std::max (1.0f, span));
    return lo * std::pow (hi / lo, t);
}

float SpectrumView::Axis::toX (float hz) const
{
    // Clamps into lo to hi first, so frequencies outside the axis land on its ends; this inverts
    // toFrequency.
    return std::log (juce::jlimit (lo, hi, hz) / lo) / std::log (hi / lo) * span + plotLeft;
}

SpectrumView::Axis SpectrumView::frequencyAxis() const
{
    auto rate = processor.hostSampleRate.load();

    if (! (std::isfinite (rate) && rate > 0.0))
        rate = analysisRate;

    Axis axis;
    axis.lo = parameterValue ("freqLo");
    // The top is capped at half the host rate and kept at least 1 Hz above lo: rate 44100 with
    // freqHi 24000 gives 22050.
    axis.hi = std::max (axis.lo + 1.0f, std::min (parameterValue ("freqHi"), (float) (rate / 2.0)));
    axis.span = (float) getWidth() - axisMargin;
    return axis;
}

float SpectrumView::xToFrequency (float x) const
{
    return frequencyAxis().toFrequency (x);
}

float SpectrumView::frequencyToX (float hz) const
{
    return frequencyAxis().toX (hz);
}

//==============================================================================
SpectrumView::BackgroundShape SpectrumView::backgroundShapeOf (const Plot* plot) const
{
    BackgroundShape shape;

    // With no plot, the shape stays at its defaults and paintBackgroundDetails draws nothing.
    if (plot != nullptr)
    {
        shape.floor = plot->floor;
        shape.ceiling = plot->ceiling;
        shape.lo = plot->axis.lo;
        shape.hi = plot->axis.hi;
        shape.view = (int) parameterValue ("view");
        shape.mixSource = parameterValue ("msSource") < 0.5f;

        // When low is not below high, shadingFrom is not below shadingTo and no shading is drawn.
        if (parameterValue ("filter") > 0.5f)
        {
            shape.shadingFrom = plot->axis.toX (parameterValue ("low"));
            shape.shadingTo = plot->axis.toX (parameterValue ("high"));
        }
    }

    return shape;
}

void SpectrumView::paintBackground (juce::Graphics& g, const Plot* plot)
{
    // Everything under the traces that does not move with the spectra (the gradient, the
    // grid, its labels, the band shading, the title and legends) is drawn once per shape and
    // copied on every other paint. The traces never reach the title and legends, so drawing
    // those first gives the same pixels.
    const auto shape = backgroundShapeOf (plot);
    background.paint (g, { getWidth(), getHeight() }, shape,
                      [&] (juce::Graphics& art) { paintBackgroundDetails (art, plot, shape); });
}

void SpectrumView::paintBackgroundDetails (juce::Graphics& g, const Plot* plot, const BackgroundShape& shape) const
{
    if (plot == nullptr)
        return;

    g.setColour (editorLine);

    for (auto level : dbGridLevels (*plot))
        g.drawHorizontalLine (juce::roundToInt (plot->levelToY ((float) level)), plot->left, plot->right);

    for (const auto& line : frequencyLines (*plot))
    {
        g.setColour (line.major ? majorFrequencyLine : minorFrequencyLine);
        g.drawVerticalLine (line.x, plot->top, plot->bottom);
    }

    paintGridLabels (g, *plot);

    if (shape.shadingFrom < shape.shadingTo)
    {
        g.setColour (editorAccent.withAlpha (0.09f));
        g.fillRect (juce::Rectangle<float> (shape.shadingFrom, plot->top, shape.shadingTo - shape.shadingFrom, plot->height));
    }

    paintLegends (g);
}

void SpectrumView::paintGridLabels (juce::Graphics& g, const Plot& plot) const
{
    g.setFont (manropeFont (11.0f));
    g.setColour (editorMutedText);

    const auto levels = dbGridLevels (plot);
    const auto stride = dbLabelStride (plot);

    // Counted from the top line, so the level nearest the ceiling keeps its label.
    for (size_t i = 0; i < levels.size(); ++i)
    {
        // Eight levels with stride 2 label indices 7, 5, 3 and 1.
        if ((levels.size() - 1 - i) % (size_t) stride != 0)
            continue;

        const auto y = plot.levelToY ((float) levels[i]);
        // A 33-pixel box right-aligned to the left of the plot, 12 pixels tall and centred on the
        // line.
        g.drawText (juce::String (levels[i]), 0, (int) y - 6, 33, 12, juce::Justification::centredRight, true);
    }

    g.setColour (frequencyLabel);
    g.setFont (manropeFont (10.0f));

    for (const auto& line : frequencyLines (plot))
        if (line.major)
            g.drawText (formatFrequency (line.hz), line.labelBox, juce::Justification::centred, true);
}

//==============================================================================
SpectrumView::TraceLooks SpectrumView::traceLooks() const
{
    const auto view = (int) parameterValue ("view");
    const auto mixSource = parameterValue ("msSource") < 0.5f;

    TraceLooks looks;
    looks.count = view == 2 ? 4 : 2;
    looks.colours = { mixColour, referenceColour, mixColour, referenceColour };
    looks.names = { "Mix A", "Reference B", "", "" };

    if (view == 1)
    {
        looks.colours[0] = midColour;
        looks.colours[1] = sideColour;
        looks.names[0] = mixSource ? "Mix Mid" : "Ref Mid";
        looks.names[1] = mixSource ? "Mix Side" : "Ref Side";
    }
    else if (view == 2)
    {
        looks.colours[0] = midColour;
        looks.colours[1] = sideColour;
        // Colours 2 and 3 stay mix and reference, so B Mid and B Side take those colours.
        looks.names = { "A Mid", "A Side", "B Mid", "B Side" };
    }

    return looks;
}

void SpectrumView::paintLegends (juce::Graphics& g) const
{
    const auto view = (int) parameterValue ("view");
    const auto looks = traceLooks();

    // In view 2 the title is left out and the legends start at 22, where the title would be.
    if (view != 2)
    {
        g.setColour (titleColour);
        g.setFont (manropeFont (12.0f));
        g.drawText ("SPECTRUM", 22, 14, 110, 18, juce::Justification::centredLeft, true);
    }

    const auto legendStart = view == 2 ? 22 : 145;
    // Width 800 in view 0 gives (800 - 145 - 170) / 2 = 242, clamped to 90; width 400 in view 2
    // gives 52, raised to 56.
    const auto cellWidth = juce::jlimit (56, 90, (getWidth() - legendStart - 170) / looks.count);
    g.setFont (manropeFont (11.0f));

    for (int trace = looks.count - 1; trace >= 0; --trace)
    {
        g.setColour (looks.colours[(size_t) trace]);
        g.drawFittedText (legendText (looks.names[(size_t) trace]), legendStart + trace * cellWidth, 14, cellWidth - 3, 18,
                          juce::Justification::centredLeft, 1);
    }
}

} // namespace tallowmere
