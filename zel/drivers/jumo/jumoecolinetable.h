#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>

#include <array>

namespace zel {

// One fixed parameter of the Jumo ecoLine analyser. The table index is the parameter's
// paramId, the memory its groupId; register count 0 means the codec's count for the
// register type.
struct ZEL_DRIVERS_EXPORT JumoEcoLineTableEntry
{
    QLatin1StringView name;
    qint32 memory;
    quint16 registerType;
    quint16 address;
    quint8 registerCount;
};

inline constexpr std::array<JumoEcoLineTableEntry, 5> jumoEcoLineTable { {
    { QLatin1StringView("MEASURE_OK"), 0, 10, 0, 0 },
    { QLatin1StringView("START"), 3, 6, 1, 0 },
    { QLatin1StringView("STATUS"), 3, 6, 82, 0 },
    { QLatin1StringView("TEMPERATURE"), 3, 0, 83, 0 },
    { QLatin1StringView("TURBIDITY_NTU"), 3, 0, 85, 0 },
} };

} // namespace zel
