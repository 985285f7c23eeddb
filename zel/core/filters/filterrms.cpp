#include "zel/core/filters/filterrms.h"

#include "zel/serialize/jsontypemapper.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<FilterRMS> s_type(QStringLiteral("zel::FilterRMS"));

} // namespace

FilterRMS::FilterRMS(QObject *parent, Context *context)
    : FilterBuffer(parent, context, Sums::Values)
{
}

QVariant FilterRMS::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    addSample(value);
    if (samples().empty())
        return {};
    // The mean square is the squared mean plus the variance: two terms that cannot cancel.
    const Moments &m = moments();
    const double n = double(m.count);
    const double centre = m.sum / n;
    const double mean = m.valueOrigin + centre;
    const double meanSquare = mean * mean + std::max(0.0, m.sumSquares / n - centre * centre);
    // Where the window's plain sum of squares overflows, keep the whole-window result.
    if (!m.finite || !std::isfinite(meanSquare * n)) {
        const Summary s = summary();
        return std::sqrt(s.sumSquares / double(s.count));
    }
    return std::sqrt(meanSquare);
}

} // namespace zel
