/*
 * Writes and reads the audio files that tests use. writeAudioFile picks a writer by extension and
 * pulls samples from a SampleFunction in fixed blocks; sine builds such a function. writeFloatWav
 * writes a ready buffer, padWavBeforeData edits a written WAV's bytes in place, and readAudioFile
 * reads a file back into one buffer.
 */
#include "support/AudioFiles.h"

#include <algorithm>

namespace tallowmere::test
{

namespace
{
    // Compares the extension in lower case, dot included, so "Take.WAV" still gets the WAV format.
    // Any other extension yields null, which writeAudioFile turns into false.
    std::unique_ptr<juce::AudioFormat> formatForFile (const juce::File& file)
    {
        const auto extension = file.getFileExtension().toLowerCase();

        if (extension == ".wav")                         return std::make_unique<juce::WavAudioFormat>();
        if (extension == ".aif" || extension == ".aiff") return std::make_unique<juce::AiffAudioFormat>();
        if (extension == ".flac")                        return std::make_unique<juce::FlacAudioFormat>();
        if (extension == ".ogg")                         return std::make_unique<juce::OggVorbisAudioFormat>();
        return nullptr;
    }
}

bool writeAudioFile (const juce::File& file, double sampleRate, int numChannels,
                     juce::int64 numFrames, const SampleFunction& sample, int bitsPerSample,
                     int qualityOptionIndex)
{
    auto format = formatForFile (file);

    if (format == nullptr)
        return false;

    // The framework's file output stream appends to an existing file, so the old file is removed
    // first; otherwise the new audio would follow its bytes.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                 bitsPerSample, {}, qualityOptionIndex));

    // On this failure, stream still owns the output stream and closes it on return. Ownership
    // passes only after a writer exists.
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    // One reused block bounds memory. For 20000 frames the loop writes 8192, 8192, then 3616
    // frames, and from the short last block only its first count samples are written.
    constexpr int blockSize = 8192;
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (juce::int64 start = 0; start < numFrames; start += blockSize)
    {
        const auto count = (int) juce::jmin ((juce::int64) blockSize, numFrames - start);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < count; ++i)
                block.setSample (channel, i, sample (channel, start + i));

        if (! writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
    }

    return true;
}

bool writeFloatWav (const juce::File& file, double sampleRate, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool padWavBeforeData (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const char id[] { 'd', 'a', 't', 'a' };
    const auto* found = std::search (bytes.begin(), bytes.end(), id, id + 4);

    if (found == bytes.end())
        return false;

    // A chunk with id "pad ", a little-endian size of 2 and two zero bytes: ten bytes in all.
    const char chunk[] { 'p', 'a', 'd', ' ', 2, 0, 0, 0, 0, 0 };
    bytes.insert (chunk, sizeof (chunk), (size_t) (found - bytes.begin()));
    // The RIFF size at offset 4 counts every byte after its first eight, so it is rewritten
    // little-endian from the new length, ten more than before.
    const auto riffBytes = (juce::uint32) bytes.getSize() - 8;

    for (size_t i = 0; i < 4; ++i)
        bytes[4 + i] = (char) (riffBytes >> (8 * i));

    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* sampleRate)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));

    // On failure the buffer is empty and sampleRate is left untouched.
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;

    return buffer;
}

SampleFunction sine (double frequency, double sampleRate, float amplitude, double phaseRadians)
{
    // The channel is ignored, so every channel gets the same wave. At 1000 Hz and 48000 Hz a cycle
    // is 48 frames, and with zero phase frame 12 gives the full amplitude.
    return [=] (int, juce::int64 frame)
    {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) frame / sampleRate
                                             + phaseRadians);
    };
}

} // namespace tallowmere::test
