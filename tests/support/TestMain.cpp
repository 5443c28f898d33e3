#include "tools/host/BareXServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The suite's processes share one bare X server (Xvfb) and act as their own host. Listing
    // the tests opens no window, and needs no connection.
    if (! ::testing::GTEST_FLAG (list_tests))
    {
        tallowmere::host::provideWindowManagerAtoms();
        tallowmere::host::tolerateXErrors();
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
