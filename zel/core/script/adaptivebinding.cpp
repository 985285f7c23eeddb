#include "zel/core/script/adaptivebinding.h"

#include "zel/serialize/secretproperties.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QJsonObject>

namespace zel {

AdaptiveBinding::AdaptiveBinding(QObject *parent, ScriptEngine *engine)
    : BindingEngine(parent, engine)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AdaptiveBinding::updatePeriodic);
    m_timer.setInterval(1000);
    m_timer.start();
}

AdaptiveBinding::~AdaptiveBinding() = default;

void AdaptiveBinding::bindingChanged()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, &AdaptiveBinding::updateNow);
}

void AdaptiveBinding::dependencyValueChanged()
{
    if (m_updateMode & Change)
        updateNow();
}

void AdaptiveBinding::updatePeriodic()
{
    // Interval in milliseconds, times in seconds: skip when the last update (by change or by
    // timer) lies less than half an interval back, on the monotonic clock. A negative time (a
    // test's clock set back) counts as time passed, so a binding never stalls.
    if (m_updateMode == Adaptive) {
        const double elapsed = TimeBase::monotonic() - m_lastUpdate;
        if (elapsed >= 0 && m_timer.interval() * 0.0005 > elapsed)
            return;
    }
    updateNow();
}

void AdaptiveBinding::updateNow()
{
    m_pending = false;
    if (++m_depth == 1) {
        m_lastUpdate = TimeBase::monotonic();
        valueUpdated();
    } else {
        qWarning() << "[binding] Recursion detected: " << withoutSecretTexts(code());
    }
    --m_depth;
}

void AdaptiveBinding::setUpdateMode(int mode)
{
    if (m_updateMode == mode)
        return;
    m_updateMode = mode;
    emit updateModeChanged();
    if (mode & Interval)
        m_timer.start();
    else
        m_timer.stop();
}

void AdaptiveBinding::setInterval(int milliseconds)
{
    if (m_timer.interval() == milliseconds)
        return;
    m_timer.setInterval(milliseconds);
    emit intervalChanged();
}

QJsonValue AdaptiveBinding::toJson(JsonContext *context)
{
    Q_UNUSED(context)
    QJsonObject json;
    json[QLatin1String("interval")] = m_timer.interval();
    json[QLatin1String("updateMode")] = m_updateMode;
    return json;
}

void AdaptiveBinding::fromJson(const QJsonValue &json, JsonContext *context)
{
    Q_UNUSED(context)
    setUpdateMode(json[QLatin1String("updateMode")].toInt(m_updateMode));
    const int interval = json[QLatin1String("interval")].toInt(m_timer.interval());
    // A repeating timer of 0 ms would run the binding in every pass of the event loop.
    if (interval > 0)
        setInterval(interval);
    else
        qWarning() << "[binding] Invalid interval, kept" << m_timer.interval() << "ms:" << interval;
}

} // namespace zel
