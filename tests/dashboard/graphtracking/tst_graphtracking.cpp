/*
 * Checks which reads of graph properties a script binding records as dependencies, and which later
 * writes it then hears about. A Probe compiles an expression on the rig's script engine;
 * evaluating it connects to what was read, and writes through the C++ setters then raise its
 * change count. Each evaluation renews the set of records, so those no longer read are dropped.
 * Reads outside a binding, and reads through the dashboard wrappers, have to leave no record.
 */
#include "../graphtestsupport.h"

#include "../../automation/programtestsupport.h"

#include "app/dashboard/dashboardmanager.h"
#include "app/dashboard/dashboardview.h"
#include "zel/core/script/bindingengine.h"

#include <QJSEngine>
#include <QTest>

using namespace zel;

namespace {

// Counts what the binding engine hears; decides nothing.
class Probe : public BindingEngine
{
    Q_OBJECT

public:
    using BindingEngine::BindingEngine;
    void bindingChanged() override { }
    // Does not evaluate again, so the records stay as the last explicit evaluate() left them.
    void dependencyValueChanged() override { ++changes; }

    // Never reset: the tests compare running totals over the life of one probe.
    int changes = 0;
};

} // namespace

class tst_GraphTracking : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneRecordPerReadPair_data();
    void oneRecordPerReadPair();
    void tileSignalForTileProperties();
    void sweepAfterAnEvaluationThatStopsReading();
    void goneTile();
    void readsOutsideBindings();
    void dashboardWrappersUntracked();

private:
    // The names are the variables that text may use; evaluate() takes their values in the same
    // order.
    std::unique_ptr<Probe> probe(const QString &text, const QStringList &names = {})
    {
        auto p = std::make_unique<Probe>(nullptr, m_rig.scripts.engine());
        p->compile(text, names);
        return p;
    }

    dashtest::GraphRig m_rig;
    std::unique_ptr<Dashboard> m_dashboard;
    // Both graphs go with the dashboard, so these pointers are valid only from init() until
    // m_dashboard is reset.
    TileGraph *m_graph = nullptr;
    TileGraph *m_other = nullptr;
};

void tst_GraphTracking::init()
{
    m_dashboard = m_rig.dashboard();
    m_graph = dashtest::addGraph(*m_dashboard, { { "name", "g" } });
    m_other = dashtest::addGraph(*m_dashboard, { { "name", "h" } });
}

void tst_GraphTracking::cleanup()
{
    m_dashboard.reset();
}

void tst_GraphTracking::oneRecordPerReadPair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("changesOnAxisXmin");
    QTest::newRow("twice the same") << "$graphs.g.axisXmin + $graphs.g.axisXmin" << 1 << 1;
    QTest::newRow("two properties") << "$graphs.g.axisXmin + $graphs.g.axisXmax" << 2 << 1;
    // The same property on two objects makes two pairs. The test writes only axisXmin, so neither
    // is heard.
    QTest::newRow("two graphs") << "$graphs.g.axisYmax + $graphs.h.axisYmax" << 2 << 0;
    // A time-axis graph moves timeMin with axisXmin: the binding hears that one change.
    QTest::newRow("the coupled partner") << "$graphs.g.timeMin" << 1 << 1;
    // The 27 properties are all different, hence 27 records. Writing axisXmin also moves timeMin,
    // and both are read here, so the one write is heard twice. The trailing length turns the array
    // into a plain number.
    QTest::newRow("every property")
            << "(() => { const g = $graphs.g; return [g.axisXmin, g.axisXmax, g.axisYmin, g.axisYmax, "
               "g.axisXorigin, g.axisYorigin, g.axisXminPad, g.axisXmaxPad, g.axisYminPad, "
               "g.axisYmaxPad, g.timeMin, g.timeMax, g.timeMinPad, g.timeMaxPad, "
               "g.zoomFitYRangeMin, g.zoomFitYRangeMax, g.autoScrollPeriod, g.autoScroll, "
               "g.fitData, g.showTitlebarSettings, g.logarithmic, g.width, g.height, g.x, g.y, "
               "g.title, g.titlebarVisible].length; })()"
            << 27 << 2;
}

void tst_GraphTracking::oneRecordPerReadPair()
{
    QFETCH(QString, text);
    QFETCH(int, records);
    QFETCH(int, changesOnAxisXmin);

    auto p = probe(text);
    QVERIFY(!p->evaluate().isUndefined());
    QCOMPARE(p->error(), QString());
    QCOMPARE(p->signalDependencyCount(), records);
    // Evaluating again reads the same pairs: nothing new is connected.
    p->evaluate();
    QCOMPARE(p->signalDependencyCount(), records);
    m_graph->setAxisXmin(5);
    QCOMPARE(p->changes, changesOnAxisXmin);
}

void tst_GraphTracking::tileSignalForTileProperties()
{
    auto p = probe(QStringLiteral("$graphs.g.width"));
    QCOMPARE(p->evaluate().toInt(), Tile::DefaultWidth);
    QCOMPARE(p->signalDependencyCount(), 1);
    m_graph->setHeight(300);
    // Same property, other graph; the line before is the same graph, other property. A record has
    // to match in both to be heard.
    m_other->setWidth(300);
    QCOMPARE(p->changes, 0);
    // The 300 has to differ from Tile::DefaultWidth, or there would be no change to hear.
    m_graph->setWidth(300);
    QCOMPARE(p->changes, 1);
}

void tst_GraphTracking::sweepAfterAnEvaluationThatStopsReading()
{
    auto p = probe(QStringLiteral("flag ? $graphs.g.timeMin : $graphs.g.timeMax"),
                   { QStringLiteral("flag") });
    p->evaluate({ true });
    QCOMPARE(p->signalDependencyCount(), 1);
    m_graph->setTimeMin(3);
    QCOMPARE(p->changes, 1);
    // The other branch now reads timeMax, still at 100. Its record replaces the one for timeMin,
    // so the count stays 1, the write of timeMin to 4 goes unheard, and the write of timeMax to
    // 200 raises the total to 2.
    QCOMPARE(p->evaluate({ false }).toNumber(), 100.0);
    QCOMPARE(p->signalDependencyCount(), 1);
    m_graph->setTimeMin(4);
    QCOMPARE(p->changes, 1);
    m_graph->setTimeMax(200);
    QCOMPARE(p->changes, 2);
}

void tst_GraphTracking::goneTile()
{
    auto p = probe(QStringLiteral("g.axisYmax + (g.autoScroll ? 1 : 0) + g.title.length"),
                   { QStringLiteral("g") });
    // Fetched outside the binding and kept, so that the script still holds a wrapper once the
    // dashboard is gone.
    const QJSValue wrapper = m_rig.scripts.eval(QStringLiteral("$graphs.g"));
    // 100 for axisYmax, 1 for autoScroll being on and 0 for the empty title.
    QCOMPARE(p->evaluate({ wrapper }).toNumber(), 101.0);
    QCOMPARE(p->signalDependencyCount(), 3);
    m_dashboard.reset();
    // Reads through the wrapper of a deleted tile still give usable values that add up to 0. The
    // title has to remain a string, since length of undefined would throw. With no tile to connect
    // to, the three old records are swept.
    QCOMPARE(p->evaluate({ wrapper }).toNumber(), 0.0);
    QCOMPARE(p->signalDependencyCount(), 0);
}

void tst_GraphTracking::readsOutsideBindings()
{
    auto p = probe(QStringLiteral("1"));
    // Evaluated first, so that a tracker left set by this binding would catch the plain reads that
    // follow.
    p->evaluate();
    QCOMPARE(m_rig.scripts.eval(QStringLiteral("$graphs.g.timeMax")).toNumber(), 100.0);
    QCOMPARE(m_rig.scripts.engine()->evalValue(QStringLiteral("$graphs.g.axisYmax")).toDouble(),
             100.0);
    QCOMPARE(p->signalDependencyCount(), 0);
    m_graph->setTimeMax(5);
    m_graph->setAxisYmax(5);
    QCOMPARE(p->changes, 0);
    QVERIFY(!m_rig.scripts.engine()->tracker());
}

void tst_GraphTracking::dashboardWrappersUntracked()
{
    // Declared before the manager, which is built on them, so that they are destroyed after it.
    programtest::Programs programs;
    ObjectFactoryRegistry factories;
    DashboardManager manager(nullptr, programs.manager, &factories,
                             programs.manager->historyManager());
    QJSEngine *js = m_rig.scripts.engine()->jsEngine();
    auto p = probe(QStringLiteral("d.name + m.kiosk"),
                   { QStringLiteral("d"), QStringLiteral("m") });
    m_dashboard->setObjectName(QStringLiteral("one"));
    const QJSValue d = js->toScriptValue(SDashboard(m_dashboard.get()));
    const QJSValue m = js->toScriptValue(SDashboardManager(&manager));
    QCOMPARE(p->evaluate({ d, m }).toString(), QStringLiteral("onefalse"));
    QCOMPARE(p->signalDependencyCount(), 0);
    m_dashboard->setObjectName(QStringLiteral("two"));
    manager.setFullscreen(true);
    // The wrappers read live values, so a new evaluation shows both changes although the binding
    // was told of neither.
    QCOMPARE(p->evaluate({ d, m }).toString(), QStringLiteral("twotrue"));
    QCOMPARE(p->changes, 0);
}

QTEST_MAIN(tst_GraphTracking)
#include "tst_graphtracking.moc"
