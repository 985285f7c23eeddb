/*
 * Runs the "History" script object against a small known series and checks what scripts get back,
 * mostly as JSON text, and what the calls leave behind in the component. Each test function builds
 * its own Fixture, so edits to the samples in one cannot reach another. The test clock is shared
 * by them all: the Fixture sets it to 200 s and cleanup() resets it, and times counted back from
 * now depend on it. A warning fails the running test, which is how a script error inside
 * Fixture::eval() gets noticed.
 */
#include "../../core/scripttestsupport.h"

#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "zel/history/shistory.h"
#include "zel/sampleplot/sampleannotation.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace zel;

namespace {

// A context with parameters "T" (samples at 100, 110, ..., 140 s of 1, 2, NaN, 4, 5) and "E"
// (no history yet), a history manager and the context's script engine, made after the
// manager so that it has "History".
struct Fixture
{
    // The one temporary folder serves both as the confirmed folder and as the logging path, so the
    // paths test can expect log and report files under the same root. The component is cleared
    // before the appends so that it holds exactly the five samples.
    Fixture()
    {
        manager.setConfirmedFolders({ dir.path() });
        manager.setLoggingPath(dir.path());
        stest::setTime(200.0);
        t = scripts.parameter(QStringLiteral("T"), 0);
        e = scripts.parameter(QStringLiteral("E"), 0);
        history = qobject_cast<HistoryComponent *>(
                t->getOrCreateComponent(Parameter::CID_History));
        history->clear();
        const double values[] = { 1, 2, qQNaN(), 4, 5 };
        for (int i = 0; i < 5; ++i)
            history->append(100.0 + 10 * i, values[i]);
    }
    // Turns a script error into a warning, which init() makes a test failure. Code that is meant
    // to fail must therefore go through scripts.eval() directly, as paths() does.
    QJSValue eval(const QString &code)
    {
        const QJSValue value = scripts.eval(code);
        if (value.isError())
            qWarning("%s", qPrintable(value.toString()));
        return value;
    }
    // JSON has no NaN, so a NaN number comes out as null, both in the tables and as a plain
    // result. Where NaN has to be told from null, the script itself must call isNaN().
    QString json(const QString &code)
    {
        return eval(QStringLiteral("JSON.stringify(%1)").arg(code)).toString();
    }

    // Members are destroyed in reverse order: the parameters go first, then the manager, then the
    // script context it points to, and the folder last. Keep scripts above manager, whose
    // initializer takes the address of the context.
    QTemporaryDir dir;
    stest::ScriptFixture scripts;
    HistoryManager manager { nullptr, &scripts.context };
    std::unique_ptr<Parameter> t;
    std::unique_ptr<Parameter> e;
    // Not owned here; it is the history component of t and is only usable while t lives.
    HistoryComponent *history = nullptr;
};

} // namespace

// The "History" script object as scripts call it.
class tst_SHistory : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. A test that expects a warning has to
    // announce it with QTest::ignoreMessage() before the call.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void cleanup() { TimeBase::resetTestClock(); }

    void results_data();
    void results();
    void statsOfEmptyAndSingleRanges();
    void statsSkipNonFiniteAndCountBackFromNow();
    void linregCentredOnLargeTimes();
    void annotations();
    void loadDataAndClear();
    void paths();
};

// Each row is a script expression and the JSON text of its result. An undefined result has no JSON
// text, so those rows compare with undefined in the script and expect true.
void tst_SHistory::results_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("json");

    QTest::newRow("table all") << "History.table(T)"
                               << R"({"times":[100,110,120,130,140],"values":[1,2,null,4,5]})";
    // A bound that falls between two samples widens the range to the neighbour outside it: 112
    // reaches back to 110 and 118 forward to 120. Bounds that hit samples, as in the next row, add
    // nothing.
    QTest::newRow("table between two samples")
            << "History.table(T, 112, 118)" << R"({"times":[110,120],"values":[2,null]})";
    QTest::newRow("table on samples") << "History.table(T, 110, 130)"
                                      << R"({"times":[110,120,130],"values":[2,null,4]})";
    QTest::newRow("table after the end") << "History.table(T, 150)"
                                         << R"({"times":[],"values":[]})";
    QTest::newRow("table of a number") << "History.table(5) === undefined" << "true";
    QTest::newRow("stats key order") << "Object.keys(History.stats(T))"
                                     << R"(["min","max","sum","mean","rms","variance","stddev",)"
                                        R"("sample_variance","sample_stddev","count"])";
    QTest::newRow("stats of a text") << "History.stats('T') === undefined" << "true";

    // The fourth argument is the start of the range, and 0 takes in the whole series. The NaN at
    // 120 s does not make the check fail.
    QTest::newRow("in_range inside") << "History.in_range(T, 0, 10, 0)" << "true";
    QTest::newRow("in_range below") << "History.in_range(T, 1.5, 10, 0)" << "false";
    QTest::newRow("in_range above") << "History.in_range(T, 0, 4.5, 0)" << "false";
    QTest::newRow("in_range NaN bound passes") << "History.in_range(T, NaN, NaN, 0)" << "true";
    // Without a start only recent samples count. At 200 s a minute back is 140 s, where the value
    // is 5; the older 1, 2 and 4 would all fail the lower bound of 4.5.
    QTest::newRow("in_range last minute") << "History.in_range(T, 4.5, 10)" << "true";
    QTest::newRow("in_range without history") << "History.in_range(E, 0, 10)" << "true";
    QTest::newRow("in_range of no parameter") << "History.in_range(null, 0, 10)" << "false";

    // Arguments are the start, the end, the condition and the value to compare with; a start later
    // than the end scans backward. The first hit going forward is 2 > 1.5 at 110 s.
    QTest::newRow("search greater forward") << "History.search(T, 0, 1000, 0, 1.5)" << "110";
    QTest::newRow("search greater-or-equal") << "History.search(T, 0, 1000, 1, 4)" << "130";
    QTest::newRow("search less-or-equal backward")
            << "History.search(T, 1000, 0, 2, 4)" << "130";
    // Going backward, 5 and 4 are too large, NaN does not match and 2 is not less than 2, so the
    // scan ends at 100 s.
    QTest::newRow("search less backward") << "History.search(T, 1000, 0, 3, 2)" << "100";
    QTest::newRow("search equal ends scan backward")
            << "History.search(T, 125, 125, 0, 0)" << "130";
    QTest::newRow("search none") << "History.search(T, 0, 1000, 0, 99)" << "null";
    QTest::newRow("search condition 9") << "History.search(T, 0, 1000, 9, 0)" << "null";
    // The range widens to 110..130 s, so the sample before 115 s is the first one looked at, and 2
    // < 1000 matches there.
    QTest::newRow("search NaN never matches")
            << "History.search(T, 115, 125, 3, 1000) === 110" << "true";
    QTest::newRow("search of no parameter") << "isNaN(History.search(1, 0, 9, 0, 0))"
                                            << "true";

    // Halfway between 4 at 130 s and 5 at 140 s, linear interpolation gives 4.5.
    QTest::newRow("lookup between") << "History.lookup(T, 135)" << "4.5";
    QTest::newRow("lookup of no parameter") << "isNaN(History.lookup(undefined, 135))"
                                            << "true";
    // The fit takes only samples inside the bounds and does not widen them: 139..141 holds just
    // the one at 140 s, and a single point gives zeros instead of a slope.
    QTest::newRow("linreg single sample") << "History.linreg(T, 139, 141)" << "[0,0]";
    QTest::newRow("linreg empty") << "History.linreg(T, 141, 150)" << "[0,0]";
    QTest::newRow("linreg of no parameter") << "History.linreg(3, 0, 1) === undefined"
                                            << "true";
    // The result is the intercept, then the slope: (2 - 1) / 10 = 0.1, and 1 - 0.1 * 100 = -9.
    QTest::newRow("linreg two samples") << "History.linreg(T, 100, 110)" << "[-9,0.1]";
}

void tst_SHistory::results()
{
    QFETCH(QString, code);
    QFETCH(QString, json);
    Fixture f;
    QCOMPARE(f.json(code), json);
}

void tst_SHistory::statsOfEmptyAndSingleRanges()
{
    Fixture f;
    // The superset window 110..130 holds 2, NaN and 4; NaN does not count.
    QCOMPARE(f.json("History.stats(T, 118, 122)"),
             QStringLiteral(R"({"min":2,"max":4,"sum":6,"mean":3,"rms":3.1622776601683795,)"
                            R"("variance":1,"stddev":1,"sample_variance":2,)"
                            R"("sample_stddev":1.4142135623730951,"count":2})"));
    // No finite value: zeros, NaN, and a sample variance of 0 (the count is unsigned).
    f.history->clear();
    f.history->append(10, qQNaN());
    const QString empty = f.json(
            "(function(s) { return [s.min, s.max, s.sum, isNaN(s.mean), isNaN(s.rms), "
            "isNaN(s.variance), isNaN(s.stddev), s.sample_variance, s.sample_stddev, "
            "s.count] })(History.stats(T))");
    // With an unsigned count of 0, count - 1 wraps to a huge divisor and 0 divided by it is 0.
    // With a count of 1, as checked next, the divisor is 0 and 0 / 0 is NaN.
    QCOMPARE(empty, QStringLiteral("[0,0,0,true,true,true,true,0,0,0]"));
    f.history->append(20, 7);
    QCOMPARE(f.json("(function(s) { return [s.variance, isNaN(s.sample_variance), s.count, "
                    "s.mean] })(History.stats(T))"),
             QStringLiteral("[0,true,1,7]"));
    // E had no history: the call makes it and answers from the empty series.
    QVERIFY(!f.e->getComponent(Parameter::CID_History));
    QCOMPARE(f.json("History.stats(E).count"), QStringLiteral("0"));
    QVERIFY(f.e->getComponent(Parameter::CID_History));
}

void tst_SHistory::statsSkipNonFiniteAndCountBackFromNow()
{
    Fixture f;
    QCOMPARE(f.json("History.stats(T).mean"), QStringLiteral("3"));
    QCOMPARE(f.json("History.stats(T).count"), QStringLiteral("4"));
    // At 200 s, -65 means from 135 s: the superset window takes 130 s as well.
    QCOMPARE(f.json("History.stats(T, -65).mean"), QStringLiteral("4.5"));
    // The two ends count back to 135 and 138 s, which lie between samples, so the range widens to
    // 130 and 140 s.
    QCOMPARE(f.json("History.table(T, -65, -62).times"), QStringLiteral("[130,140]"));

    // Pairwise sums: 2^16 times 0.1 adds equal halves at every level, exactly, where a
    // running sum drifts.
    Fixture g;
    g.history->clear();
    std::vector<double> values(1 << 16, 0.1);
    std::vector<double> times(values.size());
    for (size_t i = 0; i < times.size(); ++i)
        times[i] = double(i);
    g.history->replace(times, values);
    const SHistory::Statistics s = SHistory::statistics(g.history->values(), 0,
                                                        g.history->count() - 1);
    // Doubling a binary floating-point number only changes its exponent, so sixteen doublings give
    // 2^16 times the stored 0.1 without rounding.
    double pairwise = 0.1;
    for (int level = 0; level < 16; ++level)
        pairwise += pairwise;
    double running = 0.0;
    for (double v : values)
        running += v;
    // Shows that the data can tell the two ways of summing apart; if both gave the same number,
    // the next check would prove nothing. Plain == is used because QCOMPARE on doubles accepts
    // small differences.
    QVERIFY(running != pairwise);
    QVERIFY(s.sum == pairwise);
    QCOMPARE(s.count, quint64(1 << 16));
}

// The squares of times near 1.7e9 are about 2.9e18, beyond the 2^53 up to which a double holds
// every integer. Sums over raw times would lose the small differences that carry the slope, so the
// fit has to work on times relative to a centre.
void tst_SHistory::linregCentredOnLargeTimes()
{
    Fixture f;
    f.history->clear();
    const double t0 = 1.7e9;
    for (int i = 0; i < 50; ++i)
        f.history->append(t0 + i, 3.0 + 0.5 * (t0 + i) * 1e-9);
    // Format 'f' with no decimals writes the bounds in full, as 1700000000 and 1700000100, so that
    // no digit of the range is lost in the script text.
    const QJSValue fit = f.eval(QStringLiteral("History.linreg(T, %1, %2)")
                                        .arg(t0, 0, 'f', 0)
                                        .arg(t0 + 100, 0, 'f', 0));
    QVERIFY(fit.isArray());
    QVERIFY(qAbs(fit.property(0).toNumber() - 3.0) < 1e-6);
    QVERIFY(qAbs(fit.property(1).toNumber() - 0.5e-9) < 1e-15);
}

void tst_SHistory::annotations()
{
    Fixture f;
    f.eval("History.annotate(T, 0, {timestamp: 105, x: 1, label: 'start'})");
    f.eval("History.annotate(T, 1, {timestamp_begin: 110, timestamp_end: 120, y: 2})");
    f.eval("History.annotate(T, 2, {timestamp_begin: 130, timestamp_end: 131, x1: 1, y1: 2, "
           "x2: 3, y2: 4, styleValid: true, styleColor: '#ff0000', styleLineWidth: 3, "
           "styleDashed: true, seriesType: 2})");
    f.eval("History.annotate(T, 3, {timestamp: 140, x: 5, y: 6, label: 'p', pointStyle: 2})");
    f.eval("History.annotate(T, 7, {timestamp: 140})");
    f.eval("History.annotate(E, 3)");
    SampleAnnotationSet *set = f.history->annotations();
    // Types 0 to 3 each add an annotation and the unknown type 7 adds none, so five calls on T
    // leave four. The call on E without an options object only has to pass without a script error.
    QCOMPARE(set->count(), 4);

    QList<SampleAnnotation *> found;
    // Only the line at 130..131 s and the point at 140 s touch this range; the other two end at
    // 105 and 120 s.
    set->findOverlapping(130, 140, [&](SampleAnnotation *a) { found << a; });
    QCOMPARE(found.size(), 2);
    for (SampleAnnotation *a : found) {
        if (auto *line = dynamic_cast<SampleAnnotationLine *>(a)) {
            QCOMPARE(line->point2(), QPointF(3, 4));
            QCOMPARE(line->seriesType(), 2);
            QCOMPARE(line->style().color, QColor(Qt::red));
            QCOMPARE(line->style().lineWidth, 3.0f);
            QVERIFY(line->style().dashed);
            QVERIFY(line->style().valid);
        } else {
            auto *point = dynamic_cast<SampleAnnotationPoint *>(a);
            QVERIFY(point);
            // The script gave neither an alignment nor any style key for this point, so 129, the
            // invalid style and the width of 1 are defaults.
            QCOMPARE(point->alignment(), 129);
            QCOMPARE(point->pointStyle(), 2);
            QCOMPARE(point->label(), QStringLiteral("p"));
            QCOMPARE(point->position(), QPointF(5, 6));
            QVERIFY(!point->style().valid);
            QCOMPARE(point->style().lineWidth, 1.0f);
        }
    }

    // Removes the spans 110..120 and 130..131 s and keeps the single times 105 and 140 s. Clearing
    // the history afterwards empties the same set object, so the pointer stays in use.
    f.eval("History.clearAnnotations(T, 108, 131)");
    QCOMPARE(set->count(), 2);
    f.eval("History.clear(T)");
    QCOMPARE(set->count(), 0);
    QCOMPARE(f.history->count(), 0);
}

void tst_SHistory::loadDataAndClear()
{
    Fixture f;
    // Must precede the call: it lets this one warning through init()'s rule, and the test fails if
    // the warning does not come. Arrays of unequal length leave the five samples untouched, and so
    // do empty ones.
    QTest::ignoreMessage(QtWarningMsg, "[history] Number of elements in times and values mismatch");
    f.eval("History.loadData(T, [1, 2], [5])");
    QCOMPARE(f.history->count(), 5);
    f.eval("History.loadData(T, [], [])");
    QCOMPARE(f.history->count(), 5);
    // Loading replaces the series and does not append to it, so three samples remain, not eight.
    f.eval("History.loadData(T, [1, 2, 3], [7, 8, 9])");
    QCOMPARE(f.history->times(), (std::vector<double> { 1, 2, 3 }));
    QCOMPARE(f.history->values(), (std::vector<double> { 7, 8, 9 }));
    f.eval("History.loadData(42, [1], [2])");
    f.eval("History.clear(T)");
    QCOMPARE(f.history->count(), 0);
}

void tst_SHistory::paths()
{
    Fixture f;
    QCOMPARE(f.json("History.makeLogPath('sub/table', '.csv')"),
             QStringLiteral("\"%1\"").arg(QDir(f.dir.path()).filePath("sub/table.csv")));
    QVERIFY(QDir(f.dir.filePath("sub")).exists());
    // The suffix is added only when the name lacks it: 'r.pdf' stays as it is, while 'sub/table'
    // above became 'sub/table.csv' and had its folder created.
    QCOMPARE(f.json("History.makeReportPath('r.pdf', '.pdf')"),
             QStringLiteral("\"%1\"").arg(QDir(f.dir.path()).filePath("r.pdf")));
    QCOMPARE(f.json("History.makeReportPath('x')"),
             QStringLiteral("\"%1\"").arg(QDir(f.dir.path()).filePath("x")));
    // A name that leads out of the folder is a script error that names it; nothing is made.
    const QJSValue refused = f.scripts.eval("History.makeLogPath('../out/x', '.csv')");
    QVERIFY(refused.isError());
    QVERIFY2(refused.toString().contains("\"../out/x\""), qPrintable(refused.toString()));
    QVERIFY(!QFileInfo::exists(QDir(f.dir.path()).filePath("../out")));
    QVERIFY(f.scripts.eval("History.makeReportPath('/abs/r')").isError());
    // Moves the clock so that the stop time can be told from the Fixture's 200 s. Stopping takes
    // the current time, while the start time stays 0.
    stest::setTime(300.0);
    f.manager.stopLogging();
    QCOMPARE(f.json("[History.logStartTime(), History.logStopTime()]"), QStringLiteral("[0,300]"));
}

QTEST_MAIN(tst_SHistory)
#include "tst_shistory.moc"
