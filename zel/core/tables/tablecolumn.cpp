/*
 * Holds a column's settings and converts cell values between the form stored, with numbers in the
 * column's unit, and the text shown, with numbers in the display unit. The two conversions mirror
 * each other and go through the unit system of the table's context; without one, or without a
 * unit, numbers pass unconverted. Setters ignore equal values, store, then signal, and those that
 * affect how cells look also schedule an update.
 */
#include "zel/core/tables/tablecolumn.h"

#include "zel/core/param/context.h"
#include "zel/core/tables/table.h"
#include "zel/core/units/units.h"
#include "zel/math/math_utils.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/time/timesubr.h"

#include <QJsonObject>
#include <QMetaEnum>
#include <QTimer>

#include <cmath>

namespace zel {

namespace {

    const JsonTypeRegistration<TableColumn> s_type(QStringLiteral("zel::TableColumn"));

    // May be null, so each caller tests the result.
    Units *unitsOf(const Table *table)
    {
        return table->context()->units();
    }

} // namespace

TableColumn::TableColumn(Table *owner)
    : QObject(owner)
    , m_table(owner)
{
    // A change of the unit system can alter the display unit with no setter being called, so it is
    // passed on as both a property change and an update. The unit system is looked up once, here,
    // so it must already be there for the column to follow it.
    if (Units *units = unitsOf(m_table)) {
        connect(units, &Units::mapInvalidated, this, &TableColumn::displayUnitChanged);
        connect(units, &Units::mapInvalidated, this, &TableColumn::scheduleUpdate);
    }
}

TableColumn::~TableColumn() = default;

void TableColumn::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    // A rename is told by this signal alone; it schedules no update.
    emit nameChanged();
}

void TableColumn::setType(DataType::Type type)
{
    if (m_type == type)
        return;
    m_type = type;
    emit typeChanged();
    scheduleUpdate();
}

void TableColumn::setUnit(const QString &unit)
{
    if (m_unit == unit)
        return;
    m_unit = unit;
    emit unitChanged();
    // The display unit is derived from the unit, so its readers must be told as well.
    emit displayUnitChanged();
    scheduleUpdate();
}

QString TableColumn::displayUnit() const
{
    Units *units = unitsOf(m_table);
    return units ? units->displayUnit(m_unit) : m_unit;
}

void TableColumn::setDisplayDecimals(int decimals)
{
    if (m_displayDecimals == decimals)
        return;
    m_displayDecimals = decimals;
    emit displayDecimalsChanged();
    scheduleUpdate();
}

void TableColumn::setNotation(NumberFormatter::Notation notation)
{
    if (m_notation == notation)
        return;
    m_notation = notation;
    emit notationChanged();
    scheduleUpdate();
}

// Merges changes that come before the timer fires. Setting a new type, unit and notation in a row
// gives one syncLater and raises m_update by 1. As syncLater goes out at the first change, a
// listener that saves at once would miss the later ones.
void TableColumn::scheduleUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    emit syncLater();
    // With `this` as context, the call is dropped if the column is deleted first. The flag is
    // cleared before the signal, so a listener that changes the column again gets a new update.
    QTimer::singleShot(0, this, [this] {
        ++m_update;
        m_updatePending = false;
        emit updateChanged();
    });
}

QString TableColumn::headerText() const
{
    const QString unit = displayUnit();
    // Both values are filled in by one arg() call, so a name that itself holds "%2" stays as
    // written.
    return unit.isEmpty() ? m_name : QStringLiteral("%1 [%2]").arg(m_name, unit);
}

QString TableColumn::unitHeaderText() const
{
    if (!m_unit.isEmpty())
        return QStringLiteral("%1 [%2]").arg(m_name, m_unit);
    // "a [b]" alone would come back as the name "a" with the unit "b".
    QString name;
    QString unit;
    // The name "a [b]" is written as "a [b] []", which splits back into the name "a [b]" and an
    // empty unit. The split parts are not used here, only whether the split succeeds.
    return splitUnitHeader(m_name, &name, &unit) ? m_name + QStringLiteral(" []") : m_name;
}

bool TableColumn::splitUnitHeader(const QString &field, QString *name, QString *unit)
{
    // One pass, whatever the field holds (a name may hold line breaks, being written quoted).
    const qsizetype last = field.size() - 1;
    if (last < 0 || field.at(last) != QLatin1Char(']'))
        return false;
    // For "Depth [m]", last is 8 and open is 6, leaving "Depth" and "m". "x [a]]" is refused,
    // because the first "]" after the bracket is at 4 and not at the end, 5.
    const qsizetype open = field.lastIndexOf(QLatin1Char('['), last);
    if (open < 0 || field.indexOf(QLatin1Char(']'), open) != last)
        return false;
    *name = field.left(open).trimmed();
    *unit = field.mid(open + 1, last - open - 1).trimmed();
    return true;
}

QString TableColumn::valueToDisplay(const QVariant &value) const
{
    switch (m_type) {
    case DataType::Timestamp:
        return TimeSubr::formatLocal(value.toDouble());
    case DataType::String:
        return value.toString();
    case DataType::Generic:
    case DataType::Number:
        break;
    }

    Units *units = unitsOf(m_table);
    bool ok = false;
    // For a value that is not numeric, ok stays false, so the 0.0 is not shown and the value is
    // formatted as it is below.
    const double number = isNumericVariant(value) ? value.toDouble(&ok) : 0.0;
    if (ok && units && !m_unit.isEmpty()) {
        const QString shownIn = units->displayUnit(m_unit);
        const double shown = units->convert(number, m_unit, shownIn);
        Units::NumberFormat format = units->numberFormatFor(shownIn);
        // A first part of -1 means the unit has no number format of its own, so the column's
        // decimals and notation apply.
        if (format.first == -1)
            format = { m_displayDecimals, m_notation };
        return NumberFormatter::format(shown, format.first, format.second);
    }
    return Math::format(value, m_displayDecimals, m_notation);
}

QVariant TableColumn::displayToValue(const QString &display) const
{
    bool ok = false;
    switch (m_type) {
    case DataType::Timestamp: {
        const double time = TimeSubr::parse(display);
        // NaN means the text was not read as a time. It is then parsed by the context, and a
        // result without a number gives 0.
        if (!std::isnan(time))
            return time;
        return parse(display).toDouble();
    }
    case DataType::String:
        return display;
    case DataType::Number: {
        // Text that is no plain number, such as "1,5", goes to the context's parser. The result is
        // a double in either case, so a Number column never receives text from here.
        double number = display.toDouble(&ok);
        if (!ok)
            number = parse(display).toDouble();
        return displayToUnit(number);
    }
    case DataType::Generic:
        break;
    }

    const double number = display.toDouble(&ok);
    if (ok)
        return displayToUnit(number);
    const QVariant result = parse(display);
    if (isNumericVariant(result))
        return displayToUnit(result.toDouble());
    // A result that is not a number is stored as parsed, with no unit applied.
    return result;
}

double TableColumn::displayToUnit(double number) const
{
    if (!std::isfinite(number))
        return 0.0;
    Units *units = unitsOf(m_table);
    if (m_unit.isEmpty() || !units)
        return number;
    return units->convert(number, units->displayUnit(m_unit), m_unit);
}

QVariant TableColumn::parse(const QString &text) const
{
    return m_table->context()->parse(text);
}

QJsonValue TableColumn::toJson(JsonContext *)
{
    QJsonObject json;
    json.insert(QStringLiteral("name"), m_name);
    // Enumerations are saved as numbers, so renumbering their values would change the meaning of
    // saved columns.
    json.insert(QStringLiteral("type"), int(m_type));
    json.insert(QStringLiteral("unit"), m_unit);
    json.insert(QStringLiteral("displayDecimals"), m_displayDecimals);
    json.insert(QStringLiteral("notation"), int(m_notation));
    return json;
}

void TableColumn::fromJson(const QJsonValue &json, JsonContext *)
{
    // The name comes first so that the warning below shows the loaded one. Missing entries keep
    // the present settings, and using the setters sends the usual signals.
    setName(json[QLatin1String("name")].toString(m_name));
    // Only a kind the enumeration names: any other number would be no value of the type.
    const int type = json[QLatin1String("type")].toInt(m_type);
    // An unknown type keeps the present one, and the remaining settings are still loaded.
    if (QMetaEnum::fromType<DataType::Type>().valueToKey(type))
        setType(DataType::Type(type));
    else
        qWarning().noquote() << "[table] Column" << m_name << "has no type" << type;
    setUnit(json[QLatin1String("unit")].toString(m_unit));
    setDisplayDecimals(json[QLatin1String("displayDecimals")].toInt(m_displayDecimals));
    setNotation(NumberFormatter::Notation(json[QLatin1String("notation")].toInt(m_notation)));
}

} // namespace zel
