#include "engine/MappedFileGuard.h"

#include "engine/MappedReaderAccess.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallowmere
{

namespace
{
    //==============================================================================
    // Everything the signal handler reads lives in fixed storage, written only outside it, so
    // the handler allocates nothing, locks nothing and calls only mmap, sigaction and raise.

    /** One guarded mapping, [begin, end) in page-rounded addresses; begin == end when free.
        A sequence lock: writers make the sequence odd while they change the range, and the
        handler takes a range only when it read the same even sequence before and after it.
    */
    struct MappedRange
    {
        std::atomic<std::uint64_t> sequence { 0 };
        std::atomic<std::uintptr_t> begin { 0 };
        std::atomic<std::uintptr_t> end { 0 };
        std::atomic<bool> faulted { false };
    };

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::uintptr_t>::is_always_lock_free
                       && std::atomic<bool>::is_always_lock_free,
                   "the signal handler may only use lock-free atomics");

    // Three slots in each instance, with room for the reference a load is replacing.
    constexpr int maxMappings = 256;
    MappedRange mappedRanges[maxMappings];

    std::mutex installLock;
    bool handlerInstalled = false;          // guarded by installLock
    struct sigaction previousAction {};     // written once, before the handler can run
    std::uintptr_t pageSize = 4096;

    //==============================================================================
    /** Maps zero pages over the faulting page and the rest of its mapping: the file ends
        before that page, so it ends before every later one too. A mapping is only unmapped
        after its last reader let go, so the range cannot go away while one of its reads
        faults.
    */
    bool answerWithZeroPages (std::uintptr_t address) noexcept
    {
        for (auto& range : mappedRanges)
        {
            const auto before = range.sequence.load (std::memory_order_acquire);

            if ((before & 1) != 0)
                continue;

            const auto begin = range.begin.load (std::memory_order_relaxed);
            const auto end = range.end.load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);

            if (range.sequence.load (std::memory_order_relaxed) != before || address < begin || address >= end)
                continue;

            const auto page = address & ~(pageSize - 1);
            const auto zeros = mmap (reinterpret_cast<void*> (page), end - page, PROT_READ,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);

            if (zeros == MAP_FAILED)
                return false;

            range.faulted.store (true);
            return true;
        }

        return false;
    }

    /** What would have happened without our handler. */
    void passOn (int signalNumber, siginfo_t* info, void* context) noexcept
    {
        // A code above 0 is a fault raised by the kernel; 0 or below, a signal someone sent.
        const auto sent = info->si_code <= 0;

        if ((previousAction.sa_flags & SA_SIGINFO) != 0)
        {
            previousAction.sa_sigaction (signalNumber, info, context);
            return;
        }

        if (previousAction.sa_handler == SIG_IGN && sent)
            return;

        if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN)
        {
            previousAction.sa_handler (signalNumber);
            return;
        }

        // The default action (which the kernel also forces on an ignored fault): a fault comes
        // back when the instruction runs again; a sent signal must be raised again.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset (&fallback.sa_mask);
        sigaction (signalNumber, &fallback, nullptr);

        if (sent)
            raise (signalNumber);
    }

    void handleBusError (int signalNumber, siginfo_t* info, void* context)
    {
        const auto savedErrno = errno;
        const auto ours = info->si_code == BUS_ADRERR
                       && answerWithZeroPages (reinterpret_cast<std::uintptr_t> (info->si_addr));
        errno = savedErrno;

        if (! ours)
            passOn (signalNumber, info, context);
    }

    /** Installs the handler once. SA_ONSTACK uses an alternate stack where the thread's owner
        set one up; otherwise the handler runs on the faulting thread's stack, which is fine:
        it needs a few hundred bytes, and our faults are never stack overflows.
    */
    bool installHandler()
    {
        const std::lock_guard<std::mutex> lock (installLock);

        if (handlerInstalled)
            return true;

        pageSize = (std::uintptr_t) sysconf (_SC_PAGESIZE);

        struct sigaction action {};
        action.sa_sigaction = handleBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset (&action.sa_mask);

        if (sigaction (SIGBUS, nullptr, &previousAction) != 0 || sigaction (SIGBUS, &action, nullptr) != 0)
            return false;

        handlerInstalled = true;
        return true;
    }

    /** A host may unload the module: the handler must not outlive its code. */
    struct HandlerRemoval
    {
        ~HandlerRemoval()
        {
            const std::lock_guard<std::mutex> lock (installLock);
            struct sigaction current {};

            if (handlerInstalled && sigaction (SIGBUS, nullptr, &current) == 0
                && (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == handleBusError)
                sigaction (SIGBUS, &previousAction, nullptr);
        }
    } handlerRemoval;

    //==============================================================================
    int claimRange (std::uintptr_t begin, std::uintptr_t end)
    {
        for (int i = 0; i < maxMappings; ++i)
        {
            auto& range = mappedRanges[i];
            auto sequence = range.sequence.load (std::memory_order_acquire);

            if ((sequence & 1) != 0 || range.begin.load (std::memory_order_relaxed) != range.end.load (std::memory_order_relaxed))
                continue;

            if (! range.sequence.compare_exchange_strong (sequence, sequence + 1, std::memory_order_acq_rel))
                continue;

            range.faulted.store (false);
            range.begin.store (begin, std::memory_order_relaxed);
            range.end.store (end, std::memory_order_relaxed);
            range.sequence.store (sequence + 2, std::memory_order_release);
            return i;
        }

        return -1;
    }

    void releaseRange (int index)
    {
        auto& range = mappedRanges[index];
        const auto sequence = range.sequence.fetch_add (1, std::memory_order_acq_rel);
        range.begin.store (0, std::memory_order_relaxed);
        range.end.store (0, std::memory_order_relaxed);
        range.sequence.store (sequence + 2, std::memory_order_release);
    }
}

//==============================================================================
std::unique_ptr<MappedFileGuard> MappedFileGuard::watch (const juce::MemoryMappedAudioFormatReader& reader)
{
    const auto* map = MappedReaderAccess::mapOf (reader);

    if (map == nullptr || map->getData() == nullptr || map->getSize() == 0 || ! installHandler())
        return {};

    const auto begin = reinterpret_cast<std::uintptr_t> (map->getData());
    const auto end = begin + (((std::uintptr_t) map->getSize() + pageSize - 1) & ~(pageSize - 1));
    const auto entry = claimRange (begin, end);

    if (entry < 0)
        return {};

    // Held open so that the checks see the mapped file itself, not a newer one under its name.
    const auto descriptor = open (reader.getFile().getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    std::unique_ptr<MappedFileGuard> guard (new MappedFileGuard (entry, descriptor, map->getRange().getEnd()));
    struct stat status {};

    if (descriptor >= 0 && fstat (descriptor, &status) == 0)
    {
        guard->modifiedSeconds = (juce::int64) status.st_mtim.tv_sec;
        guard->modifiedNanoseconds = (juce::int64) status.st_mtim.tv_nsec;
    }

    return guard;
}

MappedFileGuard::MappedFileGuard (int entryIndex, int fileDescriptor, juce::int64 mappedBytes)
    : entry (entryIndex), descriptor (fileDescriptor), mappedEnd (mappedBytes)
{
}

MappedFileGuard::~MappedFileGuard()
{
    releaseRange (entry);

    if (descriptor >= 0)
        close (descriptor);
}

bool MappedFileGuard::faultCaught() const noexcept
{
    return mappedRanges[entry].faulted.load();
}

bool MappedFileGuard::fileChanged() const
{
    if (faultCaught())
        return true;

    struct stat status {};

    if (descriptor < 0 || fstat (descriptor, &status) != 0)
        return false;

    return (juce::int64) status.st_size < mappedEnd
        || (juce::int64) status.st_mtim.tv_sec != modifiedSeconds
        || (juce::int64) status.st_mtim.tv_nsec != modifiedNanoseconds;
}

} // namespace tallowmere
