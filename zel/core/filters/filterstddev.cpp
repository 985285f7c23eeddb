/*
 * Adds the sample to the window kept by the base class, then derives the deviation from that
 * window's count, sum and sum of squares.
 */
#include "zel/core/filters/filterstddev.h"

#include "zel/serialize/jsontypemapper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

namespace {

const JsonTypeRegistration<FilterStdDev> s_type(QStringLiteral("zel::FilterStdDev"));

} // namespace

FilterStdDev::FilterStdDev(QObject *parent, Context *context)
    : FilterBuffer(parent, context, Sums::Values)
{
}

QVariant FilterStdDev::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    addSample(value);
    if (samples().empty())
        return {};
    const Moments &m = moments();
    if (m.count < 2)
        return std::numeric_limits<double>::quiet_NaN();
    const double n = double(m.count);
    // The sum of squared deviations from the mean; rounding may leave it just below 0.
    const double m2 = std::max(0.0, m.sumSquares - m.sum * m.sum / n);
    // Sums that are not finite cannot give a result here, so windowStdDev() supplies it instead.
    if (!m.finite || !std::isfinite(m2))
        return windowStdDev();
    // Samples 2, 4, 6 have sum 12 and squares 56: m2 = 56 - 48 = 8, and sqrt(8 / 2) = 2.
    return std::sqrt(m2 / (n - 1));
}

} // namespace zel
