/*
 * Ties input, output, setpoint and accumulator parameters to a control state and can simulate the
 * plant behind them. The controller is a value source of its output: setState takes or releases
 * the output, and the output calls back through activate and deactivate, so state and active
 * source follow each other. On a network client the state is requested from the server and arrives
 * through applyStateMessage. While simulation is enabled, a timer runs simStep, which feeds the
 * simulated input and lets the PID controller drive the output. Saved roles are resolved by id and
 * go through setRoleParameter.
 */
#include "zel/core/control/controller.h"

#include "zel/core/control/controllerlist.h"
#include "zel/core/filters/singlepolefilter.h"
#include "zel/core/param/context.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/parameter.h"
#include "zel/net/net.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QScopedValueRollback>

namespace zel {

namespace {

const JsonTypeRegistration<Controller> s_type(QStringLiteral("zel::Controller"));

} // namespace

Controller::Controller(QObject *parent, StoreFlags storeFlags, Context *context)
    : QObject(parent)
    , m_context(context)
    , m_storeFlags(storeFlags)
    , m_simPIDController(this, context)
{
    Q_ASSERT(context);
    m_simTimer.setInterval(200);
    m_simTimer.setSingleShot(false);
    connect(&m_simTimer, &QTimer::timeout, this, &Controller::simStep);
    m_context->addController(this);
}

Controller::~Controller()
{
    // The parameters' controller lists hold pointers to this object, so the entries have to go
    // before it does.
    for (int role = 0; role < RoleCount; ++role) {
        Parameter *p = m_roles[role];
        if (!p)
            continue;
        disconnect(m_roleDestroyed[role]);
        if (ControllerList *list = p->optionalControllerList())
            list->removeEntry(Role(role), this);
    }
    // The output parameter drops this source through its destroyed handler.
    m_context->removeController(this);
}

void Controller::setState(State state)
{
    Net *net = m_context->net();
    if (net && net->role() == Net::Client) {
        // The server's controller takes the state or not; what it holds comes back.
        net->sendCommand(this, QStringLiteral("setState"), {{QStringLiteral("state"), int(state)}});
        return;
    }
    if (PlantAccess::state() == PlantAccess::Closed) {
        qWarning().noquote() << "[controller]" << objectName()
                             << "not set: the connection to" << PlantAccess::server()
                             << "is lost, the plant cannot be commanded from here";
        return;
    }
    if (m_state == state)
        return;
    // Set before the output is touched, because switching or releasing the source can call back
    // into activate or deactivate. activate then finds a state other than Idle and does nothing,
    // and deactivate ends at the equality check above instead of recursing.
    m_state = state;
    if (Parameter *out = output()) {
        if (state == Setpoint || state == Safe) {
            if (m_switchingSource) {
                // Only a loop of cascaded controllers comes back here while the output is being
                // taken over; the inner call's state stands.
                qWarning().noquote().nospace()
                    << "Warning: Cascaded controllers form a loop: " << objectName();
            } else {
                const QScopedValueRollback<bool> guard(m_switchingSource, true);
                out->switchValueSource(this);
            }
        } else {
            out->releaseValueSource(this);
        }
    }
    // Sent once the output has been taken or released, so listeners find both in step; mirrors are
    // told last.
    emit stateChanged();
    if (net)
        net->objectChanged(this);
}

// An empty result means success or a message that is not setState; other text is the reason for a
// refusal.
QString Controller::receiveMessage(Net *net, NetConnection *connection,
                                   const QJsonObject &message)
{
    Q_UNUSED(connection)
    if (message.value(QLatin1String("@c")).toString() != QLatin1String("setState"))
        return {};
    const QJsonValue value = message.value(QLatin1String("state"));
    // A missing, textual or fractional state, such as 2.5, becomes -1 and is refused by the range
    // check below.
    const int state = value.isDouble() ? value.toInt(-1) : -1;
    const bool known = state >= Idle && state <= Safe;
    if (known)
        setState(State(state));
    // Taken, refused or unchanged: the sender learns the state that holds.
    if (net)
        net->objectChanged(this);
    if (!known)
        return QStringLiteral("no such state");
    // setState returns nothing and may refuse, for instance when plant access is closed, so
    // success is judged by the state now held.
    if (m_state != State(state))
        return QStringLiteral("state not taken");
    return {};
}

QJsonObject Controller::stateMessage()
{
    return {{QStringLiteral("state"), int(m_state)}};
}

void Controller::applyStateMessage(const QJsonObject &state)
{
    // The state is assigned directly, since setState on a client would send a command back to the
    // server. A missing key gives -1 and is ignored.
    const int value = state.value(QLatin1String("state")).toInt(-1);
    if (value < Idle || value > Safe || State(value) == m_state)
        return;
    // The server's controller drives the output; here the state is only shown.
    m_state = State(value);
    emit stateChanged();
}

void Controller::setAccumulatorMode(AccumulatorMode accumulatorMode)
{
    if (m_accumulatorMode == accumulatorMode)
        return;
    m_accumulatorMode = accumulatorMode;
    emit accumulatorModeChanged();
}

void Controller::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void Controller::setBatchControlEnabled(bool batchControlEnabled)
{
    if (m_batchControlEnabled == batchControlEnabled)
        return;
    m_batchControlEnabled = batchControlEnabled;
    emit batchControlEnabledChanged();
}

void Controller::setBatchLimitReached(bool batchLimitReached)
{
    if (m_batchLimitReached == batchLimitReached)
        return;
    m_batchLimitReached = batchLimitReached;
    emit batchLimitReachedChanged();
}

void Controller::activate()
{
    // A controller already in Safe stays there when its output makes it the active source.
    if (m_state == Idle)
        setState(Setpoint);
}

void Controller::deactivate()
{
    setState(Idle);
}

Parameter *Controller::roleParameter(Role role) const
{
    return role >= 0 && role < RoleCount ? m_roles[role] : nullptr;
}

// Moves one role to another parameter, or clears it when p is null. The old parameter is fully
// detached before the new one is stored, and the change signal comes last, when lists, connections
// and value source are settled.
void Controller::setRoleParameter(Role role, Parameter *p)
{
    if (role < 0 || role >= RoleCount || m_roles[role] == p)
        return;
    // Read before the old output is removed, because that resets the state to Idle. A controller
    // that was running then takes over the new output below.
    const State rememberedState = m_state;
    if (Parameter *old = m_roles[role]) {
        // Without this, the later destruction of the old parameter would clear the role although
        // it holds a new one by then.
        disconnect(m_roleDestroyed[role]);
        old->controllerList()->removeEntry(role, this);
        // Removing the active source deactivates it: the state is Idle from here on.
        if (role == OutputRole)
            old->removeValueSource(this);
    }
    m_roles[role] = p;
    if (p) {
        // By the time destroyed is emitted the Parameter part of the object is gone, so the
        // handler just forgets the pointer and calls nothing on it.
        m_roleDestroyed[role] = connect(p, &QObject::destroyed, this, [this, role] {
            m_roles[role] = nullptr;
            emitRoleChanged(role);
        });
        p->controllerList()->addEntry(role, this);
        if (role == OutputRole) {
            // The source is added before it can be switched to.
            p->addValueSource(this);
            if (rememberedState != Idle)
                p->switchValueSource(this);
        }
    }
    emitRoleChanged(role);
}

void Controller::emitRoleChanged(Role role)
{
    switch (role) {
    case InputRole:
        emit inputChanged();
        break;
    case OutputRole:
        emit outputChanged();
        break;
    case SetpointRole:
        emit setpointChanged();
        break;
    case AccumulatorRole:
        emit accumulatorChanged();
        break;
    case LimitRole:
        emit accumulatorLimitChanged();
        break;
    }
}

PropertyBindingList *Controller::propertyBindingList()
{
    // Created on first use; toJson passes the bare member, so saving does not create a list.
    if (!m_propertyBindingList)
        m_propertyBindingList = newPropertyBindingList(this, m_context);
    return m_propertyBindingList;
}

// Gives the parameters made for the two enum properties an enum component with the matching value
// names. Other properties leave metaEnum invalid and return early.
void Controller::parameterCreated(const QString &property, Parameter *parameter)
{
    QMetaEnum metaEnum;
    if (property == QLatin1String("state"))
        metaEnum = QMetaEnum::fromType<State>();
    else if (property == QLatin1String("accumulatorMode"))
        metaEnum = QMetaEnum::fromType<AccumulatorMode>();
    if (!metaEnum.isValid() || !parameter)
        return;
    if (auto *component
        = qobject_cast<EnumComponent *>(parameter->getOrCreateComponent(Parameter::CID_Enum, true)))
        component->setMetaEnum(metaEnum);
}

// ---------------------------------------------------------------------------------------------
// Simulation

void Controller::setSimEnabled(bool simEnabled)
{
    if (m_simEnabled == simEnabled)
        return;
    m_simEnabled = simEnabled;
    if (m_simEnabled)
        m_simTimer.start();
    else
        m_simTimer.stop();
    emit simEnabledChanged();
}

void Controller::setSimExpression(const QString &simExpression)
{
    if (m_simExpression == simExpression)
        return;
    m_simExpression = simExpression;
    // Compiled before the signal, so a listener finds the function matching the new text.
    compileSimExpression();
    emit simExpressionChanged();
}

void Controller::setSimSystemRcTime(double simSystemRcTime)
{
    if (m_simSystemRcTime == simSystemRcTime)
        return;
    m_simSystemRcTime = simSystemRcTime;
    emit simSystemRcTimeChanged();
}

void Controller::simStep()
{
    // The plant model runs where the plant does.
    if (!PlantAccess::allowed())
        return;
    // Until all three roles are set and the expression has compiled to a function, a tick changes
    // nothing.
    if (!input() || !output() || !setpoint() || !m_simFunction.isCallable())
        return;
    double a = 0;
    if (!callSimExpression(&a))
        return;
    // The expression may have changed anything; look the roles up again.
    Parameter *in = input();
    Parameter *out = output();
    Parameter *sp = setpoint();
    if (!in || !out || !sp)
        return;
    // The step is the nominal interval, not the measured time: 200 ms gives 0.2 s even if the
    // timer fires late.
    const double dt = m_simTimer.interval() / 1000.0;
    const double t = now();
    // The expression's result is the value the input drifts towards; the filter moves it there
    // with time constant m_simSystemRcTime, imitating a slow plant.
    const double v = singlePoleLowPass(in->value().toDouble(), a, dt, m_simSystemRcTime);
    in->assignValue(v, Parameter::WfUpdateValue, t);
    if (m_state == Setpoint) {
        // Read back from the parameter, so the PID works with the value the input really holds
        // after the assignment.
        m_simPIDController.setMeasurement(in->value().toDouble());
        m_simPIDController.setSetpoint(sp->value().toDouble());
        m_simPIDController.step(dt);
        out->assignValue(m_simPIDController.control(), Parameter::WfUpdateValue, t);
    } else if (m_state == Safe) {
        // Safe holds the simulated output at 0, while in Idle the output is left alone.
        out->assignValue(0, Parameter::WfUpdateValue, t);
    }
}

// ---------------------------------------------------------------------------------------------
// JSON

QJsonValue Controller::toJson(JsonContext *context)
{
    QJsonObject json;
    // The id that names the controller on every instance mirroring it.
    json.insert(QStringLiteral("@id"), context->objectToId(this));
    // The store flags decide which roles are saved, and fromJson tests the same flags, so a role
    // without its flag keeps the parameter it was given elsewhere.
    if (m_storeFlags & StoreInput)
        json.insert(QStringLiteral("input"), context->objectToIdValue(input()));
    if (m_storeFlags & StoreOutput)
        json.insert(QStringLiteral("output"), context->objectToIdValue(output()));
    if (m_storeFlags & StoreSetpoint)
        json.insert(QStringLiteral("setpoint"), context->objectToIdValue(setpoint()));
    json.insert(QStringLiteral("enabled"), m_enabled);
    json.insert(QStringLiteral("simExpression"), m_simExpression);
    json.insert(QStringLiteral("simEnabled"), m_simEnabled);
    json.insert(QStringLiteral("simPIDController"), context->toJson(&m_simPIDController));
    json.insert(QStringLiteral("simSystemRcTime"), m_simSystemRcTime);
    json.insert(QStringLiteral("batchControlEnabled"), m_batchControlEnabled);
    writePropertyBindingList(context, json, m_propertyBindingList);
    return json;
}

void Controller::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    // The callbacks may run after fromJson has returned, when the controller may already be gone.
    // An id that leads to something other than a Parameter clears the role.
    const QPointer<Controller> self(this);
    const auto resolve = [&](Store flag, const QString &key, Role role) {
        if (!(m_storeFlags & flag))
            return;
        context->objectFromDynId(object.value(key), [self, role](QObject *o) {
            if (self)
                self->setRoleParameter(role, qobject_cast<Parameter *>(o));
        });
    };
    resolve(StoreInput, QStringLiteral("input"), InputRole);
    resolve(StoreOutput, QStringLiteral("output"), OutputRole);
    resolve(StoreSetpoint, QStringLiteral("setpoint"), SetpointRole);
    // The current value serves as the default here and below, so an absent key changes nothing.
    setEnabled(object.value(QStringLiteral("enabled")).toBool(m_enabled));
    // Comes before simEnabled, so the expression is compiled by the time the timer starts.
    setSimExpression(object.value(QStringLiteral("simExpression")).toString(m_simExpression));
    setSimEnabled(object.value(QStringLiteral("simEnabled")).toBool(m_simEnabled));
    setSimSystemRcTime(object.value(QStringLiteral("simSystemRcTime")).toDouble(m_simSystemRcTime));
    // Absent in older files: what the owner set when it made the controller stays.
    setBatchControlEnabled(
            object.value(QStringLiteral("batchControlEnabled")).toBool(m_batchControlEnabled));
    const QJsonValue pid = object.value(QStringLiteral("simPIDController"));
    // Without a stored object the PID controller keeps its present settings.
    if (pid.isObject())
        context->fromJson(&m_simPIDController, pid);
    readPropertyBindingList(context, json, this);
    readParameterMap(context, json, this);
}

} // namespace zel
