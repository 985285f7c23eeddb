#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>

#include <array>

namespace zel {

// One fixed parameter of a Watlow temperature controller (register map 2). The table index is
// the parameter's paramId; clear polled makes the parameter polledOnce. The flag byte is kept
// with the entry but read by no operation.
struct ZEL_DRIVERS_EXPORT WatlowTableEntry
{
    qint32 address;
    QLatin1StringView name;
    bool writable;
    bool polled;
    quint8 flag;
};

inline constexpr std::array<WatlowTableEntry, 4> watlowTable { {
    { 360, QLatin1StringView("TEMPERATURE"), false, true, 0 },
    { 2640, QLatin1StringView("SETPOINT"), true, false, 0 },
    { 2642, QLatin1StringView("MANUAL_POWER"), true, true, 0 },
    { 2360, QLatin1StringView("CONTROL_MODE"), true, false, 1 },
} };

// One fixed parameter of a legacy Watlow controller (register map 1). The table index is the
// parameter's paramId; the register value divided by the scale is the engineering value.
struct ZEL_DRIVERS_EXPORT WatlowLegacyTableEntry
{
    qint32 address;
    QLatin1StringView name;
    qint32 scale;
    bool writable;
};

inline constexpr std::array<WatlowLegacyTableEntry, 2> watlowLegacyTable { {
    { 2160, QLatin1StringView("SETPOINT"), 1, true },
    { 360, QLatin1StringView("TEMPERATURE"), 1, false },
} };

} // namespace zel
