// Route points and symbol points on a real page: snapping to the grid, the ray test, junctions,
// recorded moves that merge within one undo step, their JSON, and removal by the user with the
// clean-up of the lines it leaves invalid.

#include "../flowsheettestsupport.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/zelrecords.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Names the records in order, so one comparison checks the number, kind and order of what an edit
// wrote. The names come from the meta-types and carry the template argument, so another record or
// value type shows up as a text mismatch.
QStringList recordTypes(const zel::ZelHistory *history)
{
    QStringList types;
    for (const zel::ZelHistory::Record *record : history->records())
        types.append(QString::fromLatin1(record->metaType().name()));
    return types;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds a test from the slot
// of the same name with _data. The tests share no state: each builds its own fixture, or a bare
// QObject as owner where the point needs no page.
class tst_FlowsheetPoints : public QObject
{
    Q_OBJECT

private slots:
    void snapping_data();
    void snapping();
    void isAhead_data();
    void isAhead();
    void directionVector();
    void junctionFollowsAttachedLines();
    void symbolPointIsAlwaysJunction();
    void movesMergeIntoOneUndoStep();
    void symbolPointIsNeverRecorded();
    void movedPointReroutesOncePerTurn();
    void json_data();
    void json();
    void removePointDropsInvalidLines();
    void removePointOutsidePageWarns();
    void destructionRecordsLocationFirst();
};

// Halves go away from zero on both sides: 5 becomes 10 and -5 becomes -10, while 14 falls back to
// 10 and -14 to -10.
void tst_FlowsheetPoints::snapping_data()
{
    QTest::addColumn<QPoint>("in");
    QTest::addColumn<QPoint>("out");
    QTest::newRow("14,-15") << QPoint(14, -15) << QPoint(10, -20);
    QTest::newRow("5,-5 halves away from zero") << QPoint(5, -5) << QPoint(10, -10);
    QTest::newRow("15,-14") << QPoint(15, -14) << QPoint(20, -10);
    QTest::newRow("0,0") << QPoint(0, 0) << QPoint(0, 0);
    // Near the ends of int: held to the multiples of 10 an int can carry, never wrapped.
    QTest::newRow("int max") << QPoint(kMax, kMax - 10) << QPoint(2147483640, 2147483640);
    // -2147483648 would round to -2147483650, which an int cannot hold, so the result stops at the
    // last multiple of 10 in range. kMin + 8 is that multiple already and must come back
    // unchanged. At the other end 2147483647 stops at 2147483640 for the same reason.
    QTest::newRow("int min") << QPoint(kMin, kMin + 8) << QPoint(-2147483640, -2147483640);
}

void tst_FlowsheetPoints::snapping()
{
    QFETCH(QPoint, in);
    QFETCH(QPoint, out);
    FlowSheetFixture f;
    auto *line = new Line(f.page, f.page->history());
    auto *point = new RoutePoint(line, f.page->history());
    point->setLocationSnapped(in);
    QCOMPARE(point->location(), out);
    QCOMPARE(flowsheet::snapCoordinate(in.x()), out.x());
    delete line;
}

// The point under test stands at (100, 100). y grows downwards, so a point that looks up has the
// smaller y values ahead. The ray includes its own start and has no width: a probe beside it or on
// the diagonal is not ahead.
void tst_FlowsheetPoints::isAhead_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<bool>("ahead");
    QTest::newRow("right, ahead") << int(Angles::Right) << QPoint(150, 100) << true;
    QTest::newRow("right, itself") << int(Angles::Right) << QPoint(100, 100) << true;
    QTest::newRow("right, behind") << int(Angles::Right) << QPoint(50, 100) << false;
    QTest::newRow("right, beside") << int(Angles::Right) << QPoint(100, 150) << false;
    QTest::newRow("right, diagonal") << int(Angles::Right) << QPoint(150, 150) << false;
    QTest::newRow("up, ahead") << int(Angles::Up) << QPoint(100, 20) << true;
    // 100 - kMin does not fit an int, so a ray test that subtracts the coordinates would overflow
    // here, while comparing them gives the right answer.
    QTest::newRow("up, far ahead") << int(Angles::Up) << QPoint(100, kMin) << true;
    QTest::newRow("left, far behind") << int(Angles::Left) << QPoint(kMax, 100) << false;
    // Without a direction there is no ray, which leaves the point's own place as the one that
    // counts as ahead.
    QTest::newRow("unknown, itself") << int(Angles::Unknown) << QPoint(100, 100) << true;
    QTest::newRow("unknown, on the axis") << int(Angles::Unknown) << QPoint(150, 100) << false;
}

void tst_FlowsheetPoints::isAhead()
{
    QFETCH(int, direction);
    QFETCH(QPoint, probe);
    QFETCH(bool, ahead);
    QObject owner;
    // Declared after its owner, so it is destroyed first and leaves the owner's children. In the
    // other order the owner would delete an object that lives on the stack.
    RoutePoint point(&owner, nullptr);
    point.setLocation(QPoint(100, 100));
    point.setDirection(Angles::Angle(direction));
    QCOMPARE(point.isAhead(probe), ahead);
}

void tst_FlowsheetPoints::directionVector()
{
    QObject owner;
    RoutePoint point(&owner, nullptr);
    QCOMPARE(point.directionVector(10), QPoint(0, 0));
    point.setDirection(Angles::Up);
    QCOMPARE(point.directionVector(10), QPoint(0, -10));
    point.setDirection(Angles::Left);
    // -kMax is one above kMin and still fits an int, so even the longest vector can be turned to
    // the negative side.
    QCOMPARE(point.directionVector(kMax), QPoint(-kMax, 0));
}

// A route point counts as a junction from the second distinct line on. The signal tells of the
// flips, not of the attachments: the first line gives none, the second line gives one, and losing
// it again gives another.
void tst_FlowsheetPoints::junctionFollowsAttachedLines()
{
    FlowSheetFixture f;
    auto *first = new Line(f.page, f.page->history());
    auto *second = new Line(f.page, f.page->history());
    // first owns the point as its parent, though second lists it too. A list of route points
    // merely refers, which is why clearing the list of second leaves the point alive.
    auto *point = new RoutePoint(first, f.page->history());
    QSignalSpy junction(point, &RoutePoint::junctionChanged);
    QSignalSpy lines(point, &RoutePoint::connectedLinesChanged);

    first->routePoints()->append(point);
    first->routePoints()->append(point); // the same line twice: one entry
    QCOMPARE(point->connectedLines(), QList<Line *>({ first }));
    QCOMPARE(lines.count(), 1);
    QVERIFY(!point->isJunction());
    QCOMPARE(junction.count(), 0);

    second->routePoints()->append(point);
    QVERIFY(point->isJunction());
    QCOMPARE(junction.count(), 1);
    // Attaching asks the FlowSheet for a flow-path pass.
    QVERIFY(f.flowSheet->redrawPending());

    second->routePoints()->clear();
    QVERIFY(!point->isJunction());
    QCOMPARE(junction.count(), 2);
    QCOMPARE(point->connectedLines(), QList<Line *>({ first }));
    delete second;
    delete first;
}

// A symbol point is a junction however many lines it has, so attaching and detaching a line must
// not emit junctionChanged. Its location() is that of the holder, and absoluteLocation() adds the
// offset: (200, 100) + (20, 0) = (220, 100).
void tst_FlowsheetPoints::symbolPointIsAlwaysJunction()
{
    FlowSheetFixture f;
    auto *holder = new PointHolder(f.page, f.page->history());
    holder->setLocation(QPoint(200, 100));
    SymbolPoint *point = holder->addPoint(QPoint(20, 0), Angles::Left);
    QCOMPARE(point->location(), QPoint(200, 100));
    QCOMPARE(point->absoluteLocation(), QPoint(220, 100));
    QCOMPARE(point->direction(), Angles::Left);
    QCOMPARE(point->baseDirection(), Angles::Left);
    QCOMPARE(point->sheetSpaceElement(), holder);
    QVERIFY(point->isJunction());

    QSignalSpy junction(point, &RoutePoint::junctionChanged);
    auto *line = new Line(f.page, f.page->history(), point);
    f.page->allLines()->append(line);
    line->routePoints()->clear();
    QCOMPARE(junction.count(), 0);
    QVERIFY(point->isJunction());

    // removePoint never removes a symbol point.
    point->removePoint();
    QCOMPARE(holder->findChildren<SymbolPoint *>().size(), 1);
    delete holder;
}

void tst_FlowsheetPoints::movesMergeIntoOneUndoStep()
{
    // Time splits the undo steps, so the test moves the clock by hand. On a real clock a slow run
    // could part the first two moves.
    ManualClock clock;
    FlowSheetFixture f;
    zel::ZelHistory *history = f.page->history();
    auto *line = new Line(f.page, history);
    auto *point = new RoutePoint(line, history);
    QSignalSpy moved(point, &RoutePoint::locationChanged);

    point->setLocation(QPoint(10, 10));
    point->setLocation(QPoint(20, 10));
    point->setLocation(QPoint(20, 10)); // equal: nothing
    QCOMPARE(moved.count(), 2);
    // Both moves share one record, which spans (0, 0) to (20, 10). The signals are not merged,
    // hence the two counted above.
    QCOMPARE(recordTypes(history), QStringList({ "zel::ZelObjectChange<QPoint>" }));

    clock.advance(1.0);
    point->setLocation(QPoint(30, 10));
    QCOMPARE(history->records().size(), 2);

    // The first rewind takes back the move to (30, 10), the second the whole merged record. The
    // stop at (10, 10) is not seen again in either direction.
    history->rewindCluster();
    QCOMPARE(point->location(), QPoint(20, 10));
    history->rewindCluster();
    QCOMPARE(point->location(), QPoint(0, 0));
    history->forwardCluster();
    QCOMPARE(point->location(), QPoint(20, 10));
    delete line;
}

void tst_FlowsheetPoints::symbolPointIsNeverRecorded()
{
    FlowSheetFixture f;
    auto *holder = new PointHolder(f.page, f.page->history());
    SymbolPoint *point = holder->addPoint(QPoint(5, 5), Angles::Up);
    // Counted after addPoint(), so that records of the set-up do not matter.
    const qsizetype before = f.page->history()->records().size();
    point->setLocation(QPoint(100, 100));
    QCOMPARE(f.page->history()->records().size(), before);

    // The offset goes out on every write, so the lines route again.
    QSignalSpy offset(point, &SymbolPoint::offsetChanged);
    QSignalSpy absolute(point, &RoutePoint::absoluteLocationChanged);
    // Writes back the value the point already has. An equal setLocation() on a route point stays
    // silent, but here both signals must come out.
    point->setOffset(point->offset());
    QCOMPARE(offset.count(), 1);
    QCOMPARE(absolute.count(), 1);
    delete holder;
}

void tst_FlowsheetPoints::movedPointReroutesOncePerTurn()
{
    FlowSheetFixture f;
    auto *holder = new PointHolder(f.page, f.page->history());
    SymbolPoint *start = holder->addPoint(QPoint(0, 0), Angles::Unknown);
    auto *line = new Line(f.page, f.page->history(), start);
    f.page->allLines()->append(line);
    // A line built with a start point brings its own end point at index 1.
    auto *end = qobject_cast<RoutePoint *>(line->routePoints()->get(1));
    QVERIFY(end);
    // Runs the route that the set-up asked for. If it were still waiting, routePending() below
    // would be true without the moves.
    runPostedWork();

    QSignalSpy redraw(line, &Line::redraw);
    for (int x = 10; x <= 100; x += 10)
        end->setLocation(QPoint(x, 40));
    QVERIFY(line->routePending());
    QCOMPARE(redraw.count(), 0);
    runPostedWork();
    QCOMPARE(redraw.count(), 1);
    // The route reads the points when it runs, not when it is asked for, so it shows the last of
    // the ten moves.
    QCOMPARE(line->renderPoints().last().location, QPoint(100, 40));
}

void tst_FlowsheetPoints::json_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QPoint>("location");
    QTest::newRow("both") << QByteArray(R"({"xLocation": 30, "yLocation": -40})")
                          << QPoint(30, -40);
    QTest::newRow("missing keys") << QByteArray("{}") << QPoint(0, 0);
    // Values of another type are not converted, not even the string "30"; they read as 0 like a
    // missing key.
    QTest::newRow("wrong types") << QByteArray(R"({"xLocation": "30", "yLocation": [1]})")
                                 << QPoint(0, 0);
    QTest::newRow("near 2^31") << QByteArray(
        R"({"xLocation": 2147483647, "yLocation": -2147483648})")
                               << QPoint(kMax, kMin);
    // 2147483648 is one past kMax. A number outside int reads as 0 and is not held to the nearest
    // end, unlike the snapping above.
    QTest::newRow("past int") << QByteArray(R"({"xLocation": 2147483648, "yLocation": 1e300})")
                              << QPoint(0, 0);
}

void tst_FlowsheetPoints::json()
{
    QFETCH(QByteArray, json);
    QFETCH(QPoint, location);
    FlowSheetFixture f;
    auto *line = new Line(f.page, f.page->history());
    auto *point = new RoutePoint(line, f.page->history());
    // Both are set away from their defaults, so that the copy at the end would show it if either
    // were written.
    point->setDirection(Angles::Down);
    point->setVisible(false);
    zel::JsonContext context(&f.factories);
    point->fromJson(QJsonDocument::fromJson(json).object(), &context);
    QCOMPARE(point->location(), location);

    // Direction and visibility are not stored: a point read back has neither.
    zel::JsonContext writer(&f.factories);
    const QJsonObject written = writer.toJson(point).toObject();
    QCOMPARE(written.value("@type").toString(), QStringLiteral("RoutePoint"));
    QCOMPARE(written.value("xLocation").toInt(), location.x());
    QCOMPARE(written.value("yLocation").toInt(), location.y());
    QVERIFY(written.value("@id").toInt() > 0);
    auto *copy = new RoutePoint(line, f.page->history());
    copy->fromJson(written, &context);
    QCOMPARE(copy->location(), location);
    QCOMPARE(copy->direction(), Angles::Unknown);
    QVERIFY(copy->visible());
    delete line;
}

// A route point that a user removes takes with it the lines it leaves invalid, and one undo
// step brings everything back.
void tst_FlowsheetPoints::removePointDropsInvalidLines()
{
    FlowSheetFixture f;
    zel::ZelHistory *history = f.page->history();
    auto *holder = new PointHolder(f.page, history);
    holder->recordObjectCreated();
    f.page->allSymbols()->append(holder);
    SymbolPoint *a = holder->addPoint(QPoint(0, 0), Angles::Right);
    SymbolPoint *b = holder->addPoint(QPoint(200, 0), Angles::Left);

    // main: a -> own bend -> junction -> b; branch ends on main's junction point.
    auto *main = new Line(f.page, history, a);
    f.page->allLines()->append(main);
    // Swaps the line's own end for the symbol point, because a line whose first or last point is
    // its own child is invalid.
    main->replaceRoutePoint(1, b);
    main->insertRoutePoint(1, QPoint(100, 0));
    auto *junction = qobject_cast<RoutePoint *>(main->routePoints()->get(1));
    auto *branch = new Line(f.page, history, a);
    f.page->allLines()->append(branch);
    // The branch may end here because the point belongs to main, not to the branch. This
    // attachment is also the second line that makes the point a junction.
    branch->replaceRoutePoint(1, junction);
    QVERIFY(!main->isInvalid());
    QVERIFY(!branch->isInvalid());
    QVERIFY(junction->isJunction());
    runPostedWork();
    // Drops the records of the set-up, so that the single rewind below undoes the removal and
    // nothing before it.
    history->clear();

    const QPointer<Line> mainGuard(main);
    const QPointer<Line> branchGuard(branch);
    // The message comes from the validity test of the branch, which is left with its start alone.
    // Qt Test fails the test if an announced message does not arrive.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Line has less than 2 route points$"));
    junction->removePoint();
    // main keeps a -> b; branch lost its end and is gone.
    QVERIFY(mainGuard);
    QVERIFY(!branchGuard);
    QCOMPARE(main->routePoints()->size(), 2);
    QCOMPARE(f.page->allLines()->size(), 1);

    history->rewindCluster();
    QCOMPARE(f.page->allLines()->size(), 2);
    QCOMPARE(main->routePoints()->size(), 3);
    // Undo builds new objects for the deleted point and branch, so both are fetched from the lists
    // again; the old pointers are dead. main lived through the removal and can still be used.
    auto *back = qobject_cast<RoutePoint *>(main->routePoints()->get(1));
    QVERIFY(back);
    QCOMPARE(back->location(), QPoint(100, 0));
    auto *restored = qobject_cast<Line *>(f.page->allLines()->get(1));
    QVERIFY(restored);
    // The restored branch must refer to the very object that main lists, not to a second point at
    // the same place.
    QCOMPARE(restored->routePoints()->get(1), back);
    QVERIFY(back->isJunction());
}

void tst_FlowsheetPoints::removePointOutsidePageWarns()
{
    QObject owner;
    auto *point = new RoutePoint(&owner, nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("RoutePoint::removePoint.*no page"));
    point->removePoint();
    QCOMPARE(owner.findChildren<RoutePoint *>().size(), 1);
}

// Undo replays the records backwards: the destruction comes last, so the point is rebuilt first
// and then gets its location from the change before it. Without that change it would come back at
// (0, 0).
void tst_FlowsheetPoints::destructionRecordsLocationFirst()
{
    FlowSheetFixture f;
    zel::ZelHistory *history = f.page->history();
    auto *line = new Line(f.page, history);
    auto *point = new RoutePoint(line, history);
    point->recordObjectCreated();
    point->setLocation(QPoint(40, 50));
    point->setDirection(Angles::Down);
    history->clear();
    QSignalSpy direction(point, &RoutePoint::directionChanged);
    {
        // As every deletion by an edit: one undo step.
        zel::ZelHistory::ClusterGuard cluster(history);
        delete point;
    }
    // The direction is reset during destruction too and emits its signal, but it leaves no record.
    QCOMPARE(direction.count(), 1);
    QCOMPARE(recordTypes(history),
             QStringList({ "zel::ZelObjectChange<QPoint>", "zel::ZelObjectDestroyed" }));
    history->rewindCluster();
    auto *back = line->findChild<RoutePoint *>();
    QVERIFY(back);
    QCOMPARE(back->location(), QPoint(40, 50));
    delete line;
}

// The tests need an event loop but no window, so a QCoreApplication is enough. The class has
// Q_OBJECT in a .cpp file, which is why the moc output is included below.
QTEST_GUILESS_MAIN(tst_FlowsheetPoints)
#include "tst_flowsheet_points.moc"
