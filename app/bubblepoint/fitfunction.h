#pragma once

#include "app_bubblepoint_export.h"

#include "app/bubblepoint/bubblepoint.h"

#include <QString>

#include <cmath>

namespace ceres {
class CostFunction;
class Problem;
} // namespace ceres

// The fit models of the bubble-point analysis. Every model has the parameter vector p of four
// doubles, p0 (shift of x), p1 (offset of y, the baseline), p2 (scale of y), p3 (scale of x),
// and is y = p2 · b((x − p0) / p3) + p1 for a basis b. Models hold no data; one constant
// instance of each lives for the whole process (fitFunctionFor). Nothing here throws or logs
// except the Lambert W warning of the extreme-value inverse: values outside a formula's domain
// come out as NaN or infinity. Any thread.
class APP_BUBBLEPOINT_EXPORT FitFunction
{
public:
    virtual int parameterCount() const = 0;
    // Start values from the bounding box of the data; reads nothing from p.
    virtual void initialGuess(double *p, double xmin, double xmax, double ymin,
                              double ymax) const = 0;
    virtual double evaluate(const double *p, double x) const = 0;
    virtual double evaluateInverse(const double *p, double y) const = 0;
    virtual double derivative(const double *p, double x) const = 0;
    virtual double secondDerivative(const double *p, double x) const = 0;
    // A new automatically differentiated cost of one sample (r = model − y); the caller owns it.
    virtual ceres::CostFunction *costFunction(double x, double y) const = 0;
    // The basis formula in x, without the transform.
    virtual QString expression() const = 0;
    // Lower bounds 1e-9 on p2 and p3; p must already be a parameter block of the problem.
    virtual void setBounds(ceres::Problem &problem, double *p) const = 0;

protected:
    // Instances are process-wide constants and are never destroyed through this interface.
    ~FitFunction() = default;
};

// The constant model of a function value; null outside 0 … 9 (FnAutomatic included).
APP_BUBBLEPOINT_EXPORT const FitFunction *fitFunctionFor(Bubblepoint::Function function);

namespace fitbasis {

// Each basis: b(u) generic over the number type (double or the solver's dual numbers), its
// inverse, both derivatives, the initial guess from a data box and the formula text.

struct APP_BUBBLEPOINT_EXPORT LogisticBasis
{
    template <typename T>
    static T value(const T &u)
    {
        using std::exp;
        return T(1.0) / (T(1.0) + exp(-u));
    }
    static double inverse(double v) { return std::log(-v / (v - 1.0)); }
    static double first(double u)
    {
        const double e = std::exp(u);
        return e / ((e + 1.0) * (e + 1.0));
    }
    static double second(double u)
    {
        const double e = std::exp(u);
        return e * (1.0 - e) / ((1.0 + e) * (1.0 + e) * (1.0 + e));
    }
    static void guess(double *p, double xmin, double xmax, double ymin, double ymax)
    {
        p[0] = xmax;
        p[1] = ymin;
        p[2] = 2.0 * (ymax - ymin);
        p[3] = (xmax - xmin) * 0.1;
    }
    static const char *text() { return "1 / (1 + exp(-x))"; }
};

// Peak 1 at u = 0; the inverse takes the rising side.
struct APP_BUBBLEPOINT_EXPORT ExtremeBasis
{
    static constexpr double e = 2.718281828459045;

    template <typename T>
    static T value(const T &u)
    {
        using std::exp;
        return exp(-exp(-u) - u + T(1.0));
    }
    static double inverse(double v);
    static double first(double u)
    {
        const double a = std::exp(-u);
        return std::exp(1.0 - a - u) * (a - 1.0);
    }
    static double second(double u)
    {
        return std::exp(1.0 - std::exp(-u) - 3.0 * u)
                * (std::exp(2.0 * u) + (1.0 - 3.0 * std::exp(u)));
    }
    static void guess(double *p, double xmin, double xmax, double ymin, double ymax)
    {
        const double dx = xmax - xmin;
        p[0] = xmax + dx * 0.25;
        p[1] = ymin;
        p[2] = 2.0 * (ymax - ymin);
        p[3] = dx / 5.0;
    }
    static const char *text() { return "exp(-exp(-x) - x + 1)"; }
};

// Peak 1 at u = 0; the inverse takes the rising side.
struct APP_BUBBLEPOINT_EXPORT GaussianBasis
{
    template <typename T>
    static T value(const T &u)
    {
        using std::exp;
        return exp(-(u * u));
    }
    static double inverse(double v) { return -std::sqrt(std::log(1.0 / v)); }
    static double first(double u) { return std::exp(-(u * u)) * (-2.0 * u); }
    static double second(double u) { return std::exp(-(u * u)) * (4.0 * u * u - 2.0); }
    static void guess(double *p, double xmin, double xmax, double ymin, double ymax)
    {
        LogisticBasis::guess(p, xmin, xmax, ymin, ymax);
    }
    static const char *text() { return "exp(-x^2)"; }
};

// w / (u² + w²) with w = W / 1000: peak 1 / w at u = 0; the inverse takes the rising side.
template <int W>
struct LorentzianBasisW
{
    static constexpr double w = W / 1000.0;
    static constexpr double w2 = w * w;
    static constexpr double twoW = 2.0 * w;

    template <typename T>
    static T value(const T &u)
    {
        return T(w) / (u * u + T(w2));
    }
    static double inverse(double v) { return -std::sqrt(w - v * w2) / std::sqrt(v); }
    static double first(double u)
    {
        const double d = u * u + w2;
        return -twoW * u / (d * d);
    }
    static double second(double u)
    {
        const double d = u * u + w2;
        return -((w2 - 3.0 * u * u) * twoW) / (d * d * d);
    }
    static void guess(double *p, double xmin, double xmax, double ymin, double ymax)
    {
        p[0] = xmax;
        p[1] = ymin;
        p[2] = ymax - ymin;
        p[3] = xmax - xmin;
    }
    static const char *text() { return "w/(x^2+w^2)"; }
};

struct APP_BUBBLEPOINT_EXPORT LinearBasis
{
    template <typename T>
    static T value(const T &u)
    {
        return u;
    }
    static double inverse(double v) { return v; }
    static double first(double) { return 1.0; }
    static double second(double) { return 0.0; }
    static void guess(double *p, double xmin, double xmax, double ymin, double ymax)
    {
        LogisticBasis::guess(p, xmin, xmax, ymin, ymax);
    }
    static const char *text() { return "x"; }
};

// pow(u, N) through the general power function, also for these integer powers: the cubic's
// inverse of a negative v is therefore NaN, not a real cube root.
template <int N>
struct PowerBasis
{
    template <typename T>
    static T value(const T &u)
    {
        using std::pow;
        return pow(u, double(N));
    }
    static double inverse(double v) { return std::pow(v, 1.0 / N); }
    static double first(double u) { return N * std::pow(u, double(N - 1)); }
    static double second(double u) { return N * (N - 1) * std::pow(u, double(N - 2)); }
    static void guess(double *p, double xmin, double xmax, double ymin, double ymax)
    {
        p[0] = xmin;
        p[1] = ymin;
        p[2] = ymax - ymin;
        p[3] = xmax - xmin;
    }
    static const char *text() { return "x^p"; }
};

} // namespace fitbasis

// The affine transform of a basis: input x → u = (x − p0) / p3, output v → y = v · p2 + p1,
// and their inverses. The evaluation path is written once for doubles and dual numbers.
template <typename B>
struct Transformed
{
    using Basis = B;

    template <typename T>
    static T input(const T *p, const T &x)
    {
        return (x - p[0]) / p[3];
    }
    static double inputInverse(const double *p, double u) { return u * p[3] + p[0]; }
    template <typename T>
    static T output(const T *p, const T &v)
    {
        return v * p[2] + p[1];
    }
    static double outputInverse(const double *p, double y) { return (y - p[1]) / p[2]; }

    template <typename T>
    static T evaluate(const T *p, const T &x)
    {
        return output(p, B::value(input(p, x)));
    }
    static double evaluateInverse(const double *p, double y)
    {
        return inputInverse(p, B::inverse(outputInverse(p, y)));
    }
    static double derivative(const double *p, double x)
    {
        return B::first(input(p, x)) * (p[2] / p[3]);
    }
    static double secondDerivative(const double *p, double x)
    {
        return B::second(input(p, x)) * (p[2] / (p[3] * p[3]));
    }
};

// The cost functor of one sample: model minus measurement. Fixed when made.
template <typename M>
struct Residual
{
    Residual(double x, double y)
        : x(x)
        , y(y)
    {
    }

    template <typename T>
    bool operator()(const T *p, T *residual) const
    {
        residual[0] = M::evaluate(p, T(x)) - T(y);
        return true;
    }

    const double x;
    const double y;
};

// The one implementation of FitFunction: forwards to a Transformed model M.
template <typename M>
class FitFunctionImpl final : public FitFunction
{
public:
    constexpr FitFunctionImpl() = default;

    int parameterCount() const override { return 4; }
    void initialGuess(double *p, double xmin, double xmax, double ymin,
                      double ymax) const override
    {
        M::Basis::guess(p, xmin, xmax, ymin, ymax);
    }
    double evaluate(const double *p, double x) const override { return M::evaluate(p, x); }
    double evaluateInverse(const double *p, double y) const override
    {
        return M::evaluateInverse(p, y);
    }
    double derivative(const double *p, double x) const override { return M::derivative(p, x); }
    double secondDerivative(const double *p, double x) const override
    {
        return M::secondDerivative(p, x);
    }
    ceres::CostFunction *costFunction(double x, double y) const override;
    QString expression() const override { return QString::fromLatin1(M::Basis::text()); }
    void setBounds(ceres::Problem &problem, double *p) const override;
};
