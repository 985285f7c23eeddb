#include "zel/net/netjson.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace zel {

namespace {
// Qt stores a double that is a whole number up to this size as an integer and writes it
// without exponent.
constexpr double IntegerLimit = 9007199254740992.0;
} // namespace

void appendJsonInteger(QByteArray &out, qint64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    appendBytes(out, QByteArrayView(buffer, result.ptr - buffer));
}

void JsonPieces::integer(qint64 value)
{
    constexpr qsizetype Longest = 20; // "-9223372036854775808"
    room(Longest);
    m_at = std::to_chars(m_at, m_at + Longest, value).ptr;
}

void JsonPieces::number(double value)
{
    if (!std::isfinite(value)) {
        text("null");
    } else if (std::abs(value) <= IntegerLimit && std::trunc(value) == value) {
        integer(qint64(value));
    } else {
        flush();
        appendJsonDouble(m_out, value);
    }
}

void appendJsonDouble(QByteArray &out, double value)
{
    if (!std::isfinite(value)) {
        appendBytes(out, "null");
        return;
    }
    if (std::abs(value) <= IntegerLimit && std::trunc(value) == value) {
        appendJsonInteger(out, qint64(value));
        return;
    }
    appendBytes(out, QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

} // namespace zel
