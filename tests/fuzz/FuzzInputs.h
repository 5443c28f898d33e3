#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tallowmere::fuzz
{

/** The outside inputs that the fuzz targets feed to one long-lived processor, by name:
    "state-bytes" (setStateInformation on the bytes), "state-document" (the bytes as the XML
    text inside the framework's binary wrapper), "preset" (loadPreset on the bytes as a file)
    and "reference-wav", "-aiff", "-flac", "-ogg", "-mp3", "-m4a" (the bytes saved with that
    extension and loaded into a slot). After each input the processor plays a few blocks.

    Returns an empty string, or which rule the input broke (a stuck load, a slot in no valid
    state, a non-finite output sample, a failure without a message).
*/
juce::String feedInput (const juce::String& inputName, const uint8_t* data, size_t size);

/** Every input name that feedInput accepts. */
juce::StringArray getInputNames();

/** Writes a folder of valid seed inputs per input name under root, except for the MP3 and
    MPEG-4 seeds, which tools/run-gates.sh makes from the WAV seeds with ffmpeg.
*/
bool writeSeedCorpora (const juce::File& root);

} // namespace tallowmere::fuzz
