#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

namespace zel {

// The time integral (trapezoid rule) of the samples that pass through it, per `deltaTime`
// seconds, timed by the time base; samples closer than 1/60 s to the last counted one are not
// counted. Its inverse restarts the integral from the value written and hands back the last
// input as the raw value.
// Keeps its state between calls (not stored); GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterSum : public Filter
{
    Q_OBJECT
    Q_PROPERTY(double deltaTime READ deltaTime WRITE setDeltaTime NOTIFY deltaTimeChanged)

public:
    Q_INVOKABLE FilterSum(QObject *parent, zel::Context *context);

    double deltaTime() const { return m_deltaTime; }
    void setDeltaTime(double deltaTime);

    using Filter::filterApply;
    using Filter::filterInverse;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
    QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage) override;
    void resetState() override;

signals:
    void deltaTimeChanged();

private:
    static constexpr double MinimumInterval = 1.0 / 60.0;
    double m_deltaTime = 1.0;
    double m_lastInput = 0;
    double m_sum = 0;
    double m_lastTime = 0; // 0: no update yet
};

} // namespace zel
