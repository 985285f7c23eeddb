#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

namespace zel {

// The rate of change of the samples that pass through it, per `deltaTime` seconds, timed by the
// time base; samples closer than 1/60 s to the last counted one are not counted. A value that
// is not a finite number passes unchanged and restarts the slope at 0.
// Keeps its state between calls (not stored); GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterSlope : public Filter
{
    Q_OBJECT
    Q_PROPERTY(double deltaTime READ deltaTime WRITE setDeltaTime NOTIFY deltaTimeChanged)

public:
    Q_INVOKABLE FilterSlope(QObject *parent, zel::Context *context);

    double deltaTime() const { return m_deltaTime; }
    void setDeltaTime(double deltaTime);

    using Filter::filterApply;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;

signals:
    void deltaTimeChanged();

private:
    // Samples closer together than this to the last counted one are not counted.
    static constexpr double MinimumInterval = 1.0 / 60.0;
    double m_deltaTime = 1.0;
    double m_lastInput = 0;
    double m_slope = 0;
    double m_lastTime = 0; // 0: no update yet
};

} // namespace zel
