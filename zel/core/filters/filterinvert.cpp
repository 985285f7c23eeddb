/*
 * Registers a filter that negates its input as a boolean, with the same code serving both
 * directions.
 */
#include "zel/core/filters/filterinvert.h"

#include "zel/serialize/jsontypemapper.h"

namespace zel {

namespace {

const JsonTypeRegistration<FilterInvert> s_type(QStringLiteral("zel::FilterInvert"));

} // namespace

FilterInvert::FilterInvert(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

QVariant FilterInvert::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    if (!value.isValid())
        return {};
    // The result is a bool whatever the input type: 5 becomes false, and the inverse turns that
    // into true, not 5.
    return !value.toBool();
}

QVariant FilterInvert::filterInverse(const QVariant &value, Direction stage)
{
    return filterApply(value, stage);
}

} // namespace zel
