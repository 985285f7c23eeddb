#pragma once

#include "zel/drivers/modbus/scaledregister.h"

#include <array>

namespace zel {

// The fixed parameters of the Eurotherm temperature controller, in paramId order.
inline constexpr std::array<ScaledRegister, 3> eurothermTable { {
    { 26, QLatin1StringView("SETPOINT"), 100, true },
    { 1, QLatin1StringView("TEMPERATURE"), 100, false },
    { 4, QLatin1StringView("WORKING_OUTPUT"), 100, false },
} };

} // namespace zel
