#include "engine/MappedFrames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tallowmere
{

/** The framework keeps a mapped reader's layout and its conversions to its subclasses;
    member pointers taken through a derived class reach them without copying the reader.
*/
struct MappedFrames::Layout : juce::MemoryMappedAudioFormatReader
{
    static juce::int64 dataStart (const juce::MemoryMappedAudioFormatReader& r) { return r.*(&Layout::dataChunkStart); }
    static int frameBytes (const juce::MemoryMappedAudioFormatReader& r)        { return r.*(&Layout::bytesPerFrame); }
    static juce::Range<juce::int64> section (const juce::MemoryMappedAudioFormatReader& r) { return r.*(&Layout::mappedSection); }

    static const char* frameAt (const juce::MemoryMappedAudioFormatReader& r, juce::int64 frame)
    {
        return static_cast<const char*> ((r.*(&Layout::sampleToPointer)) (frame));
    }

    static const juce::MemoryMappedFile* mapOf (const juce::MemoryMappedAudioFormatReader& r) { return (r.*(&Layout::map)).get(); }

    template <typename Source, typename Endianness>
    static void convert (const void* bytes, float* samples, int count) noexcept
    {
        float* destination[] { samples };
        ReadHelper<juce::AudioData::Float32, Source, Endianness>::read (destination, 0, 1, bytes, 1, count);
    }

    /** An AIFF's samples are big-endian unless its compression type says "sowt". Read from
        the file itself: the map need not hold the header, and a header may claim more than
        the file holds.
    */
    static bool aiffIsLittleEndian (const juce::MemoryMappedAudioFormatReader& r)
    {
        juce::FileInputStream in (r.getFile());

        if (! in.openedOk() || ! in.setPosition (12))
            return false;

        while (in.getNumBytesRemaining() >= 8)
        {
            char id[4] {};
            in.read (id, 4);
            const auto size = (juce::int64) (juce::uint32) in.readIntBigEndian();

            if (std::memcmp (id, "COMM", 4) == 0)
            {
                char type[4] {};
                return size > 18 && in.setPosition (in.getPosition() + 18) && in.read (type, 4) == 4
                       && std::memcmp (type, "sowt", 4) == 0;
            }

            if (! in.setPosition (in.getPosition() + size + (size & 1)))
                return false;
        }

        return false;
    }
};

//==============================================================================
std::optional<MappedFrames> MappedFrames::of (const juce::MemoryMappedAudioFormatReader& r)
{
    if (r.numChannels < 1 || r.numChannels > 2 || Layout::mapOf (r) == nullptr)
        return std::nullopt;

    MappedFrames frames (r);
    frames.channels = (int) r.numChannels;
    frames.frameBytes = Layout::frameBytes (r);

    const auto sampleBytes = (int) r.bitsPerSample / 8;
    frames.aligned = sampleBytes != 2 && sampleBytes != 4;

    if (! frames.aligned)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (Layout::frameAt (r, 0));
        frames.aligned = address % (std::uintptr_t) sampleBytes == 0 && frames.frameBytes % sampleBytes == 0;
    }

    if (frames.aligned)
        return frames;

    if (frames.frameBytes != sampleBytes * frames.channels || (r.bitsPerSample != 16 && r.bitsPerSample != 32))
        return std::nullopt;

    const auto wav = r.getFormatName().containsIgnoreCase ("WAV");
    const auto little = wav || Layout::aiffIsLittleEndian (r);
    const auto isFloat = r.usesFloatingPointData;

    if (r.bitsPerSample == 16)
        frames.encoding = little ? Encoding::int16LittleEndian : Encoding::int16BigEndian;
    else if (isFloat)
        frames.encoding = little ? Encoding::float32LittleEndian : Encoding::float32BigEndian;
    else
        frames.encoding = little ? Encoding::int32LittleEndian : Encoding::int32BigEndian;

    return frames;
}

//==============================================================================
void MappedFrames::readFrame (juce::int64 frame, float* samples) const noexcept
{
    if (aligned)
    {
        reader->getSample (frame, samples);
        return;
    }

    if (! Layout::section (*reader).contains (frame))
    {
        std::fill (samples, samples + channels, 0.0f);
        return;
    }

    // Aligned for any sample width: two channels of 32-bit samples at most.
    alignas (8) char bytes[8];
    std::memcpy (bytes, Layout::frameAt (*reader, frame), (size_t) frameBytes);

    using Data = juce::AudioData;

    switch (encoding)
    {
        case Encoding::int16LittleEndian:   Layout::convert<Data::Int16, Data::LittleEndian> (bytes, samples, channels); break;
        case Encoding::int16BigEndian:      Layout::convert<Data::Int16, Data::BigEndian> (bytes, samples, channels); break;
        case Encoding::int32LittleEndian:   Layout::convert<Data::Int32, Data::LittleEndian> (bytes, samples, channels); break;
        case Encoding::int32BigEndian:      Layout::convert<Data::Int32, Data::BigEndian> (bytes, samples, channels); break;
        case Encoding::float32LittleEndian: Layout::convert<Data::Float32, Data::LittleEndian> (bytes, samples, channels); break;
        case Encoding::float32BigEndian:    Layout::convert<Data::Float32, Data::BigEndian> (bytes, samples, channels); break;
    }
}

void MappedFrames::read (juce::AudioBuffer<float>& block, juce::int64 start, int count) const noexcept
{
    auto* left = block.getWritePointer (0);
    auto* right = block.getWritePointer (1);

    for (int i = 0; i < count; ++i)
    {
        float frame[2] {};
        readFrame (start + i, frame);
        left[i] = frame[0];
        right[i] = channels == 1 ? frame[0] : frame[1];
    }
}

} // namespace tallowmere
