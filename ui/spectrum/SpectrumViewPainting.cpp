/*
 * Computes and paints the spectrum traces and the hover readout, and turns mouse gestures into
 * filter parameter changes. tracePoints builds a cached plan of where each screen point reads its
 * FFT bins (pointSpan). For each trace, prepareBandTables builds block maxima or running power
 * sums, and levelOver reads each point's level and peak through those tables. paintTraces converts
 * the points to pixel rows and hands them to traceRenderer. The block-maximum vectors, running
 * sums and point buffers are mutable members that each call refills, so pointers from one
 * prepareBandTables call hold only until the next.
 */
#include "ui/spectrum/SpectrumView.h"

#include "resources/Fonts.h"
#include "ui/skins/Palette.h"

#if JUCE_USE_SIMD && defined (__SSE2__)
 #include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>

namespace tallowmere
{

namespace
{
    // Floor of every level here: largestOf starts from it, so no band's maximum reads lower, and
    // bands without power are given it directly.
    constexpr float silenceDb = -120.0f;

    const juce::Colour hoverCross { 0xffbdced1 };
    const juce::Colour hoverBoxColour { 0xff080e11 };

    // Blocks of bins at two sizes, so that a wide band reads few values at its ends too.
    constexpr int fineBlock = 8, coarseBlock = 64, finePerCoarse = coarseBlock / fineBlock;

    // In single precision, a dB level needs no more; and by the natural logarithm, which the C
    // library computes faster than the decimal one.
    constexpr auto decibelsPerNeper = 4.3429448f; // 10 / ln 10

    /** A band's mean power in dB, or silence for a band without power (negative). */
    float decibelsOfPower (float mean)
    {
        // levelOver passes -1 for a band whose power sum is not positive, which lands here as
        // silence.
        return mean >= 0.0f ? decibelsPerNeper * std::log (mean) : silenceDb;
    }

   #if JUCE_USE_SIMD && defined (__SSE2__)
    /** Natural logarithms of four positive normal floats, to within a few units in the last
        place: with x = m 2^e and m from sqrt (1/2) to sqrt (2), log x = e ln 2 + 2 atanh s for
        s = (m - 1) / (m + 1), whose series to s^9 is exact in single precision for |s| < 0.172.
        Zero and subnormals come out near -88, far below any level shown.
    */
    __m128 logarithms (__m128 x)
    {
        const auto bits = _mm_castps_si128 (x);
        // The biased exponent sits in bits 23 to 30, so a logical shift right by 23 followed by
        // subtracting 127 gives e for any positive float. Setting the exponent bits to those of
        // 1.0 leaves the mantissa m in [1, 2).
        auto exponent = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
        auto m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
        // Mantissas above sqrt 2 are halved and e is raised by one, keeping m in [sqrt(1/2), sqrt
        // 2]. For example, x = 3 has e = 1 and m = 1.5, which becomes m = 0.75 and e = 2.
        const auto high = _mm_cmpgt_ps (m, _mm_set1_ps (1.41421356f));
        m = _mm_or_ps (_mm_and_ps (high, _mm_mul_ps (m, _mm_set1_ps (0.5f))), _mm_andnot_ps (high, m));
        // The comparison mask is all ones, which is -1 as an integer, so subtracting it adds 1 to
        // the exponent in the lanes that were halved.
        exponent = _mm_sub_epi32 (exponent, _mm_castps_si128 (high));

        const auto one = _mm_set1_ps (1.0f);
        // For m = 0.75, s = -0.25 / 1.75 = -0.1429, well inside the range where the series is
        // exact.
        const auto s = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
        const auto s2 = _mm_mul_ps (s, s);
        auto series = _mm_set1_ps (2.0f / 9.0f);

        // Horner's rule in s^2 builds 2 + 2/3 s^2 + 2/5 s^4 + 2/7 s^6 + 2/9 s^8; multiplied by s,
        // this gives 2 atanh s.
        for (const auto c : { 2.0f / 7.0f, 2.0f / 5.0f, 2.0f / 3.0f, 2.0f })
            series = _mm_add_ps (_mm_mul_ps (series, s2), _mm_set1_ps (c));

        // For x = 3: 2 ln 2 = 1.3863 plus 2 atanh(-0.1429) = -0.2877 gives 1.0986 = ln 3.
        return _mm_add_ps (_mm_mul_ps (_mm_cvtepi32_ps (exponent), _mm_set1_ps (0.693147181f)), _mm_mul_ps (series, s));
    }
   #endif

    /** decibelsOfPower of each value, in place. */
    void decibelsOfPowers (float* values, int count)
    {
        int i = 0;

       #if JUCE_USE_SIMD && defined (__SSE2__)
        for (; i + 4 <= count; i += 4)
        {
            const auto mean = _mm_loadu_ps (values + i);
            // Lanes holding a negative marker are replaced by silenceDb after the logarithm, so
            // the result computed for them is discarded.
            const auto none = _mm_cmplt_ps (mean, _mm_setzero_ps());
            const auto level = _mm_mul_ps (logarithms (mean), _mm_set1_ps (decibelsPerNeper));
            _mm_storeu_ps (values + i, _mm_or_ps (_mm_and_ps (none, _mm_set1_ps (silenceDb)), _mm_andnot_ps (none, level)));
        }
       #endif

        // The leftover count % 4 values, or every value when SIMD is off, go through the scalar
        // path.
        for (; i < count; ++i)
            values[i] = decibelsOfPower (values[i]);
    }

    // Maximum of values[first..last] inclusive, never below silenceDb; if first > last, the result
    // is silenceDb.
    float largestOf (const float* values, int first, int last)
    {
        auto largest = silenceDb;

        for (auto i = first; i <= last; ++i)
            largest = std::max (largest, values[i]);

        return largest;
    }

    /** The largest of values[first..last], taking whole blocks from their maxima when given. */
    float largestOver (const float* values, const float* fine, const float* coarse, int first, int last)
    {
        if (fine == nullptr)
            return largestOf (values, first, last);

        auto largest = silenceDb;
        auto bin = first;

        // The walk steps bin by bin up to a multiple of 8, by fine blocks up to a multiple of 64,
        // by whole coarse blocks while they fit, then back down. For bins 5..200: bins 5-7, fine
        // blocks 1-7, coarse blocks 1-2, fine block 24, bin 200.
        for (; bin <= last && bin % fineBlock != 0; ++bin)
            largest = std::max (largest, values[bin]);

        for (; bin + fineBlock - 1 <= last && bin % coarseBlock != 0; bin += fineBlock)
            largest = std::max (largest, fine[bin / fineBlock]);

        for (; bin + coarseBlock - 1 <= last; bin += coarseBlock)
            largest = std::max (largest, coarse[bin / coarseBlock]);

        for (; bin + fineBlock - 1 <= last; bin += fineBlock)
            largest = std::max (largest, fine[bin / fineBlock]);

        for (; bin <= last; ++bin)
            largest = std::max (largest, values[bin]);

        return largest;
    }

    // The last block of each size may be partial. With 1025 bins, fine has 129 entries (the last
    // covers bin 1024 alone) and coarse has 17, each coarse entry being the maximum of up to 8
    // fine ones.
    void findBlockMaxima (const float* values, int bins, std::vector<float>& fine, std::vector<float>& coarse)
    {
        const auto fineCount = (bins + fineBlock - 1) / fineBlock;
        const auto coarseCount = (fineCount + finePerCoarse - 1) / finePerCoarse;
        fine.resize ((size_t) fineCount);
        coarse.resize ((size_t) coarseCount);

        for (int b = 0; b < fineCount; ++b)
            fine[(size_t) b] = largestOf (values, b * fineBlock, std::min (bins, (b + 1) * fineBlock) - 1);

        for (int b = 0; b < coarseCount; ++b)
            coarse[(size_t) b] = largestOf (fine.data(), b * finePerCoarse, std::min (fineCount, (b + 1) * finePerCoarse) - 1);
    }
}

SpectrumView::BandTables SpectrumView::prepareBandTables (int trace, float smoothing) const
{
    // The spectrum has fftSize / 2 + 1 bins from DC to Nyquist. Each trace's rows are maximumBins
    // apart in the shared arrays.
    const auto bins = fftSize / 2 + 1;
    const auto* levels = traceDb.data() + (size_t) trace * maximumBins;
    const auto* peaks = peakDb.data() + (size_t) trace * maximumBins;
    const auto* powers = tracePower.data() + (size_t) trace * maximumBins;
    BandTables tables;

    // Peaks always take their band's maximum, so their block maxima are built whether or not
    // smoothing is on.
    findBlockMaxima (peaks, bins, peakFineMaxima, peakCoarseMaxima);
    tables.peakFine = peakFineMaxima.data();
    tables.peakCoarse = peakCoarseMaxima.data();

    // Smoothed levels are power means over the band, the others its largest level.
    if (smoothing > 0.0f)
    {
        // sums[k] is the total power of bins 0..k-1, so a band b0..b1 sums to sums[b1 + 1] -
        // sums[b0]. Double precision keeps this difference accurate deep into the spectrum.
        powerRunningSums.resize ((size_t) bins + 1);
        auto* sums = powerRunningSums.data();
        sums[0] = 0.0;
        int bin = 0;

        // Four bins at a time, their own running sums added to the one before them: one
        // addition per four bins waits for the last.
        for (; bin + 4 <= bins; bin += 4)
        {
            // a to d are partial sums within the four bins, so each group depends on the previous
            // one only through `before`.
            const auto a = (double) powers[bin], b = a + powers[bin + 1], c = b + powers[bin + 2], d = c + powers[bin + 3];
            const auto before = sums[bin];
            sums[bin + 1] = before + a;
            sums[bin + 2] = before + b;
            sums[bin + 3] = before + c;
            sums[bin + 4] = before + d;
        }

        for (; bin < bins; ++bin)
            sums[bin + 1] = sums[bin] + powers[bin];

        tables.powerSums = powerRunningSums.data();
    }
    else
    {
        findBlockMaxima (levels, bins, levelFineMaxima, levelCoarseMaxima);
        tables.levelFine = levelFineMaxima.data();
        tables.levelCoarse = levelCoarseMaxima.data();
    }

    return tables;
}

SpectrumView::PointSpan SpectrumView::pointSpan (float hz, float x, float halfSpacing, float smoothing, const Axis& axis) const
{
    const auto n = fftSize;
    const auto rate = analysisRate;
    const auto half = n / 2;

    float lo, hi;

    // A smoothed band spans smoothing octaves centred on hz. One third of an octave at 1000 Hz
    // gives 890.9 to 1122.5 Hz.
    if (smoothing > 0.0f)
    {
        lo = hz * std::pow (2.0f, -smoothing * 0.5f);
        hi = hz * std::pow (2.0f, smoothing * 0.5f);
    }
    else
    {
        // Unsmoothed, the band covers the pixels from halfway to the previous point to halfway to
        // the next one.
        lo = axis.toFrequency (x - halfSpacing);
        hi = axis.toFrequency (x + halfSpacing);
    }

    PointSpan span;
    span.x = x;
    span.hz = hz;
    // The low edge rounds down and the high edge rounds up. At fftSize 8192 and 48 kHz, 890.9 to
    // 1122.5 Hz maps to bins 152 to 192.
    span.firstBin = (int) ((double) n * lo / rate);
    // Bin 0 (DC) is never read. Both ends stay within [1, fftSize / 2], and lastBin is never below
    // firstBin.
    span.firstBin = span.firstBin < 1 ? 1 : std::min (span.firstBin, half);
    span.lastBin = (int) std::ceil ((double) n * hi / rate);
    span.lastBin = span.lastBin < span.firstBin ? span.firstBin : std::min (span.lastBin, half);
    // Interpolation applies only without smoothing, so a smoothed span always goes through the
    // band path below.
    span.interpolated = smoothing <= 0.0f && (double) (hi - lo) * n / rate < 1.5;
    return span;
}

SpectrumView::TracePoint SpectrumView::levelOver (int trace, const PointSpan& span, float smoothing, const BandTables* tables,
                                                  float* meanPower) const
{
    const auto half = fftSize / 2;
    const auto* levels = traceDb.data() + (size_t) trace * maximumBins;
    const auto* peaks = peakDb.data() + (size_t) trace * maximumBins;
    const auto* powers = tracePower.data() + (size_t) trace * maximumBins;
    const auto b0 = span.firstBin, b1 = span.lastBin;

    TracePoint point;
    point.x = span.x;

    if (span.interpolated)
    {
        // Fewer than 1.5 bins under this point: interpolate between neighbours.
        const auto p = juce::jlimit (1.0, (double) half, (double) fftSize * span.hz / analysisRate);
        // p is the fractional bin of hz. At the top bin, i1 equals i0, so the level holds flat.
        const auto i0 = (int) p;
        const auto i1 = std::min (half, i0 + 1);
        const auto u = (float) (p - i0);
        // Smoothstep weight 3u^2 - 2u^3 has zero slope at both bins. For example, u = 0.25 gives
        // 0.15625. Blending is done in dB.
        const auto weight = (3.0f - 2.0f * u) * u * u;
        point.level = levels[i0] + (levels[i1] - levels[i0]) * weight;
        point.peak = peaks[i0] + (peaks[i1] - peaks[i0]) * weight;
        return point;
    }

    const BandTables none;
    const auto& shortcuts = tables != nullptr ? *tables : none;
    // The peak is the band's largest held level even when the level itself is smoothed.
    point.peak = largestOver (peaks, shortcuts.peakFine, shortcuts.peakCoarse, b0, b1);

    if (smoothing <= 0.0f)
    {
        point.level = largestOver (levels, shortcuts.levelFine, shortcuts.levelCoarse, b0, b1);
        return point;
    }

    auto powerSum = 0.0;

    if (shortcuts.powerSums != nullptr)
    {
        // An O(1) band sum taken from the running sums prepared for this trace.
        powerSum = shortcuts.powerSums[b1 + 1] - shortcuts.powerSums[b0];
    }
    else
    {
        for (int bin = b0; bin <= b1; ++bin)
            powerSum += powers[bin];
    }

    // Mean power over the band's bin count. A non-positive sum is marked -1, which becomes
    // silence.
    const auto mean = powerSum > 0.0 ? (float) (powerSum / (b1 - b0 + 1)) : -1.0f;

    // With meanPower given, the conversion to dB is left to the caller so it can be done in
    // batches, and point.level is not set.
    if (meanPower != nullptr)
        *meanPower = mean;
    else
        point.level = decibelsOfPower (mean);

    return point;
}

SpectrumView::TracePoint SpectrumView::levelAt (int trace, float hz, float x, float halfSpacing,
                                                float smoothing, const Axis& axis, const BandTables* tables) const
{
    // Reads one point without a cached plan. It uses the given tables if any, and otherwise scans
    // bins directly.
    return levelOver (trace, pointSpan (hz, x, halfSpacing, smoothing, axis), smoothing, tables);
}

void SpectrumView::tracePoints (int trace, const Plot& plot, std::vector<TracePoint>& points) const
{
    // Two points per pixel of width, kept within 100 to 1800: a 600 px plot gets 1200 points, a 30
    // px plot gets 100.
    const auto count = juce::jlimit (100, 1800, (int) (2.0f * plot.width));
    const auto smoothing = parameterValue ("smoothing");
    const PointPlanKey key { count, plot.left, plot.width, plot.axis.lo, plot.axis.hi, plot.axis.span,
                             fftSize, analysisRate, smoothing, parameterValue ("displaySlope") };

    // Where each point reads its bins and its tilt depend only on these; all traces and every
    // paint until they change share them.
    if (! (key == pointPlanKey))
    {
        const auto spacing = plot.width / (float) (count - 1);
        pointPlan.resize ((size_t) count);

        for (int k = 0; k < count; ++k)
        {
            const auto x = plot.left + (float) k * plot.width / (float) (count - 1);
            const auto hz = plot.axis.toFrequency (x);
            auto& span = pointPlan[(size_t) k];
            span = pointSpan (hz, x, spacing * 0.5f, smoothing, plot.axis);
            // Tilt is slope dB per octave away from 1 kHz. At 4.5 dB per octave, 4 kHz gains 9 dB
            // and 250 Hz loses 9 dB.
            span.tilt = std::log2 (hz / 1000.0f) * key.slope;
        }

        pointPlanKey = key;
    }

    points.resize ((size_t) count);
    // Tables are rebuilt for each trace, since each one reads its own rows.
    const auto tables = prepareBandTables (trace, smoothing);

    // Smoothed levels are the logarithms of their bands' mean powers, taken four at a time.
    const auto smoothed = smoothing > 0.0f;

    if (smoothed)
        pointPowers.resize ((size_t) count);

    for (size_t k = 0; k < (size_t) count; ++k)
        points[k] = levelOver (trace, pointPlan[k], smoothing, &tables, smoothed ? &pointPowers[k] : nullptr);

    // Every pointPowers entry was written by levelOver, because smoothed spans are never
    // interpolated.
    if (smoothed)
        decibelsOfPowers (pointPowers.data(), count);

    for (size_t k = 0; k < (size_t) count; ++k)
    {
        const auto tilt = pointPlan[k].tilt;
        auto& point = points[k];
        // Tilt is added after the dB conversion, then both level and peak are clamped to the
        // plot's range.
        point.level = plot.clampLevel ((smoothed ? pointPowers[k] : point.level) + tilt);
        point.peak = plot.clampLevel (point.peak + tilt);
    }
}

juce::Rectangle<float> SpectrumView::hoverBox (const Plot& plot) const
{
    return hoverBox (plot, hoverPoint);
}

juce::Rectangle<float> SpectrumView::hoverBox (const Plot& plot, juce::Point<float> point)
{
    // The box is 155 by 22, sits 27 px above the pointer but never above the plot, and 10 px to
    // its right. It is pulled left so its right edge stays inside the plot unless the plot is
    // narrower than the box.
    const auto y = std::max (plot.top, point.y - 27.0f);
    const auto x = point.x + 10.0f < plot.left ? plot.left
                                               : std::min (std::max (plot.right - 155.0f, plot.left), point.x + 10.0f);
    return { x, y, 155.0f, 22.0f };
}

//==============================================================================
void SpectrumView::paint (juce::Graphics& g)
{
    const auto h = getHeight();

    // Below 50 px only a prompt is drawn, with no plot or traces.
    if (h < 50)
    {
        paintBackground (g, nullptr);
        g.setColour (editorMutedText);
        g.setFont (manropeFont (12.0f));
        g.drawText ("Enlarge window to view the spectrum", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    const auto plot = plotArea();
    paintBackground (g, &plot);
    paintTraces (g, plot);

    const auto hx = hoverPoint.x, hy = hoverPoint.y;

    if (plot.contains (hoverPoint))
    {
        g.setColour (hoverCross.withAlpha (0.5f));
        g.drawVerticalLine (juce::roundToInt (hx), plot.top, plot.bottom);
        g.drawHorizontalLine (juce::roundToInt (hy), plot.left, plot.right);

        // The readout maps y linearly from bottom (floor) to top (ceiling). With a floor of -90
        // and a ceiling of 0, a pointer halfway up reads -45.0 dB.
        const auto level = plot.floor + (plot.ceiling - plot.floor) * (hy - plot.bottom) / (plot.top - plot.bottom);
        const auto text = formatFrequency (plot.axis.toFrequency (hx)) + " Hz  /  " + juce::String (level, 1) + " dB";
        const auto box = hoverBox (plot);

        g.setColour (hoverBoxColour.withAlpha (0.9f));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (editorText);
        g.setFont (manropeFont (11.0f));
        g.drawText (text, juce::Rectangle<float> (box.getX() + 6.0f, box.getY() + 2.0f, 143.0f, 18.0f),
                    juce::Justification::centredLeft, true);
    }

    // Drawn after the traces and crosshair, so the prompt sits on top of them.
    if (waitingForFirstFrame())
    {
        g.setColour (editorMutedText);
        g.setFont (manropeFont (11.0f));
        g.drawText ("Play your mix or a reference",
                    juce::Rectangle<float> (plot.left, plot.top, plot.width, plot.height),
                    juce::Justification::centred, true);
    }
}

void SpectrumView::paintTraces (juce::Graphics& g, const Plot& plot)
{
    const auto looks = traceLooks();
    const auto fillOpacity = parameterValue ("fillOpacity");
    const auto drawPeaks = parameterValue ("hold") > 0.5f;

    // Traces are drawn from last to first, leaving trace 0 on top.
    for (int trace = looks.count - 1; trace >= 0; --trace)
    {
        const auto colour = looks.colours[(size_t) trace];
        tracePoints (trace, plot, paintPoints);
        const auto count = paintPoints.size();

        // Member buffers are reused across traces and paints, so they only grow.
        for (auto* buffer : { &paintX, &paintLevelY, &paintPeakY })
            buffer->resize (count);

        for (size_t i = 0; i < count; ++i)
        {
            paintX[i] = paintPoints[i].x;
            paintLevelY[i] = plot.levelToY (paintPoints[i].level);
            paintPeakY[i] = plot.levelToY (paintPoints[i].peak);
        }

        const TraceShape shape { paintX.data(), paintLevelY.data(), paintPeakY.data(), (int) count,
                                 plot.left, plot.right, plot.bottom };
        // Trace 0 gets the full fill opacity; the other traces get 42% of it. The result is
        // clamped to [0, 1].
        const TraceStyle style { colour.withAlpha (juce::jlimit (0.0f, 1.0f, fillOpacity * (trace == 0 ? 1.0f : 0.42f))),
                                 colour, colour.withAlpha (0.4f), drawPeaks };
        traceRenderer->draw (g, shape, style);
    }
}

//==============================================================================
// The pointer can move far more often than the timer ticks, and each repaint of the view
// draws the traces again: the cross and its readout follow the pointer at the next tick,
// which repaints only where they were and where they are.
void SpectrumView::mouseMove (const juce::MouseEvent& event)
{
    // Only the position is stored here; repaintHover redraws it at the next tick.
    hoverPoint = event.position;
}

void SpectrumView::mouseExit (const juce::MouseEvent&)
{
    // paint draws the crosshair only when plot.contains accepts hoverPoint, which it checks
    // against this position.
    hoverPoint = { -1.0f, -1.0f };
}

void SpectrumView::repaintHover (juce::Point<float> point)
{
    const auto plot = plotArea();

    // paint draws nothing for a point off the plot, so there is nothing to repaint.
    if (! plot.contains (point))
        return;

    // A pixel of margin on every side takes in the antialiased edges of the box's corners.
    const auto top = (int) std::floor (plot.top) - 1, bottom = (int) std::ceil (plot.bottom) + 1;
    const auto left = (int) std::floor (plot.left) - 1, right = (int) std::ceil (plot.right) + 1;
    // Three-pixel strips cover the vertical and horizontal lines, which are drawn at rounded
    // positions, plus the readout box.
    repaint (juce::roundToInt (point.x) - 1, top, 3, bottom - top);
    repaint (left, juce::roundToInt (point.y) - 1, right - left, 3);
    repaint (hoverBox (plot, point).getSmallestIntegerContainer().expanded (1));
}

void SpectrumView::mouseDown (const juce::MouseEvent& event)
{
    // A click at 1000 Hz sets low to 800 Hz and high to 1250 Hz, then turns the filter on.
    // dragAnchorHz keeps the clicked frequency for the drag.
    processor.setParameterValue ("band", 6.0f);
    dragAnchorHz = xToFrequency (event.position.x);
    processor.setParameterValue ("low", juce::jlimit (10.0f, 22000.0f, 0.8f * dragAnchorHz));
    processor.setParameterValue ("high", juce::jlimit (20.0f, 23900.0f, 1.25f * dragAnchorHz));
    processor.setParameterValue ("filter", 1.0f);
}

void SpectrumView::mouseDrag (const juce::MouseEvent& event)
{
    const auto hz = xToFrequency (event.position.x);
    processor.setParameterValue ("low", juce::jlimit (10.0f, 22000.0f, std::min (hz, dragAnchorHz)));
    // The anchor and the pointer bound the range in either drag direction. The 1 Hz added to high
    // keeps high above low when the two meet.
    processor.setParameterValue ("high", juce::jlimit (20.0f, 23900.0f, std::max (hz, dragAnchorHz) + 1.0f));
}

void SpectrumView::mouseDoubleClick (const juce::MouseEvent&)
{
    // Only the filter parameter is reset; low and high keep their values.
    processor.setParameterValue ("filter", 0.0f);
}

} // namespace tallowmere
