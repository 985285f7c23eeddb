/*
 * Maps a number linearly from one range onto another. Both directions share map(): filterInverse
 * passes the two ranges swapped, so clamping then limits the result to the input range. The
 * setters emit their signal only when the value really changes.
 */
#include "zel/core/filters/filteraffine.h"

#include "zel/serialize/jsontypemapper.h"

#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<FilterAffine> s_type(QStringLiteral("zel::FilterAffine"));

} // namespace

FilterAffine::FilterAffine(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

void FilterAffine::setInputMin(double inputMin)
{
    if (m_inputMin == inputMin)
        return;
    m_inputMin = inputMin;
    emit inputMinChanged();
}

void FilterAffine::setInputMax(double inputMax)
{
    if (m_inputMax == inputMax)
        return;
    m_inputMax = inputMax;
    emit inputMaxChanged();
}

void FilterAffine::setOutputMin(double outputMin)
{
    if (m_outputMin == outputMin)
        return;
    m_outputMin = outputMin;
    emit outputMinChanged();
}

void FilterAffine::setOutputMax(double outputMax)
{
    if (m_outputMax == outputMax)
        return;
    m_outputMax = outputMax;
    emit outputMaxChanged();
}

void FilterAffine::setClamp(bool clamp)
{
    if (m_clamp == clamp)
        return;
    m_clamp = clamp;
    emit clampChanged();
}

void FilterAffine::setClampToZero(bool clampToZero)
{
    if (m_clampToZero == clampToZero)
        return;
    m_clampToZero = clampToZero;
    emit clampToZeroChanged();
}

QVariant FilterAffine::map(const QVariant &value, double fromMin, double fromMax, double toMin,
                           double toMax) const
{
    bool ok = false;
    const double x = value.toDouble(&ok);
    // Values that are not numbers, and NaN, pass through unchanged and unclamped.
    if (!ok || std::isnan(x))
        return value;
    // With a source range of 4 to 20 and a target of 0 to 100, x = 12 gives 100 / 16 * 8 + 0 = 50.
    double e = (toMax - toMin) / (fromMax - fromMin) * (x - fromMin) + toMin;
    if (m_clamp) {
        if (toMax > toMin) {
            // Clamping to zero replaces only results below the lower end: for a target of 4 to 20,
            // a result of 2 becomes 0 instead of 4, while 25 still becomes 20.
            if (e < toMin)
                e = m_clampToZero ? 0.0 : toMin;
            else if (e > toMax)
                e = toMax;
        } else {
            // In a falling range such as 100 to 0, toMax is the lower limit and toMin the upper,
            // so the tests swap ends.
            if (e < toMax)
                e = m_clampToZero ? 0.0 : toMax;
            else if (e > toMin)
                e = toMin;
        }
    }
    return e;
}

QVariant FilterAffine::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    return map(value, m_inputMin, m_inputMax, m_outputMin, m_outputMax);
}

QVariant FilterAffine::filterInverse(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    return map(value, m_outputMin, m_outputMax, m_inputMin, m_inputMax);
}

} // namespace zel
