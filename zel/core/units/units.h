#pragma once

#include "zel_core_export.h"

#include "zel/math/numberformatter.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <utility>

QT_BEGIN_NAMESPACE
class QQmlEngine;
class QJSEngine;
QT_END_NAMESPACE

namespace zel {

class UnitsPrivate;

// The process-wide unit system: converts values between unit texts, gives the SI base form of
// a unit, and tells how a value in a unit is shown (display unit and number format). Configured
// by four texts; the tables behind them are rebuilt lazily on the first query after a change,
// and parsed and resolved unit texts are cached by their exact text, up to CacheLimit each.
// Nothing fails towards the caller: bad input is logged and behaves as the plain number 1.
// A QML singleton of zel.core owned by the engine's singleton stack; the Context keeps it for
// the life of the program. GUI thread only: queries fill caches.
class ZEL_CORE_EXPORT Units : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_SINGLETON

    // clang-format off
    Q_PROPERTY(QString unitDefinitions READ unitDefinitions WRITE setUnitDefinitions
               NOTIFY unitDefinitionsChanged FINAL)
    Q_PROPERTY(QString displayUnitMap READ displayUnitMap WRITE setDisplayUnitMap
               NOTIFY displayUnitMapChanged FINAL)
    Q_PROPERTY(QString systemDisplayMap READ systemDisplayMap WRITE setSystemDisplayMap
               NOTIFY systemDisplayMapChanged FINAL)
    Q_PROPERTY(QString numberFormat READ numberFormat WRITE setNumberFormat
               NOTIFY numberFormatChanged FINAL)
    // clang-format on

public:
    using NumberFormat = std::pair<int, NumberFormatter::Notation>;

    // Most unit texts each cache keeps; a script may convert any number of distinct texts, so
    // a full cache starts afresh instead of growing without end.
    static constexpr qsizetype CacheLimit = 4096;

    // No default argument: Qt 6.4 would construct a default-constructible singleton itself
    // and never call create(), leaving it outside the singleton stack.
    explicit Units(QObject *parent);
    ~Units() override;

    static Units *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QString unitDefinitions() const;
    void setUnitDefinitions(const QString &text);
    QString displayUnitMap() const;
    void setDisplayUnitMap(const QString &text);
    QString systemDisplayMap() const;
    void setSystemDisplayMap(const QString &text);
    QString numberFormat() const;
    void setNumberFormat(const QString &text);

    // Equal texts return `from` without parsing. Dimensions are not compared.
    Q_INVOKABLE double convert(double from, const QString &fromUnit, const QString &toUnit);
    // Canonical text of the resolved term: '1000 kg m-1 s-2' for "kPa".
    Q_INVOKABLE QString base(const QString &unit);
    // Why `unit` cannot be read or resolved to SI base units (such as "Unknown unit: degC"),
    // without a warning; empty for a text that can, the empty text included.
    Q_INVOKABLE QString problem(const QString &unit);
    // The configured display unit as written, or `unit` unchanged.
    Q_INVOKABLE QString displayUnit(const QString &unit) const;
    // Built-in definitions, empty display map and number format; systemDisplayMap stays.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void dump();

    // (scale, offset): value in toUnit = scale * value in fromUnit + offset.
    std::pair<double, double> factor(const QString &fromUnit, const QString &toUnit);
    // Whether both texts resolve to SI base units of one dimension, so that factor() means
    // something; a text the unit system cannot read counts as a plain number.
    bool sameDimension(const QString &fromUnit, const QString &toUnit);
    // (-1, Fixed) when no format is configured for the unit.
    NumberFormat numberFormatFor(const QString &unit) const;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void unitDefinitionsChanged();
    void displayUnitMapChanged();
    void systemDisplayMapChanged();
    void numberFormatChanged();
    void mapInvalidated();

private:
    friend class UnitsPrivate;
    std::unique_ptr<UnitsPrivate> d;
};

} // namespace zel
