#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

namespace
{
    // The two pre-filter stages of ITU-R BS.1770, designed for the actual rate.
    constexpr float shelfFrequency = 1681.9745f;
    constexpr float shelfQ = 0.70717525f;
    constexpr double shelfGainExponent = 0.1999922;
    constexpr float highPassFrequency = 38.13547f;
    constexpr float highPassQ = 0.500327f;

    constexpr double minimumMatchSeconds = 2.9;
    constexpr double silentBlockPower = 1.0e-7;
    constexpr double silentWindowPower = 1.0e-9;
    constexpr float maximumMatchDb = 30.0f;
    constexpr float truePeakCeilingDb = -1.0f;

    // Filters are given their own coefficient storage here (message thread) and sized to
    // second order, so later designs and resets on the audio thread reuse it.
    void designSection (juce::dsp::IIR::Filter<float>& filter, const std::array<float, 6>& design)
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
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    const auto shelf = Design::makeHighShelf (sampleRate, shelfFrequency, shelfQ,
                                              (float) std::pow (10.0, shelfGainExponent));
    const auto highPass = Design::makeHighPass (sampleRate, highPassFrequency, highPassQ);

    for (auto& pair : kWeightingFilters)
    {
        designSection (pair.shelf, shelf);
        designSection (pair.highPass, highPass);
    }
}

void ReferenceProcessor::resetLoudnessWindows()
{
    powerRing.clear();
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
                    && powerRingFill >= (int) (minimumMatchSeconds * currentSampleRate)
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
