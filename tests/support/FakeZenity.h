#pragma once

#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tallowmere::test
{

/** A stand-in for the desktop's zenity, first on the search path, so that the framework
    takes the native chooser route (kdialog is not found). It records its arguments and
    prints the answer that the test leaves for it, waiting until there is one. The search
    path keeps it for the rest of the process.
*/
struct FakeZenity
{
    TempFolder tools;

    FakeZenity()
    {
        const auto script = tools.getFile ("zenity");
        script.replaceWithText ("#!/bin/sh\n"
                                "printf '%s\\n' \"$@\" > '" + arguments().getFullPathName() + ".part'\n"
                                "mv '" + arguments().getFullPathName() + ".part' '" + arguments().getFullPathName() + "'\n"
                                "while [ ! -f '" + answer().getFullPathName() + "' ]; do sleep 0.01; done\n"
                                "cat '" + answer().getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        // The framework looks for the desktop's choosers with "which", which not every system has.
        const auto which = tools.getFile ("which");
        which.replaceWithText ("#!/bin/sh\ncommand -v \"$1\" > /dev/null\n", false, false, "\n");
        which.setExecutePermission (true);

        const auto path = tools.get().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", path.toRawUTF8(), 1);
    }

    juce::File arguments() const { return tools.getFile ("arguments"); }
    juce::File answer() const { return tools.getFile ("answer"); }

    /** Forgets the last launch and its answer. */
    void reset() const
    {
        arguments().deleteFile();
        answer().deleteFile();
    }

    bool launched() const { return arguments().existsAsFile(); }

    /** Waits until zenity runs and returns its arguments, one a line. */
    juce::StringArray waitForLaunch() const
    {
        EXPECT_TRUE (pumpUntil ([this] { return launched(); }));
        return juce::StringArray::fromLines (arguments().loadFileAsString().trimEnd());
    }

    void choose (const juce::File& file) const
    {
        const auto part = tools.getFile ("answer.part");
        part.replaceWithText (file.getFullPathName() + "\n", false, false, "\n");
        part.moveFileTo (answer());
    }
};

} // namespace tallowmere::test
