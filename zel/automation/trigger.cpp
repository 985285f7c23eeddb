/*
 * Starts a program when the value of a condition meets the trigger's type. The Binding base holds
 * the expression and its value; valueUpdated() passes each new value through several gates, lets
 * fires() compare it with m_previous, records it and starts the action. The action is a Program
 * that the trigger creates and deletes itself, and JSON is read into it in place. Scripts get an
 * STrigger handle instead of the trigger.
 */
#include "zel/automation/trigger.h"

#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/core/param/context.h"
#include "zel/net/net.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"

#include <QDebug>
#include <QJSEngine>
#include <QJsonObject>

namespace zel {

namespace {

const JsonTypeRegistration<Trigger> s_type(QStringLiteral("zel::Trigger"));

} // namespace

Trigger::Trigger(QObject *parent, ProcessManager *processManager)
    : Binding(parent, processManager->context()->scriptEngine(), nullptr, 0)
    , m_processManager(processManager)
{
    m_action = new Program(this, processManager);
    m_action->setIdleOnStop(false);
    m_action->setConcurrent(true);
}

// The action is also a child, but the QObject destructor would delete it only after the Trigger
// and Binding parts are gone, hence the explicit delete. The process manager must still exist, as
// its name registry is used here.
Trigger::~Trigger()
{
    if (!m_name.isEmpty())
        m_processManager->nameRegistry()->category<Trigger>()->updateName(this, m_name, QString());
    m_previous = QVariant();
    // The action stops before the condition goes.
    delete m_action;
    m_action = nullptr;
}

void Trigger::setName(const QString &name)
{
    if (m_name == name)
        return;
    const QString oldName = std::exchange(m_name, name);
    emit nameChanged();
    m_processManager->nameRegistry()->category<Trigger>()->updateName(this, oldName, name);
    m_action->setName(QStringLiteral("Trigger_%1").arg(name));
}

void Trigger::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void Trigger::setType(Type type)
{
    if (!validType(type)) {
        qWarning() << "[automation] Trigger" << m_name << ": unknown type" << int(type);
        return;
    }
    if (m_type == type)
        return;
    m_type = type;
    emit typeChanged();
}

bool Trigger::fires(const QVariant &current) const
{
    switch (m_type) {
    case LevelHigh:
        return current.toBool();
    case LevelLow:
        return !current.toBool();
    // An edge or a change needs an earlier value, so a first value is only recorded. With
    // EdgeRising, the values true, false, true fire on the last one. Going from 1 to 2 is no edge,
    // as both read as true, but it fires ValueChange.
    case EdgeRising:
        return m_previous.isValid() && current.toBool() && !m_previous.toBool();
    case EdgeFalling:
        return m_previous.isValid() && !current.toBool() && m_previous.toBool();
    case ValueChange:
        return m_previous.isValid() && current != m_previous;
    }
    return false;
}

void Trigger::valueUpdated()
{
    Binding::valueUpdated();
    if (!m_enabled)
        return;
    if (!m_processManager->triggersEnabled())
        return;
    Context *context = m_processManager->context();
    if (context->net() && context->net()->role() == Net::Client)
        return;
    // Only a value the condition just gave decides: a condition that does not compile or was
    // switched off keeps an old or invalid value, which must not start anything.
    if (!valid() || !active())
        return;
    const QVariant current = value();
    const bool fire = fires(current);
    // A value that arrives while the action runs is not recorded: if ValueChange fired at 3 and 7
    // comes during the run, the next update with 7 after the run still fires.
    if (m_action->running())
        return;
    m_previous = current;
    if (fire)
        m_action->start(0, {}, {});
}

QJsonValue Trigger::toJson(JsonContext *context)
{
    QJsonObject json;
    json[QLatin1String("expression")] = expression();
    json[QLatin1String("name")] = m_name;
    json[QLatin1String("enabled")] = m_enabled;
    json[QLatin1String("action")] = context->toJson(m_action);
    // Stored as a number, so the enum values are part of the saved format and must not be
    // renumbered.
    json[QLatin1String("type")] = int(m_type);
    return json;
}

void Trigger::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    setName(object.value(QLatin1String("name")).toString());
    setExpression(object.value(QLatin1String("expression")).toString());
    const int type = object.value(QLatin1String("type")).toInt(int(m_type));
    const bool typeKnown = validType(type);
    if (!typeKnown)
        qWarning() << "[automation] Trigger" << m_name << ": unknown type" << type
                   << "read as LevelHigh; the trigger stays disabled";
    setType(typeKnown ? Type(type) : LevelHigh);
    if (object.contains(QLatin1String("action"))) {
        context->fromJson(m_action, object.value(QLatin1String("action")));
    } else if (object.contains(QLatin1String("program"))) {
        // Older triggers named a program to run; they now call it without waiting.
        auto *call = new Statement(m_action->sequence(), m_action->history());
        // A program named Lights becomes one CALL statement with program Lights and async true.
        // When both keys are present, "action" wins and this branch is not taken.
        call->setCommand(QStringLiteral("CALL"));
        call->setParameter(QStringLiteral("program"),
                           object.value(QLatin1String("program")).toString());
        call->setParameter(QStringLiteral("async"), true);
        m_action->sequence()->append(call);
    }
    // LevelHigh in place of an unknown type could start the action at the wrong moment, so such a
    // trigger is disabled whatever the JSON says. A missing key also reads as disabled.
    m_enabled = typeKnown && object.value(QLatin1String("enabled")).toBool(false);
}

QJSValue Trigger::toScriptValue(ScriptEngine *engine)
{
    return jsEngineOf(engine)->toScriptValue(STrigger(this));
}

QMetaType Trigger::scriptType() const
{
    return QMetaType::fromType<STrigger>();
}

STrigger::STrigger(Trigger *trigger)
    : m_trigger(trigger)
{
}

// A handle without a trigger gives an invalid value, reads as disabled and ignores writes.
QVariant STrigger::value() const
{
    return m_trigger ? m_trigger->value() : QVariant();
}

bool STrigger::enabled() const
{
    return m_trigger && m_trigger->enabled();
}

void STrigger::setEnabled(bool enabled)
{
    if (m_trigger)
        m_trigger->setEnabled(enabled);
}

} // namespace zel
