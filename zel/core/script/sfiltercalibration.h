#pragma once

#include "zel_core_export.h"

#include "zel/core/script/scriptengine.h"

#include <QList>
#include <QMetaType>
#include <QPointer>

namespace zel {

class FilterCalibration;

// The script view of a calibration filter, found by the filter's name through `$filters`. A
// small value that never owns the filter: it holds a guarded pointer and the engine that made
// it. Reads report a dependency on the property's change signal to that engine, so a binding
// that reads one is re-evaluated when it changes; once the filter is gone reads give empty
// values and writes do nothing. GUI thread only.
class ZEL_CORE_EXPORT SFilterCalibration
{
    Q_GADGET
    Q_PROPERTY(QList<qreal> xdata READ xdata WRITE setXdata)
    Q_PROPERTY(QList<qreal> ydata READ ydata WRITE setYdata)
    Q_PROPERTY(QList<qreal> coefficients READ coefficients WRITE setCoefficients)
    Q_PROPERTY(int degree READ degree WRITE setDegree)
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted)

public:
    SFilterCalibration() = default;
    SFilterCalibration(FilterCalibration *filter, ScriptEngine *engine);

    FilterCalibration *filter() const { return m_filter; }

    QList<qreal> xdata() const;
    void setXdata(const QList<qreal> &xdata);
    QList<qreal> ydata() const;
    void setYdata(const QList<qreal> &ydata);
    QList<qreal> coefficients() const;
    void setCoefficients(const QList<qreal> &coefficients);
    int degree() const;
    void setDegree(int degree);
    bool inverted() const;
    void setInverted(bool inverted);

    Q_INVOKABLE void fit();

private:
    template<typename Signal> void track(Signal signal) const;

    QPointer<FilterCalibration> m_filter;
    QPointer<ScriptEngine> m_engine;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::SFilterCalibration)
