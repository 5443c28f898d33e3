#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

namespace
{
    // Q of the four second-order sections of an eighth-order Butterworth filter.
    constexpr float butterworthQ[] { 0.5097956f, 0.6013449f, 0.8999762f, 2.5629156f };
    constexpr float secondOrderButterworthQ = 0.70710677f;

    enum MonitorMode { stereo, monoMid, side, leftOnly, rightOnly };

    float blockGain (const ReferencePtr& reference, const std::atomic<float> LoadedReference::* decibels)
    {
        if (reference == nullptr)
            return 1.0f;

        return juce::Decibels::decibelsToGain (((*reference).*decibels).load(), -100.0f);
    }

    // The first design (from prepareToPlay) gives a section its own coefficient storage at
    // second order; every later design overwrites that storage in place, allocating nothing.
    void designSection (juce::dsp::IIR::Filter<float>& filter, const std::array<float, 6>& design)
    {
        if (filter.coefficients == nullptr)
            filter.coefficients = new juce::dsp::IIR::Coefficients<float> (design);
        else
            *filter.coefficients = design;
    }
}

//==============================================================================
void ReferenceProcessor::updateBlockGains (AudioBlock& block)
{
    block.referenceGain = blockGain (block.reference, &LoadedReference::gainDb);
    block.mixGain = blockGain (block.reference, &LoadedReference::mixGainDb);
}

//==============================================================================
void ReferenceProcessor::updateSoloFilters()
{
    const auto fs = currentSampleRate;

    auto low = rawParameter ("low");
    low = low < 10.0f ? 10.0f : juce::jmin (low, (float) (0.45 * fs));

    auto high = rawParameter ("high");
    high = high < low + 1.0f ? low + 1.0f : juce::jmin (high, (float) (0.499 * fs));

    const auto slope = (int) rawParameter ("slope");

    if (low == soloDesignLow && high == soloDesignHigh && slope == soloDesignSlope)
        return;

    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    for (int stage = 0; stage < soloStages; ++stage)
    {
        const auto q = slope == 0 ? secondOrderButterworthQ : butterworthQ[stage];
        const auto highPass = Design::makeHighPass (fs, low, q);
        const auto lowPass = Design::makeLowPass (fs, high, q);

        for (int channel = 0; channel < 2; ++channel)
        {
            designSection (soloHighPass[channel][stage], highPass);
            designSection (soloLowPass[channel][stage], lowPass);
        }
    }

    // A dragged band edge keeps the states so it does not click; a new slope starts clean.
    if (slope != soloDesignSlope)
        for (int channel = 0; channel < 2; ++channel)
            resetSoloChannel (channel);

    soloDesignLow = low;
    soloDesignHigh = high;
    soloDesignSlope = slope;
}

void ReferenceProcessor::resetSoloChannel (int channel)
{
    for (int stage = 0; stage < soloStages; ++stage)
    {
        soloHighPass[channel][stage].reset();
        soloLowPass[channel][stage].reset();
    }
}

//==============================================================================
void ReferenceProcessor::renderOutput (AudioBlock& block)
{
    // Offline renders deliver the mix untouched, and real time resumes on A.
    if (block.offline)
    {
        crossfadeSmoother.setCurrentAndTargetValue (0.0f);
        return;
    }

    updateSoloFilters();

    const bool hearB = rawParameter ("ab") > 0.5f && block.reference != nullptr && ! block.switchPending;
    crossfadeSmoother.setTargetValue (hearB ? 1.0f : 0.0f);
    referenceGainSmoother.setTargetValue (block.referenceGain);
    mixGainSmoother.setTargetValue (block.mixGain);
    soloAmountSmoother.setTargetValue (rawParameter ("filter") > 0.5f ? 1.0f : 0.0f);

    const auto monitor = (int) rawParameter ("monitor");
    const auto stages = (int) rawParameter ("slope") != 0 ? soloStages : 1;

    const bool atRest = crossfadeSmoother.getCurrentValue() == 0.0f && crossfadeSmoother.getTargetValue() == 0.0f
                     && soloAmountSmoother.getCurrentValue() == 0.0f && soloAmountSmoother.getTargetValue() == 0.0f
                     && monitor == stereo
                     && mixGainSmoother.getCurrentValue() == 1.0f && mixGainSmoother.getTargetValue() == 1.0f;

    if (atRest)
    {
        referenceGainSmoother.skip (block.n);
        mixGainSmoother.skip (block.n);
        return;
    }

    auto* outLeft = block.buffer.getWritePointer (0);
    auto* outRight = block.buffer.getWritePointer (1);
    const auto* refLeft = referenceScratch.getReadPointer (0);
    const auto* refRight = referenceScratch.getReadPointer (1);

    for (int i = 0; i < block.n; ++i)
    {
        const auto e = referenceGainSmoother.getNextValue();
        const auto w = mixGainSmoother.getNextValue();
        const auto x = crossfadeSmoother.getNextValue();
        const auto u = soloAmountSmoother.getNextValue();

        const auto l = w * outLeft[i] * (1.0f - x) + e * refLeft[i] * x;
        const auto r = w * outRight[i] * (1.0f - x) + e * refRight[i] * x;
        const auto mid = (l + r) * 0.5f;
        const auto sideSignal = (l - r) * 0.5f;

        float channelValues[2];

        switch (monitor)
        {
            case monoMid:   channelValues[0] = mid;        channelValues[1] = mid;         break;
            case side:      channelValues[0] = sideSignal; channelValues[1] = -sideSignal; break;
            case leftOnly:  channelValues[0] = l;          channelValues[1] = l;           break;
            case rightOnly: channelValues[0] = r;          channelValues[1] = r;           break;
            default:        channelValues[0] = l;          channelValues[1] = r;           break;
        }

        for (int c = 0; c < 2; ++c)
        {
            const auto dry = channelValues[c];
            auto v = dry;

            // The sections run even with the solo off, so their states stay current.
            for (int stage = 0; stage < stages; ++stage)
                v = soloLowPass[c][stage].processSample (soloHighPass[c][stage].processSample (v));

            // A non-finite state would otherwise keep this channel silent until the next prepare.
            if (! std::isfinite (v))
                resetSoloChannel (c);

            const auto y = dry + (v - dry) * u;
            (c == 0 ? outLeft : outRight)[i] = std::isfinite (y) ? y : 0.0f;
        }
    }
}

} // namespace tallowmere
