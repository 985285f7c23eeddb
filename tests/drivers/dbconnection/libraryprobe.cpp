// A library whose loading leaves a trace: the file named by ZEL_LIBRARY_PROBE_MARKER is created
// as soon as the library is loaded into a process, before any of its functions is called.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void markLoaded()
{
    const char *marker = getenv("ZEL_LIBRARY_PROBE_MARKER");
    if (!marker || !*marker)
        return;
    const int fd = open(marker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0)
        close(fd);
}

} // namespace
