#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tallowmere
{

struct FFmpegLibrary;

/** Where the readers find FFmpeg when they first need it; null when it is not installed. */
using FFmpegProvider = const FFmpegLibrary* (*)();

const FFmpegLibrary* systemFFmpeg();

/** Registers readers, decoded with FFmpeg, for the compressed formats that the framework
    lacks on this platform: MP3 (.mp3) and MPEG-4 audio (.m4a, .mp4, .aac). The framework's own
    MP3 decoder is not used: it writes out of bounds on damaged frames. Both only read: no
    writer, no memory map. Without FFmpeg these files are refused like any unreadable file.
*/
void registerCompressedFormats (juce::AudioFormatManager& manager, FFmpegProvider provideFFmpeg = systemFFmpeg);

} // namespace tallowmere
