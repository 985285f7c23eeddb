#include "zel/core/filters/filterlinregslope.h"

#include "zel/serialize/jsontypemapper.h"

#include <algorithm>

namespace zel {

namespace {

    const JsonTypeRegistration<FilterLinRegSlope> s_type(QStringLiteral("zel::FilterLinRegSlope"));

    double median3(double a, double b, double c)
    {
        return std::max(std::min(a, b), std::min(std::max(a, b), c));
    }

} // namespace

FilterLinRegSlope::FilterLinRegSlope(QObject *parent, Context *context)
    : FilterBuffer(parent, context)
{
}

QVariant FilterLinRegSlope::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    addSample(value);
    const size_t n = m_buffer.size();
    if (n < 2)
        return 0.0;

    // Centre both coordinates first: time stamps are seconds since the epoch, and their squares
    // would swamp the differences that the slope is made of.
    const Sample &first = m_buffer.front();
    const Sample &middle = m_buffer[(n - 1) / 2];
    const Sample &last = m_buffer.back();
    const double tc = median3(first.second, middle.second, last.second);
    const double vc = median3(first.first, middle.first, last.first);

    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample &sample : m_buffer) {
        const double x = sample.second - tc;
        const double y = sample.first - vc;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double dn = double(n);
    return (dn * sxy - sx * sy) / (dn * sxx - sx * sx);
}

} // namespace zel
