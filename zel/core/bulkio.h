#pragma once

#include "zel/core/zel.h"

#include <QObject>

#include <span>

namespace zel {

class Context;
class IoCollector;
class Parameter;

// Reads any list of parameters, from any devices, as one request, and reports once when every
// read has ended. On completion each read parameter's value is refreshed from its new raw
// value, all with one time stamp. Callers: the poller's read cycles and a parameter's own
// one-off read. GUI thread only.
class BulkIo
{
public:
    // Reads the parameters; `collector` (may be null) is completed exactly once, with the
    // errors of all reads joined, possibly before read() returns.
    static void read(Context *context, std::span<Parameter *const> params, IoCollector *collector,
                     Zel::IoFlags flags);

    BulkIo() = delete;
};

} // namespace zel
