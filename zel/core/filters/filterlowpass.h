#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

namespace zel {

// A first-order low-pass over the samples that pass through it, timed by the time base: each
// sample moves the output towards the previous input with the time constant `rcTime` (s). Its
// inverse hands back the last input while raw becomes value, and passes values through the
// other way. A value that is not a finite number passes unchanged and restarts the filter.
// Keeps its state between calls (not stored); GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterLowPass : public Filter
{
    Q_OBJECT
    Q_PROPERTY(double rcTime READ rcTime WRITE setRcTime NOTIFY alphaChanged)

public:
    Q_INVOKABLE FilterLowPass(QObject *parent, zel::Context *context);

    double rcTime() const { return m_rcTime; }
    void setRcTime(double rcTime);

    using Filter::filterApply;
    using Filter::filterInverse;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
    QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage) override;
    void resetState() override;

signals:
    void alphaChanged();

private:
    double m_rcTime = 0.5;
    double m_lastInput = 0;
    double m_output = 0;
    double m_lastTime = 0; // 0: no sample yet
};

} // namespace zel
