// The parts of Context that keep and search its controllers, defined with the controllers, which
// sit above the context.
#include "zel/core/param/context.h"

#include "zel/core/control/controller.h"
#include "zel/core/param/parameter.h"

namespace zel {

// Called from the Controller constructor; the destructor takes the entry out again, so the list
// holds no pointer to a destroyed controller.
void Context::addController(Controller *controller)
{
    m_controllers.append(controller);
}

bool Context::removeController(Controller *controller)
{
    return m_controllers.removeOne(controller);
}

// A null argument matches any parameter, which is how the shorter overloads work: with just an
// input given, the result holds the controllers reading that input. Disabled controllers and those
// lacking an input, output or setpoint are left out even when all arguments are null.
QList<Controller *> Context::findController(const Parameter *input, const Parameter *output,
                                            const Parameter *setpoint) const
{
    QList<Controller *> result;
    for (int i = 0; i < m_controllers.rowCount(); ++i) {
        auto *c = qobject_cast<Controller *>(m_controllers.get(i));
        if (!c || !c->enabled() || !c->input() || !c->output() || !c->setpoint())
            continue;
        if ((input && input != c->input()) || (output && output != c->output())
            || (setpoint && setpoint != c->setpoint()))
            continue;
        result.append(c);
    }
    return result;
}

QList<Controller *> Context::findController(const Parameter *input, const Parameter *output) const
{
    return findController(input, output, nullptr);
}

QList<Controller *> Context::findController(const Parameter *input) const
{
    return findController(input, nullptr, nullptr);
}

QList<Controller *> Context::findController() const
{
    return findController(nullptr, nullptr, nullptr);
}

// Looks for a controller in state Setpoint whose setpoint value is not 0. Idle and Safe
// controllers do not count, and neither the enabled flag nor a missing input or output matters
// here.
bool Context::hasActiveControllers() const
{
    for (int i = 0; i < m_controllers.rowCount(); ++i) {
        auto *c = qobject_cast<Controller *>(m_controllers.get(i));
        if (!c || c->state() != Controller::Setpoint || !c->setpoint())
            continue;
        // NaN compares unequal to 0, so it counts as an active setpoint.
        if (c->setpoint()->value().toDouble() != 0)
            return true;
    }
    return false;
}

} // namespace zel
