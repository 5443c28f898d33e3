#pragma once

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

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

/** Reads a page of a mapping that no byte of its file backs: a real bus error, raised by
    the kernel, on a mapping that nothing in the process guards. The file has no name, so a
    child that the fault ends leaves nothing behind. Returns only if the fault was answered.
*/
inline void causeBusErrorOutsideAnyGuardedMapping()
{
    auto* const emptyFile = std::tmpfile();
    ASSERT_NE (emptyFile, nullptr);
    const auto pageSize = (size_t) sysconf (_SC_PAGESIZE);
    auto* const page = mmap (nullptr, pageSize, PROT_READ, MAP_SHARED, fileno (emptyFile), 0);
    ASSERT_NE (page, MAP_FAILED);

    [[maybe_unused]] const char byte = *static_cast<volatile const char*> (page);

    munmap (page, pageSize);
    std::fclose (emptyFile);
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

} // namespace tallowmere::test
