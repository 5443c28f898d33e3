#include "PluginHost.h"

namespace tallowmere::host
{

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate,
                                                       int blockSize, juce::String& error,
                                                       juce::PluginDescription* description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "No VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    if (instance != nullptr && description != nullptr)
        *description = *found[0];

    return instance;
}

juce::String describePlugin (juce::AudioPluginInstance& plugin, const juce::PluginDescription& description)
{
    juce::StringArray lines;
    lines.add ("name: " + description.name);
    lines.add ("vendor: " + description.manufacturerName);
    lines.add ("category: " + description.category);
    lines.add ("version: " + description.version);

    for (const auto isInput : { true, false })
    {
        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
        {
            const auto* bus = plugin.getBus (isInput, i);
            lines.add (juce::String (isInput ? "input bus: " : "output bus: ") + bus->getName()
                       + " (" + bus->getDefaultLayout().getDescription() + ")");
        }
    }

    // The framework's VST3 wrapper adds a bypass parameter of its own after the plug-in's.
    const auto& parameters = plugin.getParameters();
    const auto hasWrapperBypass = parameters.contains (plugin.getBypassParameter());
    lines.add ("parameters: " + juce::String (parameters.size() - (hasWrapperBypass ? 1 : 0))
               + (hasWrapperBypass ? " (and the wrapper's bypass)" : ""));
    return lines.joinIntoString ("\n");
}

} // namespace tallowmere::host
