#pragma once

#include <QLatin1StringView>

#include <array>

namespace zel {

// One fixed parameter of the Eurotherm temperature controller. The table index is the
// parameter's paramId; the register value divided by the scale is the engineering value.
struct EurothermTableEntry
{
    qint32 address;
    QLatin1StringView name;
    qint32 scale;
    bool writable;
};

inline constexpr std::array<EurothermTableEntry, 3> eurothermTable { {
    { 26, QLatin1StringView("SETPOINT"), 100, true },
    { 1, QLatin1StringView("TEMPERATURE"), 100, false },
    { 4, QLatin1StringView("WORKING_OUTPUT"), 100, false },
} };

} // namespace zel
