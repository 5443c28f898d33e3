// Writes the seed corpora of the fuzz targets into the folder given as the argument.

#include "FuzzInputs.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }

    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    return tallowmere::fuzz::writeSeedCorpora (root) ? 0 : 1;
}
