#pragma once

#include "zel/drivers/modbus/scaledregister.h"

#include <array>

namespace zel {

// The fixed parameters of the Emotron motor drive, in paramId order.
inline constexpr std::array<ScaledRegister, 14> emotronTable { {
    { 2100, QLatin1StringView("AC_DRIVE_CONTROL"), 1, true },
    { 2101, QLatin1StringView("NETWORK_SETPOINT_FREQUENCY"), 100, true },
    { 2104, QLatin1StringView("PID_SETPOINT"), 100, true },
    { 2105, QLatin1StringView("TARGET_TORQUE"), 10, true },
    { 2000, QLatin1StringView("AC_DRIVE_STATUS"), 1, false },
    { 2001, QLatin1StringView("FREQUENCY"), 100, false },
    { 2002, QLatin1StringView("ERROR_CODE"), 1, false },
    { 2003, QLatin1StringView("DRIVE_STATUS"), 1, false },
    { 2004, QLatin1StringView("MOTOR_VOLTAGE"), 1, false },
    { 2005, QLatin1StringView("MOTOR_CURRENT"), 10, false },
    { 2006, QLatin1StringView("CURRENT_ACTUAL_VALUE"), 10, false },
    { 2009, QLatin1StringView("HEATSINK_TEMPERATURE"), 10, false },
    { 2010, QLatin1StringView("DC_BUS_VOLTAGE"), 1, false },
    { 2012, QLatin1StringView("TORQUE_ACTUAL_VALUE"), 10, false },
} };

} // namespace zel
