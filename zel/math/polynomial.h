#pragma once

#include "zel_math_export.h"

#include <QList>

namespace zel {

// Polynomials as coefficient lists in ascending powers: c[0] + c[1] x + c[2] x^2 + ...
// Calibration curves are fitted, evaluated and inverted with these. Stateless, any thread.

ZEL_MATH_EXPORT double polyEval(const QList<double> &coefficients, double x);

// Least-squares fit of the given degree (minimum-norm when under-determined). Returns degree + 1
// coefficients; a negative degree gives an empty list.
ZEL_MATH_EXPORT QList<double> polyFit(const QList<double> &x, const QList<double> &y, int degree);

// A root of p(x) = y within [lo, hi] for degrees 1 to 4, or NaN. The linear case returns its one
// root without looking at the range.
ZEL_MATH_EXPORT double polySolve(const QList<double> &coefficients, double y, double lo, double hi);

// Real roots of a x^2 + b x + c, a x^3 + ..., a x^4 + ...; each returns how many it wrote.
ZEL_MATH_EXPORT int solveQuadratic(double a, double b, double c, double roots[2]);
ZEL_MATH_EXPORT int solveCubic(double a, double b, double c, double d, double roots[3]);
ZEL_MATH_EXPORT int solveQuartic(double a, double b, double c, double d, double e, double roots[4]);

} // namespace zel
