#include "zel/core/filters/filterstddev.h"

#include "zel/serialize/jsontypemapper.h"

#include <cmath>

namespace zel {

namespace {

    const JsonTypeRegistration<FilterStdDev> s_type(QStringLiteral("zel::FilterStdDev"));

} // namespace

FilterStdDev::FilterStdDev(QObject *parent, Context *context)
    : FilterBuffer(parent, context)
{
}

QVariant FilterStdDev::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    addSample(value);
    if (m_buffer.empty())
        return {};
    // Welford's running mean and sum of squared deviations.
    double mean = 0;
    double m2 = 0;
    double k = 0;
    for (const Sample &sample : m_buffer) {
        const double d = sample.first;
        if (!std::isfinite(d))
            continue;
        const double next = mean + (d - mean) / (k + 1);
        m2 += (d - next) * (d - mean);
        mean = next;
        k += 1;
    }
    return std::sqrt(m2 / (k - 1));
}

} // namespace zel
