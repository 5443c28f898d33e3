#pragma once

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <pthread.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tallowmere::test
{

/** Ends a child process by SIGALRM after the given time, by default as long as a test waits
    before it calls something a hang: a signal that was swallowed, or a fault that keeps
    coming back, then fails the test soon instead of at the test's time-out.
*/
inline void endChildIfStuck (int seconds = hangGuardMs / 1000) { alarm ((unsigned) seconds); }

/** Maps a page that no byte of its file backs: reading it is a real bus error, raised by the
    kernel, on a mapping that nothing in the process guards. The file has no name, so a child
    that the fault ends leaves nothing behind. Null when it cannot be mapped.
*/
inline volatile const char* mapPageWithoutFile()
{
    auto* const emptyFile = std::tmpfile();

    if (emptyFile == nullptr)
        return nullptr;

    auto* const page = mmap (nullptr, (size_t) sysconf (_SC_PAGESIZE), PROT_READ, MAP_SHARED, fileno (emptyFile), 0);
    std::fclose (emptyFile);
    return page == MAP_FAILED ? nullptr : static_cast<volatile const char*> (page);
}

/** Reads a page that no byte of its file backs. Returns only if the fault was answered. */
inline void causeBusErrorOutsideAnyGuardedMapping()
{
    const auto* const page = mapPageWithoutFile();
    ASSERT_NE (page, nullptr);

    [[maybe_unused]] const char byte = *page;

    munmap (const_cast<char*> (page), (size_t) sysconf (_SC_PAGESIZE));
}

/** Sends this thread the SIGBUS that the kernel sends when it finds a memory error in a page
    the process has mapped but is not using (BUS_MCEERR_AO): raised by the kernel, yet not a
    fault that comes back. A process may send itself any code. Returns once the signal was
    handled, unless it ended the process.
*/
inline void sendMemoryErrorNotice()
{
    static char poisonedPage;
    siginfo_t info {};
    info.si_signo = SIGBUS;
    info.si_code = BUS_MCEERR_AO;
    info.si_addr = &poisonedPage;
    ASSERT_EQ (syscall (SYS_rt_tgsigqueueinfo, getpid(), gettid(), SIGBUS, &info), 0);
}

/** Sets the action of a signal: a plain handler, SIG_DFL or SIG_IGN, with flags and at most one
    other signal in its mask. False when the call fails.
*/
inline bool setSignalAction (int signalNumber, void (*handler) (int), int flags = 0, int blockedSignal = 0)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset (&action.sa_mask);

    if (blockedSignal != 0)
        sigaddset (&action.sa_mask, blockedSignal);

    return sigaction (signalNumber, &action, nullptr) == 0;
}

/** Gives this thread an alternate signal stack of 32 KB above 64 KB of pages that cannot be
    touched, so that a handler run there which needs more ends by SIGSEGV. The stack is never
    freed: it is meant for a child process.
*/
inline void giveThisThreadASmallAlternateStack()
{
    constexpr size_t stackBytes = 32 * 1024, barrierBytes = 64 * 1024;
    auto* const memory = mmap (nullptr, barrierBytes + stackBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (memory, MAP_FAILED);
    auto* const stackBottom = static_cast<char*> (memory) + barrierBytes;
    ASSERT_EQ (mprotect (stackBottom, stackBytes, PROT_READ | PROT_WRITE), 0);

    stack_t stack {};
    stack.ss_sp = stackBottom;
    stack.ss_size = stackBytes;
    ASSERT_EQ (sigaltstack (&stack, nullptr), 0);
}

/** Signal handlers for a child process that note how the kernel ran them. */
namespace handlerProbe
{
    inline std::atomic<int> calls { 0 }, otherSignalCalls { 0 }, otherSignalCallsInside { -1 };
    inline std::atomic<bool> nestedInTheFirstCall { false }, ranOnAlternateStack { false }, recoveredInside { false };
    inline volatile const char* pageWithoutFile = nullptr;
    inline sigjmp_buf insideTheFirstCall;

    static_assert (std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    inline void counting (int) { ++calls; }
    inline void countingOtherSignals (int) { ++otherSignalCalls; }

    inline void raisingItAgain (int signalNumber)
    {
        if (++calls == 1)
        {
            raise (signalNumber);
            nestedInTheFirstCall = calls == 2;
        }
    }

    inline void raisingSIGUSR1 (int)
    {
        raise (SIGUSR1);
        otherSignalCallsInside = otherSignalCalls.load();
    }

    inline void notingTheStack (int)
    {
        stack_t stack {};
        sigaltstack (nullptr, &stack);
        ranOnAlternateStack = (stack.ss_flags & SS_ONSTACK) != 0;
    }

    inline void using64KBOfStack (int)
    {
        volatile char scratch[64 * 1024];

        // From the top down, so that a stack too small runs into the pages below it.
        for (auto i = sizeof scratch; i > 0; i -= 256)
            scratch[i - 1] = 1;

        ++calls;
    }

    /** Reads pageWithoutFile in its first call; the second, for that fault, jumps back into
        the first.
    */
    inline void recoveringFromAFaultInside (int)
    {
        if (++calls > 1)
            siglongjmp (insideTheFirstCall, 1);

        if (sigsetjmp (insideTheFirstCall, 1) == 0)
            [[maybe_unused]] const char byte = *pageWithoutFile;
        else
            recoveredInside = true;
    }
}

/** What a read() that a SIGBUS came to while it waited returned: its result and errno. */
struct ReadAfterBusError
{
    ssize_t result = 0;
    int error = 0;
};

/** Sends SIGBUS to a thread waiting in read() on an empty pipe and, once the signal has been
    taken, writes one byte into the pipe: the read fails with EINTR if the signal interrupted
    it, and reads the byte if it was restarted, or never interrupted.
*/
inline ReadAfterBusError readThatABusErrorComesTo()
{
    int pipeEnds[2] {};
    ReadAfterBusError outcome;

    if (pipe (pipeEnds) != 0)
    {
        ADD_FAILURE() << "no pipe";
        return outcome;
    }

    std::atomic<pid_t> readerId { 0 };
    std::thread reader ([&]
    {
        readerId = gettid();
        char byte = 0;
        outcome.result = read (pipeEnds[0], &byte, 1);
        outcome.error = errno;
    });

    // The kernel names the call a thread waits in, and the signals pending for it.
    const auto taskFile = [&] (const char* name) { return std::ifstream ("/proc/self/task/" + std::to_string (readerId.load()) + "/" + name); };

    const auto waitsInRead = [&]
    {
        long callNumber = -1;
        return readerId.load() != 0 && (taskFile ("syscall") >> callNumber) && callNumber == SYS_read;
    };

    const auto busErrorPending = [&]
    {
        auto status = taskFile ("status");

        for (std::string line; std::getline (status, line);)
            if (line.rfind ("SigPnd:", 0) == 0)
                return ((std::stoull (line.substr (7), nullptr, 16) >> (SIGBUS - 1)) & 1) != 0;

        return false;
    };

    EXPECT_TRUE (waitUntil (waitsInRead));
    EXPECT_EQ (pthread_kill (reader.native_handle(), SIGBUS), 0);
    EXPECT_TRUE (waitUntil ([&] { return ! busErrorPending(); }));
    EXPECT_EQ (write (pipeEnds[1], "x", 1), 1);
    reader.join();
    close (pipeEnds[0]);
    close (pipeEnds[1]);
    return outcome;
}

} // namespace tallowmere::test
