#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filterbuffer.h"

namespace zel {

// Replaces each sample by the least-squares slope of value over time across its window (see
// FilterBuffer), in value units per second: 0 with fewer than two samples, NaN when all share
// one time stamp. Inverse passes values through. GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterLinRegSlope : public FilterBuffer
{
    Q_OBJECT

public:
    Q_INVOKABLE FilterLinRegSlope(QObject *parent, zel::Context *context);

    using Filter::filterApply;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
};

} // namespace zel
