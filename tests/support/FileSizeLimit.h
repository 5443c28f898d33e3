#pragma once

#include <csignal>
#include <sys/resource.h>

namespace tallowmere::test
{

/** Makes this process's file writes stop part-way beyond a size, as a full disk does (the
    tests run as root, so permissions cannot make a write fail). Restores the limit and the
    SIGXFSZ handler when it goes.
*/
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        if (getrlimit (RLIMIT_FSIZE, &previous) != 0)
            return;

        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = previous;
        limited.rlim_cur = bytes;
        applied = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        if (previousHandler == SIG_ERR)
            return;

        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool isApplied() const { return applied; }

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_ERR;
    bool applied = false;
};

} // namespace tallowmere::test
