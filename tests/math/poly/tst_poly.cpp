/*
 * Checks polynomial evaluation, least-squares fitting and root finding against values worked out
 * by hand or built from known roots. Coefficient lists run from the constant term upwards, whereas
 * solveQuadratic, solveCubic and solveQuartic take their arguments from the highest power down.
 * polySolve gives one root within a range, and which one it gives depends on the order of the
 * roots, so that order is tested as well. A NaN result means there is no root to give.
 */
#include "zel/math/polynomial.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using CoefficientList = QList<double>;

class tst_Poly : public QObject
{
    Q_OBJECT

private slots:
    void polyEval_data();
    void polyEval();
    void polyFit_data();
    void polyFit();
    void polyFitRecoversNoisyCubic();
    void polyFitNegativeDegree();
    void polySolve_data();
    void polySolve();
    void polySolveBadDegree_data();
    void polySolveBadDegree();
    void solverRootOrder();
    void solveCubicRepeatedRoots_data();
    void solveCubicRepeatedRoots();
    void solveQuarticRoundTrip_data();
    void solveQuarticRoundTrip();
};

void tst_Poly::polyEval_data()
{
    QTest::addColumn<CoefficientList>("c");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");

    // Ascending order: 1 + 2*2 + 3*2^2 = 17. Read in descending order the same list would give 1*4
    // + 2*2 + 3 = 11.
    QTest::newRow("quadratic") << CoefficientList { 1, 2, 3 } << 2.0 << 17.0;
    QTest::newRow("empty") << CoefficientList {} << 5.0 << 0.0;
    QTest::newRow("constant") << CoefficientList { 4 } << 1e9 << 4.0;
    QTest::newRow("negative-x") << CoefficientList { 0, 0, 0, 1 } << -2.0 << -8.0;
    QTest::newRow("ascending-powers") << CoefficientList { 0, 1 } << 3.0 << 3.0;
}

void tst_Poly::polyEval()
{
    QFETCH(CoefficientList, c);
    QFETCH(double, x);
    QFETCH(double, expected);
    QCOMPARE(zel::polyEval(c, x), expected);
}

void tst_Poly::polyFit_data()
{
    QTest::addColumn<CoefficientList>("x");
    QTest::addColumn<CoefficientList>("y");
    QTest::addColumn<int>("degree");
    QTest::addColumn<CoefficientList>("expected");

    QTest::newRow("line") << CoefficientList { 0, 1, 2 } << CoefficientList { 1, 3, 5 } << 1
                          << CoefficientList { 1, 2 };
    // Three points on a line leave nothing for the square term, so the list keeps its third entry
    // and that entry is 0.
    QTest::newRow("line-as-quadratic") << CoefficientList { 0, 1, 2 } << CoefficientList { 1, 3, 5 }
                                       << 2 << CoefficientList { 1, 2, 0 };
    // The means are x = 1.5 and y = 1. The slope is 3 / 5 = 0.6, and the constant term 1 - 0.6 *
    // 1.5 = 0.1.
    QTest::newRow("least-squares")
        << CoefficientList { 0, 1, 2, 3 } << CoefficientList { 0, 1, 1, 2 } << 1
        << CoefficientList { 0.1, 0.6 };
    // Degree 0 reduces the fit to the mean of y: (2 + 4 + 6) / 3 = 4.
    QTest::newRow("constant") << CoefficientList { 5, 6, 7 } << CoefficientList { 2, 4, 6 } << 0
                              << CoefficientList { 4 };
    // One equation c0 + c1 = 2 in two unknowns: the minimum-norm solution.
    QTest::newRow("under-determined")
        << CoefficientList { 1 } << CoefficientList { 2 } << 1 << CoefficientList { 1, 1 };
    // The third y has no x to go with it. Using it would bend the line away from 1 + x, which
    // passes through (0, 1) and (1, 2).
    QTest::newRow("longer-y-ignored") << CoefficientList { 0, 1 } << CoefficientList { 1, 2, 100 }
                                      << 1 << CoefficientList { 1, 1 };
    QTest::newRow("longer-x-ignored") << CoefficientList { 0, 1, 100 } << CoefficientList { 1, 2 }
                                      << 1 << CoefficientList { 1, 1 };
    // Without points the result still has degree + 1 entries, each of them 0.
    QTest::newRow("no-points") << CoefficientList {} << CoefficientList {} << 2
                               << CoefficientList { 0, 0, 0 };
}

void tst_Poly::polyFit()
{
    QFETCH(CoefficientList, x);
    QFETCH(CoefficientList, y);
    QFETCH(int, degree);
    QFETCH(CoefficientList, expected);

    const CoefficientList c = zel::polyFit(x, y, degree);
    // The sizes must agree before the loop, which indexes `expected` by the length of `c`.
    QCOMPARE(c.size(), expected.size());
    for (qsizetype i = 0; i < c.size(); ++i)
        QVERIFY2(std::fabs(c[i] - expected[i]) < 1e-12,
                 qPrintable(QStringLiteral("c[%1] = %2").arg(i).arg(c[i], 0, 'g', 17)));
}

void tst_Poly::polyFitRecoversNoisyCubic()
{
    const CoefficientList truth { 0.5, -1.25, 0.75, 0.125 };
    // The fixed seed makes the noise the same on each run with the same library, so a failure can
    // be repeated.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 1e-6);
    CoefficientList x, y;
    for (int i = 0; i < 100; ++i) {
        // The samples run from -5.0 to 4.9 in steps of 0.1.
        x.append(-5.0 + i * 0.1);
        y.append(zel::polyEval(truth, x.last()) + noise(rng));
    }
    const CoefficientList c = zel::polyFit(x, y, 3);
    QCOMPARE(c.size(), 4);
    // The tolerance is ten times the standard deviation of the noise. An exact match cannot be
    // expected, because the fit follows the noisy samples.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(std::fabs(c[i] - truth[i]) < 1e-5, qPrintable(QString::number(c[i], 'g', 17)));
}

void tst_Poly::polyFitNegativeDegree()
{
    // Qt Test must know the message before the call that prints it, and the test also fails if the
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg, "zel::polyFit Negative degree -1");
    QVERIFY(zel::polyFit({ 0, 1 }, { 0, 1 }, -1).isEmpty());
}

void tst_Poly::polySolve_data()
{
    QTest::addColumn<CoefficientList>("c");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("expected"); // NaN: no root

    const double nan = std::numeric_limits<double>::quiet_NaN();

    // 0 + 2x = 4 gives x = 2, which lies outside 0 to 1. The linear case returns it all the same.
    QTest::newRow("linear-ignores-range") << CoefficientList { 0, 2 } << 4.0 << 0.0 << 1.0 << 2.0;
    QTest::newRow("linear-offset") << CoefficientList { 1, 0.5 } << 2.0 << -1e9 << 1e9 << 2.0;
    QTest::newRow("quadratic-larger-root-first")
        << CoefficientList { 0, 0, 1 } << 4.0 << -10.0 << 10.0 << 2.0;
    // Of the roots 2 and -2, the first one is above the range, so the second is taken.
    QTest::newRow("quadratic-smaller-root-in-range")
        << CoefficientList { 0, 0, 1 } << 4.0 << -10.0 << 0.0 << -2.0;
    QTest::newRow("quadratic-range-inclusive")
        << CoefficientList { 0, 0, 1 } << 4.0 << -2.0 << -2.0 << -2.0;
    QTest::newRow("quadratic-double-root")
        << CoefficientList { 1, -2, 1 } << 0.0 << 0.0 << 2.0 << 1.0;
    QTest::newRow("quadratic-no-real-root")
        << CoefficientList { 1, 0, 1 } << 0.0 << -10.0 << 10.0 << nan;
    // A zero square term is not passed on to the linear case: 1 + 2x = 3 holds at x = 1, yet NaN
    // is expected. The cubic and quartic rows with a zero last entry do fall back to the lower
    // degree.
    QTest::newRow("quadratic-zero-last")
        << CoefficientList { 1, 2, 0 } << 3.0 << -10.0 << 10.0 << nan;
    QTest::newRow("quadratic-out-of-range")
        << CoefficientList { 0, 0, 1 } << 4.0 << 3.0 << 5.0 << nan;
    // (x-1)(x-2)(x-3): the trigonometric branch yields 3, 1, 2.
    QTest::newRow("cubic-three-roots")
        << CoefficientList { -6, 11, -6, 1 } << 0.0 << 0.0 << 10.0 << 3.0;
    // With the order 3, 1, 2 and an upper end of 2.5, the 3 is skipped and 1 comes next, although
    // 2 is in the range too.
    QTest::newRow("cubic-three-roots-narrow")
        << CoefficientList { -6, 11, -6, 1 } << 0.0 << 0.0 << 2.5 << 1.0;
    QTest::newRow("cubic-one-root") << CoefficientList { -8, 0, 0, 1 } << 0.0 << 0.0 << 10.0 << 2.0;
    QTest::newRow("cubic-with-target")
        << CoefficientList { 0, 0, 0, 1 } << -27.0 << -10.0 << 10.0 << -3.0;
    QTest::newRow("cubic-degenerates-to-quadratic")
        << CoefficientList { -4, 0, 1, 0 } << 0.0 << 0.0 << 10.0 << 2.0;
    // (x-1)(x-2)(x-3)(x-4)
    QTest::newRow("quartic-four-roots")
        << CoefficientList { 24, -50, 35, -10, 1 } << 0.0 << 2.5 << 3.5 << 3.0;
    QTest::newRow("quartic-biquadratic")
        << CoefficientList { 4, 0, -5, 0, 1 } << 0.0 << -1.5 << 0.0 << -1.0;
    // Root order -1, -2, 2, 1: the first of the two quadratic factors comes first.
    QTest::newRow("quartic-root-order")
        << CoefficientList { 4, 0, -5, 0, 1 } << 0.0 << -3.0 << 3.0 << -1.0;
    QTest::newRow("quartic-no-real-root")
        << CoefficientList { 1, 0, 0, 0, 1 } << 0.0 << -10.0 << 10.0 << nan;
    QTest::newRow("quartic-degenerates-to-cubic")
        << CoefficientList { -6, 11, -6, 1, 0 } << 0.0 << 0.0 << 2.5 << 1.0;
    // (x-1)^4: the resolvent's largest root is 0, so q/sqrt(m) is 0/0 unless handled.
    QTest::newRow("quartic-fourfold-root")
        << CoefficientList { 1, -4, 6, -4, 1 } << 0.0 << 0.0 << 2.0 << 1.0;
    // Even curve 1 + x^2 + x^4 at y = 3: x^4 + x^2 - 2, whose resolvent has 0 as its only
    // real root.
    QTest::newRow("quartic-even-curve")
        << CoefficientList { 1, 0, 1, 0, 1 } << 3.0 << 0.0 << 10.0 << 1.0;
    // The target is the curve's own value at 7.5, so the expected root is known without solving
    // anything.
    QTest::newRow("quartic-monotonic-calibration")
        << CoefficientList { 0.1, 1.0, 0.01, 0.001, 0.0001 }
        << zel::polyEval({ 0.1, 1.0, 0.01, 0.001, 0.0001 }, 7.5) << 0.0 << 100.0 << 7.5;
}

void tst_Poly::polySolve()
{
    QFETCH(CoefficientList, c);
    QFETCH(double, y);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, expected);

    const double root = zel::polySolve(c, y, lo, hi);
    // NaN compares unequal to everything, itself included, so a row without a root needs its own
    // check.
    if (std::isnan(expected)) {
        QVERIFY2(std::isnan(root), qPrintable(QString::number(root, 'g', 17)));
    } else {
        QVERIFY2(std::fabs(root - expected) < 1e-9, qPrintable(QString::number(root, 'g', 17)));
    }
}

void tst_Poly::polySolveBadDegree_data()
{
    QTest::addColumn<CoefficientList>("c");
    QTest::addColumn<QString>("message");

    // The degree is the number of coefficients less one, hence -1 for an empty list.
    QTest::newRow("empty") << CoefficientList {} << "Cannot solve a polynomial of degree -1";
    QTest::newRow("constant") << CoefficientList { 1 } << "Cannot solve a polynomial of degree 0";
    QTest::newRow("quintic") << CoefficientList { 1, 2, 3, 4, 5, 6 }
                             << "Cannot solve a polynomial of degree 5";
}

void tst_Poly::polySolveBadDegree()
{
    QFETCH(CoefficientList, c);
    QFETCH(QString, message);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    QVERIFY(std::isnan(zel::polySolve(c, 0.0, -1e9, 1e9)));
}

void tst_Poly::solverRootOrder()
{
    // One array serves all the calls below, sized for the quartic, which can have four roots.
    double roots[4];
    QCOMPARE(zel::solveQuadratic(1, -3, 2, roots), 2);
    QCOMPARE(roots[0], 2.0);
    QCOMPARE(roots[1], 1.0);

    // x^2 + 2x + 1 touches zero at -1 alone; the double root is reported once.
    QCOMPARE(zel::solveQuadratic(1, 2, 1, roots), 1);
    QCOMPARE(roots[0], -1.0);

    QCOMPARE(zel::solveCubic(1, -6, 11, -6, roots), 3);
    QVERIFY(std::fabs(roots[0] - 3) < 1e-12);
    QVERIFY(std::fabs(roots[1] - 1) < 1e-12);
    QVERIFY(std::fabs(roots[2] - 2) < 1e-12);

    // Scaling the polynomial must not change anything.
    QCOMPARE(zel::solveCubic(-2, 12, -22, 12, roots), 3);
    QVERIFY(std::fabs(roots[0] - 3) < 1e-12);

    QCOMPARE(zel::solveQuartic(1, -10, 35, -50, 24, roots), 4);
    // The quartic's own order is not asserted here. After sorting, entry i must be i + 1.
    QList<double> sorted(roots, roots + 4);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 4; ++i)
        QVERIFY(std::fabs(sorted[i] - (i + 1)) < 1e-9);
}

void tst_Poly::solveCubicRepeatedRoots_data()
{
    QTest::addColumn<double>("r1");
    QTest::addColumn<double>("r2");
    QTest::addColumn<double>("r3");

    // Nearly repeated roots drive the discriminant to a few ulps around 0, where the
    // trigonometric branch must still give finite roots.
    QTest::newRow("double-1-2") << 1.0 << 1.0 << 2.0;
    QTest::newRow("double-0.1-0.3") << 0.1 << 0.1 << 0.3;
    QTest::newRow("double-negative") << -2.5 << -2.5 << 4.0;
    QTest::newRow("close-pair") << 1.0 << 1.0 + 1e-7 << -3.0;
    QTest::newRow("triple") << 2.0 << 2.0 << 2.0;
    QTest::newRow("distinct-fractions") << 0.3 << 0.7 << 1.9;
}

void tst_Poly::solveCubicRepeatedRoots()
{
    QFETCH(double, r1);
    QFETCH(double, r2);
    QFETCH(double, r3);

    // Expands (x - r1)(x - r2)(x - r3). For the roots 1, 1, 2 this gives b = -4, c = 5 and d = -2.
    const double b = -(r1 + r2 + r3);
    const double c = r1 * r2 + r1 * r3 + r2 * r3;
    const double d = -r1 * r2 * r3;
    double roots[3];
    const int count = zel::solveCubic(1, b, c, d, roots);
    QVERIFY(count >= 1);
    const double expected[] = { r1, r2, r3 };
    // Rounding decides whether a repeated root is reported once or more often, so neither the
    // count nor the positions are fixed. Each root found is compared with the nearest expected one
    // instead.
    for (int i = 0; i < count; ++i) {
        QVERIFY2(std::isfinite(roots[i]), qPrintable(QString::number(roots[i])));
        double nearest = std::numeric_limits<double>::infinity();
        for (double e : expected)
            nearest = std::min(nearest, std::fabs(roots[i] - e));
        // The bound is loose because a repeated root magnifies rounding errors: an error of 1e-16
        // in the polynomial can move a double root by about 1e-8 and a triple one by about 5e-6.
        QVERIFY2(nearest < 1e-4, qPrintable(QString::number(roots[i], 'g', 17)));
    }
}

void tst_Poly::solveQuarticRoundTrip_data()
{
    QTest::addColumn<CoefficientList>("c"); // ascending, degree 4

    // The roots are -0.5, 0.5, 1.5 and 2.5, placed evenly around 1.
    QTest::newRow("shifted-roots") << CoefficientList { -0.9375, 1.0, 3.5, -4.0, 1.0 };
    // x^4 + x^2 - 2 = (x^2 - 1)(x^2 + 2), so only -1 and 1 are real.
    QTest::newRow("two-real-two-complex") << CoefficientList { -2, 0, 1, 0, 1 };
    QTest::newRow("scaled") << CoefficientList { 48, -100, 70, -20, 2 };
    QTest::newRow("small-leading") << CoefficientList { -1, 1, 0.5, 0.01, 1e-4 };
}

void tst_Poly::solveQuarticRoundTrip()
{
    QFETCH(CoefficientList, c);
    double roots[4];
    // The list is ascending and the solver wants the highest power first, so the entries are
    // passed in reverse.
    const int count = zel::solveQuartic(c[4], c[3], c[2], c[1], c[0], roots);
    // With no roots the loop below would check nothing and the test would pass.
    QVERIFY(count > 0);
    for (int i = 0; i < count; ++i) {
        const double residual = zel::polyEval(c, roots[i]);
        QVERIFY2(std::fabs(residual) < 1e-7,
                 qPrintable(QStringLiteral("root %1 residual %2").arg(roots[i]).arg(residual)));
    }
}

QTEST_GUILESS_MAIN(tst_Poly)
#include "tst_poly.moc"
