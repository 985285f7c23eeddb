#include "zel/core/param/timercomponent.h"

#include "zel/core/param/parameter.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QJsonObject>

namespace zel {

namespace {

const JsonTypeRegistration<TimerComponent> s_type(QStringLiteral("zel::TimerComponent"));

struct TimerComponentFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        return new TimerComponent(parameter);
    }
};

TimerComponentFactory s_timerComponentFactory;
const bool s_timerComponentRegistered =
        Parameter::registerComponentFactory(Parameter::CID_Timer, &s_timerComponentFactory);

} // namespace

TimerComponent::TimerComponent(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TimerComponent::update);
    if (Parameter *p = parameter())
        p->addValueSource(this);
}

TimerComponent::~TimerComponent()
{
    if (Parameter *p = parameter())
        p->removeValueSource(this);
}

Parameter *TimerComponent::parameter() const
{
    return qobject_cast<Parameter *>(parent());
}

void TimerComponent::setInterval(int interval)
{
    if (m_timer.interval() == interval)
        return;
    m_timer.setInterval(interval);
    emit intervalChanged();
}

void TimerComponent::setTarget(Target target)
{
    if (m_target == target)
        return;
    m_target = target;
    emit targetChanged();
}

void TimerComponent::start()
{
    m_started = true;
    m_stopped = false;
    m_startTime = TimeBase::monotonic();
    m_timer.start();
    if (Parameter *p = parameter())
        p->switchValueSource(this);
    writeElapsed();
}

void TimerComponent::stop()
{
    if (m_stopped)
        return;
    // Releasing the parameter deactivates this source, which calls stop() again; the stop time
    // is set first so that the final time is written once, not twice (a second, unchanged
    // write would send the device a deferred duplicate).
    m_stopped = true;
    m_stopTime = TimeBase::monotonic();
    if (Parameter *p = parameter())
        p->releaseValueSource(this);
    m_timer.stop();
    writeElapsed();
}

void TimerComponent::activate()
{
    start();
}

void TimerComponent::deactivate()
{
    stop();
}

void TimerComponent::update()
{
    writeElapsed();
}

void TimerComponent::writeElapsed()
{
    // Measured on the monotonic clock, so that setting the wall clock changes no duration; the
    // value is stamped with the wall clock like any other.
    double elapsed = 0;
    if (m_started)
        elapsed = (m_stopped ? m_stopTime : TimeBase::monotonic()) - m_startTime;
    const double time = TimeBase::now();
    Parameter *p = parameter();
    if (!p)
        return;
    if (m_target == Value)
        p->assignValue(elapsed, Parameter::WfUpdateValue, time);
    else if (m_target == Raw)
        p->assignRaw(elapsed, Parameter::WfUpdateValue, time);
}

QJsonValue TimerComponent::toJson(JsonContext *context)
{
    Q_UNUSED(context)
    QJsonObject json;
    json.insert(QStringLiteral("interval"), interval());
    json.insert(QStringLiteral("target"), int(m_target));
    return json;
}

void TimerComponent::fromJson(const QJsonValue &json, JsonContext *context)
{
    Q_UNUSED(context)
    const QJsonObject object = json.toObject();
    setInterval(object.value(QStringLiteral("interval")).toInt(interval()));
    setTarget(Target(object.value(QStringLiteral("target")).toInt(int(m_target))));
}

} // namespace zel
