#include "PluginHost.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tallowmere-host <bundle.vst3>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    juce::PluginDescription description;
    auto plugin = tallowmere::host::loadPlugin (juce::File (juce::String (argv[1])), 48000.0, 512, error, &description);

    if (plugin == nullptr)
    {
        std::cerr << error << "\n";
        return 1;
    }

    std::cout << tallowmere::host::describePlugin (*plugin, description) << std::endl;
    return 0;
}
