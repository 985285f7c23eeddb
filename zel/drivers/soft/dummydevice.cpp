#include "zel/drivers/soft/dummydevice.h"

#include "zel/core/devices/autopoller.h"
#include "zel/core/filters/singlepolefilter.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/timebase.h"

#include <cmath>

namespace zel {

namespace {

enum DummyParameter { Dummy1 = 0, Sine = 1, Sensor = 2, Actuator = 3 };

constexpr double kSensorTimeConstant = 2.0;

} // namespace

DummyDevice::DummyDevice(QObject *parent, Context *cctx)
    : SimpleDevice(parent, cctx)
    , m_poller(new AutoPoller(this, cctx))
{
    const auto add = [this](int paramId, const QString &name, const QVariant &raw) {
        auto *p = new Parameter(this, paramId, 0, name);
        m_parameters.insert(name, p);
        p->setRaw(raw);
    };
    add(Dummy1, QStringLiteral("dummy1"), 0.0);
    add(Sine, QStringLiteral("sine"), QVariant());
    add(Sensor, QStringLiteral("sensor"), 0.0);
    add(Actuator, QStringLiteral("actuator"), 0.0);
}

DummyDevice::~DummyDevice()
{
    delete m_poller;
    m_poller = nullptr;
}

void DummyDevice::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags)
{
    switch (param->paramId()) {
    case Sine:
        // setRaw, not setRawRead: the sine moves on even while a write of it waits.
        param->setRaw(std::sin(TimeBase::now()));
        break;
    case Sensor: {
        const double t = TimeBase::now();
        const double dt = t - m_lastSensorTime;
        m_lastSensorTime = t;
        // The map is keyed by the names given here, so a renamed actuator is still followed;
        // without one the sensor keeps its value.
        if (Parameter *target = actuator()) {
            const double s = param->raw().toDouble();
            const double a = target->raw().toDouble();
            param->setRawRead(singlePoleLowPass(s, a, dt, kSensorTimeConstant));
        }
        break;
    }
    default:
        break;
    }
    collector->complete(IoResult());
}

void DummyDevice::writeRaw(Parameter *, const QVariant &, IoCollector *collector, Zel::IoFlags)
{
    // The parameter holds the written raw value already; there is nowhere else for it to go.
    collector->complete(IoResult());
}

AutoPoller *DummyDevice::autoPoller() const
{
    return m_poller;
}

} // namespace zel
