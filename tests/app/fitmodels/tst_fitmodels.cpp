#include "app/bubblepoint/fitfunction.h"
#include "app/bubblepoint/solverlog.h"

#include <ceres/ceres.h>

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using Params = std::array<double, 4>;
Q_DECLARE_METATYPE(Params)

namespace {

const double inf = std::numeric_limits<double>::infinity();

const FitFunction *model(int function)
{
    return fitFunctionFor(Bubblepoint::Function(function));
}

// The residual and its 1 × 4 Jacobian as the solver sees them.
struct Evaluated
{
    double residual = 0;
    double jacobian[4] = {};
};

Evaluated evaluateCost(const FitFunction *m, const Params &p, double x, double y)
{
    std::unique_ptr<ceres::CostFunction> cost(m->costFunction(x, y));
    Evaluated out;
    const double *parameters[] = { p.data() };
    double *jacobians[] = { out.jacobian };
    [&] { QVERIFY(cost->Evaluate(parameters, &out.residual, jacobians)); }();
    return out;
}

} // namespace

class tst_FitModels : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void lookup();
    void table_data();
    void table();
    void peakMapsBack_data();
    void peakMapsBack();
    void derivativesAreExact_data();
    void derivativesAreExact();
    void residualAndJacobian_data();
    void residualAndJacobian();
    void outsideTheDomain();
    void boundsHoldAfterAFit();
};

void tst_FitModels::lookup()
{
    QCOMPARE(model(Bubblepoint::FnAutomatic), nullptr);
    QCOMPARE(model(10), nullptr);
    QCOMPARE(model(-2), nullptr);
    QCOMPARE(model(42), nullptr);
    // One constant per model: the same pointer every time, a distinct one per value.
    QSet<const FitFunction *> seen;
    for (int f = 0; f <= 9; ++f) {
        QVERIFY(model(f));
        QCOMPARE(model(f), model(f));
        QCOMPARE(model(f)->parameterCount(), 4);
        seen.insert(model(f));
    }
    QCOMPARE(seen.size(), 10);
    // The cubic: x³ through its inverse.
    const double p[] = { 0, 0, 1, 1 };
    QCOMPARE(model(Bubblepoint::FnCubic)->evaluate(p, 2.0), 8.0);
}

void tst_FitModels::table_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<Params>("guess"); // for x in [0, 100], y in [1, 3]
    QTest::addColumn<double>("atShift"); // evaluate at x = p0 for p = (7, 1, 3, 2)

    const double w1Peak = 1000.0000000000001;
    QTest::newRow("logistic") << 0 << "1 / (1 + exp(-x))" << Params { 100, 1, 4, 10 } << 2.5;
    QTest::newRow("extreme value")
        << 1 << "exp(-exp(-x) - x + 1)" << Params { 125, 1, 4, 20 } << 4.0;
    QTest::newRow("gaussian") << 2 << "exp(-x^2)" << Params { 100, 1, 4, 10 } << 4.0;
    QTest::newRow("lorentzian 1")
        << 3 << "w/(x^2+w^2)" << Params { 100, 1, 2, 100 } << 3 * w1Peak + 1;
    QTest::newRow("lorentzian 10") << 4 << "w/(x^2+w^2)" << Params { 100, 1, 2, 100 } << 301.0;
    QTest::newRow("lorentzian 100")
        << 5 << "w/(x^2+w^2)" << Params { 100, 1, 2, 100 } << 3 * 9.999999999999998 + 1;
    QTest::newRow("lorentzian 1000") << 6 << "w/(x^2+w^2)" << Params { 100, 1, 2, 100 } << 4.0;
    QTest::newRow("linear") << 7 << "x" << Params { 100, 1, 4, 10 } << 1.0;
    QTest::newRow("quadratic") << 8 << "x^p" << Params { 0, 1, 2, 100 } << 1.0;
    QTest::newRow("cubic") << 9 << "x^p" << Params { 0, 1, 2, 100 } << 1.0;
}

void tst_FitModels::table()
{
    QFETCH(int, function);
    QFETCH(QString, expression);
    QFETCH(Params, guess);
    QFETCH(double, atShift);
    const FitFunction *m = model(function);
    QVERIFY(m);
    QCOMPARE(m->expression(), expression);

    // The guess overwrites whatever p held.
    Params p { -5, -5, -5, -5 };
    m->initialGuess(p.data(), 0, 100, 1, 3);
    QCOMPARE(p, guess);
    // A box of zero width or height still gives a guess, with a zero scale.
    m->initialGuess(p.data(), 40, 40, 2, 2);
    QCOMPARE(p[2], 0.0);
    QCOMPARE(p[3], 0.0);

    const Params q { 7, 1, 3, 2 };
    QCOMPARE(m->evaluate(q.data(), 7.0), atShift);
}

void tst_FitModels::peakMapsBack_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<double>("peak"); // b at u = 0
    QTest::newRow("extreme value") << 1 << 1.0;
    QTest::newRow("gaussian") << 2 << 1.0;
    QTest::newRow("lorentzian 1") << 3 << 1000.0000000000001;
    QTest::newRow("lorentzian 10") << 4 << 100.0;
    QTest::newRow("lorentzian 100") << 5 << 9.999999999999998;
    QTest::newRow("lorentzian 1000") << 6 << 1.0;
}

// The inverse takes the rising side; the peak itself maps back onto p0 exactly and a value
// just above it has no inverse.
void tst_FitModels::peakMapsBack()
{
    QFETCH(int, function);
    QFETCH(double, peak);
    const FitFunction *m = model(function);
    const Params p { 5, 0, 1, 2 };
    QCOMPARE(m->evaluate(p.data(), 5.0), peak);
    QCOMPARE(m->evaluateInverse(p.data(), peak), 5.0);
    // Left of the peak, well inside the range: back to where it came from.
    const double y = m->evaluate(p.data(), 4.0);
    QVERIFY(qAbs(m->evaluateInverse(p.data(), y) - 4.0) < 1e-9);
    // p1 + p2 formed in floating point lands just above the peak.
    if (function == Bubblepoint::FnExtremeValue) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^zel::Math::lambertW1 Bad argument"));
    }
    QVERIFY(std::isnan(m->evaluateInverse(p.data(), std::nextafter(peak, inf))));
}

void tst_FitModels::derivativesAreExact_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<double>("x");
    const char *names[] = { "logistic",      "extreme value",   "gaussian",
                            "lorentzian 1",  "lorentzian 10",   "lorentzian 100",
                            "lorentzian 1000", "linear",        "quadratic",
                            "cubic" };
    for (int f = 0; f <= 9; ++f) {
        for (double x : { 3.0, 6.5, 9.0 })
            QTest::addRow("%s at %g", names[f], x) << f << x;
    }
}

// b′ and b″ against central differences of the model itself, with the transform's scales.
void tst_FitModels::derivativesAreExact()
{
    QFETCH(int, function);
    QFETCH(double, x);
    const FitFunction *m = model(function);
    // A Lorentzian of small w needs a wide p3 to be smooth on the scale of the step.
    const double width = function >= 3 && function <= 5 ? 2000.0 : 2.0;
    const Params p { 5, 1, 3, width };
    const double h = 1e-5 * width;
    const double f0 = m->evaluate(p.data(), x);
    const double fp = m->evaluate(p.data(), x + h);
    const double fm = m->evaluate(p.data(), x - h);
    const double first = (fp - fm) / (2 * h);
    const double second = (fp - 2 * f0 + fm) / (h * h);
    const double d1 = m->derivative(p.data(), x);
    const double d2 = m->secondDerivative(p.data(), x);
    QVERIFY2(qAbs(d1 - first) <= 1e-3 * qMax(1.0, qAbs(first)),
             qPrintable(QString("%1 vs %2").arg(d1).arg(first)));
    QVERIFY2(qAbs(d2 - second) <= 1e-3 * qMax(1.0, qAbs(second)),
             qPrintable(QString("%1 vs %2").arg(d2).arg(second)));
}

void tst_FitModels::residualAndJacobian_data()
{
    QTest::addColumn<int>("function");
    for (int f = 0; f <= 9; ++f)
        QTest::addRow("%d", f) << f;
}

// r = model − y in plain doubles, and the dual-number Jacobian matches the model's own slope.
void tst_FitModels::residualAndJacobian()
{
    QFETCH(int, function);
    const FitFunction *m = model(function);
    const double width = function >= 3 && function <= 5 ? 2000.0 : 2.0;
    const Params p { 5, 1, 3, width };
    const double x = 6.5;
    const double y = m->evaluate(p.data(), x);
    QCOMPARE(evaluateCost(m, p, x, y).residual, 0.0);
    const Evaluated above = evaluateCost(m, p, x, y + 0.5);
    QVERIFY(qAbs(above.residual + 0.5) < 1e-9);
    // ∂r/∂p0 = −dy/dx, ∂r/∂p1 = 1.
    const double slope = m->derivative(p.data(), x);
    QVERIFY(qAbs(above.jacobian[0] + slope) <= 1e-9 * qMax(1.0, qAbs(slope)));
    QCOMPARE(above.jacobian[1], 1.0);
}

void tst_FitModels::outsideTheDomain()
{
    const Params p { 0, 1, 2, 1 };
    const double yAtBaseline = 1.0; // v = 0
    for (int f : { 0, 2, 3, 4, 5, 6 })
        QCOMPARE(model(f)->evaluateInverse(p.data(), yAtBaseline), -inf);
    QVERIFY(std::isnan(model(Bubblepoint::FnLogistic)->evaluateInverse(p.data(), 3.0))); // v = 1
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^zel::Math::lambertW1 Bad argument"));
    QVERIFY(std::isnan(model(Bubblepoint::FnExtremeValue)->evaluateInverse(p.data(), 1.0)));

    // The quadratic's inverse is the root at or right of p0; the cubic has none below p1.
    QCOMPARE(model(Bubblepoint::FnQuadratic)->evaluateInverse(p.data(), 9.0), 2.0);
    QVERIFY(std::isnan(model(Bubblepoint::FnCubic)->evaluateInverse(p.data(), 0.5)));
    QCOMPARE(model(Bubblepoint::FnLinear)->evaluateInverse(p.data(), 7.0), 3.0);

    // Zero scales divide by zero instead of failing.
    const Params flat { 0, 1, 0, 1 };
    QVERIFY(!std::isfinite(model(Bubblepoint::FnLinear)->evaluateInverse(flat.data(), 2.0)));
    const Params narrow { 0, 1, 2, 0 };
    QVERIFY(!std::isfinite(model(Bubblepoint::FnLinear)->evaluate(narrow.data(), 2.0)));
}

// Data that falls, fitted with models whose scales start negative: the bounds keep p2 and p3
// at or above 1e-9 while p0 and p1 go where they must.
void tst_FitModels::boundsHoldAfterAFit()
{
    // Trial steps onto the bounds make the solver log warnings; they go to Qt's log, which
    // this test does not judge.
    initSolverLogging();
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context,
                                         const QString &message) {
        if (!message.startsWith(QStringLiteral("[bp] ceres:")))
            previous(type, context, message);
    });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
    for (int f : { Bubblepoint::FnLinear, Bubblepoint::FnLogistic }) {
        const FitFunction *m = model(f);
        ceres::Problem problem;
        Params p { 0, 0, 0, 0 };
        for (int i = 0; i < 20; ++i)
            problem.AddResidualBlock(m->costFunction(i, -3.0 * i - 50), nullptr, p.data());
        m->initialGuess(p.data(), 0, 19, -107, -50);
        m->setBounds(problem, p.data());
        QCOMPARE(problem.GetParameterLowerBound(p.data(), 2), 1e-9);
        QCOMPARE(problem.GetParameterLowerBound(p.data(), 3), 1e-9);
        QCOMPARE(problem.GetParameterLowerBound(p.data(), 0), -std::numeric_limits<double>::max());
        QCOMPARE(problem.GetParameterUpperBound(p.data(), 2), std::numeric_limits<double>::max());
        ceres::Solver::Options options;
        options.linear_solver_type = ceres::DENSE_QR;
        options.max_num_iterations = 200;
        options.logging_type = ceres::SILENT;
        ceres::Solver::Summary summary;
        ceres::Solve(options, &problem, &summary);
        QVERIFY(p[2] >= 1e-9);
        QVERIFY(p[3] >= 1e-9);
    }
}

QTEST_GUILESS_MAIN(tst_FitModels)

#include "tst_fitmodels.moc"
