/*
 * Keeps each slot's editable record and its loaded audio in step on the message thread. Record
 * fields (path, sections, loop, offset) and the band ranges change under slotLock, and
 * pushSlotRegion copies the chosen region, loop and offset into the slot's LoadedReference
 * atomics, which the audio thread reads. A load bumps the slot's generation, then queues a job on
 * the single-thread loader carrying that number; clearing bumps it too and publishes null. Gains
 * live in pendingGainDb and pendingMixGainDb and, once a reference is loaded, in its own atomics
 * as well. publishReference swaps the slot pointer and parks the replaced reference in
 * releasePool.
 */
#include "engine/ReferenceProcessor.h"

#include <algorithm>
#include <cmath>

namespace tallowmere
{

namespace
{
    bool isSlotIndex (int slot) noexcept    { return slot >= 0 && slot < ReferenceProcessor::numSlots; }

    // NaN becomes 0; otherwise the value is held to [0, length], and a negative length counts as
    // 0. With length 10: 12.5 gives 10.0, -3.0 gives 0.0.
    double clampSeconds (double seconds, double length) noexcept
    {
        return std::isnan (seconds) ? 0.0 : juce::jlimit (0.0, juce::jmax (0.0, length), seconds);
    }
}

//==============================================================================
void ReferenceProcessor::loadReference (int slot, const juce::File& file, bool keepSettings)
{
    if (! isSlotIndex (slot))
        return;

    const auto index = (size_t) slot;
    // The pre-increment gives the number this job carries. A later load or clear bumps the counter
    // again, so an older job's number no longer matches the slot's.
    const auto generation = ++loadGeneration[index];

    {
        const juce::ScopedLock sl (slotLock);
        auto& info = slotInfos[index];

        // Keeping settings copies the current reference's gains into the pending values, because
        // the new reference is built later by the job. Sections, offset and loop stay as they are.
        // With no current reference, the pending values are left alone.
        if (keepSettings)
        {
            if (auto current = slotReferences[index].load())
            {
                pendingGainDb[index].store (current->gainDb.load());
                pendingMixGainDb[index].store (current->mixGainDb.load());
            }
        }
        else
        {
            // A fresh load zeroes both gains and every section's bounds, while section names stay.
            // It also drops the selected section, the offset and looping.
            pendingGainDb[index].store (0.0f);
            pendingMixGainDb[index].store (0.0f);

            for (auto& section : info.sections)
                section.start = section.end = 0.0;

            info.sectionIndex = -1;
            info.offsetSeconds = 0.0;
            info.loop = false;
        }

        // The previous reference keeps playing, with its length and waveform, until the job ends.
        info.path = file.getFullPathName();
        info.message.clear();
        info.loading = true;
    }

    // The lambda captures the file and generation by value. loaderPool has one thread, so load
    // jobs run one at a time.
    loaderPool.addJob ([this, slot, file, generation] { runLoadJob (slot, file, generation); });
}

void ReferenceProcessor::clearReference (int slot)
{
    if (! isSlotIndex (slot))
        return;

    const auto index = (size_t) slot;
    // After this bump, a load job still running for this slot carries an older generation than the
    // slot.
    ++loadGeneration[index];

    const juce::ScopedLock sl (slotLock);
    auto& info = slotInfos[index];
    info.path.clear();
    info.message.clear();
    info.lengthSeconds = 0.0;
    info.waveform.clear();
    info.loading = false;
    // This is called while slotLock is held. Length and waveform are cleared, but sections, offset
    // and loop stay in the record.
    publishReference (slot, nullptr);
}

SlotInfo ReferenceProcessor::getSlotInfo (int slot) const
{
    const juce::ScopedLock sl (slotLock);
    // An out-of-range slot is clamped, not refused: -1 reads slot 0 and 7 reads slot 2. A copy is
    // returned, so the caller holds no lock afterwards.
    return slotInfos[(size_t) juce::jlimit (0, numSlots - 1, slot)];
}

//==============================================================================
void ReferenceProcessor::selectSection (int slot, int index)
{
    if (! isSlotIndex (slot))
        return;

    const juce::ScopedLock sl (slotLock);
    // -1 means no section; anything above the last index is held to the last section.
    slotInfos[(size_t) slot].sectionIndex = juce::jlimit (-1, SlotInfo::numSections - 1, index);
    pushSlotRegion (slot);

    // Selecting a section restarts playback at the region start, which pushSlotRegion has just
    // stored.
    if (auto reference = slotReferences[(size_t) slot].load())
        reference->pendingSeek.store (reference->regionStart.load());
}

void ReferenceProcessor::setSection (int slot, int section, double start, double end, juce::String name)
{
    if (! isSlotIndex (slot) || section < 0 || section >= SlotInfo::numSections)
        return;

    const juce::ScopedLock sl (slotLock);
    auto& info = slotInfos[(size_t) slot];
    const auto length = info.lengthSeconds;
    auto& target = info.sections[(size_t) section];

    // Start is clamped into the file. An end that is NaN or before start leaves the section empty
    // (end == start), and pushSlotRegion treats an empty section as the whole file. With length
    // 60: start 70 and end 80 give 60..60; start 10 and end 90 give 10..60.
    target.start = clampSeconds (start, length);

    if (std::isnan (end) || end < target.start)
        target.end = target.start;
    else
        target.end = juce::jmin (end, length);

    // Names are cut to maxNameLength characters.
    target.name = name.substring (0, ReferenceSection::maxNameLength);
    pushSlotRegion (slot);
}

void ReferenceProcessor::setLoop (int slot, bool loop)
{
    const juce::ScopedLock sl (slotLock);
    slotInfos[(size_t) slot].loop = loop;
    pushSlotRegion (slot);
}

void ReferenceProcessor::setOffset (int slot, double seconds)
{
    const juce::ScopedLock sl (slotLock);
    slotInfos[(size_t) slot].offsetSeconds = seconds;
    pushSlotRegion (slot);
}

//==============================================================================
std::pair<float, float> ReferenceProcessor::getBandRange (int index) const
{
    const juce::ScopedLock sl (slotLock);
    return bandRanges[(size_t) juce::jlimit (0, numBands - 1, index)];
}

void ReferenceProcessor::setBandRange (int index, float low, float high)
{
    if (index < 0 || index >= numBands)
        return;

    const juce::ScopedLock sl (slotLock);
    bandRanges[(size_t) index] = { low, high };
}

//==============================================================================
void ReferenceProcessor::setReferenceGainDb (int slot, float dB)
{
    // Reference gain is held to -60..+30 dB. The pending value is written as well, so it survives
    // until a reference exists and is read when none is loaded.
    const auto value = juce::jlimit (-60.0f, 30.0f, dB);
    pendingGainDb[(size_t) slot].store (value);

    if (auto reference = slotReferences[(size_t) slot].load())
        reference->gainDb.store (value);
}

float ReferenceProcessor::getReferenceGainDb (int slot) const
{
    // Reads the loaded reference's own value when there is one, and the pending value otherwise.
    if (auto reference = slotReferences[(size_t) slot].load())
        return reference->gainDb.load();

    return pendingGainDb[(size_t) slot].load();
}

void ReferenceProcessor::setMixGainDb (int slot, float dB)
{
    // Mix gain can only cut: it is held to -60..0 dB.
    const auto value = juce::jlimit (-60.0f, 0.0f, dB);
    pendingMixGainDb[(size_t) slot].store (value);

    if (auto reference = slotReferences[(size_t) slot].load())
        reference->mixGainDb.store (value);
}

float ReferenceProcessor::getMixGainDb (int slot) const
{
    if (auto reference = slotReferences[(size_t) slot].load())
        return reference->mixGainDb.load();

    return pendingMixGainDb[(size_t) slot].load();
}

namespace
{
    int selectedSlot (juce::AudioProcessorValueTreeState& parameters)
    {
        // The raw parameter value is truncated, then clamped: 1.7 gives slot 1 and 5 gives slot 2.
        const auto raw = parameters.getRawParameterValue ("slot")->load();
        return juce::jlimit (0, ReferenceProcessor::numSlots - 1, (int) raw);
    }
}

void ReferenceProcessor::resetGains()
{
    // Acts only on the slot chosen by the "slot" parameter.
    const auto slot = selectedSlot (parameters);
    setReferenceGainDb (slot, 0.0f);
    setMixGainDb (slot, 0.0f);
}

void ReferenceProcessor::seekReference (double seconds)
{
    // Only the parameter-selected slot seeks. The target is clamped to that reference's length and
    // left in pendingSeek.
    if (auto reference = slotReferences[(size_t) selectedSlot (parameters)].load())
        reference->pendingSeek.store (clampSeconds (seconds, reference->lengthSeconds));
}

bool ReferenceProcessor::waitForLoads (int timeoutMs)
{
    // Polls every 5 ms, so the wait lasts about timeoutMs plus a final check. A timeout of 0 or
    // less just checks once.
    for (int t = 0; t < timeoutMs; t += 5)
    {
        if (loaderPool.getNumJobs() == 0)
            return true;

        juce::Thread::sleep (5);
    }

    return loaderPool.getNumJobs() == 0;
}

//==============================================================================
void ReferenceProcessor::pushSlotRegion (int slot)
{
    // Each caller here holds slotLock. Without a loaded reference nothing is stored.
    auto reference = slotReferences[(size_t) slot].load();

    if (reference == nullptr)
        return;

    const auto& info = slotInfos[(size_t) slot];
    // The default region is the whole file. A selected section 2..5 s gives region 2..5, while an
    // empty section 3..3 gives 0..length.
    auto start = 0.0, end = info.lengthSeconds;

    // A section whose start is not below its end stands for the whole file.
    if (info.sectionIndex >= 0 && info.sectionIndex < SlotInfo::numSections)
    {
        const auto& section = info.sections[(size_t) info.sectionIndex];

        if (section.start < section.end)
        {
            start = section.start;
            end = section.end;
        }
    }

    reference->regionStart.store (start);
    reference->regionEnd.store (end);
    reference->loop.store (info.loop);
    reference->offset.store (info.offsetSeconds);
}

void ReferenceProcessor::publishReference (int slot, ReferencePtr reference)
{
    // The audio thread may still hold the old reference: the pool keeps it alive until
    // only the pool owns it, so the audio thread's release never frees audio memory.
    // The local copy keeps the old one out of this call's sweep.
    const auto old = slotReferences[(size_t) slot].load();

    if (old != nullptr)
        releasePool.push_back (old);

    slotReferences[(size_t) slot].store (std::move (reference));

    // use_count reads 1 once neither a slot nor the audio thread holds the reference. The sweep
    // runs only when something is published, so parked references wait for the next publish.
    releasePool.erase (std::remove_if (releasePool.begin(), releasePool.end(),
                                       [] (const ReferencePtr& r) { return r.use_count() == 1; }),
                       releasePool.end());
}

} // namespace tallowmere
