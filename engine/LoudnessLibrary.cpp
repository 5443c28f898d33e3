/*
 * Wraps the creation and destruction of libebur128 states so that both run under one process-wide
 * mutex.
 */
#include "engine/LoudnessLibrary.h"

#include <mutex>

namespace tallowmere
{

namespace
{
    std::mutex& loudnessLibraryMutex()
    {
        // Made on first use, so it exists before any state is created.
        static std::mutex mutex;
        return mutex;
    }
}

ebur128_state* createLoudnessState (unsigned int channels, unsigned long sampleRate, int mode)
{
    const std::lock_guard<std::mutex> lock (loudnessLibraryMutex());
    return ebur128_init (channels, sampleRate, mode);
}

void destroyLoudnessState (ebur128_state*& state)
{
    // A null state is left alone without taking the lock.
    if (state == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (loudnessLibraryMutex());
    ebur128_destroy (&state);
}

} // namespace tallowmere
