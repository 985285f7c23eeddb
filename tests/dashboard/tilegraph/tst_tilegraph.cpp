/*
 * Tests the graph tile through its Qt properties, its JSON reader and writer, the undo history and
 * the name registry. Each test works on a new dashboard from init(), puts graphs on it with
 * addGraph(), and checks values, change signals and the number of history records. Two rules run
 * through the tests: without an X parameter the X range and the time window move as one, with one
 * they are separate; and the visible window, unlike settings such as autoScroll, is not recorded
 * for undo. Record counts start from an empty history, so the place of a clear() call matters.
 */
#include "../graphtestsupport.h"

#include "zel/core/param/scriptable.h"
#include "zel/core/tables/reportobject.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/timebase.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace zel;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Feeds nonFiniteWrites_data(), which makes three rows of each name: 16 names give 48 rows. A
// double property that is not listed here gets no NaN or infinity test.
const QList<QByteArray> &doubleProperties()
{
    static const QList<QByteArray> names {
        "axisXmin",         "axisXmax",    "axisYmin",    "axisYmax",    "timeMin",
        "timeMax",          "zoomFitYRangeMin", "zoomFitYRangeMax", "axisXminPad",
        "axisXmaxPad",      "axisYminPad", "axisYmaxPad", "timeMinPad",  "timeMaxPad",
        "axisXorigin",      "axisYorigin",
    };
    return names;
}

// Finds the change signal by property name, so that data rows can name the property to watch. The
// property must exist and have a NOTIFY signal: otherwise the result is an invalid QMetaMethod and
// a spy made from it counts nothing.
QMetaMethod notifyOf(const QObject *object, const QByteArray &property)
{
    const QMetaObject *meta = object->metaObject();
    return meta->property(meta->indexOfProperty(property)).notifySignal();
}

} // namespace

class tst_TileGraph : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around each data row as well as around each plain test, so
    // no row sees the graphs or history of the one before.
    void init() { m_dashboard = m_rig.dashboard(); }
    void cleanup()
    {
        // The dashboard goes first, while the test clock is still in place; the clock is then
        // reset so that a time set by deltaTimeOncePerPass() does not reach later tests.
        m_dashboard.reset();
        TimeBase::resetTestClock();
    }

    void defaults();
    void coupling_data();
    void coupling();
    void nonFiniteWrites_data();
    void nonFiniteWrites();
    void axisBounds_data();
    void axisBounds();
    void deltaTimeOncePerPass();
    void undoRules_data();
    void undoRules();
    void destroyedXParameter();
    void listOperations();
    void roundTrip();
    void reader_data();
    void reader();
    void readerReferences();
    void undoOfDeleteRestoresEverything();
    void renameMovesTheRegistryEntry();

private:
    // The keys are JSON properties given to the graph as it is made, so a test can start from
    // chosen values without calling setters. With no keys the graph shows its defaults.
    TileGraph *addGraph(const QJsonObject &keys = {})
    {
        return dashtest::addGraph(*m_dashboard, keys);
    }

    dashtest::GraphRig m_rig;
    // Declared after m_rig and therefore destroyed before it, should cleanup() not have emptied it
    // already.
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_TileGraph::defaults()
{
    TileGraph *graph = addGraph();
    QVERIFY(graph);
    const QVariantMap expected {
        { "autoScroll", true },           { "autoScrollPeriod", 60 },
        { "fitData", true },              { "syncPeriod", false },
        { "logarithmic", false },         { "showTitlebarSettings", true },
        { "titlebarColor", "Titlebar" },  { "titleTextColor", "Titlebar Text" },
        { "axisXmin", 0.0 },              { "axisXmax", 100.0 },
        { "axisYmin", 0.0 },              { "axisYmax", 100.0 },
        { "timeMin", 0.0 },               { "timeMax", 100.0 },
        { "zoomFitYRangeMin", 0.0 },      { "zoomFitYRangeMax", 0.1 },
        { "name", "" },                   { "axisXminPad", 0.0 },
        { "axisXmaxPad", 0.0 },           { "axisYminPad", 0.0 },
        { "axisYmaxPad", 0.0 },           { "timeMinPad", 0.0 },
        { "timeMaxPad", 0.0 },            { "drawPadding", false },
        { "axisXorigin", 0.0 },           { "axisYorigin", 0.0 },
    };
    // Compares through the property system, by name, so a renamed or undeclared property fails
    // too: it yields an invalid QVariant, which equals none of the expected values. The key is the
    // failure message.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(graph->property(it.key().toLatin1()) == it.value(), qPrintable(it.key()));
    QVERIFY(!graph->xAxisData());
    // The parameter list exists from the start and is merely empty, so callers can ask its size
    // without a null check.
    QVERIFY(graph->parameters());
    QCOMPARE(graph->parameters()->size(), 0);
    QVERIFY(graph->hasTitlebar());
    QVERIFY(qobject_cast<NamedObject *>(graph));
    QVERIFY(qobject_cast<Reportable *>(graph));
    QVERIFY(qobject_cast<Scriptable *>(graph));
    JsonContext context(m_rig.factories());
    QCOMPARE(context.jsonType(graph), QStringLiteral("TileGraph"));

    // Every graph of one tile list shares the syncer that the first one left there.
    TileGraph *second = addGraph();
    QVERIFY(graph->syncer());
    QCOMPARE(second->syncer(), graph->syncer());
    QCOMPARE(m_dashboard->tiles()->property("syncer").value<TileGraphSyncer *>(),
             graph->syncer());
    // The tile list is the syncer's QObject parent, not the graph that was first: deleting that
    // graph leaves the syncer to the others.
    QCOMPARE(graph->syncer()->parent(), m_dashboard->tiles());
}

// Each row writes one property of a new graph, whose X range and time window both start at 0 to
// 100, and lists the window and the signals expected from that single write.
void tst_TileGraph::coupling_data()
{
    QTest::addColumn<bool>("withX");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<double>("value");
    // axisXmin, axisXmax, timeMin, timeMax afterwards
    QTest::addColumn<QList<double>>("window");
    QTest::addColumn<QList<QByteArray>>("notified");
    using W = QList<double>;
    using N = QList<QByteArray>;

    QTest::newRow("axisXmax moves timeMax") << false << QByteArray("axisXmax") << 5.0
                                            << W { 0, 5, 0, 5 } << N { "axisXmax", "timeMax" };
    QTest::newRow("timeMin moves axisXmin") << false << QByteArray("timeMin") << -3.0
                                            << W { -3, 100, -3, 100 } << N { "timeMin", "axisXmin" };
    QTest::newRow("axisXmin moves timeMin") << false << QByteArray("axisXmin") << 7.0
                                            << W { 7, 100, 7, 100 } << N { "axisXmin", "timeMin" };
    QTest::newRow("timeMax moves axisXmax") << false << QByteArray("timeMax") << 1.0e9
                                            << W { 0, 1.0e9, 0, 1.0e9 } << N { "timeMax", "axisXmax" };
    // Writing 100 over 100 must signal neither the property nor its partner; this is also what
    // lets two coupled properties set each other without going round forever.
    QTest::newRow("equal value") << false << QByteArray("timeMax") << 100.0
                                 << W { 0, 100, 0, 100 } << N {};
    // With an X parameter the X axis no longer shows time, so axisXmax goes to 5 while timeMax
    // stays at 100, and no signal comes from the time side.
    QTest::newRow("with X: axisXmax alone") << true << QByteArray("axisXmax") << 5.0
                                            << W { 0, 5, 0, 100 } << N { "axisXmax" };
    QTest::newRow("with X: timeMin alone") << true << QByteArray("timeMin") << 50.0
                                           << W { 0, 100, 50, 100 } << N { "timeMin" };
}

void tst_TileGraph::coupling()
{
    QFETCH(bool, withX);
    QFETCH(QByteArray, property);
    QFETCH(double, value);
    QFETCH(QList<double>, window);
    QFETCH(QList<QByteArray>, notified);

    // This local is destroyed when the test function returns, before cleanup() drops the
    // dashboard, so in the rows with X the graph also outlives its parameter.
    auto x = m_rig.parameter(QStringLiteral("x"));
    TileGraph *graph = addGraph();
    if (withX) {
        graph->setXAxisData(x.get());
        // Setting the X parameter is itself a recorded edit. It is cleared away so that the count
        // at the end covers the property write alone.
        m_dashboard->history()->clear();
    }
    const QList<QByteArray> names { "axisXmin", "axisXmax", "timeMin", "timeMax" };
    // A QSignalSpy is a QObject and cannot be copied or moved, hence the pointers. The spies are
    // made after the X parameter is set, so signals from that step are not counted.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const QByteArray &name : names)
        spies.push_back(std::make_unique<QSignalSpy>(graph, notifyOf(graph, name)));
    QVERIFY(graph->setProperty(property, value));
    QCOMPARE((QList<double> { graph->axisXmin(), graph->axisXmax(), graph->timeMin(),
                              graph->timeMax() }),
             window);
    for (qsizetype i = 0; i < names.size(); ++i)
        QVERIFY2(spies[i]->count() == (notified.contains(names[i]) ? 1 : 0), names[i]);
    // The window never records.
    QCOMPARE(m_dashboard->history()->records().size(), 0);
}

void tst_TileGraph::nonFiniteWrites_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<double>("value");
    for (const QByteArray &name : doubleProperties()) {
        QTest::addRow("%s NaN", name.constData()) << name << qQNaN();
        QTest::addRow("%s +inf", name.constData()) << name << inf;
        QTest::addRow("%s -inf", name.constData()) << name << -inf;
    }
}

void tst_TileGraph::nonFiniteWrites()
{
    QFETCH(QByteArray, property);
    QFETCH(double, value);

    // The value 3 differs from the defaults 0, 100 and 0.1, so a write that fell back to the
    // default would show up just as one that let the bad number through.
    TileGraph *graph = addGraph({ { property, 3.0 } });
    m_dashboard->history()->clear();
    QSignalSpy spy(graph, notifyOf(graph, property));
    // Watches the coupled side as well: a rejected axisXmin must not reach timeMin. In the timeMin
    // rows both spies watch the same signal.
    QSignalSpy partner(graph, &TileGraph::timeMinChanged);
    graph->setProperty(property, value);
    QCOMPARE(graph->property(property).toDouble(), 3.0);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(partner.count(), 0);
    QCOMPARE(m_dashboard->history()->records().size(), 0);
}

void tst_TileGraph::axisBounds_data()
{
    QTest::addColumn<QRectF>("bounds");
    // axisXmin, axisXmax, axisYmin, axisYmax afterwards (from 0, 100, 0, 100)
    QTest::addColumn<QList<double>>("axes");
    using A = QList<double>;
    // The two corners give left 10, top -2, width 10 and height 10, so the Y axis runs from the
    // top, -2, to the bottom, 8.
    QTest::newRow("finite") << QRectF(QPointF(10, -2), QPointF(20, 8)) << A { 10, 20, -2, 8 };
    // An infinite left edge makes the width infinite too, so the right edge (left + width)
    // is no number either: both stay, the Y range is applied.
    QTest::newRow("left infinite") << QRectF(-inf, -2, 30, 10) << A { 0, 100, -2, 8 };
    // Edges are judged one by one: left is 10 and is applied, right is 10 + inf and leaves
    // axisXmax at 100.
    QTest::newRow("right infinite") << QRectF(10, -2, inf, 10) << A { 10, 100, -2, 8 };
    // The bottom is top + height, here NaN + 10, which is NaN again; so both Y limits stay at 0
    // and 100 while X becomes 10 to 20.
    QTest::newRow("top NaN") << QRectF(10, qQNaN(), 10, 10) << A { 10, 20, 0, 100 };
}

void tst_TileGraph::axisBounds()
{
    QFETCH(QRectF, bounds);
    QFETCH(QList<double>, axes);

    TileGraph *graph = addGraph();
    graph->setAxisBounds(bounds);
    QCOMPARE((QList<double> { graph->axisXmin(), graph->axisXmax(), graph->axisYmin(),
                              graph->axisYmax() }),
             axes);
    // The time window follows the X range of a time-axis graph.
    QCOMPARE(graph->timeMin(), axes[0]);
    QCOMPARE(graph->timeMax(), axes[1]);
    QCOMPARE(m_dashboard->history()->records().size(), 0);
}

void tst_TileGraph::deltaTimeOncePerPass()
{
    TileGraph *graph = addGraph();
    TileGraph *other = addGraph();
    // A fixed clock makes the exact comparisons below possible. It must be set before the first
    // updateDeltaTime(), whose result depends on the absolute time.
    dashtest::setTime(1000.0);
    // The first call after construction returns the whole epoch time.
    QCOMPARE(graph->updateDeltaTime(), 1000.0);
    // The clock has not moved since the last call, so a second call at the same time adds nothing.
    QCOMPARE(graph->updateDeltaTime(), 0.0);
    // The time of the last call is kept for each graph: `other` still gets the full 1000 after
    // `graph` has asked twice.
    QCOMPARE(other->updateDeltaTime(), 1000.0);
    dashtest::setTime(1002.5);
    // 1002.5 - 1000 = 2.5: measured from the last call of this graph, not from the last time the
    // clock was set.
    QCOMPARE(graph->updateDeltaTime(), 2.5);
    QCOMPARE(graph->updateDeltaTime(), 0.0);
}

// Zero records has two causes here: the value equals the current one (logarithmic is false
// already), or the property belongs to the visible window (timeMin, axisYmax), which changes
// without being recorded.
void tst_TileGraph::undoRules_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("records");

    QTest::newRow("autoScroll") << QByteArray("autoScroll") << QVariant(false) << 1;
    QTest::newRow("autoScrollPeriod") << QByteArray("autoScrollPeriod") << QVariant(300) << 1;
    QTest::newRow("syncPeriod") << QByteArray("syncPeriod") << QVariant(true) << 1;
    QTest::newRow("titlebarColor") << QByteArray("titlebarColor") << QVariant("#102030") << 1;
    QTest::newRow("zoomFitYRangeMax") << QByteArray("zoomFitYRangeMax") << QVariant(2.5) << 1;
    QTest::newRow("axisYorigin") << QByteArray("axisYorigin") << QVariant(-1.0) << 1;
    QTest::newRow("timeMaxPad") << QByteArray("timeMaxPad") << QVariant(0.25) << 1;
    QTest::newRow("drawPadding") << QByteArray("drawPadding") << QVariant(true) << 1;
    QTest::newRow("name") << QByteArray("name") << QVariant("trend") << 1;
    QTest::newRow("equal logarithmic") << QByteArray("logarithmic") << QVariant(false) << 0;
    QTest::newRow("timeMin") << QByteArray("timeMin") << QVariant(5.0) << 0;
    QTest::newRow("axisYmax") << QByteArray("axisYmax") << QVariant(50.0) << 0;
}

void tst_TileGraph::undoRules()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(int, records);

    TileGraph *graph = addGraph();
    const QVariant before = graph->property(property);
    QVERIFY(graph->setProperty(property, value));
    QCOMPARE(graph->property(property), value);
    // The count is exact, so it relies on the history being empty after addGraph(). For timeMin
    // the partner axisXmin moves too, and that must add no record either.
    QCOMPARE(m_dashboard->history()->records().size(), records);
    // Rows without a record have nothing to rewind, so the way back is checked for recorded
    // properties alone.
    if (records) {
        m_dashboard->history()->rewindCluster();
        QCOMPARE(graph->property(property), before);
    }
}

void tst_TileGraph::destroyedXParameter()
{
    auto x = m_rig.parameter(QStringLiteral("x"));
    TileGraph *graph = addGraph();
    graph->setXAxisData(x.get());
    // An external-reference record: undo and redo bring the parameter back and forth.
    QCOMPARE(m_dashboard->history()->records().size(), 1);
    m_dashboard->history()->rewindCluster();
    QVERIFY(!graph->xAxisData());
    m_dashboard->history()->forwardCluster();
    QCOMPARE(graph->xAxisData(), x.get());

    // Empties the history before the parameter dies, so that the zero below shows that losing the
    // parameter is not recorded as an edit.
    m_dashboard->history()->clear();
    QSignalSpy spy(graph, &TileGraph::xAxisDataChanged);
    // Destroys the parameter while the graph still refers to it. The graph must drop the pointer
    // and signal once, without anyone calling setXAxisData().
    x.reset();
    QVERIFY(!graph->xAxisData());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m_dashboard->history()->records().size(), 0);
    // The X range and the time window are one again.
    graph->setAxisXmax(42);
    QCOMPARE(graph->timeMax(), 42.0);
}

void tst_TileGraph::listOperations()
{
    auto a = m_rig.parameter(QStringLiteral("a"));
    auto b = m_rig.parameter(QStringLiteral("b"));
    auto x = m_rig.parameter(QStringLiteral("x"));
    TileGraph *graph = addGraph();
    // Of these four calls two count: the repeated `a` and the null are ignored, which leaves a, b
    // in the order they were added.
    graph->add(a.get());
    graph->add(a.get());
    graph->add(nullptr);
    graph->add(b.get());
    QCOMPARE(graph->plottedParameters(), (QList<Parameter *> { a.get(), b.get() }));
    QVERIFY(graph->contains(b.get()));
    QVERIFY(!graph->contains(nullptr));
    m_dashboard->history()->clear();
    // Removing a parameter that is not plotted leaves the list alone. The rewind below must bring
    // `a` back to its old place in front of `b`, not to the end.
    graph->remove(x.get());
    graph->remove(a.get());
    QCOMPARE(graph->plottedParameters(), (QList<Parameter *> { b.get() }));
    m_dashboard->history()->rewindCluster();
    QCOMPARE(graph->plottedParameters(), (QList<Parameter *> { a.get(), b.get() }));

    // Clearing empties the plotted histories only, and starts none.
    graph->setXAxisData(x.get());
    dashtest::fill(a.get(), { 1, 2 }, { 10, 20 });
    // x gets a history of its own but is set as the X parameter and is not in the plotted list, so
    // its 2 samples must survive clearHistory().
    dashtest::fill(x.get(), { 1, 2 }, { 5, 6 });
    graph->clearHistory();
    QCOMPARE(dashtest::historyOf(a.get())->count(), 0);
    // b was given no history, and clearing must not create one as a side effect.
    QVERIFY(!b->getComponent(Parameter::CID_History));
    QCOMPARE(dashtest::historyOf(x.get())->count(), 2);

    // A destroyed parameter also leaves the plotted list by itself.
    b.reset();
    QCOMPARE(graph->plottedParameters(), (QList<Parameter *> { a.get() }));
}

// Gives each setting a value other than its default, so that a key missing from the writer or the
// reader makes the copy differ.
void tst_TileGraph::roundTrip()
{
    TileGraph *graph = addGraph({ { "title", "Trend" } });
    graph->setAutoScroll(false);
    graph->setAutoScrollPeriod(600);
    graph->setFitData(false);
    graph->setSyncPeriod(true);
    graph->setLogarithmic(true);
    graph->setShowTitlebarSettings(false);
    graph->setTitlebarColor(QStringLiteral("#ff0000"));
    graph->setTitleTextColor(QStringLiteral("Button"));
    // No X parameter is set, so this also moves axisXmin to 1000; that is the value expected under
    // "axisXmin" in the JSON below.
    graph->setTimeMin(1000);
    graph->setTimeMax(2000);
    graph->setAxisYmin(-5);
    graph->setAxisYmax(5);
    graph->setZoomFitYRangeMin(-1);
    graph->setZoomFitYRangeMax(1);
    graph->setName(QStringLiteral("round"));
    graph->setAxisXminPad(0.1);
    graph->setAxisXmaxPad(0.2);
    graph->setAxisYminPad(0.3);
    graph->setAxisYmaxPad(0.4);
    graph->setTimeMinPad(0.5);
    graph->setTimeMaxPad(0.6);
    graph->setDrawPadding(true);
    graph->setAxisXorigin(7);
    graph->setAxisYorigin(8);

    JsonContext context(m_rig.factories());
    const QJsonObject json = context.toJson(graph).toObject();
    QCOMPARE(json.value("xAxisData"), QJsonValue(QJsonValue::Null));
    QCOMPARE(json.value("parameters"), QJsonValue(QJsonArray()));
    QCOMPARE(json.value("axisXmin"), QJsonValue(1000));
    QCOMPARE(json.value("autoScrollPeriod"), QJsonValue(600));
    QCOMPARE(json.value("title"), QJsonValue("Trend"));
    // Gives up the name before the copy takes it, so the two graphs do not claim "round" at once.
    // The JSON was made earlier and still holds the name.
    graph->setName(QString());

    TileGraph *copy = qobject_cast<TileGraph *>(m_dashboard->createTile(json));
    QVERIFY(copy);
    // Comparing the whole object covers all keys that are written, including those of the tile
    // itself, without listing them.
    QCOMPARE(context.toJson(copy).toObject(), json);
    QVERIFY(copy->syncPeriod());
}

void tst_TileGraph::reader_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QVariantMap>("expected");

    // The graph starts as {fitData false, autoScrollPeriod 30, timeMin 10, timeMax 20}.
    QTest::newRow("no keys") << QJsonObject()
                             << QVariantMap { { "fitData", false }, { "autoScrollPeriod", 30 },
                                              { "timeMin", 10.0 }, { "axisXmax", 20.0 } };
    // 12.5 is not a whole number: it is refused rather than rounded, and the 30 from before stays.
    QTest::newRow("fractional period")
            << QJsonObject { { "autoScrollPeriod", 12.5 } }
            << QVariantMap { { "autoScrollPeriod", 30 } };
    QTest::newRow("period as text") << QJsonObject { { "autoScrollPeriod", "45" } }
                                    << QVariantMap { { "autoScrollPeriod", 30 } };
    QTest::newRow("wrong types")
            << QJsonObject { { "fitData", 1 }, { "timeMin", "5" }, { "name", 3 },
                             { "logarithmic", "true" } }
            << QVariantMap { { "fitData", false }, { "timeMin", 10.0 }, { "name", "" },
                             { "logarithmic", false } };
    // The X range is read before xAxisData and the time window after it: without an X
    // parameter the time window wins.
    QTest::newRow("window without X")
            << QJsonObject { { "axisXmin", 1 }, { "axisXmax", 2 }, { "timeMin", 50 },
                             { "timeMax", 60 } }
            << QVariantMap { { "axisXmin", 50.0 }, { "axisXmax", 60.0 }, { "timeMin", 50.0 },
                             { "timeMax", 60.0 } };
    // Zero is taken as a period and does not count as absent. The JSON integer 3 is accepted for a
    // double property.
    QTest::newRow("values") << QJsonObject { { "fitData", true }, { "autoScrollPeriod", 0 },
                                             { "zoomFitYRangeMax", 3 } }
                            << QVariantMap { { "fitData", true }, { "autoScrollPeriod", 0 },
                                             { "zoomFitYRangeMax", 3.0 } };
}

void tst_TileGraph::reader()
{
    QFETCH(QJsonObject, json);
    QFETCH(QVariantMap, expected);

    auto a = m_rig.parameter(QStringLiteral("a"));
    TileGraph *graph = addGraph({ { "fitData", false }, { "autoScrollPeriod", 30 },
                                  { "timeMin", 10 }, { "timeMax", 20 } });
    // Plots a parameter so that there is something to lose: a missing "parameters" key empties the
    // list, whereas a missing plain setting keeps its current value.
    graph->add(a.get());
    JsonContext context(m_rig.factories());
    graph->fromJson(json, &context);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(graph->property(it.key().toLatin1()) == it.value(), qPrintable(it.key()));
    // Without "parameters" the list ends up empty.
    QCOMPARE(graph->parameters()->size(), 0);
}

void tst_TileGraph::readerReferences()
{
    auto a = m_rig.parameter(QStringLiteral("a"));
    auto x = m_rig.parameter(QStringLiteral("x"));
    QObject notAParameter;
    TileGraph *graph = addGraph();
    JsonContext context(m_rig.factories());
    // Ids 11 and 12 stand for parameters, 13 for an object of another class, and 99 is left
    // unregistered so that it cannot be resolved.
    context.registerObjectId(a.get(), 11);
    context.registerObjectId(x.get(), 12);
    context.registerObjectId(&notAParameter, 13);

    // A reference that has not resolved (yet) is an empty entry that every operation skips.
    graph->fromJson(QJsonObject { { "parameters", QJsonArray { 11, 99 } }, { "xAxisData", 12 },
                                  { "axisXmin", 1 }, { "timeMin", 5 } },
                    &context);
    // The unresolved 99 keeps its place in the list, so the size is 2, but plottedParameters()
    // leaves it out and returns `a` alone.
    QCOMPARE(graph->parameters()->size(), 2);
    QCOMPARE(graph->plottedParameters(), (QList<Parameter *> { a.get() }));
    QCOMPARE(graph->xAxisData(), x.get());
    // With an X parameter both are kept as stored.
    QCOMPARE(graph->axisXmin(), 1.0);
    QCOMPARE(graph->timeMin(), 5.0);
    // Runs with the empty entry still in the list, to show that clearing passes over it.
    graph->clearHistory();

    // Null and a value of an unusable type both leave the X parameter as it was; the second also
    // warns. An id that resolves to the wrong class, further down, clears it instead.
    graph->fromJson(QJsonObject { { "xAxisData", QJsonValue::Null } }, &context);
    QCOMPARE(graph->xAxisData(), x.get());
    // Must stand before the read that warns. QtTest also fails the test if the announced message
    // does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown ID type"));
    graph->fromJson(QJsonObject { { "xAxisData", true } }, &context);
    QCOMPARE(graph->xAxisData(), x.get());
    // Something that is not a parameter is written as none.
    graph->fromJson(QJsonObject { { "xAxisData", 13 } }, &context);
    QVERIFY(!graph->xAxisData());
}

void tst_TileGraph::undoOfDeleteRestoresEverything()
{
    auto x = m_rig.parameter(QStringLiteral("x"));
    TileGraph *graph = addGraph({ { "x", 40 }, { "width", 480 }, { "title", "T" } });
    const QVariantMap values {
        { "autoScroll", false },       { "autoScrollPeriod", 120 },  { "fitData", false },
        { "showTitlebarSettings", false }, { "logarithmic", true },  { "drawPadding", true },
        { "syncPeriod", true },        { "name", "g" },              { "axisXorigin", 1.0 },
        { "axisYorigin", 2.0 },        { "axisXminPad", 0.1 },       { "axisXmaxPad", 0.2 },
        { "axisYminPad", 0.3 },        { "axisYmaxPad", 0.4 },       { "timeMinPad", 0.5 },
        { "timeMaxPad", 0.6 },         { "zoomFitYRangeMin", -2.0 }, { "zoomFitYRangeMax", 2.0 },
        { "titlebarColor", "#123456" }, { "titleTextColor", "Button" }, { "axisXmin", 3.0 },
        { "axisXmax", 4.0 },           { "axisYmin", 5.0 },          { "axisYmax", 6.0 },
        { "timeMin", 7.0 },            { "timeMax", 8.0 },
    };
    // Must come before the values: with an X parameter, axisXmin 3 and timeMin 7 can stand side by
    // side. Without one, the later write would overwrite the earlier and the comparison after the
    // undo would fail.
    graph->setXAxisData(x.get());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QVERIFY(graph->setProperty(it.key().toLatin1(), it.value()));
    // Drops the records of the setup, so the rewind below takes back the deletion and nothing
    // else.
    m_dashboard->history()->clear();

    graph->setSelected(true);
    m_dashboard->deleteSelection();
    QCOMPARE(m_dashboard->tiles()->size(), 0);
    // A deleted graph gives up its name at once, although an undo can still bring it back.
    QVERIFY(!m_rig.names()->lookup(QStringLiteral("TileGraph"), QStringLiteral("g")));
    m_dashboard->history()->rewindCluster();
    // The tile is fetched from the list again, because `graph` must not be used after the
    // deletion.
    auto *back = qobject_cast<TileGraph *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QVERIFY2(back->property(it.key().toLatin1()) == it.value(), qPrintable(it.key()));
    QCOMPARE(back->xAxisData(), x.get());
    QCOMPARE(back->x(), 40);
    QCOMPARE(back->title(), QStringLiteral("T"));
    QCOMPARE(m_rig.names()->lookup(QStringLiteral("TileGraph"), QStringLiteral("g")),
             back);
}

void tst_TileGraph::renameMovesTheRegistryEntry()
{
    NameRegistry *names = m_rig.names();
    const QString type = QStringLiteral("TileGraph");
    TileGraph *graph = addGraph({ { "name", "first" } });
    QCOMPARE(names->lookup(type, QStringLiteral("first")), graph);
    graph->setName(QStringLiteral("second"));
    QVERIFY(!names->lookup(type, QStringLiteral("first")));
    QCOMPARE(names->lookup(type, QStringLiteral("second")), graph);
    // Scripts find it under the new name only.
    QVERIFY(m_rig.scripts.eval(QStringLiteral("$graphs.first")).isUndefined());
    QCOMPARE(m_rig.scripts.eval(QStringLiteral("$graphs.second.axisXmax")).toNumber(), 100.0);
    // Undo renames back.
    m_dashboard->history()->rewindCluster();
    QCOMPARE(names->lookup(type, QStringLiteral("first")), graph);
    // An empty name takes the graph out of the registry; it is not registered under the empty
    // string, as the last check shows.
    graph->setName(QString());
    QVERIFY(!names->lookup(type, QStringLiteral("first")));
    QVERIFY(!names->lookup(type, QString()));
}

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included after
// it.
QTEST_MAIN(tst_TileGraph)
#include "tst_tilegraph.moc"
