#pragma once

#include "zel_core_export.h"

#include "zel/core/param/keyvaluemodel.h"
#include "zel/serialize/jsonserializable.h"

#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Parameter;
class Table;

// The parameter component (CID_Enum) that gives a parameter whose values are codes its list of
// allowed values with a text for each. The list comes from a table (a column of values and a
// column of texts) or, when no table is set, from an enumeration that code attaches with
// setMetaEnum(); key names become words ("VS_HalfOpen" of ValveState reads "Half Open").
// Views show the list through keyValueModel and follow currentModelIndex/currentValue; the
// parameter's display conversions use keyToValue() and keyFromValue().
//
// Created on demand through its component factory with the parameter as QObject parent; the
// table is not owned and is forgotten when it is destroyed. The list is rebuilt once per
// event-loop pass after any change of its sources. GUI thread only.
class ZEL_CORE_EXPORT EnumComponent : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/tables/table.h")
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
    Q_PROPERTY(zel::Table *table READ table WRITE setTable NOTIFY tableChanged)
    Q_PROPERTY(QString keyField READ keyField WRITE setKeyField NOTIFY keyFieldChanged)
    Q_PROPERTY(QString valueField READ valueField WRITE setValueField NOTIFY valueFieldChanged)
    Q_PROPERTY(QString currentValue READ currentValue NOTIFY currentValueChanged)
    Q_PROPERTY(int currentModelIndex READ currentModelIndex NOTIFY currentModelIndexChanged)
    Q_PROPERTY(zel::KeyValueModel *keyValueModel READ keyValueModel CONSTANT)

public:
    explicit EnumComponent(QObject *parent = nullptr);
    ~EnumComponent() override;

    bool valid() const { return m_valid; }
    Table *table() const { return m_table; }
    void setTable(Table *table);
    QString keyField() const { return m_keyField; }
    void setKeyField(const QString &keyField);
    QString valueField() const { return m_valueField; }
    void setValueField(const QString &valueField);
    QString currentValue() const { return m_currentValue; }
    int currentModelIndex() const { return m_currentModelIndex; }
    KeyValueModel *keyValueModel() { return m_model; }
    Parameter *parameter() const { return m_parameter; }

    // The enumeration shown when no table is set. A second enumeration of the same identity
    // (enclosing class and name) is ignored.
    QMetaEnum metaEnum() const { return m_metaEnum; }
    void setMetaEnum(const QMetaEnum &metaEnum);

    // The row of the first entry whose key equals `key`; -1 when none.
    Q_INVOKABLE int indexOfKey(const QVariant &key) const;
    // The text of the first entry whose key equals `key`; else the key as text.
    Q_INVOKABLE QString keyToValue(const QVariant &key) const;
    // The key of the first entry whose text equals `value`; else invalid.
    Q_INVOKABLE QVariant keyFromValue(const QString &value) const;

    // Keys and readable texts of an enumeration, computed once per enumeration.
    struct Entries
    {
        QVariantList keys;
        QVariantList texts;
    };
    static const Entries &enumKeyValueEntries(const QMetaEnum &metaEnum);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void tableChanged();
    void keyFieldChanged();
    void valueFieldChanged();
    void currentValueChanged();
    void currentModelIndexChanged();
    void metaEnumChanged();
    void validChanged();

public slots:
    void tableDestroyedHandler(QObject *o);

private:
    void updateNow();
    // Fills the model from the table (tables/enumcomponenttable.cpp, with the tables).
    void loadTableEntries();
    void keyChangedHandler();
    void scheduleUpdate();

private:
    Table *m_table = nullptr;
    Parameter *const m_parameter;
    QString m_keyField = QStringLiteral("Value");
    QString m_valueField = QStringLiteral("Description");
    QString m_currentValue;
    int m_currentModelIndex = 0;
    // A child rather than a member: views that hear this component's destroyed signal may
    // still read the model, which a member would already have destroyed by then.
    KeyValueModel *const m_model = new KeyValueModel(this);
    bool m_updatePending = false;
    QMetaEnum m_metaEnum;
    bool m_valid = false;
    QList<QMetaObject::Connection> m_tableConnections;
};

} // namespace zel
