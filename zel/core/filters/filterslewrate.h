#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

#include <memory>

namespace zel {

class CurveFunction;

// Limits how fast a value may change: a new input starts a ramp from the present output to it,
// at most `maxChangeUpPerSec` upwards and `maxChangeDownPerSec` downwards, shaped linearly or
// smoothly; the output is the ramp at the time base's now(). The ramp advances only when the
// filter is called (for each input and each periodic re-run of its chain). With `zeroIsZero`
// a zero passes at once. While raw becomes value the inverse hands back the target (the last
// input before limiting). Owns its ramp; state not stored. GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterSlewRate : public Filter
{
    Q_OBJECT
    Q_PROPERTY(bool zeroIsZero READ zeroIsZero WRITE setZeroIsZero NOTIFY zeroIsZeroChanged)
    Q_PROPERTY(double maxChangeUpPerSec READ maxChangeUpPerSec WRITE setMaxChangeUpPerSec NOTIFY
                   maxChangeUpPerSecChanged)
    Q_PROPERTY(double maxChangeDownPerSec READ maxChangeDownPerSec WRITE setMaxChangeDownPerSec
                   NOTIFY maxChangeDownPerSecChanged)
    Q_PROPERTY(Curve curve READ curve WRITE setCurve NOTIFY curveChanged)

public:
    // A fixed underlying type: a file may name a curve number outside the enumeration, which
    // the filter must hold (and ignore) without undefined behaviour.
    enum Curve : int { Linear = 0, Smoothstep = 1 };
    Q_ENUM(Curve)

    Q_INVOKABLE FilterSlewRate(QObject *parent, zel::Context *context);
    ~FilterSlewRate() override;

    bool zeroIsZero() const { return m_zeroIsZero; }
    void setZeroIsZero(bool zeroIsZero);
    double maxChangeUpPerSec() const { return m_maxChangeUpPerSec; }
    void setMaxChangeUpPerSec(double rate);
    double maxChangeDownPerSec() const { return m_maxChangeDownPerSec; }
    void setMaxChangeDownPerSec(double rate);
    Curve curve() const { return m_curve; }
    void setCurve(Curve curve);

    using Filter::filterApply;
    using Filter::filterInverse;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
    QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage) override;
    void resetState() override;

signals:
    void zeroIsZeroChanged();
    void maxChangeUpPerSecChanged();
    void maxChangeDownPerSecChanged();
    void curveChanged();

private:
    bool m_zeroIsZero = true;
    double m_maxChangeUpPerSec = 1.0;
    double m_maxChangeDownPerSec = 1.0;
    Curve m_curve = Linear;

    double m_target = 0;
    double m_output = 0;
    std::unique_ptr<CurveFunction> m_ramp;
};

} // namespace zel
