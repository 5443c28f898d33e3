#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace tallowmere
{

//==============================================================================
/** Reads the frames of a memory-mapped WAV or AIFF of one or two channels, whatever byte of
    the file its audio starts at.

    The framework's mapped readers read 16- and 32-bit samples as typed values straight from
    the map, which needs each sample at an address aligned to its width; a header may put the
    audio anywhere (FFmpeg's 32-bit WAVs and every 32-bit AIFF have theirs two bytes off).
    For such a file each frame's bytes are copied out first and converted by the framework's
    own conversion, so the samples are exactly those its reader gives; aligned files are read
    by the framework's reader itself.

    Reads are safe on any thread (the audio thread among them): they allocate and lock nothing.
*/
class MappedFrames
{
public:
    /** Nothing when the reader's layout is not one read here: more than two channels, or
        16- or 32-bit frames that are not their channels' samples side by side.
    */
    static std::optional<MappedFrames> of (const juce::MemoryMappedAudioFormatReader&);

    /** The frame's samples, one per channel of the file; zero outside the mapped section. */
    void readFrame (juce::int64 frame, float* samples) const noexcept;

    /** Frames start .. start + count - 1 into channels 0 and 1 of block, a mono file's one
        channel into both.
    */
    void read (juce::AudioBuffer<float>& block, juce::int64 start, int count) const noexcept;

    /** False when frames are copied out before conversion. */
    bool readsInPlace() const noexcept { return aligned; }

private:
    enum class Encoding { int16LittleEndian, int16BigEndian, int32LittleEndian, int32BigEndian,
                          float32LittleEndian, float32BigEndian };

    explicit MappedFrames (const juce::MemoryMappedAudioFormatReader& r) : reader (&r) {}

    const juce::MemoryMappedAudioFormatReader* reader;
    bool aligned = true;
    Encoding encoding = Encoding::int16LittleEndian;
    int channels = 1, frameBytes = 0;
};

} // namespace tallowmere
