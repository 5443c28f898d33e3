#pragma once

#include "engine/ReferenceProcessor.h"

namespace tallowmere::test
{

/** Waits for a slot's load job to end, as the editor's timer would see it; false when the
    slot is still loading after timeoutMs.
*/
inline bool waitUntilLoaded (ReferenceProcessor& processor, int slot, int timeoutMs = 60000)
{
    for (int waited = 0; waited < timeoutMs; waited += 5)
    {
        if (! processor.getSlotInfo (slot).loading)
            return true;

        juce::Thread::sleep (5);
    }

    return ! processor.getSlotInfo (slot).loading;
}

} // namespace tallowmere::test
