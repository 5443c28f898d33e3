#pragma once

#include "engine/LoudnessLibrary.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

namespace tallowmere
{

//==============================================================================
/** One side's published readings. */
struct MeterResults
{
    static constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

    double integratedLufs = minusInfinity;
    double shortTermLufs = minusInfinity;
    double momentaryLufs = minusInfinity;
    double truePeakDbtp = minusInfinity;
    double samplePeakDbfs = minusInfinity;
    double maxShortTermLufs = minusInfinity;
    double maxMomentaryLufs = minusInfinity;
    double recentTruePeakDbtp = minusInfinity;
    bool correlationValid = false;
    double loudnessRangeLu = 0.0;
    double rmsDbfs = minusInfinity;
    double correlation = 0.0;
    double seconds = 0.0;
};

struct MeterSnapshot
{
    MeterResults mix;
    MeterResults reference;
    bool ok = true;
};

struct LoudnessHistoryEntry
{
    double seconds = 0.0;
    double mixShortTermLufs = MeterResults::minusInfinity;
    double referenceShortTermLufs = MeterResults::minusInfinity;
};

/** The resets in force when a meter FIFO frame was pushed. */
struct SampleTag
{
    std::int32_t generation = 0;
    std::int32_t mixEpoch = 0;
    std::int32_t refEpoch = 0;

    bool operator== (const SampleTag&) const = default;
};

//==============================================================================
/** EBU R128 meter for the mix (side A) and the reference (side B), measured on its
    own thread from a lock-free FIFO that the audio thread fills.

    Resets travel with the audio: every frame carries a SampleTag, and the meter thread
    resets a side exactly at the first frame of a new epoch, and skips frames from
    before the reset generation it measures under.
*/
class MeterEngine : public juce::Thread
{
public:
    static constexpr int fifoFrames = 262144;
    static constexpr int maxFramesPerPass = 4096;
    static constexpr int historyCapacity = 36000;

    MeterEngine();
    ~MeterEngine() override;

    /** Stops the thread, resets every measurement for the new rate and restarts it. */
    void prepare (double sampleRate);

    /** Audio thread: queues one block of both sides. Never locks or allocates; sleeps
        in 1 ms steps for room only when waitForSpace is set (offline rendering).
    */
    void pushBlock (const juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& reference,
                    int numSamples, bool resetMix, bool resetReference, bool waitForSpace);

    MeterSnapshot getResults() const;

    /** The history oldest first, decimated to at most maxPoints entries. */
    std::vector<LoudnessHistoryEntry> getHistory (int maxPoints) const;

    /** Asks for a publish and waits until every pushed frame has been measured and the
        publish is done. False when timeoutMs runs out first.
    */
    bool waitUntilProcessed (int timeoutMs);
    void clearHistory();

    std::atomic<int> resetGeneration { 1 };
    std::atomic<juce::int64> publishRequests { 0 };

private:
    friend struct MeterEngineTestAccess;

    //==============================================================================
    // Feeding and thread (MeterEngine.cpp)
    void run() override;
    void adoptGeneration (int generation);
    int publishInterval() const noexcept;

    juce::AbstractFifo fifo { fifoFrames };
    juce::AudioBuffer<float> fifoBuffer { 4, fifoFrames };
    float* const* fifoChannels = nullptr;
    std::vector<SampleTag> tags;
    std::vector<float> scratch;

    std::atomic<int> droppedBlocks { 0 };
    int mixEpoch = 1;
    int refEpoch = 1;
    std::atomic<juce::int64> pushedFrames { 0 };
    std::atomic<juce::int64> processedFrames { 0 };
    std::atomic<juce::int64> publishesServed { 0 };
    std::atomic<bool> busy { false };
    double sampleRate = 48000.0;
    std::atomic<int> adoptedGeneration { 0 };
    std::atomic<int> seenDropped { 0 };
    int publishCountdown = 2400;

    //==============================================================================
    // Measurement, readings and history (MeterMeasurement.cpp)
    void resetSide (int side);
    void processSegment (int start, int size);
    void feedSide (int side, int start, int numFrames);
    void publishResults();
    void emptyHistoryLocked() noexcept;
    void clearSums() noexcept;

    ebur128_state* states[2] = { nullptr, nullptr };
    std::uint64_t framesMeasured[2] = { 0, 0 };
    double intervalTruePeak[2] = { 0.0, 0.0 };
    int lastMixEpoch = 0;
    int lastRefEpoch = 0;
    int publishCount = 0;
    double sumLL[2] = { 0.0, 0.0 };
    double sumRR[2] = { 0.0, 0.0 };
    double sumLR[2] = { 0.0, 0.0 };
    int intervalFrames = 0;

    mutable juce::CriticalSection meterLock;
    MeterResults results[2];
    bool ok = true;
    std::vector<LoudnessHistoryEntry> history;
    std::uint64_t historyWriteIndex = 0;
    bool historyWrapped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterEngine)
};

} // namespace tallowmere
