// libFuzzer entry point; TALLOWMERE_FUZZ_INPUT names the input that this target feeds.

#include "FuzzInputs.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto problem = tallowmere::fuzz::feedInput (TALLOWMERE_FUZZ_INPUT, data, size);

    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "%s: %s\n", TALLOWMERE_FUZZ_INPUT, problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
