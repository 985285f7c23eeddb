#pragma once

#include "zel_core_export.h"

#include "zel/core/script/adaptivebinding.h"

#include <QMetaProperty>
#include <QtQml/qqmlregistration.h>

namespace zel {

// An expression binding whose value is written into a QObject property of its owner (a filter
// constant, a controller limit, a tile setting). Made by the owner's PropertyBindingList and a
// QObject child of the owner. Writes on every successful update, changed value or not; a
// failed evaluation writes nothing. GUI thread only.
class ZEL_CORE_EXPORT PropertyBinding : public AdaptiveBinding
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString expression READ expression WRITE setExpression NOTIFY expressionChanged)

public:
    PropertyBinding(QObject *owner, ScriptEngine *engine, const QMetaProperty &property);
    ~PropertyBinding() override;

    QMetaProperty property() const { return m_property; }
    QString expression() const { return m_expression; }
    void setExpression(const QString &expression);

    // True while valueUpdated() runs: the list then defers deleting the binding.
    bool isUpdating() const { return m_updating; }

    void valueUpdated() override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void expressionChanged();

protected:
    // "<owner>.<property>", the owner by its name (its class without one).
    QString ownerName() const override;

private:
    QMetaProperty m_property;
    QString m_expression;
    bool m_updating = false;
};

} // namespace zel
