#include "zel/math/numberformatter.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

    // No double has more decimals than this (the smallest subnormal): a larger precision adds
    // only zeros, takes seconds and gigabytes near INT_MAX, and makes the conversion abort.
    // The same bound holds for the width of ZeroPad, negative (left-aligned) widths included.
    constexpr int MaxPrecision = 1074;

} // namespace

NumberFormatter::NumberFormatter(QObject *parent)
    : QObject(parent)
{
}

QString NumberFormatter::format(double v, int precision, Notation notation)
{
    if (std::isnan(v))
        return QString();
    if (precision == -1)
        return QString::number(v, 'G', 8);
    precision = std::clamp(precision, -MaxPrecision, MaxPrecision);

    switch (notation) {
    case Fixed:
        return QString::number(v, 'F', precision);
    case Scientific:
        return QString::number(v, 'E', precision);
    case SignificantDigits: {
        // Enough decimals to show `precision` significant digits, but never more decimals
        // than the precision itself (so tiny values do not explode into long fractions).
        const double magnitude = std::fabs(v);
        const int m = magnitude > 0 && std::isfinite(magnitude)
            ? int(std::floor(std::log10(magnitude)))
            : -100;
        int decimals = precision - m - 1;
        if (decimals < 0)
            decimals = 0;
        if (decimals > precision)
            decimals = precision;
        return QString::number(v, 'F', decimals);
    }
    case ZeroPad:
        return QString::asprintf("%0*.0f", precision, v);
    case Adaptive:
    default:
        return QString::number(v, 'G', precision);
    }
}

NumberFormatter::Notation NumberFormatter::notationFromChar(QChar c)
{
    switch (c.unicode() & 0xff) {
    case 'E':
        return Scientific;
    case 'F':
        return Fixed;
    case 'R':
        return SignificantDigits;
    case 'Z':
        return ZeroPad;
    default:
        return Adaptive;
    }
}

} // namespace zel
