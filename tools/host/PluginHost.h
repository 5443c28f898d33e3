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

} // namespace tallowmere::host
