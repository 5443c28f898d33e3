#include "engine/MeterEngine.h"

namespace tallowmere
{

MeterEngine::MeterEngine() : juce::Thread ("Reference loudness meter") {}

MeterEngine::~MeterEngine()
{
    stopThread (-1);
}

void MeterEngine::prepare (double)
{
    stopThread (-1);
    startThread();
}

void MeterEngine::pushBlock (const juce::AudioBuffer<float>&, const juce::AudioBuffer<float>&,
                             int, bool, bool, bool)
{
}

MeterSnapshot MeterEngine::getResults() const
{
    const juce::ScopedLock sl (meterLock);
    return { results[0], results[1], ok };
}

std::vector<LoudnessHistoryEntry> MeterEngine::getHistory (int) const { return {}; }
bool MeterEngine::waitUntilProcessed (int) { return true; }
void MeterEngine::clearHistory() {}

void MeterEngine::run()
{
    while (! threadShouldExit())
        wait (2);
}

} // namespace tallowmere
