#include "PluginHost.h"
#include "BareXServer.h"

#include <iostream>

int main (int argc, char** argv)
{
    const juce::StringArray arguments (argv + 1, argc - 1);

    if (arguments.isEmpty() || (arguments.size() != 1 && ! (arguments.size() == 3 && arguments[1] == "--editor")))
    {
        std::cerr << "usage: tallowmere-host <bundle.vst3> [--editor <width>x<height>]\n"
                     "  --editor opens the plug-in's window (an X display is needed), resizes it to the\n"
                     "           given size through the host and closes it.\n";
        return 2;
    }

    if (arguments.size() == 3)
        tallowmere::host::provideWindowManagerAtoms();

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    juce::PluginDescription description;
    auto plugin = tallowmere::host::loadPlugin (juce::File (arguments[0]), 48000.0, 512, error, &description);

    if (plugin == nullptr)
    {
        std::cerr << error << "\n";
        return 1;
    }

    std::cout << tallowmere::host::describePlugin (*plugin, description) << std::endl;

    if (arguments.size() == 3)
    {
        const auto width = arguments[2].upToFirstOccurrenceOf ("x", false, true).getIntValue();
        const auto height = arguments[2].fromFirstOccurrenceOf ("x", false, true).getIntValue();
        const auto report = tallowmere::host::openResizeAndCloseEditor (*plugin, width, height);

        if (report.error.isNotEmpty())
        {
            std::cerr << report.error << "\n";
            return 1;
        }

        const auto size = [] (juce::Rectangle<int> r) { return juce::String (r.getWidth()) + " x " + juce::String (r.getHeight()); };
        std::cout << "editor opened: " << size (report.opened) << "\n"
                  << "editor resized by the host: " << size (report.resized) << "\n"
                  << "window size kept after closing: " << size (report.storedAfterClosing) << std::endl;
    }

    return 0;
}
