// Replays every input that ever broke a fuzz target: regressions/<input name>/<file>.

#include "FuzzInputs.h"

#include <gtest/gtest.h>

namespace
{

// The folder comes from TALLOWMERE_FUZZ_REGRESSIONS, which the build defines.
const juce::File regressions (TALLOWMERE_FUZZ_REGRESSIONS);

// A folder whose name is not an input would never be replayed, so every folder name must match
// one.
TEST (FuzzRegressions, EveryFolderNamesAnInput)
{
    const auto names = tallowmere::fuzz::getInputNames();

    for (const auto& entry : juce::RangedDirectoryIterator (regressions, false, "*", juce::File::findDirectories))
        EXPECT_TRUE (names.contains (entry.getFile().getFileName())) << entry.getFile().getFullPathName();
}

// Every saved file is fed under its folder's name and must come back with an empty problem string.
TEST (FuzzRegressions, SavedInputsAreHandled)
{
    for (const auto& name : tallowmere::fuzz::getInputNames())
    {
        for (const auto& entry : juce::RangedDirectoryIterator (regressions.getChildFile (name), false, "*",
                                                                juce::File::findFiles))
        {
            juce::MemoryBlock input;
            // A file that cannot be read stops the test instead of being replayed as empty bytes.
            ASSERT_TRUE (entry.getFile().loadFileAsData (input));
            const auto problem = tallowmere::fuzz::feedInput (name, static_cast<const uint8_t*> (input.getData()),
                                                              input.getSize());
            EXPECT_TRUE (problem.isEmpty()) << entry.getFile().getFullPathName() << ": " << problem;
        }
    }
}

} // namespace
