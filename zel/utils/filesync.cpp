#include "zel/utils/filesync.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zel {

bool syncFileData(int fd, QString *error)
{
    int result;
    do {
        result = ::fdatasync(fd);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace zel
