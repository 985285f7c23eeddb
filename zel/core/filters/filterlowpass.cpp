/*
 * Smooths numbers with a single-pole step per call, carrying the last input, output and time from
 * one call to the next. The first finite sample seeds that state, and later ones advance it by the
 * time elapsed.
 */
#include "zel/core/filters/filterlowpass.h"

#include "zel/core/filters/singlepolefilter.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<FilterLowPass> s_type(QStringLiteral("zel::FilterLowPass"));

} // namespace

FilterLowPass::FilterLowPass(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

void FilterLowPass::setRcTime(double rcTime)
{
    if (m_rcTime == rcTime)
        return;
    m_rcTime = rcTime;
    emit alphaChanged();
}

QVariant FilterLowPass::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!ok || !std::isfinite(x)) {
        // Only the time is cleared: the next finite sample then seeds the output afresh, while
        // filterInverse can still return the last finite input.
        m_lastTime = 0;
        return value;
    }
    const double t = TimeBase::monotonic();
    if (m_lastTime == 0) {
        m_lastTime = t;
        m_lastInput = x;
        m_output = x;
        return x;
    }
    // The previous input held during the elapsed interval; this one counts from now on.
    m_output = singlePoleLowPass(m_output, m_lastInput, t - m_lastTime, m_rcTime);
    // Must follow the step above, which needs the previous input: after a steady 0, an input of 10
    // still yields 0 and shows only from the next call on.
    m_lastInput = x;
    m_lastTime = t;
    return m_output;
}

QVariant FilterLowPass::filterInverse(const QVariant &value, Direction stage)
{
    if (stage == RawToValue)
        return m_lastInput;
    return value;
}

void FilterLowPass::resetState()
{
    m_lastInput = 0;
    m_output = 0;
    m_lastTime = 0;
}

} // namespace zel
