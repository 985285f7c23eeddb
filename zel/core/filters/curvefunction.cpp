/*
 * Turns x into a progress t between 0 and 1, settles the ends in evaluateWith, and leaves to each
 * curve only the shape in between.
 */
#include "zel/core/filters/curvefunction.h"

#include <cmath>

namespace zel {

CurveFunction::CurveFunction(double x0, double y0, double x1, double y1)
    : x0(x0)
    , y0(y0)
    , x1(x1)
    , y1(y1)
{
}

CurveFunction::~CurveFunction() = default;

template<typename Shape> double CurveFunction::evaluateWith(double x, Shape shape) const
{
    // Tested before the division, which a zero duration would turn into an infinite or NaN t.
    const double duration = x1 - x0;
    if (duration == 0 || std::isnan(duration))
        return y1;
    const double t = (x - x0) / duration;
    if (t <= 0)
        return y0;
    if (t >= 1)
        return y1;
    return y0 + (y1 - y0) * shape(t);
}

double LinearCurve::evaluate(double x) const
{
    return evaluateWith(x, [](double t) { return t; });
}

double SmoothCurve::evaluate(double x) const
{
    // At t = 0.5 this is 0.125 * (0.5 * -12 + 10) = 0.5, halfway up the ramp.
    return evaluateWith(x, [](double t) { return t * t * t * (t * (6 * t - 15) + 10); });
}

} // namespace zel
