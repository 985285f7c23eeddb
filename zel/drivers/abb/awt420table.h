#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>

#include <array>

namespace zel {

// One fixed parameter of the ABB AWT420 transmitter. The table index is the parameter's
// paramId; the group is its groupId and the Modbus memory of its bulk read.
struct ZEL_DRIVERS_EXPORT Awt420TableEntry
{
    QLatin1StringView name;
    quint16 address;
    qint32 group;
    quint16 registerType;
};

inline constexpr std::array<Awt420TableEntry, 6> awt420Table { {
    { QLatin1StringView("S1_PRIMARY_VALUE"), 0, 2, 0 },
    { QLatin1StringView("S1_SECONDARY_VALUE"), 2, 2, 0 },
    { QLatin1StringView("S2_PRIMARY_VALUE"), 4, 2, 0 },
    { QLatin1StringView("S2_SECONDARY_VALUE"), 6, 2, 0 },
    { QLatin1StringView("S1_MODULE_TYPE"), 3012, 2, 6 },
    { QLatin1StringView("S2_MODULE_TYPE"), 3016, 2, 6 },
} };

} // namespace zel
