/*
 * Does the arithmetic on unit terms and writes their canonical text. A term stands for the mapping
 * x*factor + offset, and products, inverses and powers are worked out on that mapping together
 * with the exponents of the names. Division is built from inverse and multiply, so an exponent
 * overflow in either step reaches the caller through the same flag. The operations return new
 * terms and leave their operands alone.
 */
#include "zel/core/units/unitterm.h"

#include <QDebug>
#include <QStringList>
#include <QtNumeric>

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

    // Exponents come straight from user text ('m^99999^99999'): an overflow is reported
    // instead of running into undefined behaviour or wrapping silently.
    int checkedAdd(int a, int b, bool *ok)
    {
        int sum = 0;
        if (Q_UNLIKELY(qAddOverflow(a, b, &sum)) && ok)
            *ok = false;
        return sum;
    }

    int checkedMul(int a, int b, bool *ok)
    {
        int product = 0;
        if (Q_UNLIKELY(qMulOverflow(a, b, &product)) && ok)
            *ok = false;
        return product;
    }

    // Six significant digits: 1000 stays "1000" and 1234567 becomes "1.23457e+06", so factors that
    // differ only beyond the sixth digit get the same text.
    QString numberText(double value)
    {
        return QString::number(value, 'g', 6);
    }

} // namespace

UnitTerm UnitTerm::number(double value)
{
    UnitTerm term;
    term.factor = value;
    return term;
}

UnitTerm UnitTerm::named(const QString &name, int exponent)
{
    UnitTerm term;
    term.exponents.insert(name, exponent);
    return term;
}

UnitTerm UnitTerm::multiply(const UnitTerm &left, const UnitTerm &right, bool *ok)
{
    UnitTerm result;
    result.exponents = left.exponents;
    for (auto it = right.exponents.cbegin(); it != right.exponents.cend(); ++it) {
        auto found = result.exponents.find(it.key());
        if (found == result.exponents.end()) {
            result.exponents.insert(it.key(), it.value());
            continue;
        }
        found.value() = checkedAdd(found.value(), it.value(), ok);
    }
    // A name left at exponent 0 by a power of 0 sums to 0 as well and goes too.
    result.exponents.removeIf(
        [](QHash<QString, int>::iterator entry) { return entry.value() == 0; });
    // Applies left first, then right: (x*lf + lo)*rf + ro. With left 2x + 3 and right 5x + 1 the
    // result is 10x + 16, so the order of the operands matters once an offset is present.
    result.factor = left.factor * right.factor;
    result.offset = right.factor * left.offset + right.offset;
    return result;
}

UnitTerm UnitTerm::inverse(bool *ok) const
{
    UnitTerm result;
    result.exponents = exponents;
    // Negating can overflow too: the lowest int has no positive counterpart.
    for (auto &exponent : result.exponents)
        exponent = checkedMul(exponent, -1, ok);
    // Solves y = x*factor + offset for x: 2x + 3 turns into 0.5y - 1.5.
    result.factor = 1.0 / factor;
    result.offset = -offset / factor;
    return result;
}

UnitTerm UnitTerm::divide(const UnitTerm &left, const UnitTerm &right, bool *ok)
{
    return multiply(left, right.inverse(ok), ok);
}

UnitTerm UnitTerm::power(const UnitTerm &term, int n, bool *ok)
{
    // Returning early keeps the offset, which the general path below would fold away.
    if (n == 1)
        return term;
    UnitTerm result;
    result.exponents = term.exponents;
    for (auto &exponent : result.exponents)
        exponent = checkedMul(exponent, n, ok);
    // For 2x + 3 and n = 2 this gives (2 + 3)^2 = 25 with offset 0.
    result.factor = std::pow(term.factor + term.offset, n);
    result.offset = 0.0;
    return result;
}

UnitTerm UnitTerm::add(const UnitTerm &left, const UnitTerm &right)
{
    const bool leftPlain = left.isPlain();
    const bool rightPlain = right.isPlain();
    if (leftPlain && rightPlain)
        return number(left.factor + right.factor);
    if (!leftPlain && !rightPlain && left.exponents != right.exponents) {
        qWarning() << "Units cannot be added together" << left.toString() << "and"
                   << right.toString();
    }
    UnitTerm result;
    result.exponents = left.exponents;
    // The left side supplies names and scale, and the right side only shifts: K plus the number
    // 273.15 gives factor 1 and offset 273.15.
    result.factor = left.factor;
    result.offset = left.offset + right.factor + right.offset;
    return result;
}

bool UnitTerm::sameDimensions(const UnitTerm &a, const UnitTerm &b)
{
    return a.exponents == b.exponents;
}

QString UnitTerm::toString() const
{
    QStringList names;
    // QHash has no stable order, so the names are sorted to give equal terms equal text.
    names.reserve(exponents.size());
    for (auto it = exponents.cbegin(); it != exponents.cend(); ++it) {
        if (it.value() != 0)
            names.append(it.key());
    }
    // QString's operator< compares UTF-16 code units: upper case before lower case.
    std::sort(names.begin(), names.end());

    QStringList pieces;
    pieces.reserve(names.size() + 3);
    // A term whose names all have exponent 0 (from a power of 0) writes its factor too,
    // so that its text is never empty.
    if (factor != 1.0 || names.isEmpty())
        pieces.append(numberText(factor));
    for (const QString &name : std::as_const(names)) {
        const int exponent = exponents.value(name);
        pieces.append(exponent == 1 ? name : name + QString::number(exponent));
    }
    if (offset != 0.0) {
        pieces.append(QStringLiteral("+"));
        pieces.append(numberText(offset));
    }
    return pieces.join(QLatin1Char(' '));
}

} // namespace zel
