/*
 * Weighs the descriptors listed in /proc/self/fd against the soft RLIMIT_NOFILE; the answer is a
 * snapshot and reserves nothing for the caller.
 */
#include "zel/platform/descriptors.h"

#include <dirent.h>
#include <sys/resource.h>

namespace zel {

int Descriptors::raiseLimit()
{
    struct rlimit limits = {};
    if (::getrlimit(RLIMIT_NOFILE, &limits) != 0)
        return -1;
    if (limits.rlim_cur < limits.rlim_max) {
        limits.rlim_cur = limits.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limits);
    }
    // Read back from the kernel, so a refused raise yields the unchanged limit.
    return limit();
}

int Descriptors::limit()
{
    struct rlimit limits = {};
    if (::getrlimit(RLIMIT_NOFILE, &limits) != 0)
        return -1;
    // Capped at 2^30 so that the cast to int cannot overflow.
    if (limits.rlim_cur == RLIM_INFINITY || limits.rlim_cur > rlim_t(1 << 30))
        return 1 << 30;
    return int(limits.rlim_cur);
}

int Descriptors::openCount()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(folder);
    // The folder's own descriptor was counted too.
    return count - 1;
}

bool Descriptors::available(int needed, QString *why)
{
    const int open = openCount();
    const int max = limit();
    // When either figure cannot be read, the start is allowed, not blocked.
    if (open < 0 || max < 0)
        return true;
    const int free = max - open;
    // With 1000 of 1024 open, 24 are free: 8 more pass, 9 are refused.
    if (free - needed >= Reserve)
        return true;
    if (why) {
        *why = QStringLiteral("too few free file descriptors (%1 of %2 free, %3 kept in reserve)")
                       .arg(free)
                       .arg(max)
                       .arg(Reserve);
    }
    return false;
}

} // namespace zel
