/*
 * Registers the factory through which a parameter makes its list, then keeps the entries and the
 * values derived from them. Adding, removing and a listed controller's state signal all end in one
 * handler, which rebuilds roles and labels from the whole map instead of patching them. The lookup
 * of the controlling controller reads the map directly.
 */
#include "zel/core/control/controllerlist.h"

#include "zel/core/param/parameter.h"

namespace zel {

namespace {

struct ControllerListFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        return new ControllerList(parameter);
    }
};

ControllerListFactory s_controllerListFactory;
// Exists for its initialiser, which registers the factory during static initialisation; the
// factory is defined first because order within a translation unit is order of construction.
const bool s_controllerListRegistered = Parameter::registerComponentFactory(
        Parameter::CID_ControllerList, &s_controllerListFactory);

QString roleLabel(Controller::Role role)
{
    switch (role) {
    case Controller::InputRole:
        return QStringLiteral("in");
    case Controller::OutputRole:
        return QStringLiteral("out");
    case Controller::SetpointRole:
        return QStringLiteral("sp");
    case Controller::AccumulatorRole:
        return QStringLiteral("acc");
    case Controller::LimitRole:
        return QStringLiteral("limit");
    }
    return QStringLiteral("?");
}

} // namespace

ControllerList::ControllerList(QObject *parent)
    : QObject(parent)
{
}

ControllerList::~ControllerList() = default;

void ControllerList::addEntry(Controller::Role role, Controller *controller)
{
    // QMultiMap puts a new value in front of the values already under the key.
    m_entries.insert(role, controller);
    // One connection serves a controller listed under several roles; a second would run the
    // handler twice per state change.
    connect(controller, &Controller::stateChanged, this, &ControllerList::stateChangeHandler,
            Qt::UniqueConnection);
    stateChangeHandler();
}

void ControllerList::removeEntry(Controller::Role role, Controller *controller)
{
    // Takes out every entry equal to this pair, so a pair added twice is gone after one call.
    m_entries.remove(role, controller);
    // A controller may use the parameter in another role as well; it is followed until its
    // last entry goes.
    bool stillListed = false;
    for (Controller *c : std::as_const(m_entries))
        stillListed = stillListed || c == controller;
    if (!stillListed)
        disconnect(controller, &Controller::stateChanged, this, &ControllerList::stateChangeHandler);
    stateChangeHandler();
}

Controller *ControllerList::controller() const
{
    for (Controller::Role role : {Controller::SetpointRole, Controller::InputRole}) {
        for (auto it = m_entries.constFind(role); it != m_entries.cend() && it.key() == role; ++it) {
            // Checked at call time: a disabled newest entry gives way to an older enabled one.
            if (it.value()->enabled())
                return it.value();
        }
    }
    return nullptr;
}

// Walks the map in ascending role order. With one controller at Setpoint under InputRole and an
// idle one under SetpointRole, the labels are a bold "in" and a plain "sp", and the active roles
// hold InputRole alone.
void ControllerList::stateChangeHandler()
{
    QList<Controller::Role> activeRoles;
    QStringList labels;
    bool atSetpoint = false;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const Controller::State state = it.value()->state();
        const QString label = roleLabel(it.key());
        if (it.key() == Controller::InputRole && state == Controller::Setpoint)
            atSetpoint = true;
        if (state != Controller::Idle) {
            activeRoles.append(it.key());
            labels.append(QStringLiteral("<b>%1</b>").arg(label));
        } else {
            labels.append(label);
        }
    }
    m_activeRoles = activeRoles;
    // Emitted on each run, even with equal roles, unlike the two signals below.
    emit activeRolesChanged();
    if (labels != m_stateString) {
        m_stateString = labels;
        emit stateStringChanged();
    }
    if (atSetpoint != m_controlledAtSetpoint) {
        m_controlledAtSetpoint = atSetpoint;
        emit controlledAtSetpointChanged();
    }
}

} // namespace zel
