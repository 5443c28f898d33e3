#pragma once

#include <chrono>
#include <thread>

namespace tallowmere::test
{

/** How long, in milliseconds, a test waits for something that must happen before it calls
    it a hang. It is a guard only: every wait ends as soon as its condition holds, so a slow
    or loaded machine makes a test take longer, never fail.
*/
inline constexpr int hangGuardMs = 5 * 60 * 1000;

/** Polls condition until it holds; false when it still does not after timeoutMs. */
template <typename Condition>
bool waitUntil (Condition&& condition, int timeoutMs = hangGuardMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

} // namespace tallowmere::test
