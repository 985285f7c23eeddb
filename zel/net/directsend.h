#pragma once

#include "zel_net_export.h"

#include <QtGlobal>

class QAbstractSocket;

namespace zel {

// Hands bytes to the kernel at once while the socket's own buffer is empty, so that a write that
// fits the send buffer costs no write notifier armed and disarmed again. Returns how many bytes
// the kernel took (0 when the socket is not connected, has bytes queued, or takes none); the
// caller queues the rest through the socket's own write, behind what was sent, so the order
// holds and failures are reported the way the socket reports them.
ZEL_NET_EXPORT qsizetype sendWhileUnbuffered(QAbstractSocket *socket, const char *data,
                                             qsizetype size);

} // namespace zel
