#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{

const juce::File bundleFile { juce::String (TALLOWMERE_BUNDLE_PATH) };

TEST (PluginBundle, LoadsThroughVst3Hosting)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    juce::PluginDescription description;
    auto plugin = tallowmere::host::loadPlugin (bundleFile, 48000.0, 512, error, &description);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (description.name, "Tallowmere Reference");
}

} // namespace
