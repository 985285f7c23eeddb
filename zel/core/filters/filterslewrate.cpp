/*
 * Turns steps in the input into timed ramps. A changed input replaces the ramp with one starting
 * at the last output, and each call then evaluates the current ramp at the present time. Target,
 * output and ramp persist between calls.
 */
#include "zel/core/filters/filterslewrate.h"

#include "zel/core/filters/curvefunction.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <cmath>

namespace zel {

namespace {

    const JsonTypeRegistration<FilterSlewRate> s_type(QStringLiteral("zel::FilterSlewRate"));

} // namespace

FilterSlewRate::FilterSlewRate(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

// Defined here because destroying m_ramp needs the complete CurveFunction, which the header only
// forward-declares.
FilterSlewRate::~FilterSlewRate() = default;

void FilterSlewRate::setZeroIsZero(bool zeroIsZero)
{
    if (m_zeroIsZero == zeroIsZero)
        return;
    m_zeroIsZero = zeroIsZero;
    emit zeroIsZeroChanged();
}

void FilterSlewRate::setMaxChangeUpPerSec(double rate)
{
    if (m_maxChangeUpPerSec == rate)
        return;
    m_maxChangeUpPerSec = rate;
    emit maxChangeUpPerSecChanged();
}

void FilterSlewRate::setMaxChangeDownPerSec(double rate)
{
    if (m_maxChangeDownPerSec == rate)
        return;
    m_maxChangeDownPerSec = rate;
    emit maxChangeDownPerSecChanged();
}

void FilterSlewRate::setCurve(Curve curve)
{
    if (m_curve == curve)
        return;
    m_curve = curve;
    emit curveChanged();
}

QVariant FilterSlewRate::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!ok)
        return value;
    // Read once, so that a new ramp starts at the same instant at which it is evaluated below.
    const double t = TimeBase::monotonic();

    if (x == 0 && m_zeroIsZero) {
        // Without a ramp the output below is m_target, so the zero takes effect in this call.
        m_ramp.reset();
        m_target = 0;
        m_output = 0;
    } else if (x != m_target || std::isnan(x)) {
        // From output 2 to input 10 at 4 per second upwards, d is 8 and the ramp lasts 2 s.
        const double d = x - m_output;
        const double rate = d > 0 ? m_maxChangeUpPerSec : m_maxChangeDownPerSec;
        // A rate of 0 gives an infinite duration (the output holds); 0 / 0 or a NaN distance
        // gives a NaN one (the ramp ends at once).
        const double duration = std::abs(d / rate);
        // Remembering the target lets a repeated input continue its ramp instead of restarting it
        // on every call.
        m_target = x;
        switch (m_curve) {
        case Linear:
            m_ramp = std::make_unique<LinearCurve>(t, m_output, t + duration, x);
            break;
        case Smoothstep:
            m_ramp = std::make_unique<SmoothCurve>(t, m_output, t + duration, x);
            break;
        }
    }

    m_output = m_ramp ? m_ramp->evaluate(t) : m_target;
    return m_output;
}

QVariant FilterSlewRate::filterInverse(const QVariant &value, Direction stage)
{
    if (stage == RawToValue)
        return m_target;
    return value;
}

void FilterSlewRate::resetState()
{
    // Target and output stay: repeating the same input now returns the target at once, while a
    // different one ramps from the last output.
    m_ramp.reset();
}

} // namespace zel
