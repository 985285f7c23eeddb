#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

namespace zel {

// Boolean negation in both directions; an invalid input stays invalid.
// GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterInvert : public Filter
{
    Q_OBJECT

public:
    Q_INVOKABLE FilterInvert(QObject *parent, zel::Context *context);

    using Filter::filterApply;
    using Filter::filterInverse;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
    QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage) override;
};

} // namespace zel
