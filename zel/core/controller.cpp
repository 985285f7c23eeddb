/*
 * Moves a controller between idle and active while keeping its output's value source and its
 * parameters' lists in step. A state change stores the new state, has the output switch to or
 * release this source, then signals. Control handed over by the output arrives through activate
 * and deactivate, which use the same setter.
 */
#include "zel/core/controller.h"

#include "zel/core/context.h"
#include "zel/core/controllerlist.h"
#include "zel/core/parameter.h"

#include <QDebug>

namespace zel {

Controller::Controller(QObject *parent, StoreFlags storeFlags, Context *context)
    : QObject(parent)
    , m_context(context)
    , m_storeFlags(storeFlags)
{
    Q_ASSERT(context);
    m_context->addController(this);
}

Controller::~Controller()
{
    // Uses the getter that does not create a list, so teardown adds no component.
    for (int role = InputRole; role <= SetpointRole; ++role) {
        if (Parameter *p = m_roles[role]) {
            disconnect(m_roleDestroyed[role]);
            if (ControllerList *list = p->optionalControllerList())
                list->removeEntry(Role(role), this);
        }
    }
    // The output parameter drops this source through its destroyed handler.
    m_context->removeController(this);
}

void Controller::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void Controller::setState(State state)
{
    if (m_state == state)
        return;
    // Stored before the output is touched, so that an activate or deactivate arriving during the
    // switch finds the new state and does nothing.
    m_state = state;
    if (Parameter *out = output()) {
        if (state == Setpoint || state == Safe) {
            const bool wasSwitching = m_switchingSource;
            m_switchingSource = true;
            // Reached when a cascade leads back here with a different active state, such as Safe
            // during a switch to Setpoint. The output is then left alone, but the new state stands
            // and is signalled.
            if (wasSwitching) {
                qWarning() << "Warning: Cascaded controllers form a loop: " << objectName();
            } else {
                struct Restore
                {
                    bool &flag;
                    bool value;
                    ~Restore() { flag = value; }
                } restore {m_switchingSource, wasSwitching};
                out->switchValueSource(this);
            }
            m_switchingSource = wasSwitching;
        } else {
            out->releaseValueSource(this);
        }
    }
    emit stateChanged();
}

void Controller::activate()
{
    if (m_state == Idle)
        setState(Setpoint);
}

void Controller::deactivate()
{
    setState(Idle);
}

void Controller::setRoleParameter(Role role, Parameter *p)
{
    if (m_roles[role] == p)
        return;
    // Read before the old output lets go: a deactivate from it would set Idle, and the new output
    // would not be taken over.
    const State rememberedState = m_state;
    if (Parameter *old = m_roles[role]) {
        old->controllerList()->removeEntry(role, this);
        disconnect(m_roleDestroyed[role]);
        if (role == OutputRole)
            old->removeValueSource(this);
    }
    m_roles[role] = p;
    if (p) {
        // The list is the parameter's child and goes with it, so clearing the pointer is enough.
        m_roleDestroyed[role] = connect(p, &QObject::destroyed, this, [this, role] {
            m_roles[role] = nullptr;
            emitRoleChanged(role);
        });
        p->controllerList()->addEntry(role, this);
        if (role == OutputRole) {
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
    default:
        break;
    }
}

} // namespace zel
