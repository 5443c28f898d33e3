#pragma once

#include <ebur128.h>

namespace tallowmere
{

/** libebur128 fills shared static tables inside ebur128_init without synchronisation, and
    states are made on several threads (loader, meter) and in several plug-in instances at
    once. Every state is therefore created and destroyed through these two functions, which
    serialise the calls process-wide. Never call them on the audio thread.
*/
ebur128_state* createLoudnessState (unsigned int channels, unsigned long sampleRate, int mode);
void destroyLoudnessState (ebur128_state*& state);

} // namespace tallowmere
