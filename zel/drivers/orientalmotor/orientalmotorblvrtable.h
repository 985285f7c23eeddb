#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>

#include <array>

namespace zel {

// One fixed parameter of the Oriental Motor BLV-R drive. The table index is the parameter's
// paramId; reads and writes go to the entry's holding register. A non-empty unit becomes the
// unit of the parameter's display data.
struct ZEL_DRIVERS_EXPORT OrientalMotorBLVRTableEntry
{
    qint32 address;
    QLatin1StringView name;
    bool writable;
    bool polledOnce;
    QLatin1StringView unit;
    quint16 registerType;
};

// "RW_OPERATON_NUMBER_INIT" keeps its stored spelling: project files name the parameter so.
inline constexpr std::array<OrientalMotorBLVRTableEntry, 12> orientalMotorBLVRTable { {
    { 88, QLatin1StringView("OP_NUMBER"), true, false, {}, 2 },
    { 90, QLatin1StringView("OP_TYPE"), true, false, {}, 2 },
    { 94, QLatin1StringView("OP_VELOCITY"), true, true, QLatin1StringView("rpm"), 2 },
    { 102, QLatin1StringView("OP_TRIGGER"), true, false, {}, 1 },
    { 124, QLatin1StringView("DRIVER_INPUT"), true, true, {}, 2 },
    { 126, QLatin1StringView("DRIVER_STATUS"), false, false, {}, 2 },
    { 160, QLatin1StringView("ACTUAL_VELOCITY"), false, false, QLatin1StringView("rpm"), 2 },
    { 248, QLatin1StringView("DRIVER_TEMPERATURE"), false, false, QLatin1StringView("C/10"), 1 },
    { 250, QLatin1StringView("MOTOR_TEMPERATURE"), false, false, QLatin1StringView("C/10"), 1 },
    { 546, QLatin1StringView("RW_TRIGGER_INIT"), true, true, {}, 1 },
    { 550, QLatin1StringView("RW_OPERATON_NUMBER_INIT"), true, true, {}, 2 },
    { 6144, QLatin1StringView("OP0_RW_OPERATION_TYPE"), true, true, {}, 2 },
} };

} // namespace zel
