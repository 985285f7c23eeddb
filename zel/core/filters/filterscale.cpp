/*
 * Registers a filter that converts by a constant factor, multiplying forward and using the
 * reciprocal in the inverse, with no state beyond the factor.
 */
#include "zel/core/filters/filterscale.h"

#include "zel/serialize/jsontypemapper.h"

namespace zel {

namespace {

const JsonTypeRegistration<FilterScale> s_type(QStringLiteral("zel::FilterScale"));

} // namespace

FilterScale::FilterScale(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

void FilterScale::setScale(double scale)
{
    if (m_scale == scale)
        return;
    m_scale = scale;
    emit scaleChanged();
}

QVariant FilterScale::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    if (!value.isValid())
        return {};
    return value.toDouble() * m_scale;
}

QVariant FilterScale::filterInverse(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    if (!value.isValid())
        return {};
    // With a scale of 4, a forward 10 became 40, and 0.25 * 40 gives 10 again.
    return (1.0 / m_scale) * value.toDouble();
}

} // namespace zel
