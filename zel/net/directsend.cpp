/*
 * Writes straight to the socket's descriptor, and only while no queued bytes could be overtaken.
 */
#include "zel/net/directsend.h"

#include <QAbstractSocket>

#include <cerrno>

#include <sys/socket.h>

namespace zel {

qsizetype sendWhileUnbuffered(QAbstractSocket *socket, const char *data, qsizetype size)
{
    if (size <= 0 || socket->bytesToWrite() != 0
        || socket->state() != QAbstractSocket::ConnectedState)
        return 0;
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return 0;
    ssize_t n;
    do {
        // MSG_DONTWAIT keeps a full send buffer from blocking; MSG_NOSIGNAL makes a broken
        // connection an error, not SIGPIPE.
        n = ::send(int(fd), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? qsizetype(n) : 0;
}

} // namespace zel
