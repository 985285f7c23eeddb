#include "zel/core/filters/filtermovingaverage.h"

#include "zel/serialize/jsontypemapper.h"

namespace zel {

namespace {

    const JsonTypeRegistration<FilterMovingAverage>
        s_type(QStringLiteral("zel::FilterMovingAverage"));

} // namespace

FilterMovingAverage::FilterMovingAverage(QObject *parent, Context *context)
    : FilterBuffer(parent, context)
{
}

QVariant FilterMovingAverage::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    addSample(value);
    if (m_buffer.empty())
        return {};
    const Summary s = summary();
    return s.sum / double(s.count);
}

} // namespace zel
