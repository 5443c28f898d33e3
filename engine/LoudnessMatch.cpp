#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

namespace
{
    constexpr double windowMinimumSeconds = 2.9;
    constexpr double silentBlockPower = 1.0e-7;
    constexpr double silentWindowPower = 1.0e-9;
    constexpr float maximumMatchDb = 30.0f;
    constexpr float truePeakCeilingDb = -1.0f;

    using Design = std::array<float, 6>;

    /*  The two stages of the ITU-R BS.1770 pre-filter, from their analog prototypes through
        the bilinear transform at the actual rate. The framework's cookbook shelf puts its poles
        elsewhere and reads about 0.25 dB low at 1 kHz, so the stages are built here.
    */
    Design makeKWeightingShelf (double sampleRate)
    {
        constexpr double frequency = 1681.9745, q = 0.70717525;
        const auto vh = std::pow (10.0, 0.1999922);
        const auto vb = std::pow (vh, 0.4996667741545416);
        const auto k = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);

        return { (float) (vh + vb * k / q + k * k), (float) (2.0 * (k * k - vh)), (float) (vh - vb * k / q + k * k),
                 (float) (1.0 + k / q + k * k),     (float) (2.0 * (k * k - 1.0)), (float) (1.0 - k / q + k * k) };
    }

    // The numerator stays 1, -2, 1 as the standard has it; only the denominator is normalised.
    Design makeKWeightingHighPass (double sampleRate)
    {
        constexpr double frequency = 38.13547, q = 0.500327;
        const auto k = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
        const auto a0 = 1.0 + k / q + k * k;

        return { (float) a0, (float) (-2.0 * a0), (float) a0,
                 (float) a0, (float) (2.0 * (k * k - 1.0)), (float) (1.0 - k / q + k * k) };
    }

    // Filters are given their own coefficient storage here (message thread) and sized to
    // second order, so later resets on the audio thread reuse it.
    void designSection (juce::dsp::IIR::Filter<float>& filter, const Design& design)
    {
        if (filter.coefficients == nullptr)
            filter.coefficients = new juce::dsp::IIR::Coefficients<float> (design);
        else
            *filter.coefficients = design;

        filter.reset();
    }
}

//==============================================================================
void ReferenceProcessor::prepareKWeighting (double sampleRate)
{
    const auto shelf = makeKWeightingShelf (sampleRate);
    const auto highPass = makeKWeightingHighPass (sampleRate);

    for (auto& pair : kWeightingFilters)
    {
        designSection (pair.shelf, shelf);
        designSection (pair.highPass, highPass);
    }
}

void ReferenceProcessor::resetLoudnessWindows()
{
    // Since the last reset only frames 0 to fill - 1 were written: clearing those is enough,
    // which keeps the every-block reset of a stopped transport cheap.
    powerRing.clear (0, powerRingFill);
    powerRingIndex = powerRingFill = 0;
    mixPowerSum = referencePowerSum = 0.0;
    mixMeanPower = referenceMeanPower = 0.0;

    for (auto& pair : kWeightingFilters)
    {
        pair.shelf.reset();
        pair.highPass.reset();
    }
}

//==============================================================================
void ReferenceProcessor::updateLoudnessWindows (AudioBlock& block)
{
    if (block.jump || block.replaced || ! block.playing)
        resetLoudnessWindows();

    const auto* mixLeft = block.buffer.getReadPointer (0);
    const auto* mixRight = block.buffer.getReadPointer (1);
    const auto* refLeft = referenceScratch.getReadPointer (0);
    const auto* refRight = referenceScratch.getReadPointer (1);
    auto* mixRing = powerRing.getWritePointer (0);
    auto* refRing = powerRing.getWritePointer (1);
    const auto ringSize = powerRing.getNumSamples();

    const auto weigh = [this] (int side, float sample)
    {
        auto& pair = kWeightingFilters[(size_t) side];
        return pair.highPass.processSample (pair.shelf.processSample (sample));
    };

    const auto resetKWeighting = [this] (int side)
    {
        kWeightingFilters[(size_t) side].shelf.reset();
        kWeightingFilters[(size_t) side].highPass.reset();
    };

    for (int i = 0; i < block.n; ++i)
    {
        const auto kMixLeft = weigh (0, mixLeft[i]);
        const auto kMixRight = weigh (1, mixRight[i]);
        const auto kRefLeft = weigh (2, refLeft[i]);
        const auto kRefRight = weigh (3, refRight[i]);

        auto powerA = kMixLeft * kMixLeft + kMixRight * kMixRight;
        auto powerB = kRefLeft * kRefLeft + kRefRight * kRefRight;

        // One bad input sample must not poison the filters and running sums for good.
        if (! std::isfinite (powerA))
        {
            resetKWeighting (0);
            resetKWeighting (1);
            powerA = 0.0f;
        }

        if (! std::isfinite (powerB))
        {
            resetKWeighting (2);
            resetKWeighting (3);
            powerB = 0.0f;
        }

        block.peakA = juce::jmax (block.peakA, std::abs (mixLeft[i]), std::abs (mixRight[i]));
        block.blockSumA += powerA;
        block.blockSumB += powerB;

        mixPowerSum += (double) powerA - (double) mixRing[powerRingIndex];
        referencePowerSum += (double) powerB - (double) refRing[powerRingIndex];
        mixRing[powerRingIndex] = powerA;
        refRing[powerRingIndex] = powerB;
        powerRingIndex = (powerRingIndex + 1) % ringSize;
        powerRingFill = juce::jmin (powerRingFill + 1, ringSize);
    }

    // The subtraction can leave a tiny negative drift on a silent window.
    mixMeanPower = juce::jmax (mixPowerSum, 0.0) / juce::jmax (powerRingFill, 1);
    referenceMeanPower = juce::jmax (referencePowerSum, 0.0) / juce::jmax (powerRingFill, 1);
}

//==============================================================================
void ReferenceProcessor::serveMatchRequest (AudioBlock& block)
{
    if (! matchRequested.exchange (false))
        return;

    auto* reference = block.reference.get();

    const bool valid = reference != nullptr
                    && block.playing
                    && powerRingFill >= (int) (windowMinimumSeconds * currentSampleRate)
                    && block.blockSumA / block.n > silentBlockPower
                    && block.blockSumB / block.n > silentBlockPower
                    && mixMeanPower > silentWindowPower
                    && referenceMeanPower > silentWindowPower;

    if (! valid)
    {
        matchStatus.exchange (notEnoughAudio);
        return;
    }

    const auto difference = (float) (10.0 * std::log10 (mixMeanPower / referenceMeanPower));
    const auto gain = juce::jlimit (-maximumMatchDb, maximumMatchDb, difference);

    // Headroom that keeps the whole reference file at or below the true-peak ceiling.
    const auto headroom = std::isfinite (reference->truePeakDb) ? truePeakCeilingDb - (float) reference->truePeakDb
                                                                : maximumMatchDb;
    int status = matched;

    if (safeComparison.load())
    {
        const auto meterPeak = meterEngine.getResults().mix.truePeakDbtp;
        const auto mixPeak = std::isfinite (meterPeak) ? (float) meterPeak
                                                       : juce::Decibels::gainToDecibels (block.peakA, -100.0f);

        // One common attenuation keeps both sides under the ceiling and their difference intact.
        const auto common = juce::jlimit (-60.0f, 0.0f, juce::jmin (truePeakCeilingDb - mixPeak, headroom - gain));
        reference->mixGainDb.exchange (common);
        reference->gainDb.exchange (gain + common);
    }
    else
    {
        reference->mixGainDb.exchange (0.0f);
        reference->gainDb.exchange (juce::jmin (headroom, gain));

        if (gain > headroom + 0.05f)
            status = limitedByHeadroom;
    }

    matchStatus.exchange (status);
}

} // namespace tallowmere
