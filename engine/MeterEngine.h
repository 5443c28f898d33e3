#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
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

//==============================================================================
/** EBU R128 meter for the mix (side A) and the reference (side B), measured on its
    own thread from a lock-free FIFO that the audio thread fills.
*/
class MeterEngine : public juce::Thread
{
public:
    MeterEngine();
    ~MeterEngine() override;

    /** Stops the thread, resets every measurement for the new rate and restarts it. */
    void prepare (double sampleRate);

    /** Audio thread: queues one block of both sides. Never locks or allocates. */
    void pushBlock (const juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& reference,
                    int numSamples, bool resetMix, bool resetReference, bool waitForSpace);

    MeterSnapshot getResults() const;
    std::vector<LoudnessHistoryEntry> getHistory (int maxPoints) const;
    bool waitUntilProcessed (int timeoutMs);
    void clearHistory();

    std::atomic<int> resetGeneration { 1 };
    std::atomic<juce::int64> publishRequests { 0 };

private:
    void run() override;

    mutable juce::CriticalSection meterLock;
    MeterResults results[2];
    bool ok = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterEngine)
};

} // namespace tallowmere
