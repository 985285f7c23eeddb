#include "zel/net/netjson.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace zel {

void appendJsonInteger(QByteArray &out, qint64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    appendBytes(out, QByteArrayView(buffer, result.ptr - buffer));
}

void appendJsonDouble(QByteArray &out, double value)
{
    if (!std::isfinite(value)) {
        appendBytes(out, "null");
        return;
    }
    // Qt stores such a double as an integer and writes it without exponent.
    constexpr double IntegerLimit = 9007199254740992.0;
    if (std::abs(value) <= IntegerLimit && std::trunc(value) == value) {
        appendJsonInteger(out, qint64(value));
        return;
    }
    appendBytes(out, QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

} // namespace zel
