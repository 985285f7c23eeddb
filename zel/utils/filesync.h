#pragma once

#include "zel_utils_export.h"

#include <QString>

namespace zel {

// Pushes the data of an open file descriptor to the storage device (fdatasync), so that what a
// writer has flushed survives a power loss too, not only a crash of the program. Blocks for as
// long as the device takes; callers bound how often they ask. False with the system's error
// text in `error` when the descriptor is invalid or the device reports a failure. Any thread.
ZEL_UTILS_EXPORT bool syncFileData(int fd, QString *error = nullptr);

} // namespace zel
