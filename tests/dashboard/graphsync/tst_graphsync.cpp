/*
 * Tests how graphs with syncPeriod on share their time window and auto-scroll settings within one
 * dashboard. Each test writes through one graph's setter and reads the partners at once, without
 * running the event loop, so the relay through the syncer has to be synchronous. The dashboard is
 * new for each test, while the rig with its context and history manager serves them all. Adding a
 * graph clears the history, so record counts start from the last graph added.
 */
#include "../graphtestsupport.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace zel;

namespace {

// Lists the X range first, then the time window. On a time-axis graph both pairs agree, as in { 0,
// 500, 0, 500 }; with data on the X axis they may differ, as in { -1, 1, 800, 900 }.
QList<double> windowOf(const TileGraph *graph)
{
    return { graph->axisXmin(), graph->axisXmax(), graph->timeMin(), graph->timeMax() };
}

} // namespace

class tst_GraphSync : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dashboard = m_rig.dashboard(); }
    void cleanup() { m_dashboard.reset(); }

    void timeWindowFollows();
    void xyGraphKeepsItsXRange();
    void liveSettingsRecordInEachGraph();
    void otherDashboardsNeverCouple();
    void uncouplingOneLeavesTheOthers();
    void nonFiniteChangesNothing();
    void cascadeEndsOnceEqual();

private:
    TileGraph *synced(const QJsonObject &keys = {})
    {
        QJsonObject all = keys;
        all.insert("syncPeriod", true);
        return dashtest::addGraph(*m_dashboard, all);
    }

    // Declared before m_dashboard and so destroyed after it: the dashboard is built on pointers
    // into the rig's context and history.
    dashtest::GraphRig m_rig;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_GraphSync::timeWindowFollows()
{
    TileGraph *a = synced();
    TileGraph *b = synced();
    TileGraph *loose = dashtest::addGraph(*m_dashboard);
    a->setTimeMax(500);
    QCOMPARE(windowOf(a), (QList<double> { 0, 500, 0, 500 }));
    QCOMPARE(windowOf(b), (QList<double> { 0, 500, 0, 500 }));
    b->setAxisXmin(-20);
    QCOMPARE(windowOf(a), (QList<double> { -20, 500, -20, 500 }));
    a->setAutoScrollPeriod(600);
    QCOMPARE(b->autoScrollPeriod(), 600);
    QCOMPARE(windowOf(loose), (QList<double> { 0, 100, 0, 100 }));
    QCOMPARE(loose->autoScrollPeriod(), 60);
    // The Y axis stays per graph.
    a->setAxisYmax(7);
    QCOMPARE(b->axisYmax(), 100.0);
    // The window itself never records, in any of them.
    QCOMPARE(m_dashboard->history()->records().size(), 2);
}

void tst_GraphSync::xyGraphKeepsItsXRange()
{
    auto x = m_rig.parameter(QStringLiteral("x"));
    TileGraph *time = synced();
    TileGraph *xy = synced();
    // Has to come before the X writes below: on a time axis, -1 and 1 would move the time window
    // too, and with it that of the other graph.
    xy->setXAxisData(x.get());
    xy->setAxisXmin(-1);
    xy->setAxisXmax(1);
    time->setTimeMax(900);
    // timeMax went first because the window starts at 0 to 100: with timeMin at 800 first, it
    // would be inverted in between.
    time->setTimeMin(800);
    time->setAutoScroll(false);
    QCOMPARE(windowOf(xy), (QList<double> { -1, 1, 800, 900 }));
    QVERIFY(!xy->autoScroll());
    // Its own time window reaches the time-axis graph, whose X range follows.
    xy->setTimeMin(850);
    QCOMPARE(windowOf(time), (QList<double> { 850, 900, 850, 900 }));
    QCOMPARE(xy->axisXmin(), -1.0);
}

void tst_GraphSync::liveSettingsRecordInEachGraph()
{
    TileGraph *a = synced();
    TileGraph *b = synced();
    TileGraph *c = synced();
    a->setAutoScroll(false);
    QVERIFY(!b->autoScroll());
    QVERIFY(!c->autoScroll());
    // One record per graph; undo of the cluster switches all of them back on.
    QCOMPARE(m_dashboard->history()->records().size(), 3);
    // The write to a and the two changes it caused form one cluster, so a single rewind covers all
    // three records.
    m_dashboard->history()->rewindCluster();
    QVERIFY(a->autoScroll());
    QVERIFY(b->autoScroll());
    QVERIFY(c->autoScroll());
}

void tst_GraphSync::otherDashboardsNeverCouple()
{
    // Built on the same registries and history manager as m_dashboard, so only the separate
    // syncers keep the two graphs apart.
    std::unique_ptr<Dashboard> other = m_rig.dashboard();
    TileGraph *here = synced();
    TileGraph *there = dashtest::addGraph(*other, { { "syncPeriod", true } });
    QVERIFY(here->syncer() != there->syncer());
    here->setTimeMax(300);
    here->setAutoScroll(false);
    QCOMPARE(there->timeMax(), 100.0);
    QVERIFY(there->autoScroll());
}

void tst_GraphSync::uncouplingOneLeavesTheOthers()
{
    TileGraph *a = synced();
    TileGraph *b = synced();
    TileGraph *c = synced();
    b->setSyncPeriod(false);
    a->setTimeMax(250);
    QCOMPARE(c->timeMax(), 250.0);
    QCOMPARE(b->timeMax(), 100.0);
    b->setTimeMax(1);
    QCOMPARE(a->timeMax(), 250.0);
    // Coupling again is one set of connections: a write reaches b once.
    b->setSyncPeriod(true);
    QCOMPARE(b->timeMax(), 1.0); // coupling copies nothing by itself
    QSignalSpy spy(b, &TileGraph::timeMaxChanged);
    a->setTimeMax(260);
    QCOMPARE(b->timeMax(), 260.0);
    QCOMPARE(spy.count(), 1);
}

void tst_GraphSync::nonFiniteChangesNothing()
{
    TileGraph *a = synced();
    TileGraph *b = synced();
    QSignalSpy spyA(a, &TileGraph::timeMinChanged);
    QSignalSpy spyB(b, &TileGraph::timeMinChanged);
    // NaN is unequal even to itself, so a cascade that ends on equal values could not settle on
    // it. Neither write may change a value or emit a signal, in the written graph or its partner.
    a->setTimeMin(qQNaN());
    a->setTimeMin(-std::numeric_limits<double>::infinity());
    QCOMPARE(windowOf(a), (QList<double> { 0, 100, 0, 100 }));
    QCOMPARE(windowOf(b), (QList<double> { 0, 100, 0, 100 }));
    QCOMPARE(spyA.count(), 0);
    QCOMPARE(spyB.count(), 0);
}

void tst_GraphSync::cascadeEndsOnceEqual()
{
    QList<TileGraph *> graphs;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = 0; i < 6; ++i) {
        graphs.append(synced());
        spies.push_back(std::make_unique<QSignalSpy>(graphs.last(), &TileGraph::timeMaxChanged));
    }
    QList<const TileGraph *> relayed;
    // Connected after the six graphs are coupled, because Qt calls the slots of a signal in the
    // order of their connection.
    connect(graphs.first()->syncer(), &TileGraphSyncer::dataChanged, this,
            [&relayed](const TileGraph *source) { relayed.append(source); });
    graphs[3]->setTimeMax(1234.5);
    for (qsizetype i = 0; i < graphs.size(); ++i) {
        QCOMPARE(graphs[i]->timeMax(), 1234.5);
        QCOMPARE(graphs[i]->axisXmax(), 1234.5);
        QCOMPARE(spies[i]->count(), 1);
    }
    // One relay per graph that changed, each naming that graph; the relay of the written
    // graph reaches this last receiver after all the relays nested in it.
    QCOMPARE(relayed.size(), graphs.size());
    QCOMPARE(QSet<const TileGraph *>(relayed.cbegin(), relayed.cend()).size(), graphs.size());
    QCOMPARE(relayed.last(), graphs[3]);
}

QTEST_MAIN(tst_GraphSync)
#include "tst_graphsync.moc"
