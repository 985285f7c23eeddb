#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>

#include <array>

namespace zel {

// One fixed parameter of a Huber thermostat with the PilotOne controller, shared by the
// serial (PB variable) and the Modbus TCP (register) driver. The table index is the
// parameter's paramId; writable also makes the parameter polledOnce.
struct ZEL_DRIVERS_EXPORT HuberPilotOneTableEntry
{
    quint32 variable;
    QLatin1StringView name;
    quint16 registerType;
    bool writable;
};

inline constexpr std::array<HuberPilotOneTableEntry, 5> huberPilotOneTable { {
    { 0, QLatin1StringView("SETPOINT"), 14, true },
    { 1, QLatin1StringView("INTERNAL_TEMPERATURE"), 14, false },
    { 20, QLatin1StringView("TEMPERATURE_CONTROL"), 10, true },
    { 38, QLatin1StringView("PUMP_SPEED"), 6, false },
    { 72, QLatin1StringView("PUMP_SPEED_SETPOINT"), 6, true },
} };

} // namespace zel
