#pragma once

#include "zel_net_export.h"

#include <QLoggingCategory>

namespace zel {

// The category of the instance network: connection lines, the framed messages sent and
// received ("[net] send(…)", "[net] recv(…)") and the dispatcher's messages.
// Q_DECLARE_LOGGING_CATEGORY's declaration, exported: Qt 6.4 has no macro for that.
ZEL_NET_EXPORT const QLoggingCategory &lcNet();

} // namespace zel
