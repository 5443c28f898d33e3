#include "ui/spectrum/SpectrumView.h"

#include "ui/skins/Palette.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>

namespace tallowmere
{

namespace
{
    constexpr int minimumOrder = 11;
    constexpr int pullFrames = 8192;
    constexpr float silenceDb = -120.0f;
    constexpr float silencePower = 1.0e-24f;

    bool isUsableRate (double rate)
    {
        return std::isfinite (rate) && rate > 0.0;
    }

    /** The analysis takes samples below 2^40 in magnitude (about +240 dBFS). A bin sums N
        windowed samples, N at most 2^15, and the window sums to less than N / 2; so its real and
        imaginary parts stay below 2^40 x 2^14 = 2^54, a side's two squared magnitudes below
        2^109 and the scaled power below (2 x 2^40)^2, far inside a float's 2^128. Without a
        bound, one sample from about 1e19 makes a bin infinite for good in the averages and the
        peak hold.
    */
    constexpr float analysableLimit = 1099511627776.0f; // 2^40

    bool isAnalysable (float sample)
    {
        // False for NaN too.
        return std::abs (sample) < analysableLimit;
    }

    /** Whether any sample fails isAnalysable: its exponent is at least the limit's, which takes
        in infinities and NaN. A test on the bits, so that the loop runs vectorised.
    */
    bool holdsUnanalysable (const float* samples, int count)
    {
        constexpr std::uint32_t exponent = 0x7f800000u;
        const auto limit = std::bit_cast<std::uint32_t> (analysableLimit);
        std::uint32_t found = 0;

        for (int i = 0; i < count; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            found |= (std::uint32_t) ((bits & exponent) >= limit);
        }

        return found != 0;
    }
}

//==============================================================================
SpectrumView::SpectrumView (ReferenceProcessor& processorToUse)
    : processor (processorToUse),
      sampleRing (numChannels, maximumFftSize),
      fftWork ((size_t) numChannels * 2 * maximumFftSize, 0.0f),
      traceDb ((size_t) numTraces * maximumBins, silenceDb),
      peakDb ((size_t) numTraces * maximumBins, silenceDb),
      tracePower ((size_t) numTraces * maximumBins, 0.0f),
      background (viewBackgroundTop, viewBackgroundBottom)
{
    sampleRing.clear();
    pullBuffer.setSize (numChannels, pullFrames);
    reset();
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    // Its background covers it, so the window's own background is not drawn under it.
    setOpaque (true);
}

SpectrumView::~SpectrumView() = default;

float SpectrumView::parameterValue (const char* parameterId) const
{
    if (auto* value = processor.parameters.getRawParameterValue (parameterId))
        return value->load();

    jassertfalse;
    return 0.0f;
}

//==============================================================================
void SpectrumView::update()
{
    const auto view = (int) parameterValue ("view");
    const auto source = (int) parameterValue ("msSource");

    if (view != lastView || source != lastSource)
    {
        lastView = view;
        lastSource = source;
        reset();
    }

    const auto overflowCount = processor.analyzerOverflowCount.load();

    if (overflowCount != lastOverflowCount || overflowPending)
    {
        lastOverflowCount = overflowCount;

        // Samples were lost, so no spectrum may span the gap: drop what is queued.
        overflowPending = ! discardQueued();
        reset();
    }

    const auto order = juce::jlimit (0, 4, (int) parameterValue ("fftOrder")) + minimumOrder;
    const auto hostRate = processor.hostSampleRate.load();

    // A rate that is not a number, zero or negative keeps the last usable plan.
    if (order != plannedOrder || (isUsableRate (hostRate) && hostRate != analysisRate))
    {
        plan (order, isUsableRate (hostRate) ? hostRate : analysisRate);
        reset();
    }

    hopSize = std::max (1, juce::roundToInt ((1.0f - parameterValue ("overlap") * 0.01f) * (float) fftSize));

    if (! overflowPending)
        overflowPending = ! drainFifo();

    // Silence keeps arriving while the host is stopped; once the traces have settled it
    // changes nothing that is drawn, and the view stays as it is.
    const auto settings = drawnSettings();

    if (tracesMoved || ! (settings == shownSettings))
    {
        shownSettings = settings;
        shownHoverPoint = hoverPoint;
        repaint();
    }
    else if (hoverPoint != shownHoverPoint)
    {
        repaintHover (shownHoverPoint);
        repaintHover (hoverPoint);
        shownHoverPoint = hoverPoint;
    }

    tracesMoved = false;
}

SpectrumView::DrawnSettings SpectrumView::drawnSettings() const
{
    DrawnSettings settings;
    auto* value = settings.parameters.begin();

    for (const auto* id : { "floor", "ceiling", "freqLo", "freqHi", "filter", "low", "high", "view", "msSource",
                            "smoothing", "displaySlope", "fillOpacity", "hold" })
        *value++ = parameterValue (id);

    settings.sampleRate = processor.hostSampleRate.load();
    settings.fftSize = fftSize;
    settings.waitingForFrame = waitingForFirstFrame();
    return settings;
}

bool SpectrumView::drainFifo()
{
    auto taken = 0;

    while (taken < maximumFramesPerUpdate && processor.readAnalyzerBlock (pullBuffer))
    {
        const auto available = pullBuffer.getNumSamples();
        const auto count = std::min (available, maximumFramesPerUpdate - taken);
        taken += available;

        for (int done = 0; done < count;)
            done += takeIn (done, count - done);
    }

    // A source faster than the tick (an offline render) would keep this loop going for
    // ever; whatever is still queued once a FIFO's worth was taken counts as lost.
    if (taken > maximumFramesPerUpdate)
        return false;

    return taken < maximumFramesPerUpdate || ! processor.readAnalyzerBlock (pullBuffer);
}

bool SpectrumView::discardQueued()
{
    auto discarded = 0;

    while (discarded < maximumFramesPerUpdate && processor.readAnalyzerBlock (pullBuffer))
        discarded += pullBuffer.getNumSamples();

    return discarded < maximumFramesPerUpdate;
}

void SpectrumView::resumeAfterPause()
{
    // Nobody read the FIFO during the pause, so it filled and overflowed; that gap is the
    // pause's own and resets nothing. The count is adopted between two drains: the first
    // makes room, so that the audio thread stops overflowing, and the second drops what came
    // before the count was read. A later overflow resets as usual.
    discardQueued();
    lastOverflowCount = processor.analyzerOverflowCount.load();
    discardQueued();
    overflowPending = false;
    clearIntake();
}

int SpectrumView::takeIn (int first, int available)
{
    // A frame falls due only when the ring is full, holds no sample that the analysis cannot
    // take and a hop has passed since the last one, so no frame can fall due before the
    // farthest of the three.
    const auto untilFull = fftSize - filledSamples;
    const auto untilClean = fftSize - cleanSamples;
    const auto untilHop = hasFrame ? hopSize - samplesSinceFrame : 0;
    const auto count = std::min ({ available, fftSize - writeIndex,
                                   std::max ({ 1, untilFull, untilClean, untilHop }) });

    // Samples after the last unanalysable one of any channel.
    auto cleanRun = count;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* source = pullBuffer.getReadPointer (channel, first);
        juce::FloatVectorOperations::copy (sampleRing.getWritePointer (channel, writeIndex), source, count);

        if (holdsUnanalysable (source + count - cleanRun, cleanRun))
        {
            for (auto i = count - 1; i >= count - cleanRun; --i)
            {
                if (! isAnalysable (source[i]))
                {
                    cleanRun = count - 1 - i;
                    break;
                }
            }
        }
    }

    writeIndex = (writeIndex + count) % fftSize;
    filledSamples = std::min (filledSamples + count, fftSize);
    cleanSamples = cleanRun == count ? std::min (cleanSamples + count, fftSize) : cleanRun;
    samplesSinceFrame += count;

    // One NaN, inf or overflowing power would stay in the averages and the peak hold for good,
    // so a frame that holds such a sample is not analysed: the spectra stand as they are, and
    // the frame stays due until the bad sample has left the ring.
    if (filledSamples == fftSize && cleanSamples == fftSize && (! hasFrame || samplesSinceFrame >= hopSize))
    {
        // A silent frame over settled traces would leave every level where it is.
        if (parameterValue ("freeze") < 0.5f)
        {
            if (settledToSilence && ringIsSilent())
                hasFrame = true;
            else
                analyse();
        }

        samplesSinceFrame = 0;
    }

    return count;
}

bool SpectrumView::ringIsSilent() const
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (sampleRing.getReadPointer (channel), fftSize);

        if (range.getStart() != 0.0f || range.getEnd() != 0.0f)
            return false;
    }

    return true;
}

void SpectrumView::plan (int order, double sampleRate)
{
    plannedOrder = order;
    fftSize = 1 << order;
    analysisRate = sampleRate;
    fft = std::make_unique<juce::dsp::FFT> (order);

    window.resize ((size_t) fftSize);
    windowSum = 0.0f;

    for (int i = 0; i < fftSize; ++i)
    {
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (fftSize - 1)));
        windowSum += window[(size_t) i];
    }
}

void SpectrumView::clearIntake()
{
    writeIndex = 0;
    samplesSinceFrame = 0;
    filledSamples = 0;
    cleanSamples = 0;

    if (! sampleRing.hasBeenCleared())
        sampleRing.clear();
}

void SpectrumView::reset()
{
    clearIntake();
    hasFrame = false;
    std::fill (traceDb.begin(), traceDb.end(), silenceDb);
    std::fill (peakDb.begin(), peakDb.end(), silenceDb);
    std::fill (tracePower.begin(), tracePower.end(), 0.0f);
    settledToSilence = true;
    repaint();
}

//==============================================================================
void SpectrumView::analyse()
{
    const auto n = fftSize;
    const auto half = n / 2;
    const auto oldest = (size_t) writeIndex;
    const auto firstPart = (size_t) (n - writeIndex);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // The transform reads and writes only the first 2N floats of its area.
        auto* area = fftWork.data() + (size_t) channel * 2 * maximumFftSize;
        std::fill (area, area + 2 * n, 0.0f);

        // Oldest sample first, so that it meets the window's first coefficient.
        const auto* ring = sampleRing.getReadPointer (channel);
        juce::FloatVectorOperations::multiply (area, ring + oldest, window.data(), (int) firstPart);
        juce::FloatVectorOperations::multiply (area + firstPart, ring, window.data() + firstPart, (int) oldest);

        fft->performRealOnlyForwardTransform (area, true);
    }

    const auto view = (int) parameterValue ("view");
    const auto source = (int) parameterValue ("msSource");
    const auto drawnTraces = view == 2 ? 4 : 2;
    auto settled = true;
    const auto peaksShown = parameterValue ("hold") > 0.5f;
    const auto a = hasFrame ? (float) std::exp (std::log (0.01) * hopSize / ((double) parameterValue ("average") * analysisRate))
                            : 0.0f;

    const auto binOf = [this] (int channel, int k)
    {
        const auto* area = fftWork.data() + (size_t) channel * 2 * maximumFftSize;
        return std::complex<float> (area[2 * k], area[2 * k + 1]);
    };

    // Squared magnitudes throughout: the traces are averaged as power.
    const auto midAndSidePower = [&] (int side, int k, float& mid, float& sidePower)
    {
        const auto left = binOf (2 * side, k);
        const auto right = binOf (2 * side + 1, k);
        mid = std::norm ((left + right) * 0.5f);
        sidePower = std::norm ((left - right) * 0.5f);
    };

    const auto stereoPower = [&] (int side, int k)
    {
        return (std::norm (binOf (2 * side, k)) + std::norm (binOf (2 * side + 1, k))) * 0.5f;
    };

    for (int k = 0; k <= half; ++k)
    {
        std::array<float, numTraces> squared {};

        if (view == 0)
        {
            squared[0] = stereoPower (0, k);
            squared[1] = stereoPower (1, k);
        }
        else if (view == 1)
        {
            midAndSidePower (source == 0 ? 0 : 1, k, squared[0], squared[1]);
        }
        else
        {
            midAndSidePower (0, k, squared[0], squared[1]);
            midAndSidePower (1, k, squared[2], squared[3]);
        }

        // Single-sided scaling, so that a full-scale sine reads 0 dB.
        const auto scale = (k == 0 || k == half ? 1.0f : 2.0f) / windowSum;

        for (int t = 0; t < numTraces; ++t)
        {
            const auto index = (size_t) t * maximumBins + (size_t) k;
            auto& power = tracePower[index];
            power = (1.0f - a) * squared[(size_t) t] * scale * scale + a * power;
            const auto db = power > silencePower ? 10.0f * std::log10 (power) : silenceDb;
            const auto peak = std::max (peakDb[index], db);

            if (t < drawnTraces)
                tracesMoved = tracesMoved || db != traceDb[index] || (peaksShown && peak != peakDb[index]);

            settled = settled && power <= silencePower;

            traceDb[index] = db;
            peakDb[index] = peak;
        }
    }

    hasFrame = true;
    settledToSilence = settled;
}

} // namespace tallowmere
