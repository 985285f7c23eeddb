/*
 * Runs the bubble-point analysis on real parameter histories and checks its value, fitted
 * parameters, log messages and drawings. A Rig holds the pressure, flow and result series, its
 * experiment() connects them to a new BubblepointExperiment, a test changes some settings, and
 * bubblepoint() does the work. Results are then read from the experiment and from the annotations
 * of the result history. A LogCapture has to be in place before the call whose messages are
 * examined. Most expected numbers follow from the rig's flow curve: baseline 1, step 4, centre 7
 * and width 0.3.
 */
#include "bubblepointrig.h"

#include "app/bubblepoint/solverlog.h"
#include "zel/core/script/scriptextensions.h"

#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

#include <unistd.h>

using namespace bptest;
using Setup = std::function<void(Rig &, BubblepointExperiment &)>;
// Makes the function type known to QVariant, which the data table needs to hold a setup per row
// and hand it to QFETCH.
Q_DECLARE_METATYPE(Setup)

namespace {

const double inf = std::numeric_limits<double>::infinity();
// The time of the last sample of fill(600), which are one second apart and start at t0, so the
// window takes in all 600.
const double tEnd = Rig::t0 + 599;

// What bp must look like afterwards.
enum class Bp { Zero, Any, Finite, NotFinite, NegInf };

// Runs `body` with the process's stderr sent to a file; returns what was written there.
template <typename Body>
QByteArray stderrOf(Body body)
{
    QTemporaryFile file;
    // The text returned here is not empty, so a caller that expects silence fails with it as the
    // message; the body is not run.
    if (!file.open())
        return "cannot open a temporary file";
    // Works on the file descriptor, so it also catches libraries that bypass Qt's logging.
    // Flushing before the switch keeps older buffered text out of the file, and flushing before
    // the restore gets the body's own text into it.
    fflush(stderr);
    const int saved = dup(2);
    dup2(file.handle(), 2);
    body();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // Descriptor 2 was a duplicate and shares its position with the file, which is at the end
    // after writing; without going back nothing would be read.
    file.seek(0);
    return file.readAll();
}

} // namespace

class tst_BubblepointExperiment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { zel::registerScriptExtensions(); }
    // Runs after each test function and each data row, so a clock set in one cannot reach the
    // next.
    void cleanup() { zel::TimeBase::resetTestClock(); }

    void defaultsAndChangeRules();
    void style();
    void collection();
    void analysis_data();
    void analysis();
    void thresholdFindsTheKnee();
    void automaticChoice();
    void repeatedCallReplacesItsDrawings();
    void parametersRemovedBetweenCalls();
    void solverStaysOffStderr();
};

void tst_BubblepointExperiment::defaultsAndChangeRules()
{
    Rig rig;
    BubblepointExperiment e;
    QCOMPARE(e.parent(), nullptr);
    QCOMPARE(e.function(), Bubblepoint::FnLogistic);
    QCOMPARE(e.method(), Bubblepoint::MethodThreshold);
    QCOMPARE(e.flowSource(), Bubblepoint::FsCorrected);
    QCOMPARE(e.timeBegin(), 0.0);
    QCOMPARE(e.timeEnd(), 0.0);
    QCOMPARE(e.pctOfBaseline(), 0.0);
    QCOMPARE(e.bp(), 0.0);
    QCOMPARE(e.bounds(), QRectF());
    QVERIFY(e.parameters().isEmpty());
    // Id 0 is the handle that refers to no parameter, which is also what resetXdata() has to
    // restore.
    QCOMPARE(e.xdata().handle().id(), 0u);

    // The signals in declaration order: a property's notifier is its name plus "Changed".
    const QMetaObject *mo = e.metaObject();
    QStringList names;
    // Starting at propertyOffset() leaves out what QObject declares. A property without a notifier
    // would give an empty name and fail the comparison.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        QCOMPARE(QString(p.notifySignal().name()), QString(p.name()) + "Changed");
        names << p.name();
    }
    QCOMPARE(names,
             QStringList({ "function", "xdata", "ydata", "result", "timeBegin", "timeEnd",
                           "pctOfBaseline", "method", "parameters", "bp", "bounds",
                           "flowSource", "style" }));
    QVERIFY(mo->property(mo->indexOfProperty("xdata")).isResettable());

    QSignalSpy x(&e, &BubblepointExperiment::xdataChanged);
    QSignalSpy bp(&e, &BubblepointExperiment::bpChanged);
    QSignalSpy params(&e, &BubblepointExperiment::parametersChanged);
    QSignalSpy bounds(&e, &BubblepointExperiment::boundsChanged);
    QSignalSpy style(&e, &BubblepointExperiment::styleChanged);
    // Another handle to the same parameter, even without an engine behind it, is no change.
    e.setXdata(rig.handle(rig.pressure.get()));
    // Two sets count as one change, so the comparison goes by the parameter handle and not by the
    // engine pointer. Of the two resets only the first changes anything, which makes 2 in total.
    e.setXdata(zel::SParameter(zel::ParamHandle(rig.pressure->handle()), nullptr));
    QCOMPARE(x.size(), 1);
    e.resetXdata();
    e.resetXdata();
    QCOMPARE(x.size(), 2);
    QCOMPARE(e.xdata().handle().id(), 0u);

    // 0 is already the value, so it is silent, while NaN is unequal even to itself and is
    // announced both times. The lists behave alike: one signal for {1, 2} and two for the pair
    // with NaN, 3 in all.
    e.setBp(0);
    e.setBp(qQNaN());
    e.setBp(qQNaN());
    QCOMPARE(bp.size(), 2);
    e.setParameters({ 1, 2 });
    e.setParameters({ 1, 2 });
    e.setParameters({ 1, qQNaN() });
    e.setParameters({ 1, qQNaN() });
    QCOMPARE(params.size(), 3);
    // Rectangles that differ by 1e-14 count as equal, so rounding noise in the bounds causes no
    // signal.
    e.setBounds(QRectF(0, 0, 1, 1));
    e.setBounds(QRectF(1e-14, 0, 1, 1 + 1e-14));
    QCOMPARE(bounds.size(), 1);
    // The same style in other words is no change.
    e.setStyle({ { "styleLineWidth", 1.0 } });
    e.setStyle({ { "other", 3 } });
    QCOMPARE(style.size(), 0);
    // Six digits mean full opacity, so ff0000 and ffff0000 name the same colour, and line width 1
    // is the default. The comparison is made on the style read from the map, not on the map.
    e.setStyle({ { "styleColor", "#ff0000" } });
    QCOMPARE(style.size(), 1);
    e.setStyle({ { "styleColor", "#ffff0000" }, { "styleLineWidth", 1 } });
    QCOMPARE(style.size(), 1);
}

void tst_BubblepointExperiment::style()
{
    // An empty map is valid input: the style read back still has its four keys, filled with
    // defaults, and an unset colour reads as the name of an invalid QColor.
    BubblepointExperiment e;
    e.setStyle({});
    const QVariantMap empty = e.style();
    QCOMPARE(empty.size(), 4);
    QCOMPARE(empty.value("styleLineWidth").toDouble(), 1.0);
    QCOMPARE(empty.value("styleDashed").toBool(), false);
    QCOMPARE(empty.value("styleValid").toBool(), false);
    QCOMPARE(empty.value("styleColor").toString(), QColor().name(QColor::HexArgb));

    e.setStyle({ { "styleColor", "#80102030" },
                 { "styleLineWidth", 2.5 },
                 { "styleDashed", true },
                 { "styleValid", true } });
    const QVariantMap set = e.style();
    QCOMPARE(set.value("styleColor").toString(), QString("#80102030"));
    QCOMPARE(set.value("styleLineWidth").toDouble(), 2.5);
    QCOMPARE(set.value("styleDashed").toBool(), true);
    QCOMPARE(set.value("styleValid").toBool(), true);
    // Text that is no colour gives the same result as no colour, without an error.
    e.setStyle({ { "styleColor", "no colour" } });
    QCOMPARE(e.style().value("styleColor").toString(), QColor().name(QColor::HexArgb));
}

// y samples 0.2 s apart: every third is taken, the two between counted as skipped; samples
// where x is not a number yet are dropped without counting; bounds follow the samples.
void tst_BubblepointExperiment::collection()
{
    Rig rig;
    for (int i = 0; i < 31; ++i) {
        const double t = Rig::t0 + 0.2 * i;
        // The pressure encodes the index, so -16 below means sample 6. It stays negative so that
        // bounds starting from 0 instead of from the first sample would be noticed.
        rig.x->append(t, i < 6 ? qQNaN() : -10.0 - i);
        rig.y->append(t, i == 20 ? inf : 0.5 * i);
    }
    auto e = rig.experiment(Rig::t0 + 6);
    e->setFlowSource(Bubblepoint::FsOriginal);
    // Value 7 is no known method, so the samples are collected but no bubble point is solved for;
    // this test looks at the collection alone.
    e->setMethod(Bubblepoint::Method(7));
    LogCapture log;
    e->bubblepoint();
    // i = 0 … 5 have no x yet: dropped, not counted. Then i = 6, 9, …, 30 are taken and the
    // two between each pair skipped (the infinite flow at i = 20 among them).
    QList<double> xs;
    for (const ExperimentSample &s : e->samples())
        xs << s.x;
    QCOMPARE(xs, QList<double>({ -16, -19, -22, -25, -28, -31, -34, -37, -40 }));
    // Indices 6 to 30 are 25 samples with a pressure: 9 taken and 16 skipped.
    QVERIFY(log.all.contains("[bp] Samples: 9 Skipped 16"));
    // Flow runs from 0.5 * 6 = 3 to 0.5 * 30 = 15. The infinite flow was skipped, so it does not
    // reach the bounds.
    QCOMPARE(e->bounds(), QRectF(QPointF(-40, 3), QPointF(-16, 15)));
    QCOMPARE(e->samples().front().t, Rig::t0 + 0.2 * 6);

    // 0.5 s apart: all taken.
    Rig even;
    // Together with the first part this brackets the spacing: a sample 0.4 s after the last one
    // taken is skipped, one 0.5 s after it is taken.
    for (int i = 0; i < 5; ++i) {
        even.x->append(Rig::t0 + 0.5 * i, i);
        even.y->append(Rig::t0 + 0.5 * i, i);
    }
    auto f = even.experiment(Rig::t0 + 2);
    f->setMethod(Bubblepoint::Method(7));
    f->bubblepoint();
    QCOMPARE(f->samples().size(), std::size_t(5));

    // The pressure series starts late and ends early: flow samples outside it have no
    // pressure and are dropped, uncounted, instead of taking a pressure extrapolated from the
    // first or last two (which would reach below the smallest value logged, 0).
    Rig late;
    // Pressure exists from 1 s to 3 s, flow from 0 s to 5 s. The flow samples at 1, 1.5, 2, 2.5
    // and 3 s remain, with flow 2 to 6; extrapolating back to 0 s would have given a pressure of
    // -6.
    for (int i = 0; i <= 4; ++i)
        late.x->append(Rig::t0 + 1 + 0.5 * i, 3.0 * i);
    for (int i = 0; i <= 10; ++i)
        late.y->append(Rig::t0 + 0.5 * i, i);
    auto g = late.experiment(Rig::t0 + 5);
    g->setMethod(Bubblepoint::Method(7));
    // This capture takes over from the earlier one, so the sample count below can come only from
    // the second analysis.
    LogCapture lateLog;
    g->bubblepoint();
    QList<double> pressures;
    for (const ExperimentSample &s : g->samples())
        pressures << s.x;
    QCOMPARE(pressures, QList<double>({ 0, 3, 6, 9, 12 }));
    QVERIFY(lateLog.all.contains("[bp] Samples: 5 Skipped 0"));
    QCOMPARE(g->bounds(), QRectF(QPointF(0, 2), QPointF(12, 6)));
}

void tst_BubblepointExperiment::analysis_data()
{
    // A setup breaks or changes one thing on an otherwise good rig. The other columns are the
    // warnings in order, the kind of bubble point and the drawings in order of creation.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<int>("bp");
    QTest::addColumn<QStringList>("drawn");

    const QStringList untouched { "point" }; // the earlier drawing in the window stays
    const QString init = QStringLiteral("BubblepointExperiment::initialize [bp] Error: ");
    const QString noData = QStringLiteral("[bp] Given time domain has no data.");
    // The enum is stored as int because the column is declared as int; analysis() casts it back.
    auto row = [](const char *name, Setup setup, QStringList warnings, Bp bp,
                  QStringList drawn) {
        QTest::newRow(name) << setup << warnings << int(bp) << drawn;
    };

    row("no y", [](Rig &, BubblepointExperiment &e) { e.resetYdata(); },
        { init + "Missing y data" }, Bp::Zero, untouched);
    row("y not logged",
        [](Rig &rig, BubblepointExperiment &e) {
            // The parameter lives on without its history, which has to be reported just like a
            // missing parameter.
            rig.flow->destroyComponent(zel::Parameter::CID_History);
            Q_UNUSED(e);
        },
        { init + "Missing y data" }, Bp::Zero, untouched);
    row("no x", [](Rig &, BubblepointExperiment &e) { e.resetXdata(); },
        { init + "Missing x data" }, Bp::Zero, untouched);
    // Deletes the parameter while the experiment still holds its handle, so the handle must
    // resolve to nothing instead of to freed memory.
    row("x parameter gone", [](Rig &rig, BubblepointExperiment &) { rig.pressure.reset(); },
        { init + "Missing x data" }, Bp::Zero, untouched);
    row("inverted window",
        [](Rig &, BubblepointExperiment &e) { e.setTimeBegin(e.timeEnd() + 1); },
        { init + "Time domain is inverted" }, Bp::Zero, untouched);
    row("window after the data",
        [](Rig &, BubblepointExperiment &e) {
            e.setTimeBegin(Rig::t0 + 1000);
            e.setTimeEnd(Rig::t0 + 2000);
        },
        { noData }, Bp::Zero, untouched);
    row("default window before the data",
        [](Rig &, BubblepointExperiment &e) {
            e.setTimeBegin(0);
            e.setTimeEnd(0);
        },
        { noData }, Bp::Zero, untouched);
    row("no x data in the window",
        [](Rig &rig, BubblepointExperiment &) {
            // The two NaN samples span the whole window, so the series covers it in time yet has
            // no number to offer: this is the case of no usable pressure, not of a series that
            // ends early.
            rig.x->clear();
            rig.x->append(Rig::t0, qQNaN());
            rig.x->append(Rig::t0 + 1000, qQNaN());
        },
        { noData }, Bp::Zero, untouched);
    // The expected drawings no longer contain the earlier point: once the window has data, what
    // was drawn in it is replaced. The leading polyline comes with the corrected flow and is
    // absent where a row selects the original flow.
    row("threshold, corrected", [](Rig &, BubblepointExperiment &) {}, {}, Bp::Finite,
        { "polyline", "line", "polyline", "bar" });
    row("corner",
        [](Rig &, BubblepointExperiment &e) {
            e.setFlowSource(Bubblepoint::FsOriginal);
            e.setMethod(Bubblepoint::MethodCorner);
        },
        {}, Bp::Finite, { "line", "polyline", "bar" });
    row("corner, adaptive",
        [](Rig &, BubblepointExperiment &e) {
            // The adaptive method draws a second line where the other two methods draw the model
            // curve.
            e.setFlowSource(Bubblepoint::FsOriginal);
            e.setMethod(Bubblepoint::MethodCornerAdaptive);
        },
        {}, Bp::Finite, { "line", "line", "bar" });
    row("adaptive, level never reached",
        [](Rig &, BubblepointExperiment &e) {
            // As 10 % means 1.1 times the baseline, 1000 % asks for 11 times a baseline near 1,
            // while the rig's logged flow levels off near 5.
            e.setMethod(Bubblepoint::MethodCornerAdaptive);
            e.setPctOfBaseline(1000);
        },
        { "[bp] Solve: Unable to find the bubblepoint." }, Bp::Zero, { "polyline" });
    row("method 7", [](Rig &, BubblepointExperiment &e) { e.setMethod(Bubblepoint::Method(7)); },
        {}, Bp::Zero, { "polyline" });
    row("function 42",
        [](Rig &, BubblepointExperiment &e) { e.setFunction(Bubblepoint::Function(42)); },
        { "[bp] Unknown model function 42" }, Bp::Zero, { "polyline" });
    row("corner, function 42",
        [](Rig &, BubblepointExperiment &e) {
            // With the original flow there is no curve to draw before the fit fails, so the list
            // ends up empty: the earlier point is gone and nothing takes its place.
            e.setMethod(Bubblepoint::MethodCorner);
            e.setFlowSource(Bubblepoint::FsOriginal);
            e.setFunction(Bubblepoint::Function(42));
        },
        { "[bp] Unknown model function 42" }, Bp::Zero, {});
    // The threshold on the baseline: the logistic inverse gives −∞, and all is drawn.
    row("threshold 0 %",
        [](Rig &, BubblepointExperiment &e) {
            e.setPctOfBaseline(0);
            e.setFlowSource(Bubblepoint::FsOriginal);
        },
        {}, Bp::NegInf, { "line", "polyline", "bar" });
    row("19 samples, corrected",
        [](Rig &, BubblepointExperiment &e) {
            // Seconds 400 to 418 are 19 samples, too few for the correction, but the analysis goes
            // on without it. The earlier point at second 10 lies outside this window and stays.
            // The pressure here starts at about 6.68, above the knee near 5.90, so no particular
            // value is asked for.
            e.setTimeBegin(Rig::t0 + 400);
            e.setTimeEnd(Rig::t0 + 418);
        },
        { "[bp] Not enough data to correct the flow" }, Bp::Any,
        { "point", "line", "polyline", "bar" });
    // One sample: a box of zero width and height; the solver pins p2 and p3 on their bounds.
    row("one sample",
        [](Rig &, BubblepointExperiment &e) {
            e.setFlowSource(Bubblepoint::FsOriginal);
            e.setTimeEnd(Rig::t0);
        },
        {}, Bp::NotFinite, { "point", "line", "polyline", "bar" });
    row("pressure rate 0 at the start",
        [](Rig &rig, BubblepointExperiment &) {
            // Pressure rests at 0 for 30 samples and then follows the usual ramp from about 0.50.
            // The corrected curve is drawn, but the bubble point is 0 and no warning is given.
            rig.x->clear();
            for (int i = 0; i < 600; ++i)
                rig.x->append(Rig::t0 + i, i < 30 ? 0.0 : 10.0 * i / 599);
        },
        {}, Bp::Zero, { "polyline" });
    // The experiment loses its link to the result series, so it can neither draw there nor clear
    // the earlier point, yet it still has to compute the value.
    row("no result history", [](Rig &, BubblepointExperiment &e) { e.resetResult(); },
        {}, Bp::Finite, untouched);
}

// Each condition of the analysis on a rig with an earlier drawing (a point) in the window
// and a bubble point from an earlier call.
void tst_BubblepointExperiment::analysis()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, warnings);
    QFETCH(int, bp);
    QFETCH(QStringList, drawn);
    Rig rig;
    rig.fill(600);
    // Lies 10 s into the usual window, so its survival tells whether an analysis got as far as
    // clearing the old drawings.
    rig.r->annotations()->add(std::make_unique<zel::SampleAnnotationPoint>(
            Rig::t0 + 10, Rig::t0 + 10, 1, zel::LineStyle(), QPointF(1, 1), QString(), 0, 0));
    auto e = rig.experiment(tEnd);
    // A value that no row expects. If a failed call left it in place, the comparison with 0 would
    // show it.
    e->setBp(99);
    const QList<qreal> earlier { 1, 2, 3, 4 };
    e->setParameters(earlier);
    // Runs after the defaults so that it can override any of them, and before the capture so that
    // its own messages do not count.
    setup(rig, *e);

    LogCapture log;
    e->bubblepoint();
    QCOMPARE(log.ownWarnings(), warnings);
    switch (Bp(bp)) {
    case Bp::Zero:
        QCOMPARE(e->bp(), 0.0);
        break;
    case Bp::Any:
        break;
    case Bp::Finite:
        QVERIFY2(std::isfinite(e->bp()) && e->bp() != 0 && e->bp() != 99,
                 qPrintable(QString::number(e->bp())));
        break;
    case Bp::NotFinite:
        QVERIFY2(!std::isfinite(e->bp()), qPrintable(QString::number(e->bp())));
        break;
    case Bp::NegInf:
        QCOMPARE(e->bp(), -inf);
        break;
    }
    QCOMPARE(rig.drawn(), drawn);
    // An unknown function clears the fitted parameters, whereas the adaptive search that finds
    // nothing leaves those of the earlier call as they were.
    if (QByteArray(QTest::currentDataTag()).startsWith("function 42")
        || QByteArray(QTest::currentDataTag()).startsWith("corner, function"))
        QVERIFY(e->parameters().isEmpty());
    if (QByteArray(QTest::currentDataTag()) == "adaptive, level never reached")
        QCOMPARE(e->parameters(), earlier);

    // Every drawing of the analysis: its window, on XY plots.
    const auto all = rig.annotations<zel::SampleAnnotation>();
    // Points are passed over because the one on the rig was added by this test, not by the
    // analysis.
    for (const zel::SampleAnnotation *a : all) {
        if (dynamic_cast<const zel::SampleAnnotationPoint *>(a))
            continue;
        QCOMPARE(a->timestampBegin(), e->timeBegin());
        QCOMPARE(a->timestampEnd(), e->timeEnd());
        QCOMPARE(a->seriesType(), 1);
    }
    // The marker: "BP=" with the display text and unit of the pressure.
    const auto bars = rig.annotations<zel::SampleAnnotationVerticalBar>();
    // Rows that end without a bubble point draw no marker. Where there is one, its text must go
    // through the parameter's own formatting, so that it reads like the value elsewhere.
    if (!bars.isEmpty()) {
        zel::ParamGuiData *gui = rig.pressure->guiData();
        QCOMPARE(bars.first()->label(),
                 "BP=" + gui->valueToDisplay(e->bp()) + gui->displayUnit());
        QVERIFY(bars.first()->label().endsWith("bar"));
    }
}

// The logistic rise of the rig crosses 110 % of its baseline at x = 7 + 0.3 · ln(0.025 / 0.975).
void tst_BubblepointExperiment::thresholdFindsTheKnee()
{
    Rig rig;
    rig.fill(600);
    auto e = rig.experiment(tEnd);
    e->setFlowSource(Bubblepoint::FsOriginal);
    e->setStyle({ { "styleColor", "#ff00ff00" }, { "styleValid", true } });
    LogCapture log;
    e->bubblepoint();
    // The threshold is 1.1 and the curve is 1 + 4 * s, so s = 0.1 / 4 = 0.025. Solving the
    // logistic for x gives 7 + 0.3 * ln(0.025 / 0.975), about 5.90.
    const double expected = 7.0 + 0.3 * std::log(0.025 / 0.975);
    QVERIFY2(qAbs(e->bp() - expected) < 0.05, qPrintable(QString::number(e->bp())));
    QCOMPARE(e->parameters().size(), 4);
    // Index 1 is the fitted baseline and index 2 the step height, so both must come back close to
    // the rig's 1 and 4 despite the noise.
    QVERIFY(qAbs(e->parameters()[1] - 1.0) < 0.01);
    QVERIFY(qAbs(e->parameters()[2] - 4.0) < 0.05);
    QVERIFY(log.all.contains("[bp] Samples: 600 Skipped 0"));
    // These messages contain fitted numbers and solver output that may vary, so just their fixed
    // parts are compared.
    QVERIFY(std::any_of(log.all.begin(), log.all.end(), [](const QString &m) {
        return m.startsWith("[bp] Initial parameters: QList(10, ")
                && m.endsWith("Function: FnLogistic");
    }));
    QVERIFY(std::any_of(log.all.begin(), log.all.end(),
                        [](const QString &m) { return m.startsWith("Ceres Solver Report:"); }));
    QVERIFY(std::any_of(log.all.begin(), log.all.end(), [](const QString &m) {
        return m.startsWith("[bp] Final parameters: QList(") && m.contains("Final Cost:");
    }));

    // Threshold line from (bp, p1) up to (bp, 1.1 p1) in the experiment's style; the model
    // curve in the result's own style, 100 points from left to 99 % of the range.
    const auto lines = rig.annotations<zel::SampleAnnotationLine>();
    QCOMPARE(lines.size(), 1);
    const double p1 = e->parameters()[1];
    QCOMPARE(lines[0]->point1(), QPointF(e->bp(), p1));
    QCOMPARE(lines[0]->point2(), QPointF(e->bp(), 1.1 * p1));
    QCOMPARE(lines[0]->style().color, QColor("#ff00ff00"));
    const auto curves = rig.annotations<zel::SampleAnnotationPolyline>();
    QCOMPARE(curves.size(), 1);
    QCOMPARE(curves[0]->points().size(), 100);
    QCOMPARE(curves[0]->points().first().x(), 0.0);
    // One hundred points from 0 in steps of 0.1 over a range of 10 end at 9.9, one step short of
    // the right edge.
    QCOMPARE(curves[0]->points().last().x(), 9.9);
    QVERIFY(curves[0]->style() == rig.r->lineStyle());
    const auto bars = rig.annotations<zel::SampleAnnotationVerticalBar>();
    QCOMPARE(bars.size(), 1);
    QCOMPARE(bars[0]->x(), e->bp());
    QCOMPARE(bars[0]->style().color, QColor("#ff00ff00"));
}

// Logistic flow: the logistic model wins and stays chosen, without functionChanged; flow
// shaped like a narrow peak's flank: the Lorentzian wins.
void tst_BubblepointExperiment::automaticChoice()
{
    Rig rig;
    rig.fill(600);
    auto e = rig.experiment(tEnd);
    e->setFlowSource(Bubblepoint::FsOriginal);
    e->setFunction(Bubblepoint::FnAutomatic);
    // The choice is written to the property silently, so a listener on the function gets no signal
    // although the getter returns a new value.
    QSignalSpy function(e.get(), &BubblepointExperiment::functionChanged);
    LogCapture log;
    e->bubblepoint();
    QCOMPARE(e->function(), Bubblepoint::FnLogistic);
    QCOMPARE(function.size(), 0);
    QVERIFY(log.all.contains("[bp] Best fit using FnLogistic"));
    QVERIFY(std::isfinite(e->bp()));
    const double logisticBp = e->bp();
    QCOMPARE(e->parameters().size(), 4);
    QVERIFY(qAbs(e->parameters()[2] - 4.0) < 0.05); // the logistic's own, not the Lorentzian's
    // Fitted twice, from FnAutomatic; the next call fits only the choice.
    int initial = 0;
    // Both candidate fits are logged under FnAutomatic, since the winner is not known until both
    // are done. The boolean adds 1 for each matching message.
    for (const QString &m : log.all)
        initial += m.startsWith("[bp] Initial parameters:") && m.endsWith("FnAutomatic");
    QCOMPARE(initial, 2);
    // Emptied so that the second call is counted alone. It now starts from the chosen function,
    // hence one fit and exactly the same bubble point.
    log.all.clear();
    e->bubblepoint();
    QCOMPARE(e->bp(), logisticBp);
    initial = 0;
    for (const QString &m : log.all)
        initial += m.startsWith("[bp] Initial parameters:");
    QCOMPARE(initial, 1);

    // A Lorentzian flank: y = 1 + 0.001 / (u² + 1e-6) with u = (x − 10) / 20.
    Rig peak;
    // The peak is centred at 10.5, half a unit beyond the last sample, so just its rising side is
    // logged. At x = 10, u is -0.025 and the flow about 1.0032; at x = 0 it is barely above 1.
    for (int i = 0; i < 600; ++i) {
        const double x = 10.0 * i / 599;
        const double u = (x - 10.5) / 20;
        peak.x->append(Rig::t0 + i, x);
        peak.y->append(Rig::t0 + i, 1 + 0.002 * 0.001 / (u * u + 1e-6));
    }
    auto g = peak.experiment(tEnd);
    g->setFlowSource(Bubblepoint::FsOriginal);
    g->setFunction(Bubblepoint::FnAutomatic);
    LogCapture peakLog;
    g->bubblepoint();
    QCOMPARE(g->function(), Bubblepoint::FnLorentzian1);
    QVERIFY(peakLog.all.contains("[bp] Best fit using FnLorentzian1"));
}

void tst_BubblepointExperiment::repeatedCallReplacesItsDrawings()
{
    Rig rig;
    rig.fill(600);
    // Outside the window: survives.
    rig.r->annotations()->add(std::make_unique<zel::SampleAnnotationPoint>(
            Rig::t0 + 5000, Rig::t0 + 5000, 1, zel::LineStyle(), QPointF(1, 1), QString(), 0,
            0));
    auto e = rig.experiment(tEnd);
    LogCapture log;
    e->bubblepoint();
    const QStringList once = rig.drawn();
    const double bp = e->bp();
    e->bubblepoint();
    // A second call must clear what the first one drew before drawing again; otherwise the list
    // would grow. The point at 5000 s stays first, as the oldest annotation.
    QCOMPARE(rig.drawn(), once);
    QCOMPARE(e->bp(), bp);
    QCOMPARE(once, QStringList({ "point", "polyline", "line", "polyline", "bar" }));
}

// A parameter deleted after the first call: the next call reports it and keeps the drawings.
void tst_BubblepointExperiment::parametersRemovedBetweenCalls()
{
    Rig rig;
    rig.fill(600);
    auto e = rig.experiment(tEnd);
    e->setFlowSource(Bubblepoint::FsOriginal);
    LogCapture log;
    e->bubblepoint();
    QVERIFY(e->bp() != 0);
    const QStringList drawn = rig.drawn();
    // The experiment still holds the handle from the first call, so each call has to look the
    // parameter up anew instead of keeping a pointer to it.
    rig.flow.reset();
    e->bubblepoint();
    QCOMPARE(e->bp(), 0.0);
    // The capture covers both calls, so this also shows that the first one gave no warning of its
    // own.
    QCOMPARE(log.ownWarnings(),
             QStringList({ "BubblepointExperiment::initialize [bp] Error: Missing y data" }));
    QCOMPARE(rig.drawn(), drawn);
    // The result gone: the analysis runs and draws nothing.
    Rig other;
    other.fill(600);
    auto f = other.experiment(tEnd);
    f->setFlowSource(Bubblepoint::FsOriginal);
    // The result disappears after it was set, unlike a result never given. The rig's pointer to
    // that history came from the deleted parameter, so the check below stays with the bubble
    // point.
    other.output.reset();
    f->bubblepoint();
    QVERIFY(std::isfinite(f->bp()) && f->bp() != 0);
}

// The solver's own logging, also for fits that end on the bounds, never reaches stderr.
void tst_BubblepointExperiment::solverStaysOffStderr()
{
    Rig rig;
    rig.fill(600);
    // Without a capture, Qt's default handler could itself print the messages to stderr and make
    // the check fail for the wrong reason.
    LogCapture log;
    const QByteArray written = stderrOf([&] {
        // Called twice on purpose: a repeated set-up of the solver's logging must be harmless and
        // silent.
        initSolverLogging();
        initSolverLogging();
        // Includes numbers that are no known function, such as -1. With windows of 600, 1 and 4
        // samples this makes 33 analyses, among them fits with very little data.
        for (int f = -1; f <= 9; ++f) {
            for (double end : { tEnd, Rig::t0, Rig::t0 + 3 }) {
                auto e = rig.experiment(end);
                e->setFlowSource(Bubblepoint::FsOriginal);
                e->setFunction(Bubblepoint::Function(f));
                e->bubblepoint();
            }
        }
    });
    // The captured text itself is the failure message, so a failing run shows what was printed.
    QVERIFY2(written.isEmpty(), written.constData());
}

QTEST_GUILESS_MAIN(tst_BubblepointExperiment)

#include "tst_bubblepointexperiment.moc"
