/*
 * Registers, during static initialization, a factory that builds a controller list for a
 * parameter, and keeps that list as a multimap from role to controller. Lookup tries setpoint
 * entries before input entries and skips disabled controllers.
 */
#include "zel/core/controllerlist.h"

#include "zel/core/parameter.h"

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

// Registration passes on this object's address, so it needs static storage.
ControllerListFactory s_controllerListFactory;
const bool s_controllerListRegistered = Parameter::registerComponentFactory(
        Parameter::CID_ControllerList, &s_controllerListFactory);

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
}

void ControllerList::removeEntry(Controller::Role role, Controller *controller)
{
    // Removes only this pair; the same controller under another role stays.
    m_entries.remove(role, controller);
}

Controller *ControllerList::controller() const
{
    for (Controller::Role role : {Controller::SetpointRole, Controller::InputRole}) {
        // Starts at the role's newest entry; the key check stops the walk before another role's
        // entries.
        for (auto it = m_entries.constFind(role); it != m_entries.cend() && it.key() == role; ++it) {
            if (it.value()->enabled())
                return it.value();
        }
    }
    return nullptr;
}

} // namespace zel
