#pragma once

#include "zel_drivers_export.h"

#include <QLoggingCategory>

namespace zel {

// The category "zel" of the transport layer: connection state lines ("[host:port] Connected")
// and refused enqueues of the message client.
// Q_DECLARE_LOGGING_CATEGORY's declaration, exported: Qt 6.4 has no macro for that.
ZEL_DRIVERS_EXPORT const QLoggingCategory &lcZel();

} // namespace zel
