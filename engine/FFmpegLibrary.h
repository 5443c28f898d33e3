#pragma once

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <vector>

namespace tallowmere
{

// Every FFmpeg function the readers call, listed once for the table and for its lookup.
#define TALLOWMERE_FFMPEG_FUNCTIONS(X) \
    X (av_malloc) \
    X (av_free) \
    X (av_freep) \
    X (av_rescale_q) \
    X (av_rescale_q_rnd) \
    X (av_frame_alloc) \
    X (av_frame_free) \
    X (av_frame_unref) \
    X (av_channel_layout_compare) \
    X (av_channel_layout_copy) \
    X (av_channel_layout_uninit) \
    X (swr_alloc_set_opts2) \
    X (swr_init) \
    X (swr_convert) \
    X (swr_get_out_samples) \
    X (swr_free) \
    X (av_packet_alloc) \
    X (av_packet_free) \
    X (av_packet_unref) \
    X (avcodec_alloc_context3) \
    X (avcodec_free_context) \
    X (avcodec_parameters_to_context) \
    X (avcodec_open2) \
    X (avcodec_send_packet) \
    X (avcodec_receive_frame) \
    X (avcodec_flush_buffers) \
    X (avio_alloc_context) \
    X (avio_context_free) \
    X (avformat_alloc_context) \
    X (avformat_open_input) \
    X (avformat_find_stream_info) \
    X (avformat_seek_file) \
    X (avformat_close_input) \
    X (av_find_best_stream) \
    X (av_read_frame)

/** The FFmpeg functions that the compressed-format readers call, resolved at run time.

    The plug-in does not link FFmpeg: its libraries (and the many codec libraries they pull
    in) are opened only when a compressed reference is first read, so hosts that scan or open
    the plug-in never load them. The names are those of the major versions the code was
    compiled against, so the ABI matches the headers.
*/
struct FFmpegLibrary
{
   #define TALLOWMERE_FFMPEG_MEMBER(name) decltype (&::name) name = nullptr;
    TALLOWMERE_FFMPEG_FUNCTIONS (TALLOWMERE_FFMPEG_MEMBER)
   #undef TALLOWMERE_FFMPEG_MEMBER

    /** The process's FFmpeg, opened on the first call (thread-safe) and kept for the process's
        life; null when a library or one of its functions is missing.
    */
    static const FFmpegLibrary* get();

    /** Opens the four libraries by these file names (avutil, swresample, avcodec, avformat);
        null when any of them or any function is missing.
    */
    static std::unique_ptr<FFmpegLibrary> open (const std::vector<const char*>& libraryNames);

    /** The versioned file names of the libraries the code was compiled against. */
    static std::vector<const char*> defaultLibraryNames();
};

} // namespace tallowmere
