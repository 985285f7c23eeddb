#pragma once

#include "zel_history_export.h"

#include <QString>

namespace zel {

// A name unique within the run of the program for a report placeholder: "_1", "_2", ... from
// one process-wide counter. Any thread.
ZEL_HISTORY_EXPORT QString reportUniqueName();

} // namespace zel
