/*
 * Reads the frames of a memory-mapped WAV or AIFF of one or two channels through the framework
 * reader's own map. `of` checks the layout and, for 16- or 32-bit files whose first frame is
 * misaligned for the sample width, picks a byte order and sample type from the format name, the
 * reader's float flag and, for AIFF, the file's COMM chunk. `readFrame` then either calls the
 * reader's `getSample` or copies the frame into an aligned local buffer and converts it, and
 * `read` spreads frames over two channels of a block.
 */
#include "engine/MappedFrames.h"

#include "engine/MappedReaderAccess.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tallowmere
{

namespace
{
    using Access = MappedReaderAccess;

    /** An AIFF's samples are big-endian unless its compression type says "sowt". Read from
        the file itself: the map need not hold the header, and a header may claim more than
        the file holds.
    */
    bool aiffIsLittleEndian (const juce::File& file)
    {
        juce::FileInputStream in (file);

        // Chunks begin after the 12-byte FORM header: its id, its size and the form type.
        if (! in.openedOk() || ! in.setPosition (12))
            return false;

        while (in.getNumBytesRemaining() >= 8)
        {
            char id[4] {};
            in.read (id, 4);
            // Chunk sizes are unsigned 32-bit, so they go through `uint32` and cannot turn
            // negative.
            const auto size = (juce::int64) (juce::uint32) in.readIntBigEndian();

            if (std::memcmp (id, "COMM", 4) == 0)
            {
                char type[4] {};
                // The compression type follows the 18 bytes of channels, frames, bits and rate, so
                // an 18-byte COMM (plain AIFF) has none and is read as big-endian.
                return size > 18 && in.setPosition (in.getPosition() + 18) && in.read (type, 4) == 4
                       && std::memcmp (type, "sowt", 4) == 0;
            }

            // Chunks are padded to even length: a size of 7 skips 8 bytes.
            if (! in.setPosition (in.getPosition() + size + (size & 1)))
                return false;
        }

        return false;
    }
}

//==============================================================================
std::optional<MappedFrames> MappedFrames::of (const juce::MemoryMappedAudioFormatReader& r)
{
    // Other widths keep `aligned` true below and are read through `getSample`.
    if (r.numChannels < 1 || r.numChannels > 2 || Access::mapOf (r) == nullptr)
        return std::nullopt;

    MappedFrames frames (r);
    frames.channels = (int) r.numChannels;
    frames.frameBytes = Access::frameBytesOf (r);

    // Only 16- and 32-bit samples are read as typed values; the others byte by byte.
    if (r.bitsPerSample != 16 && r.bitsPerSample != 32)
        return frames;

    const auto sampleBytes = (int) r.bitsPerSample / 8;

    // Stereo 32-bit must give 8 bytes per frame; padding between frames is rejected.
    if (frames.frameBytes != sampleBytes * frames.channels)
        return std::nullopt;

    // Each frame is a multiple of `sampleBytes` past the first, so frame 0's address settles every
    // frame: 4-byte samples starting 2 bytes past a 4-byte boundary are all misaligned.
    frames.aligned = reinterpret_cast<std::uintptr_t> (Access::frameAt (r, 0)) % (std::uintptr_t) sampleBytes == 0;

    if (frames.aligned)
        return frames;

    const auto wav = r.getFormatName().containsIgnoreCase ("WAV");
    const auto little = wav || aiffIsLittleEndian (r.getFile());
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

    if (! Access::sectionOf (*reader).contains (frame))
    {
        std::fill (samples, samples + channels, 0.0f);
        return;
    }

    // Aligned for any sample width: two channels of 32-bit samples at most.
    alignas (8) char bytes[8];
    // At most 8 bytes here: this path is reached only for 16- or 32-bit samples of at most two
    // channels.
    std::memcpy (bytes, Access::frameAt (*reader, frame), (size_t) frameBytes);

    using Data = juce::AudioData;

    switch (encoding)
    {
        case Encoding::int16LittleEndian:   Access::convert<Data::Int16, Data::LittleEndian> (bytes, samples, channels); break;
        case Encoding::int16BigEndian:      Access::convert<Data::Int16, Data::BigEndian> (bytes, samples, channels); break;
        case Encoding::int32LittleEndian:   Access::convert<Data::Int32, Data::LittleEndian> (bytes, samples, channels); break;
        case Encoding::int32BigEndian:      Access::convert<Data::Int32, Data::BigEndian> (bytes, samples, channels); break;
        case Encoding::float32LittleEndian: Access::convert<Data::Float32, Data::LittleEndian> (bytes, samples, channels); break;
        case Encoding::float32BigEndian:    Access::convert<Data::Float32, Data::BigEndian> (bytes, samples, channels); break;
    }
}

void MappedFrames::read (juce::AudioBuffer<float>& block, juce::int64 start, int count) const noexcept
{
    // The block must have at least two channels and `count` samples.
    auto* left = block.getWritePointer (0);
    auto* right = block.getWritePointer (1);

    for (int i = 0; i < count; ++i)
    {
        // Zeroed so a mono frame leaves a defined second sample, which is not used.
        float frame[2] {};
        readFrame (start + i, frame);
        left[i] = frame[0];
        right[i] = channels == 1 ? frame[0] : frame[1];
    }
}

} // namespace tallowmere
