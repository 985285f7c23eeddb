/*
 * Gives scripts a view of a calibration filter whose data stays in the filter, so several wrappers
 * of one filter see the same values. Getters report the read to the engine's tracker before
 * returning the value, which makes it a dependency of the binding under evaluation; setters and
 * fit() only forward. Without a filter, getters return an empty list, 0 or false, and the other
 * calls do nothing.
 */
#include "zel/core/script/sfiltercalibration.h"

#include "zel/core/filters/filtercalibration.h"
#include "zel/core/script/scriptengine.h"

namespace zel {

SFilterCalibration::SFilterCalibration(FilterCalibration *filter, ScriptEngine *engine)
    : m_filter(filter)
    , m_engine(engine)
{
}

// The signal passed must be the one announcing changes of the property being read, or a binding
// would watch the wrong change. Nothing is recorded while no binding is evaluating.
template<typename Signal> void SFilterCalibration::track(Signal signal) const
{
    if (m_engine)
        m_engine->watchProperty(m_filter.data(), signal);
}

QList<qreal> SFilterCalibration::xdata() const
{
    if (!m_filter)
        return {};
    track(&FilterCalibration::xdataChanged);
    return m_filter->xdata();
}

void SFilterCalibration::setXdata(const QList<qreal> &xdata)
{
    if (m_filter)
        m_filter->setXdata(xdata);
}

QList<qreal> SFilterCalibration::ydata() const
{
    if (!m_filter)
        return {};
    track(&FilterCalibration::ydataChanged);
    return m_filter->ydata();
}

void SFilterCalibration::setYdata(const QList<qreal> &ydata)
{
    if (m_filter)
        m_filter->setYdata(ydata);
}

QList<qreal> SFilterCalibration::coefficients() const
{
    if (!m_filter)
        return {};
    track(&FilterCalibration::coefficientsChanged);
    return m_filter->coefficients();
}

void SFilterCalibration::setCoefficients(const QList<qreal> &coefficients)
{
    if (m_filter)
        m_filter->setCoefficients(coefficients);
}

int SFilterCalibration::degree() const
{
    if (!m_filter)
        return 0;
    track(&FilterCalibration::degreeChanged);
    return m_filter->degree();
}

void SFilterCalibration::setDegree(int degree)
{
    if (m_filter)
        m_filter->setDegree(degree);
}

bool SFilterCalibration::inverted() const
{
    if (!m_filter)
        return false;
    track(&FilterCalibration::invertedChanged);
    return m_filter->inverted();
}

void SFilterCalibration::setInverted(bool inverted)
{
    if (m_filter)
        m_filter->setInverted(inverted);
}

void SFilterCalibration::fit()
{
    if (m_filter)
        m_filter->fit();
}

// SCore::wrap() reaches this through the Scriptable interface when a script looks the filter up by
// name.
QJSValue FilterCalibration::toScriptValue(ScriptEngine *engine)
{
    return engine->jsEngine()->toScriptValue(SFilterCalibration(this, engine));
}

QMetaType FilterCalibration::scriptType() const
{
    // Must name the same type that toScriptValue() wraps.
    return QMetaType::fromType<SFilterCalibration>();
}

} // namespace zel
