#pragma once

#include "zel_drivers_export.h"

#include "zel/core/control/controller.h"
#include "zel/core/devices/device.h"
#include "zel/core/devices/devicebase.h"
#include "zel/core/param/parameter.h"

#include <QTimer>

namespace zel {

class Context;

// Slow pulse-width modulation of a boolean output under a controller: every `interval` ms the
// controller's output is switched on, and off again after interval × duty cycle, the duty cycle
// being the "Duty Cycle" parameter in percent (the controller's setpoint). It cycles only while
// the controller is in `Setpoint`; `Safe` switches the output off. Each edge is written so that
// it reaches the device at once. Owns its controller and the duty-cycle parameter; the output
// belongs to another device. Owned by its device-tree group. GUI thread only.
class ZEL_DRIVERS_EXPORT SoftPwm2 : public DeviceBase
{
    Q_OBJECT
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_PROPERTY(zel::Parameter *dutycycle READ dutycycle CONSTANT)
    Q_PROPERTY(zel::Controller *controller READ controller CONSTANT)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)

public:
    Q_INVOKABLE SoftPwm2(QObject *parent, zel::Context *context);
    ~SoftPwm2() override;

    Parameter *dutycycle() { return &m_dutyCycle; }
    Controller *controller() { return &m_controller; }
    int interval() const { return m_interval; }
    // A non-positive interval stops cycling.
    void setInterval(int interval);

    // The two timers; exposed so that owners and tests can see and drive them.
    const QTimer &cycleTimer() const { return m_cycleTimer; }
    const QTimer &offTimer() const { return m_offTimer; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void intervalChanged();

private slots:
    void stateChangedHandler();
    void startCycle();
    void finishCycle();

private:
    QTimer m_cycleTimer;
    QTimer m_offTimer;
    int m_interval = 1000;
    Controller m_controller;
    Parameter m_dutyCycle;
};

// The older pulse-width modulator without a controller: it cycles from construction on,
// switching `output` on every "Interval" ms and off after Interval × "Duty Cycle" (a fraction).
// The cycle timer follows the "Interval" parameter. Owns both parameters; the output belongs to
// another device. Owned by its device-tree group. GUI thread only.
class ZEL_DRIVERS_EXPORT SoftPwm : public Device
{
    Q_OBJECT
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_PROPERTY(zel::Parameter *dutycycle READ dutycycle CONSTANT)
    Q_PROPERTY(zel::Parameter *interval READ interval CONSTANT)
    Q_PROPERTY(zel::Parameter *output READ output WRITE setOutput NOTIFY outputChanged)

public:
    Q_INVOKABLE SoftPwm(QObject *parent, zel::Context *context);
    ~SoftPwm() override;

    Parameter *dutycycle() { return &m_dutyCycle; }
    Parameter *interval() { return &m_interval; }
    Parameter *output() const { return m_output; }
    void setOutput(Parameter *output);

    // Nothing of this device is polled.
    AutoPoller *autoPoller() const override { return nullptr; }

    const QTimer &cycleTimer() const { return m_cycleTimer; }
    const QTimer &offTimer() const { return m_offTimer; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void outputChanged();

private slots:
    void outputDestroyedHandler(QObject *object);
    void startCycle();
    void finishCycle();

private:
    void followInterval();

    QTimer m_cycleTimer;
    QTimer m_offTimer;
    Parameter *m_output = nullptr;
    Parameter m_dutyCycle;
    Parameter m_interval;
};

} // namespace zel
