#include "engine/MappedFileGuard.h"

#include "engine/MappedReaderAccess.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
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

        A sequence lock. Writers make the sequence odd, issue a release fence, store the range
        and make the sequence even with a release store. The handler loads the sequence
        (acquire), the range, issues an acquire fence and loads the sequence again, and takes
        the range only when both loads gave the same even number: had it seen any store made
        after that number, the fences would synchronise and its second load would see an odd
        or later number. So a range is never taken half written or half cleared, whatever the
        architecture and the order in which its ends are stored.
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
    struct sigaction previousAction {};     // written once, by the call that installs the handler
    std::atomic<bool> oneShotActionRan { false };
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

    bool runsAHandler (const struct sigaction& action) noexcept
    {
        return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
    }

    void restoreDefaultAction (int signalNumber) noexcept
    {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset (&fallback.sa_mask);
        sigaction (signalNumber, &fallback, nullptr);
    }

    /** Does what the action before ours would have done. */
    void passOn (int signalNumber, siginfo_t* info, void* context) noexcept
    {
        // A code above 0 is a fault raised by the kernel, which comes back when the faulting
        // instruction runs again; 0 or below, a signal someone sent. An asynchronous notice of
        // a memory error is raised by the kernel but does not come back, like a sent one.
        const auto sent = info->si_code <= 0 || info->si_code == BUS_MCEERR_AO;
        const auto isFunction = runsAHandler (previousAction);
        auto handler = previousAction.sa_handler;

        // A one-shot handler runs for the first signal passed on; the kernel would then have
        // put the default action in its place, and so do we, for that action alone: ours
        // stays for our mappings.
        if (isFunction && ((unsigned) previousAction.sa_flags & SA_RESETHAND) != 0 && oneShotActionRan.exchange (true))
            handler = SIG_DFL;

        // SIG_DFL and SIG_IGN share their storage with sa_sigaction, and an action that was
        // saved and restored may carry SA_SIGINFO with them: they come before the flags.
        if (handler == SIG_IGN && sent)
            return;

        if (handler == SIG_DFL || handler == SIG_IGN)
        {
            // The default action, which the kernel also forces on an ignored fault, since the
            // faulting instruction cannot go on. Either ends the process, so ours goes too: a
            // fault comes back as soon as this handler returns, and a sent signal is raised
            // again, arriving at once or as soon as SIGBUS is no longer blocked.
            restoreDefaultAction (signalNumber);

            if (sent)
                raise (signalNumber);

            return;
        }

        if ((previousAction.sa_flags & SA_SIGINFO) != 0)
            previousAction.sa_sigaction (signalNumber, info, context);
        else
            handler (signalNumber);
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

    void* pinnedModule = nullptr;           // never closed

    /** Keeps this module's code loaded for the life of the process. A handler installed after
        ours may chain to it at any later time, so a host that unloads the plug-in must not
        unmap it: our own reference to the module, made with RTLD_NODELETE, outlasts every
        dlclose. Code linked into the program itself stays anyway.
    */
    bool pinModule()
    {
        Dl_info info {};
        link_map* module = nullptr;

        if (dladdr1 (reinterpret_cast<void*> (&handleBusError), &info, reinterpret_cast<void**> (&module), RTLD_DL_LINKMAP) == 0
            || module == nullptr)
            return false;

        if (module->l_name == nullptr || module->l_name[0] == '\0')
            return true;

        pinnedModule = dlopen (module->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return pinnedModule != nullptr;
    }

    /** Our action, delivered as the kernel would deliver the earlier one: with its mask blocked,
        and SIGBUS too unless it asked for SA_NODEFER; on the alternate stack only if it asked
        for one; restarting interrupted calls only if it asked for that. Calling its handler
        from ours then runs it as the kernel would have. With the default action or ignore no
        handler of theirs runs: nothing is blocked, and a call that an ignored SIGBUS interrupts
        is restarted, which comes closest to not interrupting it. Our own fault path copes with
        any of these: it is reentrant, and needs a few hundred bytes of whichever stack it gets;
        our faults are never stack overflows.
    */
    struct sigaction actionDeliveredLike (const struct sigaction& earlier) noexcept
    {
        struct sigaction ours {};
        ours.sa_sigaction = handleBusError;
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset (&ours.sa_mask);

        if (runsAHandler (earlier))
        {
            ours.sa_flags = SA_SIGINFO | (earlier.sa_flags & (SA_ONSTACK | SA_RESTART | SA_NODEFER));
            ours.sa_mask = earlier.sa_mask;
        }

        return ours;
    }

    bool sameDelivery (const struct sigaction& a, const struct sigaction& b) noexcept
    {
        if (a.sa_flags != b.sa_flags)
            return false;

        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
            if (sigismember (&a.sa_mask, signalNumber) != sigismember (&b.sa_mask, signalNumber))
                return false;

        return true;
    }

    /** Installs the handler once, for the life of the process. */
    bool installHandler()
    {
        const std::lock_guard<std::mutex> lock (installLock);

        if (handlerInstalled)
            return true;

        if (! pinModule())
            return false;

        pageSize = (std::uintptr_t) sysconf (_SC_PAGESIZE);

        struct sigaction earlier {};

        if (sigaction (SIGBUS, nullptr, &earlier) != 0)
            return false;

        // One call installs ours and reads back the action it replaces, so that a handler
        // another thread installs meanwhile is either replaced and kept as the earlier action,
        // or installed over ours; never lost.
        const auto ours = actionDeliveredLike (earlier);

        if (sigaction (SIGBUS, &ours, &previousAction) != 0)
            return false;

        // A handler installed since we read the earlier action is the earlier one now; ours
        // takes its delivery. One installed over ours in the meantime stays on top.
        if (const auto wanted = actionDeliveredLike (previousAction); ! sameDelivery (wanted, ours))
        {
            struct sigaction displaced {};

            if (sigaction (SIGBUS, &wanted, &displaced) == 0 && displaced.sa_sigaction != handleBusError)
                sigaction (SIGBUS, &displaced, nullptr);
        }

        handlerInstalled = true;
        return true;
    }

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

            std::atomic_thread_fence (std::memory_order_release);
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
        std::atomic_thread_fence (std::memory_order_release);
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
