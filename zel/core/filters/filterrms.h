#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filterbuffer.h"

namespace zel {

// Replaces each sample by the root mean square of the samples in its window (see
// FilterBuffer); an invalid value while the window is empty. Inverse passes values through.
// GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterRMS : public FilterBuffer
{
    Q_OBJECT

public:
    Q_INVOKABLE FilterRMS(QObject *parent, zel::Context *context);

    using Filter::filterApply;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
};

} // namespace zel
