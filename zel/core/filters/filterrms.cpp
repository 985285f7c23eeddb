#include "zel/core/filters/filterrms.h"

#include "zel/serialize/jsontypemapper.h"

#include <cmath>

namespace zel {

namespace {

    const JsonTypeRegistration<FilterRMS> s_type(QStringLiteral("zel::FilterRMS"));

} // namespace

FilterRMS::FilterRMS(QObject *parent, Context *context)
    : FilterBuffer(parent, context)
{
}

QVariant FilterRMS::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    addSample(value);
    if (m_buffer.empty())
        return {};
    const Summary s = summary();
    return std::sqrt(s.sumSquares / double(s.count));
}

} // namespace zel
