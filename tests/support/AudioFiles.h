#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace tallowmere::test
{

/** Signal generator: returns the sample of one channel at one frame. */
using SampleFunction = std::function<float (int channel, juce::int64 frame)>;

/** Writes a file with the framework's writer for the file's extension (.wav, .aif/.aiff,
    .flac, .ogg), generating it in blocks so that long files need little memory.
    Returns false when no writer could be made.
*/
bool writeAudioFile (const juce::File& file, double sampleRate, int numChannels,
                     juce::int64 numFrames, const SampleFunction& sample, int bitsPerSample = 24,
                     int qualityOptionIndex = 0);

/** Writes a buffer as a 32-bit float WAV (keeps NaN and values above full scale). */
bool writeFloatWav (const juce::File& file, double sampleRate, const juce::AudioBuffer<float>& buffer);

/** Puts a two-byte chunk before a WAV's data chunk, which moves its audio two bytes off a
    multiple of four, as FFmpeg's WAVs have it. False when the file holds no data chunk.
*/
bool padWavBeforeData (const juce::File& file);

/** Reads a whole file into a buffer; an empty buffer when it does not open. */
juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* sampleRate = nullptr);

SampleFunction sine (double frequency, double sampleRate, float amplitude, double phaseRadians = 0.0);

} // namespace tallowmere::test
