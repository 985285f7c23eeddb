/*
 * Formats whole numbers straight into the JsonPieces buffer, flushing it first when room is short.
 */
#include "zel/net/netjson.h"

#include "zel/serialize/jsonwriter.h"

#include <charconv>

namespace zel {

void JsonPieces::integer(qint64 value)
{
    constexpr qsizetype Longest = 20; // "-9223372036854775808"
    room(Longest);
    m_at = std::to_chars(m_at, m_at + Longest, value).ptr;
}

} // namespace zel
