/*
 * Measures two stereo sides with EBU R128 loudness states and running power sums, and publishes
 * the figures under meterLock for other threads. processSegment walks the tagged frames in runs of
 * one tag. It adopts a newer reset generation, resets a side when its epoch tag changes, and feeds
 * both sides before publishing every publishInterval frames. publishResults starts from the last
 * published figures, adds loudness gated by measured time, then interval RMS and correlation, and
 * adds a history entry every second publish. getResults, getHistory and clearHistory share
 * results, ok and the history ring with the meter thread through meterLock.
 */
#include "engine/MeterEngine.h"

#include <algorithm>
#include <cmath>

namespace tallowmere
{

namespace
{
    // Turns on each measurement that publishResults reads: momentary, short-term, integrated,
    // range, sample peak and true peak.
    constexpr int loudnessMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                               | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK;

    // Zero or negative input gives minusInfinity instead of the log of zero; for example, 0.5
    // gives about -6.02.
    double toDecibels (double linear) noexcept
    {
        return linear > 0.0 ? 20.0 * std::log10 (linear) : MeterResults::minusInfinity;
    }

    // Takes the larger peak of channels 0 and 1 and skips a channel whose call fails; with no
    // success the result stays 0, which toDecibels maps to minusInfinity.
    double largestPeak (ebur128_state* state, int (*peakOf) (ebur128_state*, unsigned int, double*)) noexcept
    {
        double largest = 0.0;

        for (unsigned int channel = 0; channel < 2; ++channel)
        {
            double peak = 0.0;

            if (peakOf (state, channel, &peak) == EBUR128_SUCCESS)
                largest = std::max (largest, peak);
        }

        return largest;
    }

    // On failure the field keeps its previous value, so an earlier published figure carries over.
    void readLoudness (ebur128_state* state, int (*loudnessOf) (ebur128_state*, double*), double& field) noexcept
    {
        double value = 0.0;

        if (loudnessOf (state, &value) == EBUR128_SUCCESS)
            field = value;
    }
}

//==============================================================================
// Meter thread, or prepare while the thread is stopped.
void MeterEngine::resetSide (int side)
{
    // The state is rebuilt rather than cleared, so it always matches the current sampleRate; a
    // failed creation leaves a null state that feedSide and publishResults skip.
    destroyLoudnessState (states[side]);
    states[side] = createLoudnessState (2, (unsigned long) sampleRate, loudnessMode);

    framesMeasured[side] = 0;
    intervalTruePeak[side] = 0.0;

    // Readers copy results under this lock, so the cleared figures never appear half written.
    const juce::ScopedLock sl (meterLock);
    results[side] = MeterResults();

    if (states[side] == nullptr)
        ok = false;
}

// The caller must already hold meterLock.
void MeterEngine::emptyHistoryLocked() noexcept
{
    history.clear();
    historyWriteIndex = 0;
    historyWrapped = false;
}

// Clears the sums of both sides, so a mix reset also discards the reference's interval sums.
void MeterEngine::clearSums() noexcept
{
    for (int side = 0; side < 2; ++side)
        sumLL[side] = sumRR[side] = sumLR[side] = 0.0;

    intervalFrames = 0;
}

//==============================================================================
void MeterEngine::processSegment (int start, int size)
{
    int p = start;
    int done = 0;

    while (done < size)
    {
        const auto tag = tags[(size_t) p];

        // Frames tagged after a reset that this pass began before: adopt it here rather
        // than skip the first audio of the new measurement.
        if (tag.generation != adoptedGeneration.load() && tag.generation == resetGeneration.load())
            adoptGeneration (tag.generation);

        int r = 1;

        // A run stops at the publish point. For example, with a countdown of 100 and 300 equal
        // tags, r reaches 100, the countdown hits 0 and results are published before the next run.
        while (r < publishCountdown && done + r < size && tags[(size_t) (p + r)] == tag)
            ++r;

        // Frames of any other generation are skipped, but p and done still advance past them.
        if (tag.generation == adoptedGeneration.load())
        {
            // A new mix epoch restarts side 0, the history and the interval sums; a new reference
            // epoch below restarts only side 1.
            if (tag.mixEpoch != lastMixEpoch)
            {
                lastMixEpoch = tag.mixEpoch;
                resetSide (0);

                {
                    const juce::ScopedLock sl (meterLock);
                    emptyHistoryLocked();
                }

                clearSums();
            }

            if (tag.refEpoch != lastRefEpoch)
            {
                lastRefEpoch = tag.refEpoch;
                resetSide (1);
            }

            feedSide (0, p, r);
            feedSide (1, p, r);

            intervalFrames += r;
            publishCountdown -= r;

            if (publishCountdown <= 0)
            {
                publishResults();
                publishCountdown = publishInterval();
            }
        }

        p += r;
        done += r;
    }
}

// Each side interleaves into its own part of scratch, which holds maxFramesPerPass frames per
// side, so numFrames must not exceed that.
void MeterEngine::feedSide (int side, int start, int numFrames)
{
    const float* left = fifoChannels[2 * side] + start;
    const float* right = fifoChannels[2 * side + 1] + start;

    if (auto* state = states[side])
    {
        float* interleaved = scratch.data() + (size_t) (side * maxFramesPerPass * 2);

        for (int i = 0; i < numFrames; ++i)
        {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }

        if (ebur128_add_frames_float (state, interleaved, (size_t) numFrames) != EBUR128_SUCCESS)
        {
            const juce::ScopedLock sl (meterLock);
            ok = false;
        }

        // The previous true peak covers only the frames just added, so intervalTruePeak holds the
        // largest peak since the last publish.
        intervalTruePeak[side] = std::max (intervalTruePeak[side], largestPeak (state, ebur128_prev_true_peak));
    }

    // Frames and power sums are counted even when the side has no loudness state.
    framesMeasured[side] += (std::uint64_t) numFrames;

    double ll = 0.0, rr = 0.0, lr = 0.0;

    for (int i = 0; i < numFrames; ++i)
    {
        const double l = left[i];
        const double r = right[i];
        ll += l * l;
        rr += r * r;
        lr += l * r;
    }

    sumLL[side] += ll;
    sumRR[side] += rr;
    sumLR[side] += lr;
}

//==============================================================================
void MeterEngine::publishResults()
{
    // Starting from the stored figures keeps the maxima, and any value whose read fails, from the
    // previous publish.
    MeterResults published[2];
    bool publishedOk;

    {
        const juce::ScopedLock sl (meterLock);
        published[0] = results[0];
        published[1] = results[1];
        publishedOk = ok;
    }

    for (int side = 0; side < 2; ++side)
    {
        auto* state = states[side];

        if (state == nullptr)
            continue;

        auto& out = published[side];
        out.seconds = (double) framesMeasured[side] / sampleRate;

        // Momentary loudness needs 0.4 s of audio and short-term needs 3 s; before that, the
        // earlier values stay.
        if (out.seconds >= 0.4)
        {
            readLoudness (state, ebur128_loudness_global, out.integratedLufs);
            readLoudness (state, ebur128_loudness_momentary, out.momentaryLufs);
            out.maxMomentaryLufs = std::max (out.maxMomentaryLufs, out.momentaryLufs);
        }

        if (out.seconds >= 3.0)
        {
            readLoudness (state, ebur128_loudness_shortterm, out.shortTermLufs);
            readLoudness (state, ebur128_loudness_range, out.loudnessRangeLu);
            out.maxShortTermLufs = std::max (out.maxShortTermLufs, out.shortTermLufs);
        }

        if (intervalFrames > 0)
        {
            out.recentTruePeakDbtp = toDecibels (intervalTruePeak[side]);
            intervalTruePeak[side] = 0.0;
        }

        out.truePeakDbtp = toDecibels (largestPeak (state, ebur128_true_peak));
        out.samplePeakDbfs = toDecibels (largestPeak (state, ebur128_sample_peak));
    }

    // With no frames in the interval, RMS and correlation keep their previous values.
    if (intervalFrames != 0)
    {
        for (int side = 0; side < 2; ++side)
        {
            auto& out = published[side];
            const double energy = sumLL[side] + sumRR[side];
            // Mean square over both channels. For example, two channels at a constant 0.5 for 100
            // frames give energy 50, and 50 / 200 = 0.25 gives about -6.02 dBFS.
            out.rmsDbfs = energy > 0.0 ? 10.0 * std::log10 (energy / (2.0 * intervalFrames))
                                       : MeterResults::minusInfinity;

            // Normalised cross-product of the two channels: equal channels give 1 and inverted
            // ones give -1. The threshold avoids dividing by near zero, and the clamp absorbs
            // rounding.
            if (sumLL[side] > 1e-20 && sumRR[side] > 1e-20)
            {
                out.correlationValid = true;
                out.correlation = std::clamp (sumLR[side] / std::sqrt (sumLL[side] * sumRR[side]), -1.0, 1.0);
            }
            else
            {
                out.correlationValid = false;
                out.correlation = 0.0;
            }
        }
    }

    clearSums();

    const juce::ScopedLock sl (meterLock);
    results[0] = published[0];
    results[1] = published[1];
    ok = publishedOk;

    // Because || short-circuits, publishCount only counts publishes after side 0 has measured
    // frames, and each second one adds an entry.
    if (framesMeasured[0] == 0 || ++publishCount % 2 != 0)
        return;

    const LoudnessHistoryEntry entry { published[0].seconds, published[0].shortTermLufs, published[1].shortTermLufs };

    // The list grows up to historyCapacity; after that the oldest entry, at historyWriteIndex, is
    // overwritten.
    if (history.size() < (size_t) historyCapacity)
    {
        history.push_back (entry);
    }
    else
    {
        history[(size_t) historyWriteIndex] = entry;
        historyWriteIndex = (historyWriteIndex + 1) % history.size();
        historyWrapped = true;
    }
}

//==============================================================================
// Any thread (the audio thread only for the safe-comparison match).
MeterSnapshot MeterEngine::getResults() const
{
    const juce::ScopedLock sl (meterLock);
    return { results[0], results[1], ok };
}

// Thins the history to at most about maxPoints entries, oldest first. For example, 1000 entries
// with maxPoints 300 give step 4 and 250 points; maxPoints of 0 or less acts as 1; an empty
// history gives an empty result.
std::vector<LoudnessHistoryEntry> MeterEngine::getHistory (int maxPoints) const
{
    const juce::ScopedLock sl (meterLock);

    const auto n = history.size();
    const auto m = (size_t) std::max (1, maxPoints);
    const auto step = std::max ((size_t) 1, (n + m - 1) / m);

    std::vector<LoudnessHistoryEntry> points;
    points.reserve (n / step + 1);

    for (size_t i = 0; i < n; i += step)
        points.push_back (history[historyWrapped ? (size_t) ((historyWriteIndex + i) % n) : i]);

    return points;
}

// The interval sums belong to the meter thread and are left to it.
void MeterEngine::clearHistory()
{
    const juce::ScopedLock sl (meterLock);
    emptyHistoryLocked();
}

} // namespace tallowmere
