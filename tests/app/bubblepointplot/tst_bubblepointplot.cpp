#include "../bubblepointexperiment/bubblepointrig.h"

#include "zel/core/script/scriptextensions.h"
#include "zel/sampleplot/sampleplot.h"
#include "zel/sampleplot/sampleplotaxis.h"

#include <QDir>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

using namespace bptest;

namespace {

bool near(QColor actual, QColor expected, int tolerance = 70)
{
    return qAbs(actual.red() - expected.red()) <= tolerance
            && qAbs(actual.green() - expected.green()) <= tolerance
            && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

const QColor red(220, 0, 0);
const QColor blue(0, 0, 220);

} // namespace

// One result series holding the drawings of four analyses over four windows of one log: a
// good threshold analysis, one with the threshold on the baseline (bp −∞), one whose data
// tangent has a NaN slope (bp NaN) and one with a pressure that stands still at the start
// (corrected flows not finite). Plotted over the pressure, the good drawings show; the others
// neither crash nor hang the plot.
class tst_BubblepointPlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { zel::registerScriptExtensions(); }
    void degenerateDrawings();
};

void tst_BubblepointPlot::degenerateDrawings()
{
    Rig rig;
    rig.output->guiData()->setColor(red);
    const QVariantMap style { { "styleColor", "#ff0000dc" },
                              { "styleValid", true },
                              { "styleLineWidth", 3 } };
    // Window 1: the rig's ramp.
    rig.fill(600);
    // Window 2, 1000 s later: the same ramp again.
    for (int i = 0; i < 600; ++i) {
        const double p = 10.0 * i / 599;
        rig.x->append(Rig::t0 + 1000 + i, p);
        rig.y->append(Rig::t0 + 1000 + i, logisticFlow(p));
    }
    // Window 3: the pressure stops at 5 while the flow rises.
    for (int i = 0; i < 300; ++i) {
        rig.x->append(Rig::t0 + 2000 + i, i < 150 ? i / 30.0 : 5.0);
        rig.y->append(Rig::t0 + 2000 + i, i < 150 ? 1.0 : 1.0 + 0.02 * (i - 150));
    }
    // Window 4: no pressure rate over the first 30 samples.
    for (int i = 0; i < 300; ++i) {
        rig.x->append(Rig::t0 + 3000 + i, i < 30 ? 0.0 : i / 30.0);
        rig.y->append(Rig::t0 + 3000 + i, 1.0 + 0.001 * i);
    }
    // The result series needs samples to be plotted; gaps draw no line of their own.
    rig.r->append(Rig::t0, qQNaN());
    rig.r->append(Rig::t0 + 4000, qQNaN());

    LogCapture log;
    auto run = [&](double begin, double end, auto configure) {
        auto e = rig.experiment(end);
        e->setTimeBegin(begin);
        e->setStyle(style);
        e->setFlowSource(Bubblepoint::FsOriginal);
        configure(*e);
        e->bubblepoint();
        return e->bp();
    };
    const double good = run(Rig::t0, Rig::t0 + 599, [](BubblepointExperiment &) {});
    QVERIFY(std::isfinite(good));
    const double onBaseline = run(Rig::t0 + 1000, Rig::t0 + 1599,
                                  [](BubblepointExperiment &e) { e.setPctOfBaseline(0); });
    QCOMPARE(onBaseline, -qInf());
    const double nanSlope = run(Rig::t0 + 2000, Rig::t0 + 2299, [](BubblepointExperiment &e) {
        // The level 130 % of the flat start lies where 11 samples around it share one x.
        e.setMethod(Bubblepoint::MethodCornerAdaptive);
        e.setPctOfBaseline(30);
    });
    QVERIFY(std::isnan(nanSlope));
    run(Rig::t0 + 3000, Rig::t0 + 3299,
        [](BubblepointExperiment &e) { e.setFlowSource(Bubblepoint::FsCorrected); });
    const auto polylines = rig.annotations<zel::SampleAnnotationPolyline>();
    QVERIFY(std::any_of(polylines.begin(), polylines.end(), [](auto *p) {
        return std::any_of(p->points().begin(), p->points().end(),
                           [](QPointF q) { return !std::isfinite(q.y()); });
    }));
    const auto bars = rig.annotations<zel::SampleAnnotationVerticalBar>();
    QCOMPARE(bars.size(), 3);
    QVERIFY(std::isinf(bars[1]->x()));
    QVERIFY(std::isnan(bars[2]->x()));

    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(800, 500);
    auto *plot = new zel::SamplePlot(window.contentItem());
    plot->setSize(QSizeF(800, 500));
    plot->setArea(QRectF(50, 20, 700, 440));
    plot->setPrimaryColor(Qt::transparent);
    plot->setSecondaryColor(Qt::transparent);
    plot->setAxisColor(Qt::transparent);
    plot->axisX()->setType(zel::SamplePlotAxis::Linear);
    plot->setXAxisData(rig.x);
    plot->setView(QRectF(0, 0, 10, 6));
    plot->setTimeMin(Rig::t0 - 10);
    plot->setTimeMax(Rig::t0 + 4000);
    plot->appendSeries(rig.r);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grabWindow();
    QVERIFY(!image.isNull());
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/bubblepointplot.png")));
    auto at = [&](double x, double y) {
        return image.pixelColor(int(std::lround(plot->xproj(x))),
                                int(std::lround(plot->yproj(y))));
    };
    // The good analysis: its marker over the full height and its model curve on the rise.
    QVERIFY2(near(at(good, 5.5), blue), qPrintable(at(good, 5.5).name()));
    const double p9 = logisticFlow(9.0);
    bool curve = false;
    for (double dy = -0.3; dy <= 0.3; dy += 0.01)
        curve = curve || near(at(9.0, p9 + dy), red);
    QVERIFY(curve);
    // Far from every finite drawing the plot stays white.
    QVERIFY(near(at(2.0, 4.0), Qt::white, 10));
}

QTEST_MAIN(tst_BubblepointPlot)

#include "tst_bubblepointplot.moc"
