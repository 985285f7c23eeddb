#pragma once

#include "zel_core_export.h"

#include "zel/core/control/controller.h"
#include "zel/core/script/sparameter.h"

#include <QPointer>

namespace zel {

class SCore;

// The script value of a controller, as a parameter's `controller` hands it out: a guarded
// pointer, so it may outlive the controller; a value whose controller is gone reads empty
// parameters and state 0 and ignores writes. Its parameters are SParameters of the engine
// that made it. GUI thread only.
class ZEL_CORE_EXPORT SController
{
    Q_GADGET
    Q_PROPERTY(zel::SParameter input READ input WRITE setInput)
    Q_PROPERTY(zel::SParameter setpoint READ setpoint WRITE setSetpoint)
    Q_PROPERTY(zel::SParameter output READ output WRITE setOutput)
    Q_PROPERTY(zel::SParameter accumulator READ accumulator WRITE setAccumulator)
    Q_PROPERTY(zel::SParameter accumulatorLimit READ accumulatorLimit WRITE setAccumulatorLimit)
    Q_PROPERTY(zel::Controller::State state READ state WRITE setState)
    Q_PROPERTY(zel::Controller::AccumulatorMode accumulatorMode READ accumulatorMode WRITE
                       setAccumulatorMode)
    Q_PROPERTY(bool batchLimitReached READ batchLimitReached)

public:
    SController() = default;
    SController(Controller *controller, SCore *core);

    Controller *controller() const { return m_controller; }

    SParameter input() const;
    SParameter setpoint() const;
    SParameter output() const;
    SParameter accumulator() const;
    SParameter accumulatorLimit() const;
    // The role parameters are chosen on the controller itself, not through scripts.
    void setInput(const SParameter &) const { }
    void setSetpoint(const SParameter &) const { }
    void setOutput(const SParameter &) const { }
    void setAccumulator(const SParameter &) const { }
    void setAccumulatorLimit(const SParameter &) const { }

    Controller::State state() const;
    void setState(Controller::State state) const;
    Controller::AccumulatorMode accumulatorMode() const;
    void setAccumulatorMode(Controller::AccumulatorMode mode) const;
    bool batchLimitReached() const;

    Q_INVOKABLE void resetAccumulator() const;
    Q_INVOKABLE QString toString() const;

private:
    SParameter wrap(Parameter *parameter) const;

    QPointer<Controller> m_controller;
    QPointer<SCore> m_core;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::SController)
