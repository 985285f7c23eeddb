/*
 * Accumulates the area under the samples between calls, using the last counted input and its time
 * as the left edge of the next trapezoid. Samples that are not finite or come too soon return the
 * sum unchanged.
 */
#include "zel/core/filters/filtersum.h"

#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<FilterSum> s_type(QStringLiteral("zel::FilterSum"));

} // namespace

FilterSum::FilterSum(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

void FilterSum::setDeltaTime(double deltaTime)
{
    if (m_deltaTime == deltaTime)
        return;
    m_deltaTime = deltaTime;
    emit deltaTimeChanged();
}

QVariant FilterSum::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (ok && std::isfinite(x)) {
        const double t = TimeBase::monotonic();
        if (m_lastTime == 0) {
            m_sum = 0;
            m_lastInput = x;
            m_lastTime = t;
        } else if (t - m_lastTime > MinimumInterval) {
            // Inputs 2 then 4, 0.5 s apart with m_deltaTime 1, add 0.5 * 3 = 1.5.
            m_sum += ((t - m_lastTime) / m_deltaTime) * ((x + m_lastInput) * 0.5);
            m_lastInput = x;
            m_lastTime = t;
        }
    }
    return m_sum;
}

QVariant FilterSum::filterInverse(const QVariant &value, Direction stage)
{
    // A non-zero time keeps the next filterApply() out of its first-sample branch, which would
    // zero the sum written here.
    Q_UNUSED(stage)
    m_lastTime = TimeBase::monotonic();
    m_sum = value.toDouble();
    return m_lastInput;
}

void FilterSum::resetState()
{
    // m_lastInput is kept, so the next trapezoid starts now from the old input.
    m_lastTime = TimeBase::monotonic();
    m_sum = 0;
}

} // namespace zel
