#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filterbuffer.h"

namespace zel {

// Replaces each sample by the sample standard deviation of its window (see FilterBuffer):
// NaN for a lone sample, an invalid value while the window is empty. Inverse passes values
// through. GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterStdDev : public FilterBuffer
{
    Q_OBJECT

public:
    Q_INVOKABLE FilterStdDev(QObject *parent, zel::Context *context);

    using Filter::filterApply;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
};

} // namespace zel
