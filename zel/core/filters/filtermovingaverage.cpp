#include "zel/core/filters/filtermovingaverage.h"

#include "zel/serialize/jsontypemapper.h"

#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<FilterMovingAverage> s_type(QStringLiteral("zel::FilterMovingAverage"));

} // namespace

FilterMovingAverage::FilterMovingAverage(QObject *parent, Context *context)
    : FilterBuffer(parent, context, Sums::Values)
{
}

QVariant FilterMovingAverage::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    addSample(value);
    if (samples().empty())
        return {};
    const Moments &m = moments();
    const double n = double(m.count);
    const double mean = m.valueOrigin + m.sum / n;
    // Where the window's plain sum overflows, so did the whole-window mean: keep its result.
    if (!m.finite || !std::isfinite(mean * n)) {
        const Summary s = summary();
        return s.sum / double(s.count);
    }
    return mean;
}

} // namespace zel
