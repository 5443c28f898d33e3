/*
 * Command-line entry for a test host: it loads a VST3 bundle, prints its description and, with an
 * option, either opens, resizes and closes the plug-in's editor or measures CPU use with the
 * editor in several states, printing each result. The hosting work is done by the PluginHost
 * functions; here only arguments are parsed and reports formatted. Exit codes are 0 on success, 1
 * when loading fails or a report carries an error, and 2 for bad arguments.
 */
#include "PluginHost.h"
#include "BareXServer.h"

#include <iostream>

int main (int argc, char** argv)
{
    const juce::StringArray arguments (argv + 1, argc - 1);

    // An option counts only with exactly three arguments (bundle, option, value); with two, option
    // stays empty and the check below rejects it, e.g. "tallowmere-host a.vst3 --cpu" prints the
    // usage.
    const auto option = arguments.size() == 3 ? arguments[1] : juce::String();

    if (arguments.isEmpty() || (arguments.size() != 1 && ! (option == "--editor" || option == "--cpu")))
    {
        std::cerr << "usage: tallowmere-host <bundle.vst3> [--editor <width>x<height> | --cpu <seconds>]\n"
                     "  --editor opens the plug-in's window (an X display is needed), resizes it to the\n"
                     "           given size through the host and closes it.\n"
                     "  --cpu    opens the host's window empty for the given time, then the plug-in's window\n"
                     "           as long at rest, then playing a reference, then hidden while playing, and\n"
                     "           prints the CPU used in each as a share of one core.\n";
        return 2;
    }

    // The atoms must be interned before the framework opens its display below, and only the two
    // options open windows.
    if (option.isNotEmpty())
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

    if (option == "--cpu")
    {
        // Seconds below 1, or text that parses as 0, are raised to 1.
        const auto report = tallowmere::host::measureEditorCpu (*plugin, juce::jmax (1.0, arguments[2].getDoubleValue()));

        if (report.error.isNotEmpty())
        {
            std::cerr << report.error << "\n";
            return 1;
        }

        // A share of 0.125 prints as "12.5 %".
        const auto percent = [] (double share) { return juce::String (100.0 * share, 1) + " %"; };
        const auto line = [&] (const char* what, const tallowmere::host::CpuShare& share)
        {
            std::cout << what << ": process " << percent (share.process) << " of a core, message thread "
                      << percent (share.messageThread) << "\n";
        };

        line ("host window alone, transport stopped", report.hostWindowAlone);
        line ("editor open, transport stopped", report.atRest);
        line ("editor open, playing a reference", report.playing);
        line ("editor hidden, playing a reference", report.hiddenWhilePlaying);
        std::cout << std::flush;
    }
    else if (option == "--editor")
    {
        // "800x600" gives 800 and 600; without an x the first call returns the whole text and the
        // second an empty one, so height becomes 0.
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
