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

void JsonPieces::number(double value)
{
    // The project writer's form of a number is QJsonDocument's. Written among the other parts:
    // an append of its own goes through QByteArray's general insert.
    room(JsonWriter::MaxDoubleLength);
    m_at += JsonWriter::formatDouble(m_at, value);
}

} // namespace zel
