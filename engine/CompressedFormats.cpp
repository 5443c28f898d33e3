/*
 * Adds MP3 and MPEG-4/ADTS reading to a juce::AudioFormatManager through an FFmpeg library that a
 * provider hands over on demand. Each registered format asks its provider for the library and
 * builds a reader. The reader opens the stream with libavformat through a StreamIo adapter and
 * accepts it only if the detected demuxer passes the format's check. It then decodes blocks and
 * converts them to planar float at the first block's rate and layout. Reads map each requested
 * frame range onto the decoded block currently held. They decode forward from that cursor, or seek
 * with pre-roll when the target is behind it or far ahead. Writing is not offered.
 */
#include "engine/CompressedFormats.h"

#include "engine/FFmpegLibrary.h"

#include <cstring>
#include <limits>
#include <vector>

namespace tallowmere
{

namespace
{

//==============================================================================
/** Lets libavformat read and seek a juce::InputStream that it does not own. */
class StreamIo
{
public:
    // The buffer comes from av_malloc, as libavformat requires of buffers it may free or replace.
    // If the context cannot be made, the buffer is freed here and get() returns null, which open()
    // checks.
    StreamIo (const FFmpegLibrary& library, juce::InputStream& sourceStream)
        : ff (library), stream (sourceStream)
    {
        if (auto* buffer = static_cast<unsigned char*> (ff.av_malloc (bufferSize)))
        {
            // A write flag of 0 and no write callback make the context read-only; `this` is the
            // opaque pointer that the static callbacks cast back.
            context = ff.avio_alloc_context (buffer, bufferSize, 0, this, &StreamIo::read, nullptr, &StreamIo::seek);

            if (context == nullptr)
                ff.av_free (buffer);
        }
    }

    ~StreamIo()
    {
        if (context != nullptr)
        {
            // Frees the buffer the context holds now rather than the one allocated, since
            // libavformat may have replaced it.
            ff.av_freep (&context->buffer);
            ff.avio_context_free (&context);
        }
    }

    AVIOContext* get() const noexcept { return context; }

private:
    static constexpr int bufferSize = 32768;

    // A stream that yields zero or fewer bytes is reported as end of file, which is how
    // libavformat learns that the input is exhausted.
    static int read (void* opaque, uint8_t* buffer, int size)
    {
        const auto numRead = static_cast<StreamIo*> (opaque)->stream.read (buffer, size);
        return numRead > 0 ? numRead : AVERROR_EOF;
    }

    static int64_t seek (void* opaque, int64_t offset, int whence)
    {
        auto& input = static_cast<StreamIo*> (opaque)->stream;
        const auto totalLength = input.getTotalLength();

        // AVSEEK_FORCE is masked off, so a forced seek is handled like a plain one.
        switch (whence & ~AVSEEK_FORCE)
        {
            // AVSEEK_SIZE only asks for the total size; a stream of unknown length reports this as
            // unsupported.
            case AVSEEK_SIZE: return totalLength >= 0 ? totalLength : AVERROR (ENOSYS);
            case SEEK_SET:    break;
            // Example: at position 500 with offset -200, the target becomes 300.
            case SEEK_CUR:    offset += input.getPosition(); break;
            case SEEK_END:
                if (totalLength < 0)
                    return AVERROR (ENOSYS);

                offset += totalLength;
                break;
            default:          return AVERROR (EINVAL);
        }

        // A negative target or a refused setPosition becomes an I/O error. On success the new
        // absolute position is returned, as libavformat expects.
        if (offset < 0 || ! input.setPosition (offset))
            return AVERROR (EIO);

        return offset;
    }

    const FFmpegLibrary& ff;
    juce::InputStream& stream;
    AVIOContext* context = nullptr;

    JUCE_DECLARE_NON_COPYABLE (StreamIo)
};

//==============================================================================
/** Which of libavformat's demuxers a format accepts, so that a file opens only as what its
    extension says it is.
*/
using DemuxerCheck = bool (*) (const juce::String& demuxerName);

// Accepts any demuxer whose name contains "mp4", including a combined name that lists it, and the
// raw "aac" demuxer for ADTS files.
bool isMpeg4Demuxer (const juce::String& name) { return name.contains ("mp4") || name == "aac"; }
bool isMp3Demuxer (const juce::String& name)   { return name == "mp3"; }

//==============================================================================
/** Decodes the first audio stream of a file that libavformat opens (MPEG-4, ADTS or MP3) into
    float frames.

    Frame 0 is the first sample that the decoder delivers once the container's encoder delay
    has been skipped, and every decoded block is placed by its timestamp, so random reads
    return exactly what a sequential read would. Sequential reads continue from a cursor and
    never seek. The reader owns its stream once it has opened (the framework's contract).
*/
class FFmpegReader final : public juce::AudioFormatReader
{
public:
    // When the stream is null or fails to open, lengthInSamples is forced to 0 so that isOpen()
    // reports false. Any FFmpeg objects already made are released by the destructor.
    FFmpegReader (const FFmpegLibrary& library, juce::InputStream* sourceStream, const juce::String& nameOfFormat,
                  DemuxerCheck demuxerCheck)
        : AudioFormatReader (sourceStream, nameOfFormat), ff (library), acceptsDemuxer (demuxerCheck)
    {
        if (input != nullptr && open())
            return;

        lengthInSamples = 0;
    }

    ~FFmpegReader() override
    {
        // Each free call takes the pointer's address, so members that open() never allocated are
        // passed as null. io is destroyed after this body, so the AVIO context outlives the format
        // context that reads through it, and the base class deletes the stream last.
        ff.swr_free (&resampler);
        ff.av_frame_free (&frame);
        ff.av_packet_free (&packet);
        ff.avcodec_free_context (&codec);
        ff.avformat_close_input (&format);
        ff.av_channel_layout_uninit (&outputLayout);
        ff.av_channel_layout_uninit (&resamplerLayout);
    }

    // The length doubles as the open flag, since open() succeeds only with a positive length.
    bool isOpen() const noexcept { return lengthInSamples > 0; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (destChannels == nullptr)
            return false;

        // Zeros whatever part of the request lies past lengthInSamples.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);

        // Example: a start of -100 with 300 samples writes 100 zeros, then reads 200 samples from
        // frame 0.
        if (startSampleInFile < 0)
        {
            const auto leading = (int) juce::jmin ((juce::int64) numSamples, -startSampleInFile);
            clearDestination (destChannels, numDestChannels, startOffsetInDestBuffer, leading);
            startOffsetInDestBuffer += leading;
            startSampleInFile += leading;
            numSamples -= leading;
        }

        if (numSamples <= 0)
            return true;

        // Seeks only when the target is behind the held block or too far ahead to reach cheaply by
        // decoding on.
        if (! canContinueTo (startSampleInFile))
            seekTo (startSampleInFile);

        while (numSamples > 0)
        {
            const auto decodedEnd = decodedStart + decodedCount;

            // Each pass either fills from the held block (or the silence before it), or decodes
            // the next block when the target lies past the held one.
            if (startSampleInFile < decodedEnd)
            {
                // A gap in the timestamps of a damaged file reads as silence.
                const auto gap = (int) juce::jmin ((juce::int64) numSamples, decodedStart - startSampleInFile);
                // Example: the held block starts at 1000 with 1024 frames, and the request is 500
                // frames from 900. The gap is 100, so 100 zeros are written. The next pass has a
                // gap of 0 and copies 400 frames from block offset 0. A negative gap, meaning the
                // target is inside the block, counts as 0.
                const auto count = (int) juce::jmin ((juce::int64) numSamples, decodedEnd - startSampleInFile) - juce::jmax (0, gap);

                if (gap > 0)
                    clearDestination (destChannels, numDestChannels, startOffsetInDestBuffer, gap);
                else
                    copyDecoded (destChannels, numDestChannels, startOffsetInDestBuffer,
                                 (int) (startSampleInFile - decodedStart), count);

                const auto done = gap > 0 ? gap : count;
                startOffsetInDestBuffer += done;
                startSampleInFile += done;
                numSamples -= done;
            }
            else if (! decodeNextFrame())
            {
                // The rest of the destination is zeroed before failure is reported.
                clearDestination (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                return false; // past what decodes
            }
        }

        return true;
    }

private:
    //==============================================================================
    bool open()
    {
        io = std::make_unique<StreamIo> (ff, *input);
        format = ff.avformat_alloc_context();

        if (io->get() == nullptr || format == nullptr)
            return false;

        format->pb = io->get();
        // The custom I/O flag keeps libavformat from closing pb itself; the StreamIo owns it.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;

        if (ff.avformat_open_input (&format, nullptr, nullptr, nullptr) < 0)
            return false; // libavformat has freed the context

        // The demuxer check comes before the stream-info probe, so a file whose detected container
        // does not match the format's extension is refused.
        if (format->iformat == nullptr || ! acceptsDemuxer (format->iformat->name)
             || ff.avformat_find_stream_info (format, nullptr) < 0)
            return false;

        const AVCodec* decoder = nullptr;
        // Picks the audio stream and its decoder together; a file with no decodable audio stream
        // is refused.
        streamIndex = ff.av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);

        if (streamIndex < 0 || decoder == nullptr)
            return false;

        // Discarding every other stream makes the demuxer skip their packets.
        for (unsigned int i = 0; i < format->nb_streams; ++i)
            if ((int) i != streamIndex)
                format->streams[i]->discard = AVDISCARD_ALL;

        auto* stream = format->streams[streamIndex];
        timeBase = stream->time_base;
        codec = ff.avcodec_alloc_context3 (decoder);
        packet = ff.av_packet_alloc();
        frame = ff.av_frame_alloc();

        if (codec == nullptr || packet == nullptr || frame == nullptr
             || ff.avcodec_parameters_to_context (codec, stream->codecpar) < 0)
            return false;

        // Gives the decoder the stream's time base, so decoded timestamps are in the units that
        // toFrames converts.
        codec->pkt_timebase = timeBase;

        if (ff.avcodec_open2 (codec, decoder, nullptr) < 0)
            return false;

        // The first decoded block fixes the rate, the channels and frame 0.
        if (! decodeNextFrame())
            return false;

        // The output is always 32-bit float, whatever the source format, because every block is
        // converted to planar float.
        bitsPerSample = 32;
        usesFloatingPointData = true;
        sampleRate = outputRate;
        numChannels = (unsigned int) outputLayout.nb_channels;

        // The container's length is preferred. Only when it is missing or estimated from bitrate
        // is the whole stream decoded to count frames.
        lengthInSamples = lengthFromContainer (*stream);

        if (lengthInSamples <= 0)
            lengthInSamples = countFramesByDecoding();

        return lengthInSamples > 0;
    }

    /** The length from the stream's duration, or 0 when the container only estimates it. */
    juce::int64 lengthFromContainer (const AVStream& stream) const
    {
        if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0
             || format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
            return 0;

        // Example: a time base of 1/44100, a start of 0, a duration of 441000 and firstPts 0 give
        // 441000 frames.
        const auto start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : firstPts;
        return toFrames (start + stream.duration);
    }

    /** Used when the container cannot tell: decodes the whole stream once, then rewinds. This
        costs one extra decode on open, about a second for twelve minutes of AAC.
    */
    juce::int64 countFramesByDecoding()
    {
        // This ends when decodeNextFrame returns false, which its bounded loop guarantees;
        // decodedStart then holds the end position.
        while (decodeNextFrame())
        {}

        const auto length = decodedStart + decodedCount;
        // Rewinds so that the cursor is back at frame 0 for the first read.
        seekTo (0);
        return length;
    }

    //==============================================================================
    juce::int64 toFrames (int64_t timestamp) const
    {
        // Frames are counted from firstPts, so frame 0 is the first delivered sample. Rounding is
        // to nearest, and the int64 minimum and maximum pass through unchanged.
        return ff.av_rescale_q_rnd (timestamp - firstPts, timeBase, AVRational { 1, outputRate },
                                 (AVRounding) (AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    }

    int64_t toTimestamp (juce::int64 frameIndex) const
    {
        // The inverse of toFrames, used to turn frame targets into seek timestamps.
        return firstPts + ff.av_rescale_q (frameIndex, AVRational { 1, outputRate }, timeBase);
    }

    /** True when the target is reached by decoding on from the cursor (or lies past the end). */
    bool canContinueTo (juce::int64 target) const noexcept
    {
        // Example: with the held block at [0, 1024), target 10000 is 8976 frames ahead, under the
        // 16384 limit, so reading decodes on. Target 20000 seeks instead, and so does any target
        // before decodedStart.
        return target >= decodedStart
                && (decoderEnded || target - (decodedStart + decodedCount) < forwardDecodeLimit);
    }

    /** Seeks so that the next decoded block starts at or before the target, decoding from a
        little earlier so that the decoder has settled by then. Falls back to the start of the
        stream when the container lands after the target.
    */
    void seekTo (juce::int64 target)
    {
        // Three attempts: 8192 frames of pre-roll, then 65536, then -1 for the stream's start.
        // Example: target 5000 lies within the first pre-roll, so the first attempt already seeks
        // to the start.
        for (const auto preRoll : { seekPreRoll, 8 * seekPreRoll, (juce::int64) -1 })
        {
            const auto timestamp = preRoll < 0 || target <= preRoll ? std::numeric_limits<int64_t>::min()
                                                                    : toTimestamp (target - preRoll);
            // The decoder is reset before each seek, so its stale output and the old cursor never
            // mix with the new position.
            resetDecoder();

            if (timestamp == std::numeric_limits<int64_t>::min())
            {
                // Asks for a timestamp at or before frame -8192, which puts the demuxer at the
                // stream's start. If that is refused, a byte seek to offset 0 is tried, and if
                // both fail the attempts stop.
                if (ff.avformat_seek_file (format, streamIndex, timestamp, toTimestamp (-seekPreRoll),
                                        toTimestamp (-seekPreRoll), 0) < 0
                     && ff.avformat_seek_file (format, -1, std::numeric_limits<int64_t>::min(), 0, 0,
                                            AVSEEK_FLAG_BYTE) < 0)
                    break;

                positionAfterSeekUnknown = false; // from the start, counting frames is exact
            }
            else if (ff.avformat_seek_file (format, streamIndex, std::numeric_limits<int64_t>::min(),
                                         timestamp, timestamp, 0) < 0)
            {
                // A refused timed seek moves on to the next, larger pre-roll.
                continue;
            }

            while (decodeNextFrame())
            {
                // Landing after the target means the seek point was too late, so the next attempt
                // seeks earlier.
                if (decodedStart > target)
                    break;

                if (decodedStart + decodedCount > target)
                    return;
            }

            if (decoderEnded && decodedStart <= target)
                return; // the target lies past what decodes
        }

        // Unreachable: reads from the target on give silence, earlier reads seek again.
        decoderEnded = true;
        decodedStart = target;
        decodedCount = 0;
    }

    void resetDecoder()
    {
        // Flushing drops the frames the decoder still holds from before the seek.
        ff.avcodec_flush_buffers (codec);
        inputEnded = false;
        decoderEnded = false;
        decodedStart = 0;
        decodedCount = 0;
        // Until a timed block arrives, an untimed block cannot be placed, so convertFrame drops
        // it.
        positionAfterSeekUnknown = true;
    }

    //==============================================================================
    /** Decodes the next block into `decoded`. Returns false once the stream gives no more;
        every loop is bounded so that a damaged file ends the stream instead of spinning.
    */
    bool decodeNextFrame()
    {
        if (decoderEnded)
            return false;

        const auto nextStart = decodedStart + decodedCount;

        // The bound counts receive attempts, each of which may read one packet. A stream that
        // never yields a usable frame therefore ends after 65536 of them.
        for (int attempt = 0; attempt < maxPacketsPerFrame; ++attempt)
        {
            const auto received = ff.avcodec_receive_frame (codec, frame);

            if (received == 0)
            {
                const auto converted = convertFrame (nextStart);
                // The frame is released whether or not conversion succeeded; a block that cannot
                // be converted is skipped and decoding goes on.
                ff.av_frame_unref (frame);

                if (converted)
                    return true;

                continue;
            }

            // Once the input has ended, any result other than a frame means the decoder has been
            // drained.
            if (received == AVERROR_EOF || inputEnded)
                break;

            if (received != AVERROR (EAGAIN))
                continue; // a damaged packet; the decoder carries on with the next one

            const auto readResult = ff.av_read_frame (format, packet);

            if (readResult < 0)
            {
                inputEnded = true;
                // A null packet puts the decoder into draining mode, so the frames it still holds
                // come out before AVERROR_EOF.
                ff.avcodec_send_packet (codec, nullptr);
                continue;
            }

            if (packet->stream_index == streamIndex)
                ff.avcodec_send_packet (codec, packet); // refused packets are skipped

            ff.av_packet_unref (packet);
        }

        // At the end the cursor becomes an empty block at the end position, so decodedStart +
        // decodedCount still gives where decoding stopped.
        decoderEnded = true;
        decodedStart = nextStart;
        decodedCount = 0;
        return false;
    }

    bool convertFrame (juce::int64 nextStart)
    {
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0)
            return false;

        // The first block fixes the output rate, layout and firstPts. Later blocks with another
        // rate, format or layout are resampled to match.
        if (outputRate == 0)
        {
            outputRate = frame->sample_rate;
            ff.av_channel_layout_copy (&outputLayout, &frame->ch_layout);
            firstPts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
        }

        if (! prepareResampler())
            return false;

        // An upper bound on the output for this input, which includes samples the resampler still
        // buffers.
        const auto capacity = ff.swr_get_out_samples (resampler, frame->nb_samples);

        if (capacity <= 0)
            return false;

        // decoded only grows, so blocks of steady size cause no reallocation after the first. Its
        // channel count is that of the fixed output layout.
        if (decoded.getNumSamples() < capacity)
        {
            decoded.setSize (outputLayout.nb_channels, capacity);
            outputPointers.resize ((size_t) outputLayout.nb_channels);
        }

        for (int channel = 0; channel < outputLayout.nb_channels; ++channel)
            outputPointers[(size_t) channel] = reinterpret_cast<uint8_t*> (decoded.getWritePointer (channel));

        // extended_data holds one pointer per plane for planar sources, or a single one for packed
        // sources.
        const auto count = ff.swr_convert (resampler, outputPointers.data(), capacity,
                                        const_cast<const uint8_t**> (frame->extended_data), frame->nb_samples);

        if (count <= 0)
            return false;

        const auto timestamp = frame->best_effort_timestamp;

        // Timed blocks are placed by their timestamp, so a gap in the stream shows up as a jump in
        // decodedStart. Untimed blocks follow straight on from the previous one.
        if (timestamp != AV_NOPTS_VALUE)
            decodedStart = toFrames (timestamp);
        else if (positionAfterSeekUnknown)
            return false; // an untimed block after a seek cannot be placed
        else
            decodedStart = nextStart;

        positionAfterSeekUnknown = false;
        decodedCount = count;
        return true;
    }

    bool prepareResampler()
    {
        // The resampler is rebuilt only when the incoming rate, sample format or layout changes.
        if (resampler != nullptr && frame->format == resamplerFormat && frame->sample_rate == resamplerRate
             && ff.av_channel_layout_compare (&frame->ch_layout, &resamplerLayout) == 0)
            return true;

        ff.swr_free (&resampler);

        if (ff.swr_alloc_set_opts2 (&resampler, &outputLayout, AV_SAMPLE_FMT_FLTP, outputRate,
                                 &frame->ch_layout, (AVSampleFormat) frame->format, frame->sample_rate,
                                 0, nullptr) < 0
             || ff.swr_init (resampler) < 0)
        {
            ff.swr_free (&resampler);
            return false;
        }

        resamplerFormat = frame->format;
        resamplerRate = frame->sample_rate;
        // The uninit before the copy releases any layout memory kept from the previous
        // configuration.
        ff.av_channel_layout_uninit (&resamplerLayout);
        ff.av_channel_layout_copy (&resamplerLayout, &frame->ch_layout);
        return true;
    }

    //==============================================================================
    void copyDecoded (int* const* destChannels, int numDestChannels, int destOffset, int sourceOffset, int count) const
    {
        // Destination channels past the decoded ones get zeros, and null destinations are skipped.
        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            if (destChannels[channel] == nullptr)
                continue;

            // The int pointers carry floats, as usesFloatingPointData declares.
            auto* dest = reinterpret_cast<float*> (destChannels[channel]) + destOffset;

            if (channel < decoded.getNumChannels())
                std::memcpy (dest, decoded.getReadPointer (channel, sourceOffset), (size_t) count * sizeof (float));
            else
                std::memset (dest, 0, (size_t) count * sizeof (float));
        }
    }

    static void clearDestination (int* const* destChannels, int numDestChannels, int destOffset, int count)
    {
        for (int channel = 0; channel < numDestChannels; ++channel)
            if (destChannels[channel] != nullptr)
                std::memset (destChannels[channel] + destOffset, 0, (size_t) count * sizeof (float));
    }

    //==============================================================================
    static constexpr juce::int64 seekPreRoll = 8192;
    // Up to 16384 frames ahead, decoding forward is chosen over seeking.
    static constexpr juce::int64 forwardDecodeLimit = 2 * seekPreRoll;
    static constexpr int maxPacketsPerFrame = 1 << 16;

    const FFmpegLibrary& ff;
    DemuxerCheck acceptsDemuxer;
    std::unique_ptr<StreamIo> io;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    AVRational timeBase { 1, 1 };

    int outputRate = 0;
    AVChannelLayout outputLayout {};
    int64_t firstPts = 0;
    int resamplerFormat = -1, resamplerRate = 0;
    AVChannelLayout resamplerLayout {};

    // inputEnded means no more packets, decoderEnded means no more frames, and
    // positionAfterSeekUnknown means no timed block has been seen since the last seek.
    bool inputEnded = false, decoderEnded = false, positionAfterSeekUnknown = false;
    juce::AudioBuffer<float> decoded;
    std::vector<uint8_t*> outputPointers;
    // The first frame of the block held in decoded; together with decodedCount it is the cursor
    // that reads continue from.
    juce::int64 decodedStart = 0;
    int decodedCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFmpegReader)
};

//==============================================================================
class FFmpegAudioFormat final : public juce::AudioFormat
{
public:
    /** `extensions` separated by spaces, as in ".m4a .mp4". */
    FFmpegAudioFormat (juce::StringRef name, juce::StringRef extensions, DemuxerCheck demuxerCheck,
                       FFmpegProvider ffmpegProvider)
        : AudioFormat (name, extensions), acceptsDemuxer (demuxerCheck), provideFFmpeg (ffmpegProvider)
    {}

    // The lists are empty because these formats only read, so no writer rates or depths apply.
    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override   { return {}; }
    bool canDoStereo() override                        { return true; }
    bool canDoMono() override                          { return true; }
    bool isCompressed() override                       { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override
    {
        // A null library means FFmpeg is unavailable; the stream is then kept or deleted as
        // deleteStreamIfOpeningFails asks.
        const auto* library = provideFFmpeg();

        if (library == nullptr)
        {
            if (deleteStreamIfOpeningFails)
                delete sourceStream;

            return nullptr;
        }

        // The reader takes the stream in its constructor, before it is known whether the stream
        // opens.
        auto reader = std::make_unique<FFmpegReader> (*library, sourceStream, getFormatName(), acceptsDemuxer);

        if (reader->isOpen())
            return reader.release();

        // The reader owns the stream from construction. Detaching it keeps the reader's
        // destruction from deleting a stream the caller still owns.
        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr;

        return nullptr;
    }

    using AudioFormat::createWriterFor;

    // These formats are read-only, so no writer is ever made.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    DemuxerCheck acceptsDemuxer;
    FFmpegProvider provideFFmpeg;
};

} // namespace

//==============================================================================
const FFmpegLibrary* systemFFmpeg()
{
    return FFmpegLibrary::get();
}

void registerCompressedFormats (juce::AudioFormatManager& manager, FFmpegProvider provideFFmpeg)
{
    // false keeps either format from becoming the manager's default. ".aac" goes under MPEG-4,
    // whose check also accepts the raw aac demuxer.
    manager.registerFormat (new FFmpegAudioFormat ("MP3 file", ".mp3", isMp3Demuxer, provideFFmpeg), false);
    manager.registerFormat (new FFmpegAudioFormat ("MPEG-4 audio file", ".m4a .mp4 .aac", isMpeg4Demuxer, provideFFmpeg), false);
}

} // namespace tallowmere
