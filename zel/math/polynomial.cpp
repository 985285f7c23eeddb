/*
 * Evaluates and fits polynomials and finds their real roots in closed form up to degree four.
 * polySolve moves the target value into the constant term, picks a solver by the number of
 * coefficients and filters the roots by range. The solvers build on each other: the quartic solves
 * a cubic and then two quadratics, and a zero leading coefficient passes the cubic and quartic
 * down one degree. Lists run from the constant term upwards, while solver arguments start with the
 * highest power.
 */
#include "zel/math/polynomial.h"

#include <QDebug>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

namespace {

    double signedCbrt(double v)
    {
        // pow gives NaN for a negative base with a fractional exponent, so the root is taken of
        // the magnitude and the sign put back.
        const double r = std::pow(std::fabs(v), 0.3333333333333333);
        return v < 0 ? -r : r;
    }

} // namespace

double polyEval(const QList<double> &coefficients, double x)
{
    double sum = 0.0;
    double power = 1.0;
    for (double c : coefficients) {
        // For {1, 2, 3} at x = 2 the sum runs 1, 5, 17; an empty list gives 0.
        sum += power * c;
        power *= x;
    }
    return sum;
}

QList<double> polyFit(const QList<double> &x, const QList<double> &y, int degree)
{
    if (degree < 0) {
        qWarning() << "zel::polyFit"
                   << "Negative degree" << degree;
        return {};
    }
    // Surplus values in the longer list are ignored.
    const Eigen::Index n = std::min(x.size(), y.size());
    const Eigen::Index columns = Eigen::Index(degree) + 1;
    QList<double> result(columns, 0.0);
    if (n == 0)
        return result; // the minimum-norm solution of no equations

    Eigen::MatrixXd a(n, columns);
    Eigen::VectorXd b(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        a(i, 0) = 1.0;
        b(i) = y[i];
    }
    for (Eigen::Index j = 1; j < columns; ++j)
        for (Eigen::Index i = 0; i < n; ++i)
            a(i, j) = a(i, j - 1) * x[i];

    // The SVD also copes with rank-deficient systems, such as repeated x values or fewer points
    // than coefficients.
    const Eigen::BDCSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd c = svd.solve(b);
    for (Eigen::Index j = 0; j < columns; ++j)
        result[j] = c(j);
    return result;
}

int solveQuadratic(double a, double b, double c, double roots[2])
{
    // a must not be zero, as this solver has no lower degree to fall back on. The larger root is
    // written first: x^2 - 3x + 2 gives 2, then 1.
    const double bn = b / a;
    const double d = bn * bn - 4.0 * c / a;
    if (d == 0.0) {
        roots[0] = -bn / 2.0;
        return 1;
    }
    if (d > 0.0) {
        const double sd = std::sqrt(d);
        roots[0] = (sd - bn) / 2.0;
        roots[1] = (-sd - bn) / 2.0;
        return 2;
    }
    return 0;
}

int solveCubic(double a, double b, double c, double d, double roots[3])
{
    if (a == 0.0)
        return solveQuadratic(b, c, d, roots);

    // Substituting x = y - bn/3 removes the square term; s is that shift, subtracted again from
    // each root. The sign of disc = q^3 + r^2 then decides between one real root, three, or a
    // repeated one.
    const double bn = b / a;
    const double q = (3.0 * c / a - bn * bn) / 9.0;
    const double r = ((9.0 * c / a - 2.0 * bn * bn) * bn - 27.0 * d / a) / 54.0;
    const double disc = (-q) * (-q) * q + r * r;
    const double s = bn / 3.0;

    if (disc > 0.0) {
        const double sd = std::sqrt(disc);
        roots[0] = signedCbrt(r + sd) + signedCbrt(r - sd) - s;
        return 1;
    }
    if (disc != 0.0) {
        // Rounding can push the ratio a hair past +-1 for nearly repeated roots; acos would
        // then give NaN for all three roots.
        const double ratio = std::clamp(r / std::sqrt(-q * q * q), -1.0, 1.0);
        const double theta = std::acos(ratio);
        const double m = 2.0 * std::sqrt(-q);
        // The roots come out unsorted: x^3 - 6x^2 + 11x - 6 gives 3, 1, 2.
        roots[0] = m * std::cos(theta / 3.0) - s;
        roots[1] = m * std::cos((theta + 6.283185307179586) / 3.0) - s;
        roots[2] = m * std::cos((theta + 12.566370614359172) / 3.0) - s;
        return 3;
    }
    // A repeated root is written once: x^3 - 3x + 2 has r = -1 and gives -2 and the double root 1.
    const double sr = signedCbrt(r);
    roots[0] = 2.0 * sr - s;
    roots[1] = -(sr + s);
    return 2;
}

int solveQuartic(double a, double b, double c, double d, double e, double roots[4])
{
    if (a == 0.0)
        return solveCubic(b, c, d, e, roots);

    const double bn = b / a;
    const double cn = c / a;
    const double dn = d / a;
    const double en = e / a;

    // With x = y - bn/4 the quartic becomes y^4 + p y^2 + q y + r.
    const double b2 = bn * bn;
    const double p = cn - 3.0 * b2 / 8.0;
    const double q = dn + b2 * bn / 8.0 - cn * bn / 2.0;
    const double r = en + cn * b2 / 16.0 - 3.0 * b2 * b2 / 256.0 - dn * bn / 4.0;

    double resolvent[3];
    const int count = solveCubic(1.0, 2.0 * p, p * p - 4.0 * r, -q * q, resolvent);
    if (count == 0)
        return 0;
    // The resolvent's roots multiply to q^2, so for nonzero q the largest real one is positive and
    // its square root s is real. The quartic then factors into (y^2 + s y + (u - t)/2)(y^2 - s y +
    // (u + t)/2).
    const double m = *std::max_element(resolvent, resolvent + count);
    double s = std::sqrt(m);
    double t = q / s;
    double u = m + p;
    // With q = 0 the depressed quartic is y^4 + p y^2 + r. Unless -p + 2 sqrt(r) is a positive
    // root of the resolvent, its largest root is 0 (or rounding noise around 0), q / s is 0/0 or
    // 0, and the factorisation above loses real roots, e.g. of x^4 + x^2 - 2 or (x - 1)^4.
    // Split it directly: (y^2 + (p - t)/2)(y^2 + (p + t)/2) with t = sqrt(p^2 - 4r).
    if (q == 0.0 && !(r >= 0.0 && 2.0 * std::sqrt(r) - p > 0.0)) {
        s = 0.0;
        t = std::sqrt(p * p - 4.0 * r);
        u = p;
    }

    const int first = solveQuadratic(1.0, s, (u - t) / 2.0, roots);
    // The second pair is stored right behind the first, so a root common to both factors appears
    // twice.
    const int second = solveQuadratic(1.0, -s, (u + t) / 2.0, roots + first);
    const int total = first + second;
    for (int i = 0; i < total; ++i)
        roots[i] -= bn / 4.0;
    return total;
}

double polySolve(const QList<double> &coefficients, double y, double lo, double hi)
{
    const qsizetype n = coefficients.size();
    if (n < 2 || n > 5) {
        qWarning() << "Cannot solve a polynomial of degree" << n - 1;
        return std::numeric_limits<double>::quiet_NaN();
    }
    QList<double> c = coefficients;
    c[0] -= y;
    if (n == 2)
        return -c[0] / c[1];

    double roots[4];
    int count = 0;
    if (n == 3)
        count = solveQuadratic(c[2], c[1], c[0], roots);
    else if (n == 4)
        count = solveCubic(c[3], c[2], c[1], c[0], roots);
    else
        count = solveQuartic(c[4], c[3], c[2], c[1], c[0], roots);

    // The first root in solver order that lies in the range wins, not the smallest: x^2 = 4 within
    // [-5, 5] gives 2. Both bounds are inclusive.
    for (int i = 0; i < count; ++i) {
        if (lo <= roots[i] && roots[i] <= hi)
            return roots[i];
    }
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace zel
