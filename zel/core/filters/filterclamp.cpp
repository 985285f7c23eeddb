/*
 * Registers the clamp filter under its JSON type name and applies one limiting rule to both
 * conversion directions, since the inverse simply calls the forward method.
 */
#include "zel/core/filters/filterclamp.h"

#include "zel/serialize/jsontypemapper.h"

namespace zel {

namespace {

const JsonTypeRegistration<FilterClamp> s_type(QStringLiteral("zel::FilterClamp"));

} // namespace

FilterClamp::FilterClamp(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

void FilterClamp::setMin(double min)
{
    if (m_min == min)
        return;
    m_min = min;
    emit minChanged();
}

void FilterClamp::setMax(double max)
{
    if (m_max == max)
        return;
    m_max = max;
    emit maxChanged();
}

void FilterClamp::setClampToZero(bool clampToZero)
{
    if (m_clampToZero == clampToZero)
        return;
    m_clampToZero = clampToZero;
    emit clampToZeroChanged();
}

QVariant FilterClamp::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!ok)
        return value;
    // The lower limit is tested first. With min 2, max 10 and m_clampToZero set, 1 gives 0, 5
    // stays 5 and 12 gives 10; without the flag 1 gives 2.
    if (x < m_min)
        return m_clampToZero ? 0.0 : m_min;
    // Written so that NaN passes: it compares false with everything.
    return x > m_max ? m_max : x;
}

QVariant FilterClamp::filterInverse(const QVariant &value, Direction stage)
{
    return filterApply(value, stage);
}

} // namespace zel
