#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tallowmere::host
{

/** Loads the first plug-in class of a VST3 bundle through the framework's VST3 hosting,
    the way a DAW does. Returns null and sets error when it fails.
*/
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate,
                                                       int blockSize, juce::String& error,
                                                       juce::PluginDescription* description = nullptr);

/** The facts a host shows about a plug-in, one per line. */
juce::String describePlugin (juce::AudioPluginInstance& plugin, const juce::PluginDescription& description);

/** The plug-in's own state document, unwrapped from a state that the host's VST3 wrapper
    saved; null when the state holds none.
*/
std::unique_ptr<juce::XmlElement> stateDocumentIn (const juce::MemoryBlock& hostState);

/** The plug-in's own state document, unwrapped from its current host state. */
std::unique_ptr<juce::XmlElement> pluginStateDocument (juce::AudioPluginInstance& plugin);

//==============================================================================
/** What a host saw of the plug-in's window: its size when it opened, after the host
    resized it and the size that the plug-in keeps once the window has closed.
*/
struct EditorReport
{
    juce::String error;
    juce::Rectangle<int> opened, resized, storedAfterClosing;
};

/** Opens the plug-in's editor in a desktop window the way a DAW embeds it (the framework's
    VST3 view inside an XEmbed window on Linux), resizes it through the host to width x
    height, then closes it. Needs an X display (Xvfb will do).
*/
EditorReport openResizeAndCloseEditor (juce::AudioPluginInstance& plugin, int width, int height);

//==============================================================================
/** The CPU time that the process spent, as a share of one core (1.0 is a whole core), in
    total and on the message thread (the thread that calls measureEditorCpu).
*/
struct CpuShare
{
    double process = 0.0, messageThread = 0.0;
};

struct CpuReport
{
    juce::String error;
    CpuShare hostWindowAlone, atRest, playing, hiddenWhilePlaying;
};

/** First runs the message loop for `seconds` with the host's window open at the editor's
    stored size but empty, the transport stopped and no editor made yet: the host's own share,
    which the editor's figures include. Then opens the plug-in's editor in that window and runs the message loop for
    `seconds` twice, measuring the process's CPU time each time: first at rest (the
    transport stopped, the host sending silence, as DAWs do), then with a reference file that it
    writes itself loaded into slot 1, side B heard and the transport playing a tone. An audio
    thread calls processBlock in real time, in blocks of 512 frames, in both phases. Last, as
    long again, the window is hidden while the transport plays on, as a DAW hides a closed
    plug-in window. Needs an X display.
*/
CpuReport measureEditorCpu (juce::AudioPluginInstance& plugin, double seconds);

} // namespace tallowmere::host
