/*
 * Turns the basis formulas of the header into fit models and hands them out by enum value. The two
 * templates defined here need the complete ceres types, while the header only forward-declares
 * them. The instances below hold no state, so callers share them through const pointers.
 */
#include "app/bubblepoint/fitfunction.h"

#include "zel/math/math_utils.h"

#include <ceres/autodiff_cost_function.h>
#include <ceres/problem.h>

#include <array>

double fitbasis::ExtremeBasis::inverse(double v)
{
    // With z = exp(-u), v = z · exp(1 - z), so W(-v / e) = -z, and u follows from log(v) = 1 - z -
    // u. The branch with z >= 1 gives u <= 0; v = 1 gives u = 0.
    return zel::Math::lambertW1(-v / e) - std::log(v) + 1.0;
}

template <typename M>
ceres::CostFunction *FitFunctionImpl<M>::costFunction(double x, double y) const
{
    // One residual over one block of four parameters; the cost function owns the functor.
    return new ceres::AutoDiffCostFunction<Residual<M>, 1, 4>(new Residual<M>(x, y));
}

template <typename M>
void FitFunctionImpl<M>::setBounds(ceres::Problem &problem, double *p) const
{
    // p0 and p1 stay free. A positive p2 keeps the solver from turning the basis upside down.
    problem.SetParameterLowerBound(p, 2, 1e-9);
    // p3 divides x - p0, so it must not reach zero.
    problem.SetParameterLowerBound(p, 3, 1e-9);
}

namespace {

using namespace fitbasis;

const FitFunctionImpl<Transformed<LogisticBasis>> logistic;
const FitFunctionImpl<Transformed<ExtremeBasis>> extremeValue;
const FitFunctionImpl<Transformed<GaussianBasis>> gaussian;
const FitFunctionImpl<Transformed<LorentzianBasisW<1>>> lorentzian1;
const FitFunctionImpl<Transformed<LorentzianBasisW<10>>> lorentzian10;
const FitFunctionImpl<Transformed<LorentzianBasisW<100>>> lorentzian100;
const FitFunctionImpl<Transformed<LorentzianBasisW<1000>>> lorentzian1000;
const FitFunctionImpl<Transformed<LinearBasis>> linear;
const FitFunctionImpl<Transformed<PowerBasis<2>>> quadratic;
const FitFunctionImpl<Transformed<PowerBasis<3>>> cubic;

// Indexed by Bubblepoint::Function.
const std::array<const FitFunction *, 10> models {
    &logistic,    &extremeValue,   &gaussian, &lorentzian1, &lorentzian10,
    &lorentzian100, &lorentzian1000, &linear, &quadratic,   &cubic,
};

} // namespace

const FitFunction *fitFunctionFor(Bubblepoint::Function function)
{
    // The table order must match the enum: 3 selects lorentzian1.
    const int index = int(function);
    if (index < 0 || index >= int(models.size()))
        return nullptr;
    return models[std::size_t(index)];
}
