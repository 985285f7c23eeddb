#pragma once

#include "zel_core_export.h"

#include "zel/core/param/valuesource.h"
#include "zel/core/script/adaptivebinding.h"

#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Parameter;

// The parameter component (CID_Binding) that drives a parameter's engineering or raw value
// from an expression. It is a value source of its parameter and becomes the active one as soon
// as it is made; a write that takes control releases it. Each update stores the result in
// `value` and writes it to the parameter with WfUpdateValue only. Without a parameter (trigger
// conditions of automation) it only evaluates. Made through BindingFactory with the parameter
// as QObject parent. GUI thread only.
class ZEL_CORE_EXPORT Binding : public AdaptiveBinding, public ValueSource
{
    Q_OBJECT
    Q_INTERFACES(zel::ValueSource)
    QML_NAMED_ELEMENT(ZelBinding)
    QML_UNCREATABLE("")
    Q_PROPERTY(QString expression READ expression WRITE setExpression NOTIFY expressionChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    Q_PROPERTY(int target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    enum Target { Value = 0, Raw = 1 };
    Q_ENUM(Target)

    // deleteOnDeactivate 1: deactivation through the value-source interface deletes the
    // binding (later).
    Binding(QObject *parent, ScriptEngine *engine, Parameter *parameter, int deleteOnDeactivate);
    ~Binding() override;

    Parameter *parameter() const { return m_parameter; }

    QString expression() const { return m_expression; }
    void setExpression(const QString &expression);
    QVariant value() const { return m_value; }
    int target() const { return m_target; }
    void setTarget(int target);
    bool active() const { return m_active; }
    void setActive(bool active);
    // Installs an already compiled function (conditions compiled by the automation assembler).
    void setFunction(const QJSValue &func);

    void valueUpdated() override;

    void activate() override;
    void deactivate() override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

protected:
    // The parameter's name (the objectName without a parameter).
    QString ownerName() const override;

signals:
    void expressionChanged();
    void valueChanged();
    void targetChanged();
    void validChanged();
    void activeChanged();

private:
    QVariant m_value;
    QString m_expression;
    int m_target = Raw;
    bool m_active = true;
    QPointer<Parameter> m_parameter;
    const int m_deleteOnDeactivate;
};

} // namespace zel
