#pragma once

#include "zel_core_export.h"

namespace zel {

// A ramp from (x0, y0) to (x1, y1): y0 before x0, y1 from x1 on (and at once when the duration
// is zero or not a number), a shape in between given by the kind. The slew-rate filter owns
// one per ramp, x being seconds of the time base. Plain values, any thread.
class ZEL_CORE_EXPORT CurveFunction
{
public:
    CurveFunction(double x0, double y0, double x1, double y1);
    virtual ~CurveFunction();

    virtual double evaluate(double x) const = 0;

    const double x0;
    const double y0;
    const double x1;
    const double y1;

protected:
    // Shared by the kinds: y = y0 + (y1 - y0) * shape(t) with t the progress through the ramp;
    // the ends and a zero or NaN duration are handled here.
    template<typename Shape> double evaluateWith(double x, Shape shape) const;
};

// Straight from start to end.
class ZEL_CORE_EXPORT LinearCurve : public CurveFunction
{
public:
    using CurveFunction::CurveFunction;

    double evaluate(double x) const override;
};

// The quintic smooth step: first and second derivatives vanish at both ends.
class ZEL_CORE_EXPORT SmoothCurve : public CurveFunction
{
public:
    using CurveFunction::CurveFunction;

    double evaluate(double x) const override;
};

} // namespace zel
