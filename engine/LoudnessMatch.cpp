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
}

//==============================================================================
void ReferenceProcessor::prepareKWeighting (double sampleRate)
{
    const auto shelf = makeKWeightingShelf (sampleRate);
    const auto highPass = makeKWeightingHighPass (sampleRate);

    for (auto& pair : kWeightingFilters)
    {
        pair.shelf.setCoefficients (shelf);
        pair.highPass.setCoefficients (highPass);
        pair.shelf.reset();
        pair.highPass.reset();
    }
}

void ReferenceProcessor::resetLoudnessWindows()
{
    // Since the last reset only frames 0 to fill - 1 were written: clearing those is enough,
    // which keeps the every-block reset of a stopped transport cheap.
    powerRing.clear (0, powerRingFill);
    powerRingIndex = powerRingFill = 0;
    mixPowerSum.clear();
    referencePowerSum.clear();
    mixMeanPower = referenceMeanPower = 0.0;

    for (auto& pair : kWeightingFilters)
    {
        pair.shelf.reset();
        pair.highPass.reset();
    }
}

//==============================================================================
/*  K-weighs a chunk of the four channels (mix left, mix right, reference left, reference right)
    and writes each frame's power for both sides. A non-finite power (a bad input sample, or an
    overflow) must reset that side's filters at that frame and count as zero, or one bad sample
    would poison the filters and running sums for good; the side's chunk is then weighed again
    frame by frame from its saved states, which gives what frame-by-frame weighing always gives.
*/
void ReferenceProcessor::weighChunk (const float* const (&input)[4], float* powerA, float* powerB, int count)
{
    const auto saved = kWeightingFilters;
    float weighed[4][chunkFrames];

    for (int c = 0; c < 4; ++c)
        std::copy (input[c], input[c] + count, weighed[c]);

    // Silence through filters at rest stays silence: a side with no reference (or a stopped
    // one) costs nothing.
    const auto isAtRest = [&] (int side)
    {
        for (int c = 2 * side; c < 2 * side + 2; ++c)
        {
            const auto& pair = kWeightingFilters[(size_t) c];

            if (pair.shelf.s1 != 0.0f || pair.shelf.s2 != 0.0f || pair.highPass.s1 != 0.0f || pair.highPass.s2 != 0.0f)
                return false;

            for (int i = 0; i < count; ++i)
                if (input[c][i] != 0.0f)
                    return false;
        }

        return true;
    };

    Biquad* sections[4][2];

    for (size_t c = 0; c < 4; ++c)
    {
        sections[c][0] = &kWeightingFilters[c].shelf;
        sections[c][1] = &kWeightingFilters[c].highPass;
    }

    const bool restA = isAtRest (0), restB = isAtRest (1);

    if (! restA && ! restB)
    {
        float* const channels[4] { weighed[0], weighed[1], weighed[2], weighed[3] };
        processCascades<4, 2> (sections, channels, count);
    }
    else if (! restA || ! restB)
    {
        const auto first = restA ? 2 : 0;
        Biquad* const side[2][2] { { sections[first][0], sections[first][1] },
                                   { sections[first + 1][0], sections[first + 1][1] } };
        float* const channels[2] { weighed[first], weighed[first + 1] };
        processCascades (side, channels, count);
    }

    float* const powers[2] { powerA, powerB };

    for (int side = 0; side < 2; ++side)
    {
        const auto* left = weighed[2 * side];
        const auto* right = weighed[2 * side + 1];
        auto* power = powers[side];
        bool finite = true;

        for (int i = 0; i < count; ++i)
        {
            power[i] = left[i] * left[i] + right[i] * right[i];
            finite &= std::isfinite (power[i]);
        }

        if (finite)
            continue;

        auto& leftPair = kWeightingFilters[(size_t) (2 * side)];
        auto& rightPair = kWeightingFilters[(size_t) (2 * side + 1)];
        leftPair = saved[(size_t) (2 * side)];
        rightPair = saved[(size_t) (2 * side + 1)];

        for (int i = 0; i < count; ++i)
        {
            const auto l = leftPair.highPass.processSample (leftPair.shelf.processSample (input[2 * side][i]));
            const auto r = rightPair.highPass.processSample (rightPair.shelf.processSample (input[2 * side + 1][i]));
            power[i] = l * l + r * r;

            if (! std::isfinite (power[i]))
            {
                for (auto* pair : { &leftPair, &rightPair })
                {
                    pair->shelf.reset();
                    pair->highPass.reset();
                }

                power[i] = 0.0f;
            }
        }
    }
}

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

    for (int start = 0; start < block.n; start += chunkFrames)
    {
        const auto count = juce::jmin (chunkFrames, block.n - start);
        const float* const input[4] { mixLeft + start, mixRight + start, refLeft + start, refRight + start };
        float powerA[chunkFrames], powerB[chunkFrames];
        weighChunk (input, powerA, powerB, count);

        for (int i = 0; i < count; ++i)
        {
            block.peakA = juce::jmax (block.peakA, std::abs (input[0][i]), std::abs (input[1][i]));
            block.blockSumA += powerA[i];
            block.blockSumB += powerB[i];

            mixPowerSum.remove (mixRing[powerRingIndex]);
            mixPowerSum.add (powerA[i]);
            referencePowerSum.remove (refRing[powerRingIndex]);
            referencePowerSum.add (powerB[i]);
            mixRing[powerRingIndex] = powerA[i];
            refRing[powerRingIndex] = powerB[i];

            if (++powerRingIndex == ringSize)
                powerRingIndex = 0;
        }

        powerRingFill = juce::jmin (powerRingFill + count, ringSize);
    }

    mixMeanPower = mixPowerSum.total() / juce::jmax (powerRingFill, 1);
    referenceMeanPower = referencePowerSum.total() / juce::jmax (powerRingFill, 1);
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
