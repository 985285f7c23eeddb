#include "zel/net/netjson.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zel {

namespace {
// Qt stores a double that is a whole number up to this size as an integer and writes it
// without exponent.
constexpr double IntegerLimit = 9007199254740992.0;

// Room for the text of any double in the form below: sign, 17 digits, point, and either the
// exponent or up to five zeros of padding.
constexpr qsizetype NumberRoom = 32;

// Writes a finite `value` the way QByteArray::number(value, 'g', FloatingPointShortest) does,
// without its two allocations: the shortest digits that read back, in decimal notation unless
// the exponent notation ("e", sign, at least two digits) is shorter. Returns the end.
char *writeShortest(char *out, double value)
{
    char scientific[NumberRoom];
    const char *end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                    std::chars_format::scientific).ptr;
    const char *at = scientific;
    if (*at == '-')
        *out++ = *at++;
    char digits[20];
    int count = 0;
    for (; *at != 'e'; ++at) {
        if (*at != '.')
            digits[count++] = *at;
    }
    ++at;
    const bool negativeExponent = *at == '-';
    ++at;
    int exponent = 0;
    std::from_chars(at, end, exponent);
    if (negativeExponent)
        exponent = -exponent;
    // Where the decimal point falls in the digits; the same choice of form as Qt's: what the
    // exponent form adds (separator, sign, two digits) against the decimal form's zeros, a
    // point that one form drops at its end counting for the other.
    const int point = exponent + 1;
    int bias = 4;
    if (count <= point && count > 1)
        ++bias;
    else if (count == 1 && point <= 0)
        --bias;
    const bool decimal = point <= 0 ? 1 - point <= bias
                       : point <= count ? true
                                        : point <= count + bias;
    if (decimal) {
        if (point <= 0) {
            *out++ = '0';
            *out++ = '.';
            out = std::fill_n(out, -point, '0');
            out = std::copy_n(digits, count, out);
        } else if (point >= count) {
            out = std::copy_n(digits, count, out);
            out = std::fill_n(out, point - count, '0');
        } else {
            out = std::copy_n(digits, point, out);
            *out++ = '.';
            out = std::copy_n(digits + point, count - point, out);
        }
        return out;
    }
    *out++ = digits[0];
    if (count > 1) {
        *out++ = '.';
        out = std::copy_n(digits + 1, count - 1, out);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10)
        *out++ = '0';
    return std::to_chars(out, out + 4, magnitude).ptr;
}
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
        room(NumberRoom);
        m_at = writeShortest(m_at, value);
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
    char buffer[NumberRoom];
    appendBytes(out, QByteArrayView(buffer, writeShortest(buffer, value) - buffer));
}

} // namespace zel
