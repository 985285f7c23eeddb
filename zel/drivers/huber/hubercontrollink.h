#pragma once

#include "zel_drivers_export.h"

#include "zel/core/control/controller.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QMetaEnum>

namespace zel {

// Couples a Huber thermostat's controller to its on/off parameter both ways: the parameter
// switching on puts the controller in Setpoint (off: Idle), and the controller's state is
// written to the parameter. A change made by one side is not echoed back by the other.
class ZEL_DRIVERS_EXPORT HuberControlLink
{
public:
    void modeChanged(Controller &controller, Parameter *mode)
    {
        if (m_updating)
            return;
        m_updating = true;
        controller.setState(mode->raw().toBool() ? Controller::Setpoint : Controller::Idle);
        m_updating = false;
    }

    // `tag` starts the warning for a state without an on/off meaning.
    void stateChanged(const Controller &controller, Parameter *mode, const char *tag)
    {
        if (m_updating)
            return;
        bool on = false;
        switch (controller.state()) {
        case Controller::Idle:
        case Controller::Safe:
            on = false;
            break;
        case Controller::Setpoint:
            on = true;
            break;
        default:
            qWarning() << tag << "Unsupported control state"
                       << QMetaEnum::fromType<Controller::State>().valueToKey(controller.state());
            return;
        }
        m_updating = true;
        mode->assignRaw(on, Parameter::WfSync, now());
        m_updating = false;
    }

private:
    bool m_updating = false;
};

} // namespace zel
