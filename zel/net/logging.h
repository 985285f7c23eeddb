#pragma once

#include <QLoggingCategory>

namespace zel {

// The category of the instance network: connection lines, the framed messages sent and
// received ("[net] send(…)", "[net] recv(…)") and the dispatcher's messages.
Q_DECLARE_LOGGING_CATEGORY(lcNet)

} // namespace zel
