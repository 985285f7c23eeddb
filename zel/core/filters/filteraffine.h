#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

namespace zel {

// A linear range mapping: apply maps [inputMin, inputMax] onto [outputMin, outputMax], the
// inverse maps back. With `clamp` each direction limits its result to its own target range
// (either orientation); `clampToZero` replaces the lower limit by 0. Values that are not
// numbers, and NaN, pass through unchanged.
// GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterAffine : public Filter
{
    Q_OBJECT
    Q_PROPERTY(double inputMin READ inputMin WRITE setInputMin NOTIFY inputMinChanged)
    Q_PROPERTY(double inputMax READ inputMax WRITE setInputMax NOTIFY inputMaxChanged)
    Q_PROPERTY(double outputMin READ outputMin WRITE setOutputMin NOTIFY outputMinChanged)
    Q_PROPERTY(double outputMax READ outputMax WRITE setOutputMax NOTIFY outputMaxChanged)
    Q_PROPERTY(bool clamp READ clamp WRITE setClamp NOTIFY clampChanged)
    Q_PROPERTY(bool clampToZero READ clampToZero WRITE setClampToZero NOTIFY clampToZeroChanged)

public:
    Q_INVOKABLE FilterAffine(QObject *parent, zel::Context *context);

    double inputMin() const { return m_inputMin; }
    void setInputMin(double inputMin);
    double inputMax() const { return m_inputMax; }
    void setInputMax(double inputMax);
    double outputMin() const { return m_outputMin; }
    void setOutputMin(double outputMin);
    double outputMax() const { return m_outputMax; }
    void setOutputMax(double outputMax);
    bool clamp() const { return m_clamp; }
    void setClamp(bool clamp);
    bool clampToZero() const { return m_clampToZero; }
    void setClampToZero(bool clampToZero);

    using Filter::filterApply;
    using Filter::filterInverse;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
    QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage) override;

signals:
    void inputMinChanged();
    void inputMaxChanged();
    void outputMinChanged();
    void outputMaxChanged();
    void clampChanged();
    void clampToZeroChanged();

private:
    QVariant map(const QVariant &value, double fromMin, double fromMax, double toMin,
                 double toMax) const;

    double m_inputMin = 0;
    double m_inputMax = 1;
    double m_outputMin = 0;
    double m_outputMax = 1;
    bool m_clamp = false;
    bool m_clampToZero = false;
};

} // namespace zel
