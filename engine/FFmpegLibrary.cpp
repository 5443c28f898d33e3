#include "engine/FFmpegLibrary.h"

#include <dlfcn.h>

namespace tallowmere
{

std::vector<const char*> FFmpegLibrary::defaultLibraryNames()
{
    return { "libavutil.so." AV_STRINGIFY (LIBAVUTIL_VERSION_MAJOR),
             "libswresample.so." AV_STRINGIFY (LIBSWRESAMPLE_VERSION_MAJOR),
             "libavcodec.so." AV_STRINGIFY (LIBAVCODEC_VERSION_MAJOR),
             "libavformat.so." AV_STRINGIFY (LIBAVFORMAT_VERSION_MAJOR) };
}

std::unique_ptr<FFmpegLibrary> FFmpegLibrary::open (const std::vector<const char*>& libraryNames)
{
    // Handles are never closed: FFmpeg registers nothing that could be unloaded safely.
    std::vector<void*> handles;

    for (const auto* name : libraryNames)
    {
        if (auto* handle = ::dlopen (name, RTLD_NOW | RTLD_LOCAL))
            handles.push_back (handle);
        else
            return {};
    }

    auto library = std::make_unique<FFmpegLibrary>();
    bool complete = true;

    const auto resolve = [&] (auto& function, const char* symbol)
    {
        void* address = nullptr;

        for (auto* handle : handles)
            if ((address = ::dlsym (handle, symbol)) != nullptr)
                break;

        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (address);
        complete = complete && address != nullptr;
    };

   #define TALLOWMERE_RESOLVE(name) resolve (library->name, #name)
    TALLOWMERE_RESOLVE (av_malloc);
    TALLOWMERE_RESOLVE (av_free);
    TALLOWMERE_RESOLVE (av_freep);
    TALLOWMERE_RESOLVE (av_rescale_q);
    TALLOWMERE_RESOLVE (av_rescale_q_rnd);
    TALLOWMERE_RESOLVE (av_frame_alloc);
    TALLOWMERE_RESOLVE (av_frame_free);
    TALLOWMERE_RESOLVE (av_frame_unref);
    TALLOWMERE_RESOLVE (av_channel_layout_compare);
    TALLOWMERE_RESOLVE (av_channel_layout_copy);
    TALLOWMERE_RESOLVE (av_channel_layout_uninit);
    TALLOWMERE_RESOLVE (swr_alloc_set_opts2);
    TALLOWMERE_RESOLVE (swr_init);
    TALLOWMERE_RESOLVE (swr_convert);
    TALLOWMERE_RESOLVE (swr_get_out_samples);
    TALLOWMERE_RESOLVE (swr_free);
    TALLOWMERE_RESOLVE (av_packet_alloc);
    TALLOWMERE_RESOLVE (av_packet_free);
    TALLOWMERE_RESOLVE (av_packet_unref);
    TALLOWMERE_RESOLVE (avcodec_alloc_context3);
    TALLOWMERE_RESOLVE (avcodec_free_context);
    TALLOWMERE_RESOLVE (avcodec_parameters_to_context);
    TALLOWMERE_RESOLVE (avcodec_open2);
    TALLOWMERE_RESOLVE (avcodec_send_packet);
    TALLOWMERE_RESOLVE (avcodec_receive_frame);
    TALLOWMERE_RESOLVE (avcodec_flush_buffers);
    TALLOWMERE_RESOLVE (avio_alloc_context);
    TALLOWMERE_RESOLVE (avio_context_free);
    TALLOWMERE_RESOLVE (avformat_alloc_context);
    TALLOWMERE_RESOLVE (avformat_open_input);
    TALLOWMERE_RESOLVE (avformat_find_stream_info);
    TALLOWMERE_RESOLVE (avformat_seek_file);
    TALLOWMERE_RESOLVE (avformat_close_input);
    TALLOWMERE_RESOLVE (av_find_best_stream);
    TALLOWMERE_RESOLVE (av_read_frame);
   #undef TALLOWMERE_RESOLVE

    if (! complete)
        return {};

    return library;
}

const FFmpegLibrary* FFmpegLibrary::get()
{
    static const auto library = open (defaultLibraryNames());
    return library.get();
}

} // namespace tallowmere
