// The parts of Parameter that reach the controllers acting on it, defined with the controllers,
// which sit above parameters.
#include "zel/core/param/parameter.h"

#include "zel/core/control/controller.h"
#include "zel/core/control/controllerlist.h"

#include <QPointer>

namespace zel {

ControllerList *Parameter::controllerList()
{
    return qobject_cast<ControllerList *>(getOrCreateComponent(CID_ControllerList, true));
}

ControllerList *Parameter::optionalControllerList() const
{
    return qobject_cast<ControllerList *>(m_components[CID_ControllerList]);
}

void Parameter::enableSetpointControllers()
{
    ControllerList *list = optionalControllerList();
    if (!list)
        return;
    // Switching a controller may change lists further down a cascade; walk a snapshot.
    QList<QPointer<Controller>> controllers;
    const auto &entries = list->entries();
    for (auto it = entries.constFind(Controller::SetpointRole);
         it != entries.cend() && it.key() == Controller::SetpointRole; ++it)
        controllers.append(it.value());
    for (const QPointer<Controller> &controller : std::as_const(controllers)) {
        if (controller)
            controller->setState(Controller::Setpoint);
    }
}

} // namespace zel
