#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

void ReferenceProcessor::loadReference (int, const juce::File&, bool) {}
void ReferenceProcessor::clearReference (int) {}

SlotInfo ReferenceProcessor::getSlotInfo (int slot) const
{
    const juce::ScopedLock sl (slotLock);
    return slotInfos[(size_t) juce::jlimit (0, numSlots - 1, slot)];
}

void ReferenceProcessor::selectSection (int, int) {}
void ReferenceProcessor::setSection (int, int, double, double, juce::String) {}
void ReferenceProcessor::setLoop (int, bool) {}
void ReferenceProcessor::setOffset (int, double) {}

std::pair<float, float> ReferenceProcessor::getBandRange (int index) const
{
    const juce::ScopedLock sl (slotLock);
    return bandRanges[(size_t) juce::jlimit (0, numBands - 1, index)];
}

void ReferenceProcessor::setBandRange (int, float, float) {}
void ReferenceProcessor::setReferenceGainDb (int, float) {}
float ReferenceProcessor::getReferenceGainDb (int) const { return 0.0f; }
void ReferenceProcessor::setMixGainDb (int, float) {}
float ReferenceProcessor::getMixGainDb (int) const { return 0.0f; }
void ReferenceProcessor::resetGains() {}
void ReferenceProcessor::seekReference (double) {}
bool ReferenceProcessor::waitForLoads (int) { return true; }
void ReferenceProcessor::pushSlotRegion (int) {}
void ReferenceProcessor::publishReference (int, ReferencePtr) {}

} // namespace tallowmere
