#pragma once

#include <QLatin1StringView>

namespace zel {

// Channel-kind prefixes of the ICP DAS ET-7000 parameters: a channel's parameter is named by
// its prefix followed by its 0-based channel number ("di0", "ao3").
inline constexpr QLatin1StringView icpDasET7000DiPrefix("di");
inline constexpr QLatin1StringView icpDasET7000DoPrefix("do");
inline constexpr QLatin1StringView icpDasET7000AiPrefix("ai");
inline constexpr QLatin1StringView icpDasET7000AoPrefix("ao");

} // namespace zel
