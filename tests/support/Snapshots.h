#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace tallowmere::test
{

/** Writes an image as a PNG under snapshots/ in the build folder, for a person to look at;
    fileName may start with a folder. An earlier file of that name is replaced.
*/
inline void writeSnapshot (const juce::Image& image, const juce::String& fileName)
{
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory().getParentDirectory().getChildFile ("snapshots").getChildFile (fileName);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream)) << file.getFullPathName();
}

/** Writes what the component paints, its children included. */
inline void writeSnapshot (juce::Component& component, const juce::String& fileName)
{
    writeSnapshot (component.createComponentSnapshot (component.getLocalBounds()), fileName);
}

} // namespace tallowmere::test
