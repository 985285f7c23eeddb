#include "zel/core/script/filterbinding.h"

#include "zel/core/param/context.h"
#include "zel/core/script/scriptengine.h"

namespace zel {

FilterBinding::FilterBinding(QObject *parent, Context *context)
    : BindingEngine(parent, context->scriptEngine())
{
}

void FilterBinding::setExpression(const QString &expression)
{
    m_expression = expression;
    compile(expression, { QStringLiteral("value") });
}

QVariant FilterBinding::evaluate(const QVariant &value)
{
    if (m_expression.isEmpty())
        return value;
    ScriptEngine *engine = scriptEngine();
    if (!engine)
        return {};
    const QJSValue result = BindingEngine::evaluate({ engine->jsEngine()->toScriptValue(value) });
    if (result.isUndefined())
        return {};
    return result.toVariant(QJSValue::ConvertJSObjects);
}

void FilterBinding::bindingChanged()
{
    if (m_onChange)
        emit shouldFilter();
}

void FilterBinding::dependencyValueChanged()
{
    if (m_onChange)
        emit shouldFilter();
}

} // namespace zel
