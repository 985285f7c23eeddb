#pragma once

#include "zel_drivers_export.h"

#include "zel/core/control/controller.h"
#include "zel/core/devices/devicebase.h"
#include "zel/core/filters/pidcontroller.h"
#include "zel/core/param/parameter.h"

#include <QTimer>

namespace zel {

class Context;
struct IoResult;

// A software device that closes a control loop between two parameters of other devices: every
// `interval` ms, while its controller is in `Setpoint`, it reads the controller's input, steps
// its PID against its own "Setpoint" parameter and writes the result to the controller's
// output. Around the loop it watches whether the input stays within `setpointDeviationMax` of
// the setpoint; an input that stays out longer than `setpointTimeout` raises the "Alarm"
// parameter, and with `safeOnAlarm` the alarm sends the controller to `Safe`, which writes
// `safeOutput` once. Owns its PID, controller and both parameters; the input and output belong
// to other devices. Owned by its device-tree group. GUI thread only.
class ZEL_DRIVERS_EXPORT SoftPIDController : public DeviceBase
{
    Q_OBJECT
    Q_PROPERTY(zel::Parameter *setpoint READ setpoint CONSTANT)
    Q_PROPERTY(zel::Controller *controller READ controller CONSTANT)
    Q_PROPERTY(zel::PIDController *pid READ pid CONSTANT)
    Q_PROPERTY(zel::Parameter *alarm READ alarm CONSTANT)
    Q_PROPERTY(double setpointTimeout READ setpointTimeout WRITE setSetpointTimeout NOTIFY
                   setpointTimeoutChanged)
    Q_PROPERTY(double setpointDeviationMax READ setpointDeviationMax WRITE setSetpointDeviationMax
                   NOTIFY setpointDeviationMaxChanged)
    Q_PROPERTY(double safeOutput READ safeOutput WRITE setSafeOutput NOTIFY safeOutputChanged)
    Q_PROPERTY(bool safeOnAlarm READ safeOnAlarm WRITE setSafeOnAlarm NOTIFY safeOnAlarmChanged)
    Q_PROPERTY(bool autoResetAlarm READ autoResetAlarm WRITE setAutoResetAlarm NOTIFY
                   autoResetAlarmChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool resetOnStart READ resetOnStart WRITE setResetOnStart NOTIFY resetOnStartChanged)

public:
    Q_INVOKABLE SoftPIDController(QObject *parent, zel::Context *context);
    ~SoftPIDController() override;

    Parameter *setpoint() { return &m_setpoint; }
    Controller *controller() { return &m_controller; }
    PIDController *pid() { return &m_pid; }
    Parameter *alarm() { return &m_alarm; }

    double setpointTimeout() const { return m_setpointTimeout; }
    void setSetpointTimeout(double setpointTimeout);
    double setpointDeviationMax() const { return m_setpointDeviationMax; }
    void setSetpointDeviationMax(double setpointDeviationMax);
    double safeOutput() const { return m_safeOutput; }
    void setSafeOutput(double safeOutput);
    bool safeOnAlarm() const { return m_safeOnAlarm; }
    void setSafeOnAlarm(bool safeOnAlarm);
    bool autoResetAlarm() const { return m_autoResetAlarm; }
    void setAutoResetAlarm(bool autoResetAlarm);
    int interval() const { return m_interval; }
    // A non-positive interval stops the loop (a zero-interval timer would spin).
    void setInterval(int interval);
    bool resetOnStart() const { return m_resetOnStart; }
    void setResetOnStart(bool resetOnStart);

    // The loop timer; exposed so that owners and tests can see and drive it.
    const QTimer &loopTimer() const { return m_timer; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void intervalChanged();
    void resetOnStartChanged();
    void safeOnAlarmChanged();
    void setpointTimeoutChanged();
    void setpointDeviationMaxChanged();
    void safeOutputChanged();
    void autoResetAlarmChanged();

private slots:
    void tick();
    void alarmValueChangedHandler();
    void stateChangedHandler();

private:
    void controlStep(const IoResult &result);
    void startLoop();

    QTimer m_timer;
    PIDController m_pid;
    int m_interval = 200;
    bool m_resetOnStart = true;
    bool m_safeOnAlarm = false;
    double m_unstableSince = 0;
    double m_setpointTimeout = 60.0;
    double m_setpointDeviationMax = 5.0;
    bool m_autoResetAlarm = true;
    double m_safeOutput = 0.0;
    Parameter m_alarm;
    Parameter m_setpoint;
    Controller m_controller;
};

} // namespace zel
