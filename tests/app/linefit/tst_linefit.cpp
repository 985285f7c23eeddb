#include "app/bubblepoint/linefit.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(ExperimentSamples)

namespace {

// n samples one second apart from t0: pressure x = x0 + rate · i, flow y = f(i).
template <typename Flow>
ExperimentSamples ramp(int n, double t0, double x0, double rate, Flow flow)
{
    ExperimentSamples samples;
    for (int i = 0; i < n; ++i)
        samples.push_back({ x0 + rate * i, flow(i), t0 + i });
    return samples;
}

constexpr SampleField X = &ExperimentSample::x;
constexpr SampleField Y = &ExperimentSample::y;
constexpr SampleField T = &ExperimentSample::t;

} // namespace

class tst_LineFit : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void fitLine_data();
    void fitLine();
    void largeTimeStamps();
    void correctFlowNeedsTwentySamples();
    void correctFlowCompensatesTheRate();
    void correctFlowWithoutRampIsNotFinite();
    void findCrossing_data();
    void findCrossing();
};

void tst_LineFit::fitLine_data()
{
    QTest::addColumn<ExperimentSamples>("samples");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<double>("intercept");
    QTest::addColumn<double>("slope");
    const ExperimentSamples line = ramp(9, 0, 0, 1, [](int i) { return 2.0 * i - 3.0; });
    QTest::newRow("exact line") << line << 0 << 8 << -3.0 << 2.0;
    QTest::newRow("two samples") << ExperimentSamples { { 1, 5, 0 }, { 3, 9, 1 } } << 0 << 1
                                 << 3.0 << 2.0;
    QTest::newRow("one sample") << line << 4 << 4 << 0.0 << 0.0;
    QTest::newRow("first after last") << line << 5 << 2 << 0.0 << 0.0;
    // Symmetric noise about y = 1 + 0.5 x: least squares recovers the line.
    ExperimentSamples noisy;
    for (int i = 0; i < 8; ++i)
        noisy.push_back({ double(i), 1 + 0.5 * i + (i % 2 ? 0.25 : -0.25), 0 });
    QTest::newRow("noisy") << noisy << 0 << 7 << 1.0 - 3.5 / 42 << 0.5 + 1.0 / 42;
    QTest::newRow("window") << line << 3 << 6 << -3.0 << 2.0;
}

void tst_LineFit::fitLine()
{
    QFETCH(ExperimentSamples, samples);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(double, intercept);
    QFETCH(double, slope);
    const LineFit fit = ::fitLine(samples, first, last, X, Y);
    QVERIFY2(qAbs(fit.intercept - intercept) < 1e-12,
             qPrintable(QString::number(fit.intercept, 'g', 17)));
    QVERIFY2(qAbs(fit.slope - slope) < 1e-12, qPrintable(QString::number(fit.slope, 'g', 17)));
}

// Sums about the median point keep a pressure ramp over time stamps near 1.7e9 s exact to
// far better than a naive sum of t² would.
void tst_LineFit::largeTimeStamps()
{
    const double t0 = 1.7e9 + 0.25;
    const ExperimentSamples samples
        = ramp(600, t0, 2.0, 0.003, [](int i) { return 10.0 + 0.001 * i; });
    const LineFit pressure = ::fitLine(samples, 0, 599, T, X);
    QVERIFY(qAbs(pressure.slope - 0.003) < 1e-12);
    QVERIFY(qAbs(pressure.slope * t0 + pressure.intercept - 2.0) < 1e-5);
    const LineFit flow = ::fitLine(samples, 100, 120, T, Y);
    QVERIFY(qAbs(flow.slope - 0.001) < 1e-11);
    // Equal abscissae: not finite, not guarded.
    const ExperimentSamples still { { 1, 1, t0 }, { 1, 2, t0 + 1 }, { 1, 3, t0 + 2 } };
    QVERIFY(!std::isfinite(::fitLine(still, 0, 2, X, Y).slope));
}

void tst_LineFit::correctFlowNeedsTwentySamples()
{
    const auto flow = [](int) { return 5.0; };
    QTest::ignoreMessage(QtWarningMsg, "[bp] Not enough data to correct the flow");
    QVERIFY(!correctFlow(ramp(19, 1.7e9, 0, 0.1, flow)));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[bp\\] Baseflow 5$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[bp\\] Detected pressure slope 0.1"));
    const ExperimentSamples twenty = ramp(20, 1.7e9, 0, 0.1, flow);
    const std::optional<CorrectedFlow> corrected = correctFlow(twenty);
    QVERIFY(corrected);
    // Ten samples, from the inputs 5 … 14, pressure and time unchanged; a constant rate leaves
    // the flow as it was.
    QCOMPARE(corrected->samples.size(), std::size_t(10));
    QCOMPARE(corrected->points.size(), 10);
    for (int j = 0; j < 10; ++j) {
        const ExperimentSample &in = twenty[std::size_t(j + 5)];
        const ExperimentSample &out = corrected->samples[std::size_t(j)];
        QCOMPARE(out.x, in.x);
        QCOMPARE(out.t, in.t);
        QVERIFY(qAbs(out.y - 5.0) < 1e-9);
        QCOMPARE(corrected->points[j], QPointF(out.x, out.y));
    }
}

// The ramp slows to half its starting rate after sample 40: the flow there gets half the
// baseline flow added.
void tst_LineFit::correctFlowCompensatesTheRate()
{
    ExperimentSamples samples;
    double x = 0;
    for (int i = 0; i < 100; ++i) {
        samples.push_back({ x, 2.0 + 0.01 * i, 1.7e9 + i });
        x += i < 40 ? 0.2 : 0.1;
    }
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[bp\\] Baseflow 2$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[bp\\] Detected pressure slope 0.2"));
    const std::optional<CorrectedFlow> corrected = correctFlow(samples);
    QVERIFY(corrected);
    QCOMPARE(corrected->samples.size(), std::size_t(90));
    // Sample 10 of the input (first output) lies on the steady start ramp.
    QVERIFY(qAbs(corrected->samples[5].y - samples[10].y) < 1e-6);
    // Output j is input j + 5; input 80 has the slow rate over its whole window.
    const double expected = (0.2 - 0.1) / 0.2 * 2.0 + samples[80].y;
    QVERIFY(qAbs(corrected->samples[75].y - expected) < 1e-6);
}

void tst_LineFit::correctFlowWithoutRampIsNotFinite()
{
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[bp\\] Baseflow"));
    QTest::ignoreMessage(QtDebugMsg, "[bp] Detected pressure slope 0");
    const std::optional<CorrectedFlow> corrected
        = correctFlow(ramp(30, 1.7e9, 4, 0, [](int i) { return 1.0 + i; }));
    QVERIFY(corrected);
    for (const ExperimentSample &s : corrected->samples)
        QVERIFY(!std::isfinite(s.y));
}

void tst_LineFit::findCrossing_data()
{
    QTest::addColumn<ExperimentSamples>("samples");
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("slope");
    // Flat at 1 until x = 10, then rising by 2 per unit of x.
    const ExperimentSamples knee
        = ramp(30, 0, 0, 1, [](int i) { return i <= 10 ? 1.0 : 1.0 + 2.0 * (i - 10); });
    QTest::newRow("inside a segment") << knee << 22.0 << true << 20.5 << 2.0;
    // A level equal to a sample's flow takes the segment that ends there (r = 1).
    QTest::newRow("on a sample") << knee << 21.0 << true << 20.0 << 2.0;
    QTest::newRow("never reached") << knee << 100.0 << false << 0.0 << 0.0;
    QTest::newRow("one sample") << ExperimentSamples { { 0, 0, 0 } } << 0.0 << false << 0.0
                                << 0.0;
    // Up, down and up again: the first crossing from the start counts.
    ExperimentSamples zigzag;
    for (int i = 0; i < 40; ++i)
        zigzag.push_back({ double(i), i < 20 ? double(i) : 40.0 - i, double(i) });
    QTest::newRow("first crossing") << zigzag << 3.5 << true << 3.5 << 1.0;
    // Falling flow: crosses, but the local slope is negative.
    const ExperimentSamples falling = ramp(30, 0, 0, 1, [](int i) { return 30.0 - i; });
    QTest::newRow("negative slope") << falling << 10.5 << false << 0.0 << 0.0;
}

void tst_LineFit::findCrossing()
{
    QFETCH(ExperimentSamples, samples);
    QFETCH(double, level);
    QFETCH(bool, found);
    QFETCH(double, x0);
    QFETCH(double, slope);
    const std::optional<Crossing> crossing = ::findCrossing(samples, level);
    QCOMPARE(bool(crossing), found);
    if (!found)
        return;
    QVERIFY(qAbs(crossing->x0 - x0) < 1e-12);
    QVERIFY2(qAbs(crossing->slope - slope) < 1e-9, qPrintable(QString::number(crossing->slope)));
}

QTEST_GUILESS_MAIN(tst_LineFit)

#include "tst_linefit.moc"
