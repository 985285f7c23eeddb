#pragma once

#include <QLoggingCategory>

namespace zel {

// The category "zel" of the transport layer: connection state lines ("[host:port] Connected")
// and refused enqueues of the message client.
Q_DECLARE_LOGGING_CATEGORY(lcZel)

} // namespace zel
