#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

namespace zel {

// Multiplies by `scale` on the way to the engineering value and divides on the way back. An
// invalid input stays invalid; anything else that is not a number counts as 0.
// GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterScale : public Filter
{
    Q_OBJECT
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY scaleChanged)

public:
    Q_INVOKABLE FilterScale(QObject *parent, zel::Context *context);

    double scale() const { return m_scale; }
    void setScale(double scale);

    using Filter::filterApply;
    using Filter::filterInverse;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
    QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage) override;

signals:
    void scaleChanged();

private:
    double m_scale = 1.0;
};

} // namespace zel
