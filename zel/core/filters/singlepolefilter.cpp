#include "zel/core/filters/singlepolefilter.h"

#include <cmath>

namespace zel {

namespace {

// The weight of the previous value. The ratio is computed as (1 / dt) * rcTime so that dt 0
// gives an infinite ratio (the value stays); the floor lets a NaN ratio through (NaN result).
double previousWeight(double dt, double rcTime)
{
    double k = (1.0 / dt) * rcTime;
    if (k < 1e-9)
        k = 1e-9;
    return std::exp(-1.0 / k);
}

} // namespace

double singlePoleLowPass(double previous, double input, double dt, double rcTime)
{
    if (rcTime == 0)
        return input;
    const double e = previousWeight(dt, rcTime);
    return (1 - e) * input + e * previous;
}

SinglePoleFilter::SinglePoleFilter(QObject *parent)
    : QObject(parent)
{
}

void SinglePoleFilter::setInput(double input)
{
    if (m_input == input)
        return;
    m_input = input;
    emit inputChanged();
}

void SinglePoleFilter::setRcTimeConstant(double rcTimeConstant)
{
    if (m_rcTimeConstant == rcTimeConstant)
        return;
    m_rcTimeConstant = rcTimeConstant;
    emit rcTimeConstantChanged();
}

void SinglePoleFilter::setOutput(double output)
{
    if (m_output == output)
        return;
    m_output = output;
    emit outputChanged();
}

void SinglePoleFilter::setInputAndOutput(double value)
{
    setInput(value);
    setOutput(value);
}

void SinglePoleFilter::step(double dt)
{
    if (m_rcTimeConstant == 0) {
        setOutput(m_input);
        return;
    }
    const double e = previousWeight(dt, m_rcTimeConstant);
    setOutput((1 - e) * m_input + e * m_output);
}

} // namespace zel
