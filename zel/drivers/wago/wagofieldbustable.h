#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>

#include <array>

namespace zel {

// One parameter of the WAGO fieldbus coupler itself, created on demand and read-only. The
// table index is the parameter's paramId.
struct ZEL_DRIVERS_EXPORT WagoFieldbusTableEntry
{
    QLatin1StringView name;
    qint32 address;
    quint16 registerType;
    bool polledOnce;
};

// The coupler's own register type: a MAC address over three registers (wagoMacAddressText).
inline constexpr quint16 wagoMacAddressRegisterType = 1000;

inline constexpr std::array<WagoFieldbusTableEntry, 4> wagoFieldbusTable { {
    { QLatin1StringView("MAC_ADDRESS"), 4145, wagoMacAddressRegisterType, true },
    { QLatin1StringView("INFO_SERIES"), 8209, 6, true },
    { QLatin1StringView("INFO_ITEM"), 8210, 6, true },
    { QLatin1StringView("DIAGNOSTICS"), 8246, 6, false },
} };

} // namespace zel
