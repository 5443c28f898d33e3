/*
 * Produces what the plugin plays. The mix is crossfaded with the reference at gains read from the
 * reference's decibel atomics, then a listening mode is applied, then high-pass and low-pass
 * biquad cascades give a blendable band solo. updateSoloFilters clamps the band edges and rebuilds
 * coefficients only when edges or slope change. renderOutput calls it before filtering, smooths
 * the gains that updateBlockGains stored in the block, and skips the buffer when the output would
 * equal the mix. runSoloSections saves the filter states first, so a channel that produces a
 * non-finite value can be filtered again frame by frame and reset at that frame.
 */
#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

namespace
{
    // Q of the four second-order sections of an eighth-order Butterworth filter.
    constexpr float butterworthQ[] { 0.5097956f, 0.6013449f, 0.8999762f, 2.5629156f };
    // Used alone at the 12 dB/oct slope: one second-order section falls 12 dB/oct, and four give
    // the 48 dB/oct of the eighth-order design.
    constexpr float secondOrderButterworthQ = 0.70710677f;

    // Same order as the choices of the "monitor" parameter, so its index converts directly.
    enum MonitorMode { stereo, monoMid, side, leftOnly, rightOnly };

    // With no reference the gain is unity. Otherwise it reads the given atomic member through the
    // pointer-to-member, and -100 dB or lower becomes 0.
    float blockGain (const ReferencePtr& reference, const std::atomic<float> LoadedReference::* decibels)
    {
        if (reference == nullptr)
            return 1.0f;

        return juce::Decibels::decibelsToGain (((*reference).*decibels).load(), -100.0f);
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
    // The low edge is kept within 10 Hz and 0.45 fs, and the high edge at least 1 Hz above it and
    // no higher than 0.499 fs. At 44100 Hz a high setting of 23900 becomes about 22006.
    low = low < 10.0f ? 10.0f : juce::jmin (low, (float) (0.45 * fs));

    auto high = rawParameter ("high");
    high = high < low + 1.0f ? low + 1.0f : juce::jmin (high, (float) (0.499 * fs));

    const auto slope = (int) rawParameter ("slope");

    // The comparison uses the clamped values, so the coefficients are not rebuilt every block.
    if (low == soloDesignLow && high == soloDesignHigh && slope == soloDesignSlope)
        return;

    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    for (int stage = 0; stage < soloStages; ++stage)
    {
        // At 12 dB/oct every stage gets the same Q, but renderOutput then runs only stage 0.
        const auto q = slope == 0 ? secondOrderButterworthQ : butterworthQ[stage];
        const auto highPass = Design::makeHighPass (fs, low, q);
        const auto lowPass = Design::makeLowPass (fs, high, q);

        for (int channel = 0; channel < 2; ++channel)
        {
            soloHighPass[channel][stage].setCoefficients (highPass);
            soloLowPass[channel][stage].setCoefficients (lowPass);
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

// Clears the history of every high-pass and low-pass stage of one channel.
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
        // The crossfade is set to 0 without a fade, so real-time playback starts on the mix.
        crossfadeSmoother.setCurrentAndTargetValue (0.0f);
        return;
    }

    updateSoloFilters();

    // A pending slot switch holds the output on A until the switch completes.
    const bool hearB = rawParameter ("ab") > 0.5f && block.reference != nullptr && ! block.switchPending;
    crossfadeSmoother.setTargetValue (hearB ? 1.0f : 0.0f);
    referenceGainSmoother.setTargetValue (block.referenceGain);
    mixGainSmoother.setTargetValue (block.mixGain);
    soloAmountSmoother.setTargetValue (rawParameter ("filter") > 0.5f ? 1.0f : 0.0f);

    const auto monitor = (int) rawParameter ("monitor");
    const auto stages = (int) rawParameter ("slope") != 0 ? soloStages : 1;

    // When the output would equal the mix, the buffer is left alone. The gain smoothers still skip
    // block.n steps so they stay in time.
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

    // Works in chunks because the local arrays hold only chunkFrames frames.
    for (int start = 0; start < block.n; start += chunkFrames)
    {
        const auto count = juce::jmin (chunkFrames, block.n - start);
        float dryLeft[chunkFrames], dryRight[chunkFrames], wetLeft[chunkFrames], wetRight[chunkFrames], solo[chunkFrames];

        for (int j = 0; j < count; ++j)
        {
            const auto i = start + j;
            const auto e = referenceGainSmoother.getNextValue();
            const auto w = mixGainSmoother.getNextValue();
            const auto x = crossfadeSmoother.getNextValue();
            solo[j] = soloAmountSmoother.getNextValue();

            // Linear crossfade. For example, x = 0.25 gives 0.75 of the mix at gain w plus 0.25 of
            // the reference at gain e.
            const auto l = w * outLeft[i] * (1.0f - x) + e * refLeft[i] * x;
            const auto r = w * outRight[i] * (1.0f - x) + e * refRight[i] * x;
            const auto mid = (l + r) * 0.5f;
            const auto sideSignal = (l - r) * 0.5f;

            switch (monitor)
            {
                case monoMid:   dryLeft[j] = mid;        dryRight[j] = mid;         break;
                // For example, l = 1 and r = 0 give a side of 0.5, so left plays 0.5 and right
                // plays -0.5.
                case side:      dryLeft[j] = sideSignal; dryRight[j] = -sideSignal; break;
                case leftOnly:  dryLeft[j] = l;          dryRight[j] = l;           break;
                case rightOnly: dryLeft[j] = r;          dryRight[j] = r;           break;
                // Covers stereo and any index outside the enum.
                default:        dryLeft[j] = l;          dryRight[j] = r;           break;
            }
        }

        // The sections run even with the solo off, so their states stay current.
        const float* const dry[2] { dryLeft, dryRight };
        float* const wet[2] { wetLeft, wetRight };
        runSoloSections (dry, wet, count, stages);

        for (int c = 0; c < 2; ++c)
        {
            auto* out = (c == 0 ? outLeft : outRight) + start;

            for (int j = 0; j < count; ++j)
            {
                // The solo amount moves each frame from dry to filtered; a non-finite filtered
                // value makes y non-finite at any amount, and the next line turns it to 0.
                const auto y = dry[c][j] + (wet[c][j] - dry[c][j]) * solo[j];
                out[j] = std::isfinite (y) ? y : 0.0f;
            }
        }
    }
}

/*  Filters a chunk of both channels through their band-solo cascades. A non-finite output must
    reset that channel's sections at that frame, or one bad sample would keep the channel silent
    until the next prepare; such a channel's chunk is filtered again frame by frame from its
    saved states, which gives what frame-by-frame filtering always gives.
*/
void ReferenceProcessor::runSoloSections (const float* const (&dry)[2], float* const (&wet)[2], int count, int stages)
{
    // Copies of every section state before the chunk, restored for any channel that must be
    // filtered again.
    Biquad savedHighPass[2][soloStages], savedLowPass[2][soloStages];
    std::copy (&soloHighPass[0][0], &soloHighPass[0][0] + 2 * soloStages, &savedHighPass[0][0]);
    std::copy (&soloLowPass[0][0], &soloLowPass[0][0] + 2 * soloStages, &savedLowPass[0][0]);

    // processCascades works only on wet, so wet starts as a copy of dry.
    for (int c = 0; c < 2; ++c)
        std::copy (dry[c], dry[c] + count, wet[c]);

    if (stages == 1)
    {
        // One slope: only stage 0, high-pass then low-pass, for each channel.
        Biquad* const sections[2][2] { { &soloHighPass[0][0], &soloLowPass[0][0] },
                                       { &soloHighPass[1][0], &soloLowPass[1][0] } };
        processCascades (sections, wet, count);
    }
    else
    {
        // High-pass and low-pass alternate per stage, the same order as the frame-by-frame loop
        // below.
        Biquad* sections[2][2 * soloStages];

        for (int c = 0; c < 2; ++c)
        {
            for (int stage = 0; stage < soloStages; ++stage)
            {
                sections[c][2 * stage] = &soloHighPass[c][stage];
                sections[c][2 * stage + 1] = &soloLowPass[c][stage];
            }
        }

        processCascades<2, 2 * soloStages> (sections, wet, count);
    }

    for (int c = 0; c < 2; ++c)
    {
        bool finite = true;

        for (int j = 0; j < count; ++j)
            finite &= std::isfinite (wet[c][j]);

        if (finite)
            continue;

        // Only this channel's states go back; the other channel keeps its result for the chunk.
        std::copy (savedHighPass[c], savedHighPass[c] + soloStages, soloHighPass[c]);
        std::copy (savedLowPass[c], savedLowPass[c] + soloStages, soloLowPass[c]);

        for (int j = 0; j < count; ++j)
        {
            auto v = dry[c][j];

            for (int stage = 0; stage < stages; ++stage)
                v = soloLowPass[c][stage].processSample (soloHighPass[c][stage].processSample (v));

            // The reset happens at the frame that failed, so filtering starts over on the next
            // frame; the bad value is still stored and renderOutput silences that output frame.
            if (! std::isfinite (v))
                resetSoloChannel (c);

            wet[c][j] = v;
        }
    }
}

} // namespace tallowmere
