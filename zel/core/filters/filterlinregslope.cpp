#include "zel/core/filters/filterlinregslope.h"

#include "zel/serialize/jsontypemapper.h"

#include <limits>

namespace zel {

namespace {

const JsonTypeRegistration<FilterLinRegSlope> s_type(QStringLiteral("zel::FilterLinRegSlope"));

} // namespace

FilterLinRegSlope::FilterLinRegSlope(QObject *parent, Context *context)
    : FilterBuffer(parent, context, Sums::ValuesAndTimes)
{
}

QVariant FilterLinRegSlope::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    addSample(value);
    if (samples().size() < 2)
        return 0.0;
    const Moments &m = moments();
    // All at one time stamp, the slope is 0 / 0 however the sums have rounded.
    if (m.sameTime)
        return std::numeric_limits<double>::quiet_NaN();
    if (!m.finite)
        return windowSlope();
    // Time and value are measured from origins inside the window (see Moments), so neither
    // the epoch in the time stamps nor a large offset in the values cancels here.
    const double n = double(m.count);
    const double timeVariance = m.timeSquares - m.timeSum * m.timeSum / n;
    const double covariance = m.crossSum - m.timeSum * m.sum / n;
    return covariance / timeVariance;
}

} // namespace zel
