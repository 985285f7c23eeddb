#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

namespace zel {

// Limits a number to [min, max] in both directions; below `min` gives `min`, or 0 with
// `clampToZero`. Values that are not numbers, and NaN, pass through unchanged.
// GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterClamp : public Filter
{
    Q_OBJECT
    Q_PROPERTY(double min READ min WRITE setMin NOTIFY minChanged)
    Q_PROPERTY(double max READ max WRITE setMax NOTIFY maxChanged)
    Q_PROPERTY(bool clampToZero READ clampToZero WRITE setClampToZero NOTIFY clampToZeroChanged)

public:
    Q_INVOKABLE FilterClamp(QObject *parent, zel::Context *context);

    double min() const { return m_min; }
    void setMin(double min);
    double max() const { return m_max; }
    void setMax(double max);
    bool clampToZero() const { return m_clampToZero; }
    void setClampToZero(bool clampToZero);

    using Filter::filterApply;
    using Filter::filterInverse;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
    QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage) override;

signals:
    void minChanged();
    void maxChanged();
    void clampToZeroChanged();

private:
    double m_min = -1e99;
    double m_max = 1e99;
    bool m_clampToZero = false;
};

} // namespace zel
