#pragma once

#include "zel_platform_export.h"

#include <QString>

namespace zel {

// The process's file descriptors. Qt and GLib abort inside their wake-up set-up when a new
// thread or event loop finds no descriptor left, without returning an error, so whoever opens a
// link or starts a thread asks first whether enough are free and refuses the start, saying why.
// Any thread.
class ZEL_PLATFORM_EXPORT Descriptors
{
public:
    // Kept free for the program's own files, sockets and threads.
    static constexpr int Reserve = 16;

    // Raises the soft limit of open descriptors to the hard one; the soft limit afterwards.
    static int raiseLimit();
    // The soft limit of open descriptors.
    static int limit();
    // Descriptors open in the process now.
    static int openCount();
    // Whether `needed` more can be opened with the reserve still free; otherwise `why` (when
    // given) says how many are free of the limit.
    static bool available(int needed, QString *why = nullptr);

    Descriptors() = delete;
};

} // namespace zel
