/*
 * Feeds and runs the reference loudness meter. `pushBlock`, on the audio thread, copies mix and
 * reference stereo into a four-channel FIFO, tagging each frame with the resets in force; `run`,
 * on the meter thread, adopts a new reset generation, flags dropped blocks, drains up to
 * `maxFramesPerPass` frames per pass into `processSegment`, and publishes on request once the FIFO
 * is empty. `prepare` stops the thread, zeroes all counters and state, then restarts it;
 * `pushBlock` does nothing until then. `waitUntilProcessed` polls the shared atomic counters until
 * the meter thread has caught up.
 */
#include "engine/MeterEngine.h"

#include <algorithm>
#include <cmath>

namespace tallowmere
{

namespace
{
    bool allFinite (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
    {
        // A cleared buffer holds only zeros, so there is nothing to scan.
        if (buffer.hasBeenCleared())
            return true;

        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                return false;

        return true;
    }

    void copyChannel (float* destination, const juce::AudioBuffer<float>& source, int channel,
                      int sourceStart, int numSamples) noexcept
    {
        if (source.hasBeenCleared())
            juce::FloatVectorOperations::clear (destination, numSamples);
        else
            juce::FloatVectorOperations::copy (destination, source.getReadPointer (channel, sourceStart), numSamples);
    }
}

//==============================================================================
MeterEngine::MeterEngine()
    : juce::Thread ("Reference loudness meter"),
      tags ((size_t) fifoFrames),
      scratch ((size_t) (2 * maxFramesPerPass * 2))
{
    fifoBuffer.clear();
    fifoChannels = fifoBuffer.getArrayOfWritePointers();
    history.reserve ((size_t) historyCapacity);
}

MeterEngine::~MeterEngine()
{
    // Waits without limit for `run` to return, so the loudness states are never destroyed under
    // the meter thread.
    stopThread (-1);
    destroyLoudnessState (states[0]);
    destroyLoudnessState (states[1]);
}

int MeterEngine::publishInterval() const noexcept
{
    // 50 ms in frames: 2400 at 48000 Hz, 2205 at 44100 Hz; at least 1 for very low rates.
    return std::max (1, (int) std::nearbyint (0.05 * sampleRate));
}

//==============================================================================
// Host thread, never during processBlock.
void MeterEngine::prepare (double newSampleRate)
{
    // No `run` pass can read the fields reset below while the thread is stopped.
    stopThread (-1);

    sampleRate = newSampleRate;
    fifo.reset();

    pushedFrames = 0;
    processedFrames = 0;
    publishRequests = 0;
    publishesServed = 0;
    mixEpoch = refEpoch = 1;
    // Generation 1 against an adopted 0 makes the first pass of `run` call `adoptGeneration`.
    resetGeneration = 1;
    droppedBlocks = 0;
    adoptedGeneration = 0;
    seenDropped = 0;
    lastMixEpoch = lastRefEpoch = 0;

    publishCountdown = publishInterval();
    publishCount = 0;
    intervalTruePeak[0] = intervalTruePeak[1] = 0.0;
    clearSums();

    {
        const juce::ScopedLock sl (meterLock);
        results[0] = results[1] = MeterResults();
        ok = true;
        emptyHistoryLocked();
    }

    resetSide (0);
    resetSide (1);

    startThread();
}

//==============================================================================
// Audio thread: no locks, no allocation.
void MeterEngine::pushBlock (const juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& reference,
                             int numSamples, bool resetMix, bool resetReference, bool waitForSpace)
{
    if (numSamples <= 0 || ! isThreadRunning())
        return;

    // A caller breaking the stereo contract is ignored rather than read out of bounds.
    if (mix.getNumChannels() < 2 || reference.getNumChannels() < 2
        || mix.getNumSamples() < numSamples || reference.getNumSamples() < numSamples)
        return;

    for (int channel = 0; channel < 2; ++channel)
    {
        // One non-finite sample drops the whole block; `run` then marks the results not ok.
        if (! allFinite (mix, channel, numSamples) || ! allFinite (reference, channel, numSamples))
        {
            droppedBlocks.fetch_add (1);
            return;
        }
    }

    if (resetMix)
        ++mixEpoch;

    if (resetReference)
        ++refEpoch;

    // The FIFO never holds more than its size minus one, so a larger block could never fit.
    const bool canEverFit = numSamples <= fifo.getTotalSize() - 1;

    // Waiting for a block that can never fit would loop forever; the wait also ends when the
    // thread stops.
    if (waitForSpace && canEverFit)
        while (fifo.getFreeSpace() < numSamples && isThreadRunning())
            juce::Thread::sleep (1);

    if (fifo.getFreeSpace() < numSamples)
    {
        droppedBlocks.fetch_add (1);
        return;
    }

    const SampleTag tag { resetGeneration.load(), mixEpoch, refEpoch };

    int start1, size1, start2, size2;
    // At the ring's end the space splits in two, and the second part takes the block from offset
    // `size1`.
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    auto writeSegment = [&] (int fifoIndex, int size, int blockStart)
    {
        if (size <= 0)
            return;

        copyChannel (fifoChannels[0] + fifoIndex, mix, 0, blockStart, size);
        copyChannel (fifoChannels[1] + fifoIndex, mix, 1, blockStart, size);
        copyChannel (fifoChannels[2] + fifoIndex, reference, 0, blockStart, size);
        copyChannel (fifoChannels[3] + fifoIndex, reference, 1, blockStart, size);
        std::fill_n (tags.begin() + fifoIndex, size, tag);
    };

    writeSegment (start1, size1, 0);
    writeSegment (start2, size2, size1);

    // Counted before the frames become readable, so a waiter cannot see processed equal pushed
    // while committed frames are still unread.
    pushedFrames.fetch_add (numSamples);
    fifo.finishedWrite (size1 + size2);
}

//==============================================================================
// Meter thread.
void MeterEngine::run()
{
    while (! threadShouldExit())
    {
        // Set first, so `waitUntilProcessed` never takes the thread for idle partway through a
        // pass.
        busy = true;

        const auto generation = resetGeneration.load();

        if (adoptedGeneration.load() != generation)
            adoptGeneration (generation);

        const auto dropped = droppedBlocks.load();

        // `ok` stays false until a new generation is adopted or `prepare` runs.
        if (seenDropped.load() != dropped)
        {
            seenDropped = dropped;
            const juce::ScopedLock sl (meterLock);
            ok = false;
        }

        // Capping each pass lets resets and exit be checked between chunks of a long backlog.
        const int n = std::min (fifo.getNumReady(), maxFramesPerPass);

        // Publishing only on an empty FIFO means every request up to `requests` is answered with
        // every frame queued before it measured.
        if (n == 0)
        {
            const auto requests = publishRequests.load();

            if (requests != publishesServed.load())
            {
                publishResults();
                publishesServed = requests;
            }

            busy = false;
            wait (2);
            continue;
        }

        int start1, size1, start2, size2;
        fifo.prepareToRead (n, start1, size1, start2, size2);

        if (size1 > 0)
            processSegment (start1, size1);

        if (size2 > 0)
            processSegment (start2, size2);

        fifo.finishedRead (size1 + size2);
        // Raised only after the read is finished, so frames are counted as processed once their
        // FIFO space is given back.
        processedFrames.fetch_add (size1 + size2);
        busy = false;
    }
}

void MeterEngine::adoptGeneration (int generation)
{
    // Epochs seen reset to 0, so the next frames of each side count as a new epoch.
    adoptedGeneration = generation;
    lastMixEpoch = lastRefEpoch = 0;

    {
        const juce::ScopedLock sl (meterLock);
        ok = true;
    }

    resetSide (0);
    resetSide (1);

    {
        const juce::ScopedLock sl (meterLock);
        emptyHistoryLocked();
    }

    clearSums();
    publishCountdown = publishInterval();
}

//==============================================================================
bool MeterEngine::waitUntilProcessed (int timeoutMs)
{
    // This request's number; a served count at or above it means a publish began after the
    // request.
    const auto target = publishRequests.fetch_add (1) + 1;

    // Polls every 2 ms; a `timeoutMs` of zero or less returns false without checking.
    for (int t = 0; t < timeoutMs; t += 2)
    {
        if (processedFrames.load() == pushedFrames.load()
            && ! busy.load()
            && adoptedGeneration.load() == resetGeneration.load()
            && seenDropped.load() == droppedBlocks.load()
            && publishesServed.load() >= target)
            return true;

        juce::Thread::sleep (2);
    }

    return false;
}

} // namespace tallowmere
