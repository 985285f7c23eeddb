/*
 * Checks how a dashboard creates, pastes, selects, moves, orders, deletes and lays out its tiles,
 * and how it reads and writes them as JSON. One program runs for the whole test and supplies the
 * context and registries, while init() gives each case and each data row a dashboard of its own. A
 * typical case fills it through addTiles(), which empties the undo history, then acts on it and
 * compares positions or selection flags in list order. Many cases then rewind one history cluster
 * to prove that the action is a single undo step.
 */
#include "../dashboardtestsupport.h"

#include "app/dashboard/tilebar.h"
#include "zel/serialize/nameregistry.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace zel;
using dashtest::bar;
using dashtest::positions;

namespace {

// 647 below the largest int. A tile 140 wide at Far still ends inside int, at 2147483139, but the
// distance from -Far to Far does not fit, nor does Far + 930.
constexpr int Far = 2147483000;

// Gives the tile objects themselves, so that an order can be compared by identity and not by
// position.
QList<QObject *> objects(Dashboard &dashboard)
{
    return dashboard.tiles()->objects();
}

QList<bool> selection(const Dashboard &dashboard)
{
    QList<bool> flags;
    for (const Tile *tile : dashboard.tileList())
        flags.append(tile->selected());
    return flags;
}

} // namespace

class tst_Dashboard : public QObject
{
    Q_OBJECT

private slots:
    // The program outlives the dashboards: cleanup() destroys each one while the program still
    // runs, and stop() comes after the last of them.
    void initTestCase() { m_program.start(); }
    void cleanupTestCase() { m_program.stop(); }
    void init() { m_dashboard = m_program.dashboard(); }
    void cleanup() { m_dashboard.reset(); }

    void fresh();
    void createTileTakesOnlyTiles_data();
    void createTileTakesOnlyTiles();
    void pastePlacement_data();
    void pastePlacement();
    void pasteIsOneUndoStep();
    void pasteOfNothing_data();
    void pasteOfNothing();
    void pasteSkipsBrokenElements();
    void rubberBand_data();
    void rubberBand();
    void groupMoveIsOneStep();
    void drawingOrder_data();
    void drawingOrder();
    void deleteSelectionWithOneUndo();
    void removeTileWithOneUndo();
    void shrinkWrap();
    void farOutCoordinates();
    void layoutUpgrades_data();
    void layoutUpgrades();
    void readerFallbacks();
    void roundTrip();

private:
    // Tiles made from `tiles` through createTile, the history emptied afterwards.
    void addTiles(const QList<QJsonObject> &tiles)
    {
        // A failing QVERIFY returns from this helper alone; the failure is recorded, but the
        // calling case goes on.
        for (const QJsonObject &tile : tiles)
            QVERIFY(m_dashboard->createTile(tile));
        // Without this the creation steps would stay in the history, and the record counts and the
        // checks for an empty history would see them.
        m_dashboard->history()->clear();
    }
    // Sets the exact selection: tiles whose index is not listed are deselected. Indexes follow the
    // current list order, so they name other tiles after a reordering.
    void select(const QList<int> &indexes)
    {
        const QList<Tile *> tiles = m_dashboard->tileList();
        for (int i = 0; i < tiles.size(); ++i)
            tiles.at(i)->setSelected(indexes.contains(i));
    }
    int dashboardsAlive() const
    {
        // Counts the dashboards entered in the program's name registry. Callers compare the count
        // before and after an action, so its absolute value does not matter.
        return int(m_program.s.nameRegistry->category<Dashboard>()->reverse().size());
    }

    // Declared before the dashboard, so it is destroyed after it.
    dashtest::Program m_program;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_Dashboard::fresh()
{
    QVERIFY(m_dashboard->visible());
    QCOMPARE(m_dashboard->borderStyle(), Dashboard::ProjectDefault);
    QCOMPARE(m_dashboard->width(), 0);
    QCOMPARE(m_dashboard->height(), 0);
    QCOMPARE(m_dashboard->tiles()->size(), 0);
    // Building a dashboard with its defaults must leave nothing to undo.
    QVERIFY(m_dashboard->history()->records().isEmpty());
    // The dashboard and its tile list share one history, so changes of properties and of the list
    // are undone in the order they were made.
    QCOMPARE(m_dashboard->objectHistory(), m_dashboard->history());
    QCOMPARE(m_dashboard->tiles()->objectHistory(), m_dashboard->history());
    QCOMPARE(m_dashboard->boundingRect(), QRect(0, 0, 0, 0));
    // Found by name, following renames.
    m_dashboard->setObjectName(QStringLiteral("Overview"));
    QCOMPARE(m_program.s.nameRegistry->category<Dashboard>()->lookup("Overview"),
             m_dashboard.get());
}

void tst_Dashboard::createTileTakesOnlyTiles_data()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<bool>("made");

    QTest::newRow("bar") << QJsonValue(bar(10, 20)) << true;
    // Old type names are still resolved. This one leads to a tile and is accepted, while
    // "TileModel" below leads to the dashboard and is refused like the current name.
    QTest::newRow("old group name") << QJsonValue(QJsonObject { { "@type", "TileParam" } })
                                    << true;
    QTest::newRow("a dashboard") << QJsonValue(QJsonObject { { "@type", "Dashboard" } })
                                 << false;
    QTest::newRow("the old dashboard name")
            << QJsonValue(QJsonObject { { "@type", "TileModel" } }) << false;
    QTest::newRow("a program") << QJsonValue(QJsonObject { { "@type", "zel::Program" } })
                               << false;
    QTest::newRow("unknown type") << QJsonValue(QJsonObject { { "@type", "TileNoSuch" } })
                                  << false;
    QTest::newRow("no type") << QJsonValue(QJsonObject { { "x", 1 } }) << false;
    QTest::newRow("not an object") << QJsonValue(5) << false;
}

void tst_Dashboard::createTileTakesOnlyTiles()
{
    QFETCH(QJsonValue, json);
    QFETCH(bool, made);

    const int before = dashboardsAlive();
    Tile *tile = m_dashboard->createTile(json);
    QCOMPARE(tile != nullptr, made);
    QCOMPARE(m_dashboard->tiles()->size(), made ? 1 : 0);
    // Refused before construction: no second dashboard came and went.
    QCOMPARE(dashboardsAlive(), before);
    if (made) {
        // The new tile must record into the dashboard's history, or later changes to it could not
        // be undone together with the dashboard's own.
        QCOMPARE(tile->objectHistory(), m_dashboard->history());
        QCOMPARE(tile->context(), m_program.s.context);
        // The creation is one undo step.
        m_dashboard->history()->rewindCluster();
        QCOMPARE(m_dashboard->tiles()->size(), 0);
    }
}

void tst_Dashboard::pastePlacement_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QList<QPoint>>("landed");

    // Copied at (0, 0) and (100, 0), 100 × 100 each: the group's centre is (99, 49).
    QTest::newRow("at a point") << 400 << 300 << QList<QPoint>({ { 300, 250 }, { 400, 250 } });
    // Here x gives 404 - 99 + 5 = 310, which stays, and y gives 306 - 49 + 5 = 262, which becomes
    // 260.
    QTest::newRow("snapped to the grid")
            << 404 << 306 << QList<QPoint>({ { 310, 260 }, { 410, 260 } });
    // Divided toward zero: ((-200 - 99 + 5) / 10) * 10 is -290.
    QTest::newRow("negative point") << -200 << -100
                                    << QList<QPoint>({ { -290, -140 }, { -190, -140 } });
    // A zero in either coordinate switches the placement off for both, so the tiles land where
    // they were copied from.
    QTest::newRow("x zero keeps") << 0 << 300 << QList<QPoint>({ { 0, 0 }, { 100, 0 } });
    QTest::newRow("y zero keeps") << 400 << 0 << QList<QPoint>({ { 0, 0 }, { 100, 0 } });
}

void tst_Dashboard::pastePlacement()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QList<QPoint>, landed);

    // The third tile is left out of the copy. Were it included, it would move the group's centre
    // and with it each landing point.
    addTiles({ bar(0, 0), bar(100, 0), bar(500, 500) });
    select({ 0, 1 });
    const QJsonValue copied = m_dashboard->copy();
    QCOMPARE(copied.toObject().value("tiles").toArray().size(), 2);
    m_dashboard->paste(copied, x, y);
    QCOMPARE(m_dashboard->tiles()->size(), 5);
    // Pasted tiles are appended in their copied order, so they follow the three that were there.
    QCOMPARE(positions(*m_dashboard).mid(3), landed);
    // Only the pasted tiles are selected afterwards.
    QCOMPARE(selection(*m_dashboard), QList<bool>({ false, false, false, true, true }));
}

void tst_Dashboard::pasteIsOneUndoStep()
{
    addTiles({ bar(0, 0), bar(100, 0) });
    m_dashboard->selectAll(true);
    const QJsonValue copied = m_dashboard->copy();
    m_dashboard->paste(copied, 400, 300);
    QCOMPARE(m_dashboard->tiles()->size(), 4);
    m_dashboard->history()->rewindCluster();
    QCOMPARE(m_dashboard->tiles()->size(), 2);
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 0, 0 }, { 100, 0 } }));
    // The redo must bring the tiles back where the paste placed them, not at their copied
    // positions (0, 0) and (100, 0).
    m_dashboard->history()->forwardCluster();
    QCOMPARE(m_dashboard->tiles()->size(), 4);
    QCOMPARE(positions(*m_dashboard).mid(2), QList<QPoint>({ { 300, 250 }, { 400, 250 } }));
}

void tst_Dashboard::pasteOfNothing_data()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<bool>("deselects");

    // What decides is whether the value is an object with a "tiles" key. Without one the paste
    // leaves the selection alone; with one it clears the selection first, even if the key holds no
    // tile or no array.
    QTest::newRow("null") << QJsonValue() << false;
    QTest::newRow("array") << QJsonValue(QJsonArray { bar(0, 0) }) << false;
    QTest::newRow("object without tiles") << QJsonValue(QJsonObject { { "x", 1 } }) << false;
    QTest::newRow("empty tiles") << QJsonValue(QJsonObject { { "tiles", QJsonArray() } })
                                 << true;
    QTest::newRow("tiles not an array") << QJsonValue(QJsonObject { { "tiles", 3 } }) << true;
}

void tst_Dashboard::pasteOfNothing()
{
    QFETCH(QJsonValue, json);
    QFETCH(bool, deselects);

    addTiles({ bar(0, 0), bar(200, 0) });
    select({ 1 });
    m_dashboard->paste(json, 100, 100);
    QCOMPARE(m_dashboard->tiles()->size(), 2);
    QCOMPARE(selection(*m_dashboard), QList<bool>({ false, !deselects }));
    // Neither the refused paste nor the lost selection may leave an undo step.
    QVERIFY(m_dashboard->history()->records().isEmpty());
}

void tst_Dashboard::pasteSkipsBrokenElements()
{
    const int before = dashboardsAlive();
    const QJsonObject json { { "tiles",
                               QJsonArray { 7, QJsonObject { { "@type", "Dashboard" } },
                                            bar(10, 10),
                                            QJsonObject { { "@type", "zel::Program" } },
                                            QJsonObject { { "@type", "TileNoSuch" } },
                                            bar(50, 10) } } };
    // Called without a point, paste keeps the stored positions. The two bars land in their order
    // although refused elements stand before and between them.
    m_dashboard->paste(json);
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 10, 10 }, { 50, 10 } }));
    QCOMPARE(dashboardsAlive(), before);
}

void tst_Dashboard::rubberBand_data()
{
    QTest::addColumn<QPoint>("p1");
    QTest::addColumn<QPoint>("p2");
    QTest::addColumn<QList<bool>>("selected");

    // Tiles of 100 × 100 at (0, 0), (200, 0) and (0, 200): centres (50, 50), (250, 50) and
    // (50, 250); a fourth of 31 × 31 at (400, 400) has its centre at (415, 415).
    QTest::newRow("around the first") << QPoint(0, 0) << QPoint(100, 100)
                                      << QList<bool>({ true, false, false, false });
    QTest::newRow("reversed points") << QPoint(100, 100) << QPoint(0, 0)
                                     << QList<bool>({ true, false, false, false });
    // The corners span x 0 to 300 and y 0 to 60, which holds the centres (50, 50) and (250, 50)
    // but not (50, 250).
    QTest::newRow("other diagonal") << QPoint(300, 0) << QPoint(0, 60)
                                    << QList<bool>({ true, true, false, false });
    QTest::newRow("centre on the border") << QPoint(50, 50) << QPoint(250, 250)
                                          << QList<bool>({ true, true, true, false });
    // The area covers part of the first tile, but its centre at 50 lies before the area's start at
    // 60.
    QTest::newRow("overlapping, centre outside") << QPoint(60, 60) << QPoint(150, 150)
                                                 << QList<bool>({ false, false, false, false });
    // The area is a single point. 31 / 2 gives 15, so the centre is exactly 400 + 15 = 415.
    QTest::newRow("odd size halves truncated") << QPoint(415, 415) << QPoint(415, 415)
                                               << QList<bool>({ false, false, false, true });
}

void tst_Dashboard::rubberBand()
{
    QFETCH(QPoint, p1);
    QFETCH(QPoint, p2);
    QFETCH(QList<bool>, selected);

    addTiles({ bar(0, 0), bar(200, 0), bar(0, 200), bar(400, 400, 31, 31) });
    // Tiles selected before and left outside are deselected.
    select({ 0, 1, 2, 3 });
    m_dashboard->selectAllInArea(p1, p2);
    QCOMPARE(selection(*m_dashboard), selected);
    // Selecting is not an undoable change.
    QVERIFY(m_dashboard->history()->records().isEmpty());
}

void tst_Dashboard::groupMoveIsOneStep()
{
    addTiles({ bar(10, 10), bar(200, 10), bar(400, 400) });
    select({ 0, 1 });
    // The snapshot keeps the start positions of the two selected tiles; each later move is
    // measured from them.
    const MoveSnapshot start = m_dashboard->moveObjectsBegin();
    QCOMPARE(start.positions.size(), 2);
    {
        // The tile container holds a cluster open for the whole drag.
        const ZelHistory::ClusterGuard drag(m_dashboard->history());
        // Each call passes the whole distance since the start, not the distance since the last
        // call. The last step therefore ends at +100 and -50; if the steps added up, the tiles
        // would move by 550 and -275.
        for (int step = 1; step <= 10; ++step)
            m_dashboard->moveObjects(start, step * 10, -step * 5);
    }
    QCOMPARE(positions(*m_dashboard),
             QList<QPoint>({ { 110, -40 }, { 300, -40 }, { 400, 400 } }));
    // One record per tile and coordinate.
    QCOMPARE(m_dashboard->history()->records().size(), 4);
    m_dashboard->history()->rewindCluster();
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 10, 10 }, { 200, 10 }, { 400, 400 } }));

    // A selected tile the snapshot does not hold starts at (0, 0).
    select({ 2 });
    m_dashboard->moveObjects(start, 5, 6);
    QCOMPARE(positions(*m_dashboard).at(2), QPoint(5, 6));
}

void tst_Dashboard::drawingOrder_data()
{
    QTest::addColumn<bool>("front");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QList<int>>("order");

    // Tiles are numbered A to D by their index, and the end of the list is the front. Moved tiles
    // keep their order among themselves, as do the ones that stay: B and D to the front turns 0,
    // 1, 2, 3 into 0, 2, 1, 3.
    QTest::newRow("B and D to the front") << true << QList<int>({ 1, 3 })
                                          << QList<int>({ 0, 2, 1, 3 });
    QTest::newRow("B and D to the back") << false << QList<int>({ 1, 3 })
                                         << QList<int>({ 1, 3, 0, 2 });
    QTest::newRow("A and B to the front") << true << QList<int>({ 0, 1 })
                                          << QList<int>({ 2, 3, 0, 1 });
    QTest::newRow("C and D to the back") << false << QList<int>({ 2, 3 })
                                         << QList<int>({ 2, 3, 0, 1 });
    // In this row and the next the order does not change, and the rewind that follows must leave
    // it alone too.
    QTest::newRow("front already") << true << QList<int>({ 3 }) << QList<int>({ 0, 1, 2, 3 });
    QTest::newRow("nothing selected") << false << QList<int>() << QList<int>({ 0, 1, 2, 3 });
}

void tst_Dashboard::drawingOrder()
{
    QFETCH(bool, front);
    QFETCH(QList<int>, selected);
    QFETCH(QList<int>, order);

    addTiles({ bar(0, 0), bar(10, 0), bar(20, 0), bar(30, 0) });
    const QList<QObject *> before = objects(*m_dashboard);
    select(selected);
    if (front)
        m_dashboard->moveToFront();
    else
        m_dashboard->moveToBack();
    QList<QObject *> expected;
    for (int i : std::as_const(order))
        expected.append(before.at(i));
    QCOMPARE(objects(*m_dashboard), expected);
    m_dashboard->history()->rewindCluster();
    QCOMPARE(objects(*m_dashboard), before);
}

void tst_Dashboard::deleteSelectionWithOneUndo()
{
    addTiles({ bar(0, 0), bar(10, 0), bar(20, 0), bar(30, 0) });
    // The selection has a gap, so the undo must put each tile back at its own index and not simply
    // append the three.
    select({ 0, 2, 3 });
    m_dashboard->deleteSelection();
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 10, 0 } }));
    m_dashboard->history()->rewindCluster();
    QCOMPARE(positions(*m_dashboard),
             QList<QPoint>({ { 0, 0 }, { 10, 0 }, { 20, 0 }, { 30, 0 } }));
    m_dashboard->history()->forwardCluster();
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 10, 0 } }));
}

// One tile out, selected or not, after a reordering, in one undo step.
void tst_Dashboard::removeTileWithOneUndo()
{
    addTiles({ bar(0, 0), bar(10, 0), bar(20, 0) });
    select({ 0 });
    // The list goes from 0, 10, 20 to 10, 20, 0 and back again. This leaves two undo steps before
    // the removal, and the tile removed below is not the selected one.
    m_dashboard->moveToFront();
    m_dashboard->moveToBack();
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 0, 0 }, { 10, 0 }, { 20, 0 } }));
    m_dashboard->removeTile(m_dashboard->tileList().at(1));
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 0, 0 }, { 20, 0 } }));
    m_dashboard->history()->rewindCluster();
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 0, 0 }, { 10, 0 }, { 20, 0 } }));
    m_dashboard->history()->forwardCluster();
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 0, 0 }, { 20, 0 } }));
    // The ordering is the undo step before.
    m_dashboard->history()->rewindCluster();
    // The first rewind takes back the removal, this one moveToBack(), so the order left by
    // moveToFront() shows.
    m_dashboard->history()->rewindCluster();
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 10, 0 }, { 20, 0 }, { 0, 0 } }));
    // Null and foreign tiles change nothing.
    const int records = int(m_dashboard->history()->records().size());
    m_dashboard->removeTile(nullptr);
    QCOMPARE(m_dashboard->tiles()->size(), 3);
    QCOMPARE(int(m_dashboard->history()->records().size()), records);
}

void tst_Dashboard::shrinkWrap()
{
    // Without tiles there is nothing to wrap, and the size stays at zero.
    m_dashboard->shrinkWrap();
    QCOMPARE(m_dashboard->width(), 0);
    QCOMPARE(m_dashboard->height(), 0);

    addTiles({ bar(100, 50, 200, 100), bar(400, 300, 100, 100) });
    // The union runs from (100, 50) to 400 + 100 = 500 and 300 + 100 = 400, hence 400 by 350.
    QCOMPARE(m_dashboard->boundingRect(), QRect(100, 50, 400, 350));
    m_dashboard->setWidth(2000);
    // Drops the step made by setWidth(), so the rewind below leads back to a width of 2000 and no
    // further.
    m_dashboard->history()->clear();
    {
        // Wrapping moves the tiles by (-100, -50) and sets width and height. The guard joins these
        // changes into one cluster, and its scope must end before the rewind.
        const ZelHistory::ClusterGuard cluster(m_dashboard->history());
        m_dashboard->shrinkWrap();
    }
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 0, 0 }, { 300, 250 } }));
    QCOMPARE(m_dashboard->width(), 400);
    QCOMPARE(m_dashboard->height(), 350);
    m_dashboard->history()->rewindCluster();
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 100, 50 }, { 400, 300 } }));
    QCOMPARE(m_dashboard->width(), 2000);
}

void tst_Dashboard::farOutCoordinates()
{
    addTiles({ bar(-Far, -Far, 140, 100), bar(Far, Far, 140, 100) });
    // The union is wider than int: clamped, and its right edge stays in int.
    const QRect bounds = m_dashboard->boundingRect();
    QCOMPARE(bounds.left(), -Far);
    QCOMPARE(bounds.top(), -Far);
    // The true width is 2 * 2147483000 + 140, about twice what int holds.
    QCOMPARE(bounds.width(), std::numeric_limits<int>::max());
    QVERIFY(bounds.right() >= bounds.left());

    // A tile whose right edge passes the last int.
    auto edge = m_program.dashboard();
    QVERIFY(edge->createTile(bar(std::numeric_limits<int>::max() - 10, 0, 140, 100)));
    QVERIFY(edge->boundingRect().right() <= std::numeric_limits<int>::max());
    QVERIFY(edge->boundingRect().left() == std::numeric_limits<int>::max() - 10);

    // Pasting far-out tiles onto a point: the offset is computed in 64 bits and the positions
    // clamped into int.
    m_dashboard->selectAll(true);
    const QJsonValue copied = m_dashboard->copy();
    m_dashboard->paste(copied, 1000, 1000);
    const QList<QPoint> pasted = positions(*m_dashboard).mid(2);
    QCOMPARE(pasted.size(), 2);
    // The group's centre is (69, 49): offsets 930 and 950.
    QCOMPARE(pasted.at(0), QPoint(-Far + 930, -Far + 950));
    // 2147483000 + 930 is 2147483930, past the largest int, 2147483647, so both coordinates stop
    // there.
    QCOMPARE(pasted.at(1), QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));

    // Shrinking moves the far tile by more than int holds: clamped.
    m_dashboard->shrinkWrap();
    // The leftmost tile stands at -Far, so all tiles move right by Far. The second would reach 2 *
    // Far and is held at the largest int.
    QCOMPARE(m_dashboard->tileList().first()->x(), 0);
    QCOMPARE(m_dashboard->tileList().at(1)->x(), std::numeric_limits<int>::max());
    QCOMPARE(m_dashboard->width(), std::numeric_limits<int>::max());
}

void tst_Dashboard::layoutUpgrades_data()
{
    QTest::addColumn<QJsonValue>("version");
    QTest::addColumn<QList<QRect>>("tiles");
    QTest::addColumn<QList<QPoint>>("placed");

    // All three are stored at (0, 0), so the expected places come from the layout alone. With gaps
    // of 10, the second tile would end at 1020 + 900 = 1920 and starts a new row at y = 10 + 100 +
    // 10 = 120; the third follows it at x = 10 + 900 + 10 = 920 and fits, ending at 1120.
    const QList<QRect> rows = { { 0, 0, 1000, 100 }, { 0, 0, 900, 300 }, { 0, 0, 200, 50 } };
    QTest::newRow("4 in rows") << QJsonValue(4) << rows
                               << QList<QPoint>({ { 10, 10 }, { 10, 120 }, { 920, 120 } });
    QTest::newRow("negative in rows") << QJsonValue(-3) << rows
                                      << QList<QPoint>({ { 10, 10 }, { 10, 120 }, { 920, 120 } });
    // Too wide for a row, the tile wraps even though it is the first. The row it leaves is empty
    // and has height 0, so y becomes 10 + 0 + 10 = 20. Its stored position (5, 5) is not used.
    QTest::newRow("4 wide first tile") << QJsonValue(4) << QList<QRect>({ { 5, 5, 1800, 40 } })
                                       << QList<QPoint>({ { 10, 20 } });
    // The smallest x is -20 and the smallest y is -10, from different tiles, so the whole group
    // moves by (20, 10) and keeps its shape.
    QTest::newRow("7 shifted") << QJsonValue(7)
                               << QList<QRect>({ { -20, 30, 100, 100 }, { 40, -10, 100, 100 } })
                               << QList<QPoint>({ { 0, 40 }, { 60, 0 } });
    // The shift serves to bring negative coordinates to zero. A layout that has none is not pulled
    // to the origin.
    QTest::newRow("7 inside kept") << QJsonValue(7)
                                   << QList<QRect>({ { 50, 60, 100, 100 }, { 70, 80, 100, 100 } })
                                   << QList<QPoint>({ { 50, 60 }, { 70, 80 } });
    // 11 is the version the dashboard writes itself, so negative positions are kept as they are.
    // The same holds for higher numbers, as in the next row.
    QTest::newRow("11 never moved") << QJsonValue(11)
                                    << QList<QRect>({ { -20, 30, 100, 100 } })
                                    << QList<QPoint>({ { -20, 30 } });
    QTest::newRow("99 never moved") << QJsonValue(99)
                                    << QList<QRect>({ { -20, -30, 100, 100 } })
                                    << QList<QPoint>({ { -20, -30 } });
    // Without a version of its own, the dashboard takes the document's (here 4).
    QTest::newRow("absent takes the context's") << QJsonValue(QJsonValue::Undefined) << rows
                                                << QList<QPoint>({ { 10, 10 }, { 10, 120 },
                                                                   { 920, 120 } });
    // The string "7" is not converted. Read as version 7, the three tiles would all stay at (0, 0)
    // instead of being put in rows.
    QTest::newRow("not a number takes the context's") << QJsonValue("7") << rows
                                                      << QList<QPoint>({ { 10, 10 },
                                                                         { 10, 120 },
                                                                         { 920, 120 } });
}

void tst_Dashboard::layoutUpgrades()
{
    QFETCH(QJsonValue, version);
    QFETCH(QList<QRect>, tiles);
    QFETCH(QList<QPoint>, placed);

    QJsonArray array;
    for (const QRect &r : std::as_const(tiles))
        array.append(bar(r.x(), r.y(), r.width(), r.height()));
    QJsonObject json { { "tiles", array } };
    // An undefined version stands for a missing key, so none is written.
    if (!version.isUndefined())
        json.insert("version", version);
    JsonContext context(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry);
    // The document's version differs from most of the rows' own, which shows that the dashboard's
    // version wins and that reading does not write it back into the context.
    context.setJsonVersion(4);
    m_dashboard->fromJson(json, &context);
    QCOMPARE(positions(*m_dashboard), placed);
    // A freshly read dashboard offers no undo step.
    QVERIFY(m_dashboard->history()->records().isEmpty());
    // The document's version is left to the caller.
    QCOMPARE(context.jsonVersion(), 4);
}

void tst_Dashboard::readerFallbacks()
{
    addTiles({ bar(1, 2) });
    m_dashboard->setObjectName(QStringLiteral("Kept"));
    m_dashboard->setWidth(800);
    JsonContext context(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry);
    // A value of the wrong type leaves the property as it was: the tile, the name and the width
    // set above stay, and visible and height keep their defaults. 150.5 counts as wrong because it
    // is not a whole number.
    m_dashboard->fromJson(QJsonObject { { "tiles", QJsonObject { { "a", 1 } } },
                                        { "name", 3 },
                                        { "visible", "no" },
                                        { "width", 150.5 },
                                        { "height", "600" },
                                        { "borderStyle", 7 } },
                          &context);
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 1, 2 } }));
    QCOMPARE(m_dashboard->objectName(), QStringLiteral("Kept"));
    QVERIFY(m_dashboard->visible());
    QCOMPARE(m_dashboard->width(), 800);
    QCOMPARE(m_dashboard->height(), 0);
    // A style this version does not know is kept as it stands.
    QCOMPARE(int(m_dashboard->borderStyle()), 7);
    JsonContext writer(m_program.s.objectFactoryRegistry);
    // The unknown style must also survive saving, so that reading and writing a dashboard does not
    // lose it.
    QCOMPARE(m_dashboard->toJson(&writer).toObject().value("borderStyle"), QJsonValue(7));

    // Elements that are no tiles are skipped; the rest load.
    m_dashboard->fromJson(QJsonObject { { "tiles", QJsonArray { 1, "x", QJsonObject(),
                                                                QJsonObject { { "@type",
                                                                                "Dashboard" } },
                                                                bar(5, 5) } } },
                          &context);
    // A valid array replaces the tiles: the one at (1, 2) is gone.
    QCOMPARE(positions(*m_dashboard), QList<QPoint>({ { 5, 5 } }));
}

void tst_Dashboard::roundTrip()
{
    // The values set here differ from those of a fresh dashboard, so a field that is not written
    // or not read shows up in the copy.
    addTiles({ bar(10, 20), bar(30, 40, 300, 200) });
    m_dashboard->setObjectName(QStringLiteral("Reactor"));
    m_dashboard->setVisible(false);
    m_dashboard->setWidth(1280);
    m_dashboard->setHeight(720);
    m_dashboard->setBorderStyle(Dashboard::Visible);
    JsonContext writer(m_program.s.objectFactoryRegistry);
    const QJsonObject json = writer.toJson(m_dashboard.get()).toObject();
    QCOMPARE(json.value("@type"), QJsonValue("Dashboard"));
    QCOMPARE(json.value("version"), QJsonValue(11));
    QCOMPARE(json.value("name"), QJsonValue("Reactor"));
    // The style is stored as its number, so renumbering the enum would change the meaning of saved
    // dashboards.
    QCOMPARE(json.value("borderStyle"), QJsonValue(2));
    QCOMPARE(json.value("tiles").toArray().size(), 2);

    auto copy = m_program.dashboard();
    JsonContext reader(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry);
    copy->fromJson(json, &reader);
    // The copy gets the same name although the first dashboard, in the same registry, still has
    // it.
    QCOMPARE(copy->objectName(), QStringLiteral("Reactor"));
    QVERIFY(!copy->visible());
    QCOMPARE(copy->width(), 1280);
    QCOMPARE(copy->height(), 720);
    QCOMPARE(copy->borderStyle(), Dashboard::Visible);
    QCOMPARE(positions(*copy), positions(*m_dashboard));
    QJsonObject again = writer.toJson(copy.get()).toObject();
    // Comparing the whole objects also covers fields that are not checked one by one above.
    QCOMPARE(again, json);

    // The border style is undone like the size.
    copy->setBorderStyle(Dashboard::Hidden);
    copy->history()->rewindCluster();
    QCOMPARE(copy->borderStyle(), Dashboard::Visible);
}

QTEST_MAIN(tst_Dashboard)
#include "tst_dashboard.moc"
