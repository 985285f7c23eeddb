/*
 * Runs a filter's expression as a function of one value and turns the script result back into a
 * QVariant. New text goes through compile(), which ends in bindingChanged(); that and dependency
 * changes ask for refiltering only while m_onChange is set.
 */
#include "zel/core/script/filterbinding.h"

#include "zel/core/filters/filter.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptengine.h"

namespace zel {

FilterBinding::FilterBinding(QObject *parent, Context *context, const Filter *filter)
    : BindingEngine(parent, context->scriptEngine())
    , m_filter(filter)
{
}

void FilterBinding::setExpression(const QString &expression)
{
    // Stored before compile(), because the shouldFilter() that may come out of it can lead
    // straight back to evaluate(), which tests this text.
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
    // Undefined covers both a failed call and an expression that yields nothing.
    if (result.isUndefined())
        return {};
    return result.toVariant(QJSValue::ConvertJSObjects);
}

QString FilterBinding::ownerName() const
{
    if (!m_filter)
        return BindingEngine::ownerName();
    if (!m_filter->objectName().isEmpty())
        return m_filter->objectName();
    if (const Parameter *parameter = m_filter->parameter())
        return parameter->name();
    return QString::fromLatin1(m_filter->metaObject()->className());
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
