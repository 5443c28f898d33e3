#pragma once

#include <juce_core/juce_core.h>

namespace tallowmere::test
{

/** A fresh folder under the system's temporary folder, deleted with everything in it.
    Its name is unique across processes, since ctest runs many test processes at once and a
    name merely not yet taken can be chosen by two of them.
*/
class TempFolder
{
public:
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tallowmere-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File getFile (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

} // namespace tallowmere::test
