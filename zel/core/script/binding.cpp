/*
 * Computes a script expression and writes the result to a parameter. Static registration makes the
 * factory known, and the constructor puts a new binding in control of its parameter. BindingEngine
 * compiles an expression or takes a ready function; valueUpdated() then evaluates it, publishes
 * the result and hands it to the parameter. setActive(), activate() and deactivate() share
 * m_active, which gates those updates.
 */
#include "zel/core/script/binding.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QJsonObject>

namespace zel {

namespace {

struct BindingFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        Context *context = parameter ? parameter->context() : nullptr;
        if (!context)
            return nullptr;
        // The parameter is both QObject parent and target. The 0 makes deactivate() keep the
        // binding, so it can be activated again.
        return new Binding(parameter, context->scriptEngine(), parameter, 0);
    }
};

BindingFactory s_bindingFactory;
const bool s_bindingRegistered =
        Parameter::registerComponentFactory(Parameter::CID_Binding, &s_bindingFactory);
const JsonTypeRegistration<Binding> s_bindingType(QStringLiteral("zel::Binding"));

} // namespace

Binding::Binding(QObject *parent, ScriptEngine *engine, Parameter *parameter,
                 int deleteOnDeactivate)
    : AdaptiveBinding(parent, engine)
    , m_parameter(parameter)
    , m_deleteOnDeactivate(deleteOnDeactivate)
{
    if (parameter) {
        parameter->addValueSource(this);
        parameter->switchValueSource(this);
    }
}

Binding::~Binding() = default;

void Binding::setExpression(const QString &expression)
{
    if (m_expression == expression)
        return;
    m_expression = expression;
    emit expressionChanged();
    // Read before compile() replaces the flag, so validChanged goes out only on a flip: from an
    // empty text to "1" it does, from "1" to "2" it does not.
    const bool wasValid = valid();
    compile(expression, {});
    if (valid() != wasValid)
        emit validChanged();
}

void Binding::setFunction(const QJSValue &func)
{
    const bool wasValid = valid();
    // m_expression is left alone, so toJson() gives Null for a binding that has only ever been
    // given a function.
    BindingEngine::setFunction(func);
    emit expressionChanged();
    if (valid() != wasValid)
        emit validChanged();
}

void Binding::setTarget(int target)
{
    if (m_target == target)
        return;
    m_target = target;
    emit targetChanged();
}

void Binding::setActive(bool active)
{
    if (m_active == active)
        return;
    // Set before the parameter is told, so that an activate() coming back from it returns at once.
    // Unlike deactivate(), this path schedules no deletion.
    m_active = active;
    emit activeChanged();
    if (!m_parameter)
        return;
    if (active)
        m_parameter->switchValueSource(this);
    else
        m_parameter->releaseValueSource(this);
}

void Binding::valueUpdated()
{
    if (!valid() || !m_active)
        return;
    // Taken before the call, so the write carries the time at which the evaluation began.
    const double t = now();
    bool ok = false;
    const QJSValue result = evaluate({}, &ok);
    const QVariant v = result.toVariant();
    // Only the signal depends on a change; an equal result is still written to the parameter
    // below. A failed evaluation gives undefined, which makes `value` invalid.
    if (v != m_value) {
        m_value = v;
        emit valueChanged();
    }
    // A failed evaluation leaves the parameter as it is; the error is in `error`.
    if (!ok || !m_parameter)
        return;
    if (m_target == Value)
        m_parameter->assignValue(m_value, Parameter::WfUpdateValue, t);
    else if (m_target == Raw)
        m_parameter->assignRaw(m_value, Parameter::WfUpdateValue, t);
}

QString Binding::ownerName() const
{
    return m_parameter ? m_parameter->name() : AdaptiveBinding::ownerName();
}

void Binding::activate()
{
    if (m_active)
        return;
    m_active = true;
    emit activeChanged();
    if (m_parameter)
        m_parameter->switchValueSource(this);
}

void Binding::deactivate()
{
    if (m_active) {
        m_active = false;
        emit activeChanged();
        if (m_parameter)
            m_parameter->releaseValueSource(this);
    }
    if (m_deleteOnDeactivate == 1)
        deleteLater();
}

QJsonValue Binding::toJson(JsonContext *context)
{
    if (m_expression.isEmpty())
        return QJsonValue::Null;
    QJsonObject json = AdaptiveBinding::toJson(context).toObject();
    json[QLatin1String("expression")] = m_expression;
    json[QLatin1String("target")] = m_target;
    return json;
}

void Binding::fromJson(const QJsonValue &json, JsonContext *context)
{
    AdaptiveBinding::fromJson(json, context);
    // A missing "expression" clears the text, while a missing "target" keeps the current one.
    setExpression(json[QLatin1String("expression")].toString());
    setTarget(json[QLatin1String("target")].toInt(m_target));
}

} // namespace zel
