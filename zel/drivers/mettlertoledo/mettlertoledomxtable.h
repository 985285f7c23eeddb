#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>

#include <array>

namespace zel {

// One parameter of a Mettler Toledo MT-SICS balance, sorted by name; the driver creates it on
// demand. The number is the parameter's paramId; the four option bytes go with every request
// message of the parameter.
struct ZEL_DRIVERS_EXPORT MettlerToledoMxTableEntry
{
    QLatin1StringView name;
    qint32 number;
    std::array<quint8, 4> options;
};

inline constexpr std::array<MettlerToledoMxTableEntry, 2> mettlerToledoMxTable { {
    { QLatin1StringView("DISPLAY_TEXT"), 1, { 0, 1, 0, 0 } },
    { QLatin1StringView("WEIGHT_IMMEDIATE"), 0, { 1, 0, 1, 0 } },
} };

} // namespace zel
