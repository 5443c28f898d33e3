#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tallowmere
{

/** Reaches what the framework keeps to the subclasses of a memory-mapped reader (its map,
    the mapped section, the frame layout and the sample conversions): member pointers taken
    through a derived class reach them without copying the reader.
*/
struct MappedReaderAccess : juce::MemoryMappedAudioFormatReader
{
    static const juce::MemoryMappedFile* mapOf (const juce::MemoryMappedAudioFormatReader& r) { return (r.*(&MappedReaderAccess::map)).get(); }
    static juce::Range<juce::int64> sectionOf (const juce::MemoryMappedAudioFormatReader& r)  { return r.*(&MappedReaderAccess::mappedSection); }
    static int frameBytesOf (const juce::MemoryMappedAudioFormatReader& r)                    { return r.*(&MappedReaderAccess::bytesPerFrame); }

    static const char* frameAt (const juce::MemoryMappedAudioFormatReader& r, juce::int64 frame)
    {
        return static_cast<const char*> ((r.*(&MappedReaderAccess::sampleToPointer)) (frame));
    }

    /** The framework's conversion of count interleaved samples to floats. */
    template <typename Source, typename Endianness>
    static void convert (const void* bytes, float* samples, int count) noexcept
    {
        float* destination[] { samples };
        ReadHelper<juce::AudioData::Float32, Source, Endianness>::read (destination, 0, 1, bytes, 1, count);
    }
};

} // namespace tallowmere
