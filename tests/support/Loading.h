#pragma once

#include "engine/ReferenceProcessor.h"
#include "support/Waiting.h"

namespace tallowmere::test
{

/** Waits for a slot's load job to end, as the editor's timer would see it; false when the
    slot is still loading after timeoutMs.
*/
inline bool waitUntilLoaded (ReferenceProcessor& processor, int slot, int timeoutMs = hangGuardMs)
{
    return waitUntil ([&] { return ! processor.getSlotInfo (slot).loading; }, timeoutMs);
}

/** Waits until the loader has no job queued or running; false when it still has after the guard. */
inline bool waitForLoads (ReferenceProcessor& processor)
{
    return processor.waitForLoads (hangGuardMs);
}

} // namespace tallowmere::test
