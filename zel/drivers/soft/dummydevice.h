#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"

namespace zel {

// A device without hardware, for trying out polling, writing, display and control: "dummy1" and
// "actuator" keep what is written, "sine" is sin(now) at each read and "sensor" follows
// "actuator" with a 2 s first-order lag, one step per read. Polled by a poller of its own. Not
// created by type name (saved data cannot recreate it); GUI thread only.
class ZEL_DRIVERS_EXPORT DummyDevice : public SimpleDevice
{
    Q_OBJECT
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::Parameter *dummy1 READ dummy1 CONSTANT)
    Q_PROPERTY(zel::Parameter *sine READ sine CONSTANT)
    Q_PROPERTY(zel::Parameter *sensor READ sensor CONSTANT)
    Q_PROPERTY(zel::Parameter *actuator READ actuator CONSTANT)

public:
    Q_INVOKABLE DummyDevice(QObject *parent, zel::Context *cctx);
    ~DummyDevice() override;

    Parameter *dummy1() const { return m_parameters.value(QStringLiteral("dummy1")); }
    Parameter *sine() const { return m_parameters.value(QStringLiteral("sine")); }
    Parameter *sensor() const { return m_parameters.value(QStringLiteral("sensor")); }
    Parameter *actuator() const { return m_parameters.value(QStringLiteral("actuator")); }

    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override;

private:
    double m_lastSensorTime = 0;
    AutoPoller *m_poller = nullptr;
};

} // namespace zel
