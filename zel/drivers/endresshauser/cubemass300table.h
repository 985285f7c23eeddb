#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>

#include <array>

namespace zel {

// One parameter the CUBEMASS 300 meter can offer; the driver creates it on demand by name.
// The number is the parameter's paramId. Entries with scanList set go into the meter's scan
// list. Register count 0 would mean the codec's count for the register type.
struct ZEL_DRIVERS_EXPORT CubeMass300TableEntry
{
    QLatin1StringView name;
    quint16 number;
    quint16 registerType;
    qint32 address;
    quint8 registerCount;
    bool writable;
    bool scanList;
};

inline constexpr std::array<CubeMass300TableEntry, 16> cubeMass300Table { {
    { QLatin1StringView("DENSITY"), 0, 11, 2012, 2, false, true },
    { QLatin1StringView("DENSITY_UNIT"), 1, 6, 2106, 1, true, false },
    { QLatin1StringView("DEVICE_TAG"), 2, 15, 2025, 16, true, false },
    { QLatin1StringView("DIAG_NUMBER"), 3, 6, 6858, 1, false, false },
    { QLatin1StringView("MASSFLOW"), 4, 11, 2006, 2, false, true },
    { QLatin1StringView("MASSFLOW_UNIT"), 5, 6, 2100, 1, true, false },
    { QLatin1StringView("MASS_UNIT"), 6, 6, 2101, 1, true, false },
    { QLatin1StringView("PRESSURE"), 7, 11, 2088, 2, false, false },
    { QLatin1StringView("SERIAL_NR"), 8, 15, 7002, 6, false, false },
    { QLatin1StringView("TEMPERATURE"), 9, 11, 2016, 2, false, true },
    { QLatin1StringView("TEMPERATURE_UNIT"), 10, 6, 2108, 1, true, false },
    { QLatin1StringView("TOTALIZER1"), 11, 11, 2610, 2, false, false },
    // Zeroing is commanded and watched through the same register.
    { QLatin1StringView("ZERO_CONTROL"), 12, 6, 5120, 1, true, false },
    { QLatin1StringView("ZERO_PROGRESS"), 13, 6, 5120, 1, false, false },
    { QLatin1StringView("CTRL_TOTALIZER1"), 14, 6, 2607, 1, true, false },
    { QLatin1StringView("INSTALLATION_DIRECTION"), 15, 6, 5500, 1, true, false },
} };

} // namespace zel
