#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tallowmere
{

/** Registers the readers for compressed formats that the framework lacks on this platform. */
void registerCompressedFormats (juce::AudioFormatManager& manager);

} // namespace tallowmere
