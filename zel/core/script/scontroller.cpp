/*
 * Presents a Controller to scripts and defines the Controller methods that run its simulation
 * expression. The SController accessors check the guarded pointer on each call and hand out role
 * parameters by handle. For the simulation, compileSimExpression() turns the text into a function
 * kept in m_simFunction and callSimExpression() calls it, both under a time limit. A cut-off in
 * either goes to warnSimInterrupted(), which shares m_simInterrupted with the call so that a row
 * of interruptions logs one warning.
 */
#include "zel/core/script/scontroller.h"

#include "zel/core/control/controller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/score.h"
#include "zel/core/script/scriptengine.h"

#include <QDebug>

namespace zel {

namespace {

QString paramText(const SParameter &param)
{
    return param.toString();
}

} // namespace

SController::SController(Controller *controller, SCore *core)
    : m_controller(controller)
    , m_core(core)
{
}

SParameter SController::wrap(Parameter *parameter) const
{
    // A missing parameter becomes an SParameter with a default handle, so scripts get an
    // SParameter value in either case.
    return SParameter(parameter ? ParamHandle(parameter->handle()) : ParamHandle(), m_core.data());
}

SParameter SController::input() const
{
    return wrap(m_controller ? m_controller->input() : nullptr);
}

SParameter SController::setpoint() const
{
    return wrap(m_controller ? m_controller->setpoint() : nullptr);
}

SParameter SController::output() const
{
    return wrap(m_controller ? m_controller->output() : nullptr);
}

SParameter SController::accumulator() const
{
    return wrap(m_controller ? m_controller->accumulator() : nullptr);
}

SParameter SController::accumulatorLimit() const
{
    return wrap(m_controller ? m_controller->accumulatorLimit() : nullptr);
}

Controller::State SController::state() const
{
    return m_controller ? m_controller->state() : Controller::State(0);
}

void SController::setState(Controller::State state) const
{
    if (m_controller)
        m_controller->setState(state);
}

Controller::AccumulatorMode SController::accumulatorMode() const
{
    return m_controller ? m_controller->accumulatorMode() : Controller::AccumulatorMode(0);
}

void SController::setAccumulatorMode(Controller::AccumulatorMode mode) const
{
    if (m_controller)
        m_controller->setAccumulatorMode(mode);
}

bool SController::batchLimitReached() const
{
    return m_controller && m_controller->batchLimitReached();
}

void SController::resetAccumulator() const
{
    if (m_controller)
        emit m_controller->resetAccumulator();
}

QString SController::toString() const
{
    // One arg() call with all five texts fills the markers in a single pass, so a parameter text
    // that itself contains "%1" is not substituted again.
    return QStringLiteral("Controller(%1, %2, %3, %4, %5)")
            .arg(paramText(input()), paramText(setpoint()), paramText(output()),
                 paramText(accumulator()), paramText(accumulatorLimit()));
}

// The controller compiles and calls its simulation expression here, with the engine above it.
void Controller::compileSimExpression()
{
    // A text that does not compile leaves an error value, which is not callable: the
    // simulation then does nothing. The engine has logged the error.
    QJSValue function;
    ScriptEngine *engine = m_context->scriptEngine();
    ScriptEngine::TimeLimit limit(engine);
    // Wrapped in a function, the text is parsed once and can be called many times: "x * 2" becomes
    // "() => { return (x * 2); }". The parentheses keep a text that begins with a line break from
    // being cut off after `return`.
    if (!engine->evaluate(QStringLiteral("() => { return (%1); }").arg(m_simExpression), &function,
                          QString())
        && limit.interrupted())
        warnSimInterrupted(limit.milliseconds());
    // Assigned on failure as well, so the previous expression does not go on running after a new
    // text failed to compile.
    m_simFunction = function;
}

bool Controller::callSimExpression(double *value)
{
    ScriptEngine::TimeLimit limit(m_context->scriptEngine());
    const QJSValue result = m_simFunction.call();
    // Only a cut-off call returns false, and it leaves *value untouched. A call that ends in
    // another script error counts as completed.
    if (result.isError() && limit.interrupted()) {
        warnSimInterrupted(limit.milliseconds());
        return false;
    }
    // A completed call arms the warning again for the next interruption.
    m_simInterrupted = false;
    *value = result.toNumber();
    return true;
}

void Controller::warnSimInterrupted(int milliseconds)
{
    if (m_simInterrupted)
        return;
    m_simInterrupted = true;
    QString name = objectName();
    // An unnamed controller is identified by its output parameter; without one the name in the
    // warning stays empty.
    if (name.isEmpty() && output())
        name = output()->name();
    qWarning().noquote().nospace()
        << "Warning: Simulation expression interrupted after " << milliseconds << " ms: " << name;
}

} // namespace zel
