#pragma once

#include "zel_core_export.h"

#include <QObject>
#include <QString>

namespace zel {

class Units;

// The script global "Units": a thin wrapper over the Units registry that passes conversion and
// lookup through and works out display values and texts (display unit first, then the
// conversion, then the number format of the display unit). Has no QObject parent: the script
// engine that wraps it owns it. Refers to the registry without owning it; use it on the
// registry's thread.
class ZEL_CORE_EXPORT SUnits : public QObject
{
    Q_OBJECT

public:
    explicit SUnits(zel::Units *units, QObject *parent = nullptr);

    Q_INVOKABLE QString base(const QString &unit);
    Q_INVOKABLE double convert(double from, const QString &fromUnit, const QString &toUnit);
    // The value in its display unit, formatted as that display unit asks.
    Q_INVOKABLE QString display(double value, const QString &unit);
    Q_INVOKABLE QString displayUnit(const QString &unit);
    Q_INVOKABLE double displayValue(double value, const QString &unit);
    // display(), a blank and the display unit.
    Q_INVOKABLE QString displayWithUnit(double value, const QString &unit);

private:
    QString displayIn(double value, const QString &unit, const QString &shownUnit);

    Units *m_units;
};

} // namespace zel
