#pragma once

#include "zel_core_export.h"

#include "zel/core/param/datatype.h"
#include "zel/math/numberformatter.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Table;

// One column of a Table: its name, the kind of value it holds, the unit its numbers are stored
// in and how they are shown (in the unit system's display unit for that unit, with the unit's
// number format or else the column's own decimals and notation). Converts stored values to
// display text and typed text back to stored values.
//
// Every change of type, unit, decimals or notation, and every change of the unit system's
// display maps, emits syncLater at once and, once per pass of the event loop, bumps `update`;
// the table model saves on the first and refreshes the column's cells on the second.
// Created by the table's model as a child of the table. GUI thread only.
class ZEL_CORE_EXPORT TableColumn : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("Columns are made by their table")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(zel::DataType::Type type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY unitChanged)
    Q_PROPERTY(QString displayUnit READ displayUnit NOTIFY displayUnitChanged)
    Q_PROPERTY(int displayDecimals READ displayDecimals WRITE setDisplayDecimals NOTIFY
                   displayDecimalsChanged)
    Q_PROPERTY(zel::NumberFormatter::Notation notation READ notation WRITE setNotation NOTIFY
                   notationChanged)
    Q_PROPERTY(int update READ update NOTIFY updateChanged)

public:
    explicit TableColumn(Table *owner);
    ~TableColumn() override;

    Table *table() const { return m_table; }

    QString name() const { return m_name; }
    void setName(const QString &name);
    DataType::Type type() const { return m_type; }
    void setType(DataType::Type type);
    QString unit() const { return m_unit; }
    void setUnit(const QString &unit);
    QString displayUnit() const;
    int displayDecimals() const { return m_displayDecimals; }
    void setDisplayDecimals(int decimals);
    NumberFormatter::Notation notation() const { return m_notation; }
    void setNotation(NumberFormatter::Notation notation);
    int update() const { return m_update; }

    // "Name [display unit]", or the bare name without a display unit.
    QString headerText() const;
    // "Name [unit]" with the stored unit, or the bare name without one; "Name []" for a name
    // that would otherwise read back as a name and a unit.
    QString unitHeaderText() const;
    // Splits a header "name [unit]": the unit stands between the last "[" and a "]" that ends
    // the field, with no "]" between them; both parts are trimmed. False, and nothing set, for a
    // field without a unit.
    static bool splitUnitHeader(const QString &field, QString *name, QString *unit);

    Q_INVOKABLE QString valueToDisplay(const QVariant &value) const;
    Q_INVOKABLE QVariant displayToValue(const QString &display) const;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void typeChanged();
    void unitChanged();
    void displayUnitChanged();
    void displayDecimalsChanged();
    void notationChanged();
    void nameChanged();
    void updateChanged();
    void syncLater();

public slots:
    void scheduleUpdate();

private:
    // A number typed in the display unit, in the column's unit (NaN and infinities become 0).
    double displayToUnit(double number) const;
    QVariant parse(const QString &text) const;

    Table *const m_table;
    QString m_name;
    DataType::Type m_type = DataType::Generic;
    QString m_unit;
    int m_displayDecimals = 2;
    NumberFormatter::Notation m_notation = NumberFormatter::Fixed;
    int m_update = 0;
    bool m_updatePending = false;
};

} // namespace zel
