/*
 * Classifies a processor slot by cross-checking its loading flag, message and path from
 * getSlotInfo against its published reference, all read under the slot lock. Each consistent
 * combination maps to empty, loading, loaded or failed. Any other combination is reported as
 * inconsistent rather than forced into a neighbouring state, so a test can assert that a slot
 * never shows a contradictory pair.
 */
#pragma once

#include "support/ProcessorAccess.h"

namespace tallowmere::test
{

enum class SlotState { empty, loading, loaded, failed, inconsistent };

inline const char* toString (SlotState state)
{
    switch (state)
    {
        case SlotState::empty:        return "Empty";
        case SlotState::loading:      return "Loading";
        case SlotState::loaded:       return "Loaded";
        case SlotState::failed:       return "Failed";
        case SlotState::inconsistent: return "inconsistent";
    }

    return "?";
}

/** Tells a slot's state from its record and its published reference, read together under
    the slot lock so that no publication falls between the two reads.
*/
inline SlotState readSlotState (ReferenceProcessor& processor, int slot, ReferencePtr* published = nullptr)
{
    const juce::ScopedLock sl (ReferenceProcessorTestAccess::slotLock (processor));
    const auto info = processor.getSlotInfo (slot);
    const auto reference = ReferenceProcessorTestAccess::slotReferences (processor)[(size_t) slot].load();

    if (published != nullptr)
        *published = reference;

    // The checks run in priority order: loading before message, and message before reference. A
    // slot that is loading and also has a message is therefore inconsistent, not failed.
    if (info.loading)
        return info.message.isEmpty() && info.path.isNotEmpty() ? SlotState::loading : SlotState::inconsistent;

    if (info.message.isNotEmpty())
        return reference == nullptr && info.path.isNotEmpty() ? SlotState::failed : SlotState::inconsistent;

    if (reference == nullptr)
        return info.path.isEmpty() ? SlotState::empty : SlotState::inconsistent;

    return info.path.isNotEmpty() ? SlotState::loaded : SlotState::inconsistent;
}

} // namespace tallowmere::test
