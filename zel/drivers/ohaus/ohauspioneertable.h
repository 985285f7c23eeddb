#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>

#include <array>

namespace zel {

// The one parameter of an Ohaus Pioneer balance, created on demand and read-only. The number
// is the parameter's paramId; the four option bytes go with every request message of it.
struct ZEL_DRIVERS_EXPORT OhausPioneerTableEntry
{
    QLatin1StringView name;
    qint32 number;
    std::array<quint8, 4> options;
};

inline constexpr std::array<OhausPioneerTableEntry, 1> ohausPioneerTable { {
    { QLatin1StringView("WEIGHT_IMMEDIATE"), 0, { 0, 0, 0, 0 } },
} };

} // namespace zel
