#include "zel/core/script/filtersafetycheck.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>

namespace zel {

namespace {

    const JsonTypeRegistration<FilterSafetyCheck> s_type(QStringLiteral("zel::FilterSafetyCheck"));

    ScriptEngine *engineOf(Context *context)
    {
        return context ? context->scriptEngine() : nullptr;
    }

} // namespace

FilterSafetyCheck::FilterSafetyCheck(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

void FilterSafetyCheck::setExpression(const QString &expression)
{
    if (m_expression == expression)
        return;
    m_expression = expression;
    // Whatever the evaluation gives (an error object for text that does not compile) becomes
    // the check; anything but a function refuses every value.
    QJSValue compiled;
    if (ScriptEngine *engine = engineOf(context())) {
        ScriptEngine::TimeLimit limit(engine);
        if (!engine->evaluate(QStringLiteral("(function(value) { return (%1) })").arg(expression),
                              &compiled, QString())
            && limit.interrupted())
            warnInterrupted(limit.milliseconds());
    }
    m_check = compiled;
    emit expressionChanged();
}

void FilterSafetyCheck::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

// The check belongs on the way to the device, which is the ValueToRaw stage whichever way the
// chain is written; running it on the inverse operation alone would check device reads in a
// ValueToRaw chain and let every write through.
QVariant FilterSafetyCheck::filterApply(const QVariant &value, Direction stage)
{
    return stage == ValueToRaw ? check(value) : value;
}

QVariant FilterSafetyCheck::filterInverse(const QVariant &value, Direction stage)
{
    return stage == ValueToRaw ? check(value) : value;
}

void FilterSafetyCheck::warnInterrupted(int milliseconds)
{
    // Once, until a check runs to its end again.
    if (m_interrupted)
        return;
    m_interrupted = true;
    QString name = objectName();
    if (name.isEmpty() && parameter())
        name = parameter()->name();
    qWarning().noquote().nospace()
        << "Safety check " << name << " interrupted after " << milliseconds << " ms";
}

QVariant FilterSafetyCheck::check(const QVariant &value)
{
    bool pass = false;
    ScriptEngine *engine = engineOf(context());
    if (engine && m_check.isCallable()) {
        QJSValue check = m_check;
        ScriptEngine::TimeLimit limit(engine);
        const QJSValue result = check.call({ engine->jsEngine()->toScriptValue(value) });
        // An error object is truthy; a check that throws must refuse, not pass.
        if (result.isError() && limit.interrupted()) {
            warnInterrupted(limit.milliseconds());
        } else {
            m_interrupted = false;
            if (result.isError())
                qDebug().noquote() << "[eval]" << result.toString();
            else
                pass = result.toBool();
        }
    }
    if (pass)
        return value;
    const Parameter *p = parameter();
    const QString name = p ? p->name() : QString();
    qWarning().noquote().nospace()
        << "Unable to set " << name << " to " << value.toString() << " : " << m_message;
    return {};
}

} // namespace zel
