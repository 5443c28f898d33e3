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

/** The FFmpeg functions that the compressed-format readers call, resolved at run time.

    The plug-in does not link FFmpeg: its libraries (and the many codec libraries they pull
    in) are opened only when a compressed reference is first read, so hosts that scan or open
    the plug-in never load them. The names are those of the major versions the code was
    compiled against, so the ABI matches the headers.
*/
struct FFmpegLibrary
{
    decltype (&::av_malloc) av_malloc = nullptr;
    decltype (&::av_free) av_free = nullptr;
    decltype (&::av_freep) av_freep = nullptr;
    decltype (&::av_rescale_q) av_rescale_q = nullptr;
    decltype (&::av_rescale_q_rnd) av_rescale_q_rnd = nullptr;
    decltype (&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype (&::av_frame_free) av_frame_free = nullptr;
    decltype (&::av_frame_unref) av_frame_unref = nullptr;
    decltype (&::av_channel_layout_compare) av_channel_layout_compare = nullptr;
    decltype (&::av_channel_layout_copy) av_channel_layout_copy = nullptr;
    decltype (&::av_channel_layout_uninit) av_channel_layout_uninit = nullptr;

    decltype (&::swr_alloc_set_opts2) swr_alloc_set_opts2 = nullptr;
    decltype (&::swr_init) swr_init = nullptr;
    decltype (&::swr_convert) swr_convert = nullptr;
    decltype (&::swr_get_out_samples) swr_get_out_samples = nullptr;
    decltype (&::swr_free) swr_free = nullptr;

    decltype (&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype (&::av_packet_free) av_packet_free = nullptr;
    decltype (&::av_packet_unref) av_packet_unref = nullptr;
    decltype (&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype (&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype (&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
    decltype (&::avcodec_open2) avcodec_open2 = nullptr;
    decltype (&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype (&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype (&::avcodec_flush_buffers) avcodec_flush_buffers = nullptr;

    decltype (&::avio_alloc_context) avio_alloc_context = nullptr;
    decltype (&::avio_context_free) avio_context_free = nullptr;
    decltype (&::avformat_alloc_context) avformat_alloc_context = nullptr;
    decltype (&::avformat_open_input) avformat_open_input = nullptr;
    decltype (&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
    decltype (&::avformat_seek_file) avformat_seek_file = nullptr;
    decltype (&::avformat_close_input) avformat_close_input = nullptr;
    decltype (&::av_find_best_stream) av_find_best_stream = nullptr;
    decltype (&::av_read_frame) av_read_frame = nullptr;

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
