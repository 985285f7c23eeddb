/*
 * Computes lengths, angles, texts and arithmetic for complex numbers held as two doubles, and
 * reads one from a script object. Angles come from atan2 in radians until phaseDegrees() converts
 * them, and the polar texts build on that and abs(). Adding, subtracting and multiplying use the
 * plain formulas, whereas polar() and complexDiv() branch for zero, infinite and NaN input.
 */
#include "zel/math/complex.h"

#include <cmath>
#include <complex>
#include <limits>

namespace zel {

namespace {
    constexpr double kRad2Deg = 57.29577951308232;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

double Complex::abs() const
{
    return std::hypot(m_real, m_imag);
}

double Complex::arg() const
{
    return std::atan2(m_imag, m_real);
}

double Complex::phaseDegrees() const
{
    return std::atan2(m_imag, m_real) * kRad2Deg;
}

QString Complex::polar() const
{
    return QStringLiteral("%1\u2220%2\u00B0").arg(abs(), 0, 'g', 5).arg(phaseDegrees(), 0, 'f', 0);
}

QString Complex::cartesian() const
{
    return QString::asprintf("%+.5g %+.5gi", m_real, m_imag);
}

QString Complex::toString() const
{
    return QStringLiteral("%1 = %2").arg(cartesian(), polar());
}

QString Complex::toFixedString() const
{
    // The minimum widths keep columns aligned from row to row; four places are enough for −180.
    return QString::asprintf("%+11.5g %+11.5gi = %11.5g\u2220%4.0f\u00B0", m_real, m_imag, abs(),
                             phaseDegrees());
}

bool Complex::isNan() const
{
    return std::isnan(m_real) || std::isnan(m_imag);
}

ComplexMath::ComplexMath(QObject *parent)
    : QObject(parent)
{
}

Complex ComplexMath::complex(double re, double im)
{
    return Complex(re, im);
}

Complex ComplexMath::polar(double r, double phase)
{
    // std::polar leaves zero, infinite and NaN magnitudes unspecified in C++; the C library's
    // construction (as in cexp) follows the special-value rules, so build it by those rules.
    if (std::signbit(r)) {
        // Negation clears the sign bit, that of −0.0 included, so this recurses only once:
        // polar(−2, 0) is (2, 0) negated.
        const Complex c = polar(-r, phase);
        return Complex(-c.real(), -c.imag());
    }
    if (r == 0.0 || std::isinf(r)) {
        // For an infinite r the general formula would make the imaginary part infinity · sin(0) =
        // NaN.
        if (phase == 0.0)
            return Complex(r, phase);
        if (r == 0.0 && !std::isfinite(phase))
            return Complex(r, std::copysign(r, phase));
        if (std::isinf(r) && !std::isfinite(phase))
            return Complex(r, std::sin(phase));
    }
    return Complex(r * std::cos(phase), r * std::sin(phase));
}

Complex ComplexMath::complexAdd(const Complex &a, const Complex &b)
{
    return Complex(a.real() + b.real(), a.imag() + b.imag());
}

Complex ComplexMath::complexMul(const Complex &a, const Complex &b)
{
    return Complex(a.real() * b.real() - a.imag() * b.imag(),
                   a.real() * b.imag() + a.imag() * b.real());
}

Complex ComplexMath::complexSub(const Complex &a, const Complex &b)
{
    return Complex(a.real() - b.real(), a.imag() - b.imag());
}

Complex ComplexMath::complexDiv(const Complex &a, const Complex &b)
{
    const double ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
    if (std::isnan(br) || std::isnan(bi))
        return Complex(kNaN, kNaN);
    if (std::fabs(br) > std::fabs(bi)) {
        const double r = bi / br;
        const double den = r * bi + br;
        if (std::isnan(den) || den == 0.0)
            return Complex(kNaN, kNaN);
        return Complex((ar + r * ai) / den, (ai - r * ar) / den);
    }
    // Here |br| ≤ |bi|, so bi = 0 means br is 0 too: 1 / 0 gives infinity, 0 / 0 gives NaN.
    if (bi == 0.0)
        return Complex(ar / br, ai / br);
    // Scaling by the ratio of the smaller part to the larger avoids squaring the divisor, which
    // could overflow. For (1 + 2i) / (3 + 4i), r = 0.75 and den = 6.25, giving 2.75 / 6.25 = 0.44
    // and 0.5 / 6.25 = 0.08.
    const double r = br / bi;
    const double den = r * br + bi;
    if (std::isnan(den) || den == 0.0)
        return Complex(kNaN, kNaN);
    return Complex((r * ar + ai) / den, (r * ai - ar) / den);
}

Complex complexFromScriptValue(const QJSValue &value)
{
    return Complex(value.property(QStringLiteral("real")).toNumber(),
                   value.property(QStringLiteral("imag")).toNumber());
}

} // namespace zel
