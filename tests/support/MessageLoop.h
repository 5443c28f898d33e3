#pragma once

#include "support/Waiting.h"

#include <juce_events/juce_events.h>

namespace juce
{
    // The framework's own dispatch step on Linux; the tests are the message loop.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tallowmere::test
{

/** Runs everything queued on the message thread until nothing is left. */
inline void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** Runs the message loop until condition holds, for what arrives from elsewhere (a child
    process, another thread); false when it still does not after timeoutMs.
*/
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs = hangGuardMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}

} // namespace tallowmere::test
