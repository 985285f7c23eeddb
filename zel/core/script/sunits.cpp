/*
 * Answers script calls about units by asking the Units registry and, for texts, formatting the
 * converted number. The display functions share displayIn(), which expects the display unit to be
 * looked up already. The registry is used unchecked, so it must be non-null and outlive this
 * object.
 */
#include "zel/core/script/sunits.h"

#include "zel/core/units/units.h"
#include "zel/math/numberformatter.h"

namespace zel {

SUnits::SUnits(zel::Units *units, QObject *parent)
    : QObject(parent)
    , m_units(units)
{
}

QString SUnits::base(const QString &unit)
{
    return m_units->base(unit);
}

double SUnits::convert(double from, const QString &fromUnit, const QString &toUnit)
{
    return m_units->convert(from, fromUnit, toUnit);
}

QString SUnits::display(double value, const QString &unit)
{
    return displayIn(value, unit, m_units->displayUnit(unit));
}

QString SUnits::displayIn(double value, const QString &unit, const QString &shownUnit)
{
    // The format is that of the display unit, not of the unit the value comes in.
    const auto [precision, notation] = m_units->numberFormatFor(shownUnit);
    const double shown = m_units->convert(value, unit, shownUnit);
    return NumberFormatter::format(shown, precision, notation);
}

QString SUnits::displayUnit(const QString &unit)
{
    return m_units->displayUnit(unit);
}

double SUnits::displayValue(double value, const QString &unit)
{
    return m_units->convert(value, unit, m_units->displayUnit(unit));
}

QString SUnits::displayWithUnit(double value, const QString &unit)
{
    // Looked up once and used for both number and label. If "bar" is shown as "mbar" without
    // decimals, 1.5 gives "1500 mbar".
    const QString shownUnit = m_units->displayUnit(unit);
    return displayIn(value, unit, shownUnit) + QLatin1Char(' ') + shownUnit;
}

} // namespace zel
