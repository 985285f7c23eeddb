#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>

#include <array>

namespace zel {

// One parameter a Jumo digiLine sensor can offer, shared by the conductivity and the pH
// driver; the driver creates it on demand by name. The table index is the parameter's
// paramId, the memory its groupId (writable exactly for memory 3). A non-zero length counts
// bytes (half as many registers); 0 means the codec's count for the register type. Clear
// polled makes the parameter polledOnce. A non-empty unit becomes the unit of the parameter's
// display data.
struct ZEL_DRIVERS_EXPORT JumoDigiLineTableEntry
{
    QLatin1StringView name;
    QLatin1StringView unit;
    qint32 memory;
    quint16 registerType;
    quint16 address;
    quint8 length;
    bool polled;
};

// The unit text in Latin-1, so the degree sign is one byte.
inline constexpr QLatin1StringView jumoDegreesCelsius("\260C");

inline constexpr std::array<JumoDigiLineTableEntry, 24> jumoDigiLineTable { {
    { QLatin1StringView("DEVICE_NAME"), {}, 2, 15, 0, 10, false },
    { QLatin1StringView("SERIAL_NUMBER"), {}, 2, 15, 256, 20, false },
    { QLatin1StringView("SENSOR_TYPE"), {}, 2, 6, 266, 0, false },
    { QLatin1StringView("SENSOR_SUBTYPE"), {}, 2, 6, 267, 0, false },
    { QLatin1StringView("TAG_NUMBER"), {}, 2, 15, 512, 60, false },
    { QLatin1StringView("DESCRIPTION"), {}, 2, 15, 542, 192, false },
    { QLatin1StringView("SENSOR_ORIGIN"), {}, 2, 15, 638, 60, false },
    { QLatin1StringView("IF_ADDRESS"), {}, 3, 6, 768, 0, false },
    { QLatin1StringView("IF_BAUD_RATE"), {}, 3, 6, 769, 0, false },
    { QLatin1StringView("IF_DATA_FORMAT"), {}, 3, 6, 770, 0, false },
    { QLatin1StringView("IF_MIN_RESPONSE_TIME"), {}, 3, 6, 773, 0, false },
    { QLatin1StringView("COMP_CONDUCTIVITY"), {}, 2, 11, 8196, 0, true },
    { QLatin1StringView("COMP_TEMPERATURE"), jumoDegreesCelsius, 2, 11, 8198, 0, true },
    { QLatin1StringView("INVALID_CONDUCTIVITY"), {}, 2, 10, 8203, 0, true },
    { QLatin1StringView("COMP_CONDUCTIVITY_UNIT"), {}, 2, 15, 8207, 6, false },
    { QLatin1StringView("TEMPERATURE_INPUT"), jumoDegreesCelsius, 2, 11, 8450, 0, true },
    { QLatin1StringView("COMP_TEMPERATURE_SOURCE"), {}, 2, 6, 8707, 0, false },
    { QLatin1StringView("COMP_TEMPERATURE_FIXED"), jumoDegreesCelsius, 2, 11, 8708, 0, false },
    { QLatin1StringView("COMP_PH"), QLatin1StringView("pH"), 2, 11, 9728, 0, true },
    { QLatin1StringView("UNCOMP_PH"), QLatin1StringView("mV"), 2, 11, 9730, 0, true },
    { QLatin1StringView("MEASURED_TEMPERATURE"), jumoDegreesCelsius, 2, 11, 9760, 0, true },
    { QLatin1StringView("STRESS_ALARM"), {}, 2, 10, 9856, 0, true },
    { QLatin1StringView("STRESS_PRE_ALARM"), {}, 2, 10, 9857, 0, true },
    { QLatin1StringView("STRESS"), {}, 2, 6, 9858, 0, true },
} };

} // namespace zel
