#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tallowmere
{

/** Registers the readers for compressed formats that the framework lacks on this platform:
    the framework's MP3 reader (unless the manager has one already) and an MPEG-4 audio
    reader (.m4a, .mp4, .aac) decoded with FFmpeg. Both only read: no writer, no memory map.
*/
void registerCompressedFormats (juce::AudioFormatManager& manager);

} // namespace tallowmere
