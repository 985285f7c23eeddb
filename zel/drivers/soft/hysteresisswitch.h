#pragma once

#include "zel_drivers_export.h"

#include "zel/core/control/controller.h"
#include "zel/core/devices/devicebase.h"
#include "zel/drivers/soft/hysteresisswitchoutput.h"
#include "zel/serialize/objectlistmodel.h"

#include <QList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Context;
class Parameter;

// Distributes one demanded value, the setpoint of its controller, over several cascaded
// instruments (ranges, `HysteresisSwitchOutput`). In switching mode exactly one range gets the
// value; another is chosen only once the value has left the current band and more than
// `holdTime` seconds have passed since the last choice. In cross-fade mode the value is shared
// between neighbouring ranges while it moves through their overlap. The valves of the active
// ranges are switched on, all others off. The controller's state runs it: `Idle` freezes it and
// releases the outputs, `Setpoint` follows the setpoint, `Safe` distributes 0. It recomputes on
// every change of the setpoint and once a second. Owns its controller and its ranges; the
// parameters belong to other devices. Owned by its device-tree group. GUI thread only.
class ZEL_DRIVERS_EXPORT HysteresisSwitch : public DeviceBase
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_PROPERTY(zel::Controller *controller READ controller CONSTANT)
    Q_PROPERTY(zel::ObjectListModel *outputs READ outputs CONSTANT)
    Q_PROPERTY(double holdTime READ holdTime WRITE setHoldTime NOTIFY holdTimeChanged)
    Q_PROPERTY(bool crossFade READ crossFade WRITE setCrossFade NOTIFY crossFadeChanged)

public:
    Q_INVOKABLE HysteresisSwitch(QObject *parent, zel::Context *context);
    ~HysteresisSwitch() override;

    Controller *controller() { return &m_controller; }
    ObjectListModel *outputs() { return &m_outputs; }
    double holdTime() const { return m_holdTime; }
    void setHoldTime(double holdTime);
    bool crossFade() const { return m_crossFade; }
    void setCrossFade(bool crossFade);

    // The parameter followed as the demanded value (the controller's setpoint), or null.
    Parameter *input() const { return m_setpoint; }
    // The range chosen by the last selection in switching mode, or null.
    HysteresisSwitchOutput *activeOutput() const { return m_activeOutput; }
    const QTimer &updateTimer() const { return m_updateTimer; }

    // The usable ranges (with an output and max > min), by min, list order among equal mins.
    Q_INVOKABLE QList<zel::HysteresisSwitchOutput *> sortedOutputs();

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void inputChanged();
    void activeOutputChanged();
    void holdTimeChanged();
    void crossFadeChanged();
    void configChanged();

private slots:
    void inputDestroyedHandler(QObject *object);
    void activeOutputDestroyedHandler(QObject *object);
    void updateOutput();
    void setpointChangedHandler();
    void stateChangedHandler();
    void markConfigDirty();

private:
    void switchRanges(const QList<HysteresisSwitchOutput *> &ranges, double x);
    void crossFadeRanges(const QList<HysteresisSwitchOutput *> &ranges, double x);
    void writeRanges(const QList<HysteresisSwitchOutput *> &ranges);
    void setActiveOutput(HysteresisSwitchOutput *output);

    Parameter *m_setpoint = nullptr;
    ObjectListModel m_outputs;
    QTimer m_updateTimer;
    HysteresisSwitchOutput *m_activeOutput = nullptr;
    Controller m_controller;
    double m_lastSwitchTime = 0;
    double m_holdTime = 0.1;
    bool m_crossFade = false;
    bool m_configDirty = false;
};

} // namespace zel
