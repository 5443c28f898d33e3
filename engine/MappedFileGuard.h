#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tallowmere
{

//==============================================================================
/** Keeps a memory-mapped audio file that shrinks on disk from killing the process.

    On Linux another program may truncate a file while it is mapped; reading a page that the
    file no longer backs raises SIGBUS, whose default action kills the host. While a guard
    lives, a process-wide SIGBUS handler replaces such pages of its mapping with zero pages,
    so the read completes with silence, and records that the file changed. Every other
    SIGBUS goes on to the action installed before ours, or to the default action, as without
    the plug-in: an earlier handler runs with its own mask, on the stack it asked for, and
    with its own restart behaviour.

    A guard must be destroyed before its reader unmaps the file. The handler is installed
    with the first guard and stays for the life of the process. Since a handler installed
    later may chain to ours, the module then stays loaded too: a host's dlclose leaves its
    code and data mapped, and loading the plug-in again finds it as it was.
*/
class MappedFileGuard
{
public:
    /** Guards the reader's current mapping; null when it cannot be guarded (the registry of
        mappings is full, or the module could not be kept loaded or the handler installed),
        in which case the caller must not read the file through its map.
    */
    static std::unique_ptr<MappedFileGuard> watch (const juce::MemoryMappedAudioFormatReader& reader);

    ~MappedFileGuard();

    /** True once the file no longer holds what was mapped: a read past its new end was
        caught, or it is now shorter than the mapping or was written since it was mapped.
        A file renamed over the old name does not count: the mapping still holds the old one.
        Not for the audio thread (it asks the file system).
    */
    bool fileChanged() const;

    /** True once a read of this mapping was answered with zero pages. Any thread. */
    bool faultCaught() const noexcept;

private:
    MappedFileGuard (int entry, int descriptor, juce::int64 mappedEnd);

    const int entry;
    const int descriptor;                   // the mapped file itself, whatever its name now names
    const juce::int64 mappedEnd;            // bytes of the file that the mapping covers
    juce::int64 modifiedSeconds = 0, modifiedNanoseconds = 0;

    JUCE_DECLARE_NON_COPYABLE (MappedFileGuard)
};

} // namespace tallowmere
