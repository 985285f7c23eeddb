#pragma once

#include <QString>

namespace zel {

// A name unique within the run of the program for a report placeholder: "_1", "_2", ... from
// one process-wide counter. Any thread.
QString reportUniqueName();

} // namespace zel
