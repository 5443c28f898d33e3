/*
 * Opens the four FFmpeg libraries with dlopen at run time and fills the function table by looking
 * up each name with dlsym. get builds one table from the versioned names on its first call.
 */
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
        // Any library that fails to open makes the result null.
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

        // Each symbol is taken from the first handle, in list order, that exports it.
        for (auto* handle : handles)
            if ((address = ::dlsym (handle, symbol)) != nullptr)
                break;

        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (address);
        // One missing symbol marks the table incomplete, but the other lookups still run.
        complete = complete && address != nullptr;
    };

   #define TALLOWMERE_RESOLVE(name) resolve (library->name, #name);
    TALLOWMERE_FFMPEG_FUNCTIONS (TALLOWMERE_RESOLVE)
   #undef TALLOWMERE_RESOLVE

    if (! complete)
        return {};

    return library;
}

const FFmpegLibrary* FFmpegLibrary::get()
{
    // Built once, on the first call; later callers share it, null included.
    static const auto library = open (defaultLibraryNames());
    return library.get();
}

} // namespace tallowmere
