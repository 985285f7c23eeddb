/*
 * Turns samples into their rate of change, keeping the last counted sample, its time and the slope
 * between calls. A sample that comes too soon gets the previous slope again.
 */
#include "zel/core/filters/filterslope.h"

#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<FilterSlope> s_type(QStringLiteral("zel::FilterSlope"));

} // namespace

FilterSlope::FilterSlope(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

void FilterSlope::setDeltaTime(double deltaTime)
{
    if (m_deltaTime == deltaTime)
        return;
    m_deltaTime = deltaTime;
    emit deltaTimeChanged();
}

QVariant FilterSlope::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!ok || !std::isfinite(x)) {
        // Zero marks the state as unstarted, so the next finite sample gives 0 and no slope spans
        // the gap.
        m_lastTime = 0;
        return value;
    }
    const double t = TimeBase::monotonic();
    if (m_lastTime == 0) {
        m_lastTime = t;
        m_slope = 0;
        m_lastInput = x;
    } else if (t - m_lastTime > MinimumInterval) {
        // From 10 to 13 in 0.5 s with m_deltaTime 1: 3 / 0.5 = 6.
        m_slope = (x - m_lastInput) / ((t - m_lastTime) / m_deltaTime);
        m_lastTime = t;
        m_lastInput = x;
    }
    return m_slope;
}

} // namespace zel
