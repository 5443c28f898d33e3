#include "PluginHost.h"

namespace juce
{
    // The framework's own dispatch step on Linux; the host runs it until nothing is queued.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tallowmere::host
{

namespace
{
    void dispatchPendingMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    juce::Rectangle<int> storedWindowSize (juce::AudioPluginInstance& plugin)
    {
        if (auto document = pluginStateDocument (plugin))
            return { document->getIntAttribute ("width"), document->getIntAttribute ("height") };

        return {};
    }

    /** A top-level window that holds the plug-in's view, as a DAW's plug-in window does. */
    struct HostWindow : juce::Component
    {
        void resized() override
        {
            if (auto* content = getChildComponent (0))
                content->setBounds (getLocalBounds());
        }
    };
}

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

std::unique_ptr<juce::XmlElement> stateDocumentIn (const juce::MemoryBlock& hostState)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return nullptr;

    juce::MemoryBlock component;
    component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

std::unique_ptr<juce::XmlElement> pluginStateDocument (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    return stateDocumentIn (hostState);
}

//==============================================================================
EditorReport openResizeAndCloseEditor (juce::AudioPluginInstance& plugin, int width, int height)
{
    EditorReport report;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
    {
        report.error = "The plug-in made no editor";
        return report;
    }

    {
        HostWindow window;
        window.setBounds (editor->getLocalBounds().withPosition (40, 40));
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        window.addAndMakeVisible (*editor);
        dispatchPendingMessages();
        report.opened = editor->getLocalBounds();

        window.setSize (width, height);
        dispatchPendingMessages();
        report.resized = editor->getLocalBounds();

        window.removeChildComponent (editor.get());
    }

    editor.reset();
    dispatchPendingMessages();
    report.storedAfterClosing = storedWindowSize (plugin);
    return report;
}

} // namespace tallowmere::host
