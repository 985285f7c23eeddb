// Lines on a real page: right-angle routes with stubs at directional ends and the box around
// them, one route per turn of the event loop, the validity test, recorded styles, the JSON of
// a line with its own points and references, hit tests, flow, and undoing a deletion.

#include "../flowsheettestsupport.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/zelrecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();
// Short names keep the route table readable. They are ints because the directions travel through
// the table as QList<int>, and "Up" is spelled out because U stands for Unknown.
constexpr int U = Angles::Unknown;
constexpr int R = Angles::Right;
constexpr int D = Angles::Down;
constexpr int L = Angles::Left;
constexpr int Up = Angles::Up;

// One render point as the table writes it, with the direction as a plain int; route() converts it
// to a RenderPoint before comparing.
struct Expected
{
    QPoint location;
    // Index of the route point that the entry belongs to. A corner and the stub of a start carry
    // the index of the point before them, the stub of an end that of the point after: with both
    // ends directed the ids run 0, 0, 0, 1, 1.
    int routepointID;
    // Set on the entry of the route point itself; stubs and corners have false even next to a
    // symbol point.
    bool junction;
    // The direction of the route point, repeated on its stub. Corners have Unknown.
    int movingDirection;
};

// Puts a whole route on one line of text, so that a failed comparison shows both routes in full
// and not just that they differ.
QString describe(const QList<RenderPoint> &points)
{
    QStringList parts;
    for (const RenderPoint &p : points) {
        parts.append(QStringLiteral("(%1,%2 id%3 j%4 d%5)")
                         .arg(p.location.x())
                         .arg(p.location.y())
                         .arg(p.routepointID)
                         .arg(int(p.junction))
                         .arg(int(p.movingDirection)));
    }
    return parts.join(QLatin1Char(' '));
}

// Walks by index rather than by range, so that a caller can skip the records before "from". A
// start at or past the end gives an empty list.
QStringList recordTypes(const zel::ZelHistory *history, qsizetype from = 0)
{
    QStringList types;
    for (qsizetype i = from; i < history->records().size(); ++i)
        types.append(QString::fromLatin1(history->records().at(i)->metaType().name()));
    return types;
}

} // namespace

// Makes the list known to Qt's meta-type system, through which addColumn() and QFETCH pass it. The
// macro has to stand outside any namespace and after the definition of Expected.
Q_DECLARE_METATYPE(QList<Expected>)

class tst_FlowsheetRouting : public QObject
{
    Q_OBJECT

private slots:
    void route_data();
    void route();
    void tooFewPointsKeepTheBox();
    void nullPointEndsTheRoute();
    void requestsCoalesce();
    void isInvalid_data();
    void isInvalid();
    void stylesAreRecordedAndMerge();
    void jsonRoundTrip();
    void jsonDefaults();
    void hitTest_data();
    void hitTest();
    void insertRoutePointOutOfRange();
    void flowSpreadsOncePerPass();
    void dragMovesOwnPointsOnly();
    void selectionIsNotRecorded();
    void undoDeletionRestoresPointsAndStyle();

private:
    // Builds a line through points: kind 'r' a free point of the line, 's' a symbol point.
    Line *buildLine(FlowSheetFixture &f, const QString &kinds, const QList<QPoint> &points,
                    const QList<int> &directions);
};

// The three lists run in parallel, and kinds and directions must be at least as long as points.
// The symbol points share one holder that stays at (0, 0), so their offsets are their places on
// the page. Free points are children of the line. With 'r' at an end the line would fail
// isInvalid(), but it is still routed.
Line *tst_FlowsheetRouting::buildLine(FlowSheetFixture &f, const QString &kinds,
                                      const QList<QPoint> &points, const QList<int> &directions)
{
    zel::ZelHistory *history = f.page->history();
    auto *holder = new PointHolder(f.page, history);
    f.page->allSymbols()->append(holder);
    auto *line = new Line(f.page, history);
    f.page->allLines()->append(line);
    for (qsizetype i = 0; i < points.size(); ++i) {
        RoutePoint *point = nullptr;
        if (kinds.at(i) == QLatin1Char('s')) {
            point = holder->addPoint(points.at(i), Angles::Angle(directions.at(i)));
        } else {
            point = new RoutePoint(line, history);
            point->setLocation(points.at(i));
            point->setDirection(Angles::Angle(directions.at(i)));
        }
        // Appending attaches the line to the point and asks for a route. Nothing is computed yet:
        // callers run the posted work before they look at the render points.
        line->routePoints()->append(point);
    }
    return line;
}

// The box is the bounds of all render points, widened by 50 on each side. For (0, 0) to (100, 40)
// that gives the corner (-50, -50) and the size 100 + 100 by 40 + 100, which is 200 by 140.
void tst_FlowsheetRouting::route_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<int>>("directions");
    QTest::addColumn<QList<Expected>>("expected");
    QTest::addColumn<QPoint>("location");
    QTest::addColumn<QSize>("dimensions");

    // Without directions the longer distance goes first: 100 across against 40 down puts the
    // corner at (100, 0).
    QTest::newRow("undirected, wide: horizontal first")
        << "rr" << QList<QPoint> { { 0, 0 }, { 100, 40 } } << QList<int> { U, U }
        << QList<Expected> { { { 0, 0 }, 0, false, U },
                             { { 100, 0 }, 0, false, U },
                             { { 100, 40 }, 1, false, U } }
        << QPoint(-50, -50) << QSize(200, 140);
    QTest::newRow("undirected, tall: vertical first")
        << "rr" << QList<QPoint> { { 0, 0 }, { 40, 100 } } << QList<int> { U, U }
        << QList<Expected> { { { 0, 0 }, 0, false, U },
                             { { 0, 100 }, 0, false, U },
                             { { 40, 100 }, 1, false, U } }
        << QPoint(-50, -50) << QSize(140, 200);
    // Equal distances count as wide, so the corner is (50, 0) and not (0, 50).
    QTest::newRow("undirected, tie: horizontal first")
        << "rr" << QList<QPoint> { { 0, 0 }, { 50, 50 } } << QList<int> { U, U }
        << QList<Expected> { { { 0, 0 }, 0, false, U },
                             { { 50, 0 }, 0, false, U },
                             { { 50, 50 }, 1, false, U } }
        << QPoint(-50, -50) << QSize(150, 150);
    // A straight route has no extent across, yet the margins keep its box 100 wide.
    QTest::newRow("aligned: no corner")
        << "rr" << QList<QPoint> { { 0, 0 }, { 0, 70 } } << QList<int> { U, U }
        << QList<Expected> { { { 0, 0 }, 0, false, U }, { { 0, 70 }, 1, false, U } }
        << QPoint(-50, -50) << QSize(100, 170);
    // The stub runs 10 in the point's direction, to (10, 0). The rest of the way, 90 across and 40
    // down, is then routed from the end of the stub.
    QTest::newRow("start right: stub, then corner")
        << "rr" << QList<QPoint> { { 0, 0 }, { 100, 40 } } << QList<int> { R, U }
        << QList<Expected> { { { 0, 0 }, 0, false, R },
                             { { 10, 0 }, 0, false, R },
                             { { 100, 0 }, 0, false, U },
                             { { 100, 40 }, 1, false, U } }
        << QPoint(-50, -50) << QSize(200, 140);
    // The next point lies on the ray of the start, so the straight line already leaves in the
    // right direction.
    QTest::newRow("start right, next ahead: no stub")
        << "rr" << QList<QPoint> { { 0, 0 }, { 100, 0 } } << QList<int> { R, U }
        << QList<Expected> { { { 0, 0 }, 0, false, R }, { { 100, 0 }, 1, false, U } }
        << QPoint(-50, -50) << QSize(200, 100);
    // From the stub at (0, -10) the longer way is down, 110 against 50, but going down first would
    // lead back through the start. The route turns aside to (50, -10) instead. The box takes in
    // the stub: its top is -10 - 50 = -60 and its height 110 + 100 = 210.
    QTest::newRow("start up, next behind: turn first")
        << "rr" << QList<QPoint> { { 0, 0 }, { 50, 100 } } << QList<int> { Up, U }
        << QList<Expected> { { { 0, 0 }, 0, false, Up },
                             { { 0, -10 }, 0, false, Up },
                             { { 50, -10 }, 0, false, U },
                             { { 50, 100 }, 1, false, U } }
        << QPoint(-50, -60) << QSize(150, 210);
    // The same ray test at the other end: the start lies to the left of a point that looks left.
    // The symbol point is a junction with just one line on it.
    QTest::newRow("end symbol point left, previous ahead: no stub")
        << "rs" << QList<QPoint> { { 0, 0 }, { 200, 0 } } << QList<int> { U, L }
        << QList<Expected> { { { 0, 0 }, 0, false, U }, { { 200, 0 }, 1, true, L } }
        << QPoint(-50, -50) << QSize(300, 100);
    // The corner is chosen towards the end's stub at (100, 30), not towards the end itself: 100
    // across against 30 down still goes across first. The stub comes before its point in the list.
    QTest::newRow("end up: stub before the end")
        << "rr" << QList<QPoint> { { 0, 0 }, { 100, 40 } } << QList<int> { U, Up }
        << QList<Expected> { { { 0, 0 }, 0, false, U },
                             { { 100, 0 }, 0, false, U },
                             { { 100, 30 }, 1, false, Up },
                             { { 100, 40 }, 1, false, Up } }
        << QPoint(-50, -50) << QSize(200, 140);
    // Both stubs come first, at (10, 0) and (90, 60). Between them lie 80 across and 60 down, so
    // the corner is (90, 0).
    QTest::newRow("both directed, symbol points")
        << "ss" << QList<QPoint> { { 0, 0 }, { 100, 60 } } << QList<int> { R, L }
        << QList<Expected> { { { 0, 0 }, 0, true, R },
                             { { 10, 0 }, 0, false, R },
                             { { 90, 0 }, 0, false, U },
                             { { 90, 60 }, 1, false, L },
                             { { 100, 60 }, 1, true, L } }
        << QPoint(-50, -50) << QSize(200, 160);
    // Each pair of neighbours is routed on its own: (0, 0) to (60, 30) gets a corner, (60, 30) to
    // (60, 90) is aligned and needs none.
    QTest::newRow("bend in the middle")
        << "srs" << QList<QPoint> { { 0, 0 }, { 60, 30 }, { 60, 90 } } << QList<int> { U, U, U }
        << QList<Expected> { { { 0, 0 }, 0, true, U },
                             { { 60, 0 }, 0, false, U },
                             { { 60, 30 }, 1, false, U },
                             { { 60, 90 }, 2, true, U } }
        << QPoint(-50, -50) << QSize(160, 190);
    // Coordinates at the ends of int: the box saturates instead of wrapping.
    QTest::newRow("near 2^31") << "rr" << QList<QPoint> { { kMin, 0 }, { kMax, 0 } }
                               << QList<int> { U, U }
                               << QList<Expected> { { { kMin, 0 }, 0, false, U },
                                                    { { kMax, 0 }, 1, false, U } }
                               << QPoint(kMin, -50) << QSize(kMax, 100);
    // kMax + 10 is held at kMax, so the stub falls on its own point. The next point lies behind,
    // so the route goes down to y = 50 before it runs left. The left edge is 0 - 50, and the width
    // stops at kMax.
    QTest::newRow("stub past int max")
        << "rr" << QList<QPoint> { { kMax, 0 }, { 0, 50 } } << QList<int> { R, U }
        << QList<Expected> { { { kMax, 0 }, 0, false, R },
                             { { kMax, 0 }, 0, false, R },
                             { { kMax, 50 }, 0, false, U },
                             { { 0, 50 }, 1, false, U } }
        << QPoint(-50, -50) << QSize(kMax, 150);
}

void tst_FlowsheetRouting::route()
{
    QFETCH(QString, kinds);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<int>, directions);
    QFETCH(QList<Expected>, expected);
    QFETCH(QPoint, location);
    QFETCH(QSize, dimensions);

    FlowSheetFixture f;
    Line *line = buildLine(f, kinds, points, directions);
    // Nothing has been routed yet. All the appends in buildLine() wait as one request, hence the
    // single redraw below.
    QSignalSpy redraw(line, &Line::redraw);
    runPostedWork();
    QCOMPARE(redraw.count(), 1);

    QList<RenderPoint> want;
    for (const Expected &e : expected)
        want.append({ e.location, e.routepointID, e.junction, Angles::Angle(e.movingDirection) });
    const QList<RenderPoint> got = line->renderPoints();
    // QVERIFY2 instead of QCOMPARE, so that the message can carry both routes as text.
    QVERIFY2(got == want, qPrintable(describe(got) + " != " + describe(want)));
    QCOMPARE(line->location(), location);
    QCOMPARE(line->dimensions(), dimensions);
}

void tst_FlowsheetRouting::tooFewPointsKeepTheBox()
{
    FlowSheetFixture f;
    Line *line = buildLine(f, "rr", { { 0, 0 }, { 30, 0 } }, { U, U });
    runPostedWork();
    QCOMPARE(line->renderPoints().size(), 2);
    const QPoint location = line->location();
    const QSize dimensions = line->dimensions();

    QSignalSpy redraw(line, &Line::redraw);
    // One point is left, which is too few for a route. The render points are emptied, but the line
    // keeps its last box and emits no redraw.
    line->routePoints()->remove(1);
    runPostedWork();
    QVERIFY(line->renderPoints().isEmpty());
    QCOMPARE(line->location(), location);
    QCOMPARE(line->dimensions(), dimensions);
    QCOMPARE(redraw.count(), 0);

    auto *fresh = new Line(f.page, f.page->history());
    fresh->findRoute();
    runPostedWork();
    // A default QSize is (-1, -1), not an empty box of 0 by 0. It shows that a line without a
    // route has not had its dimensions set at all.
    QCOMPARE(fresh->dimensions(), QSize());
    delete fresh;
}

// A null entry is handled differently from a list that is too short: the route stops in front of
// it, and the box is taken from what was routed so far.
void tst_FlowsheetRouting::nullPointEndsTheRoute()
{
    FlowSheetFixture f;
    Line *line = buildLine(f, "rrr", { { 0, 0 }, { 0, 50 }, { 80, 50 } }, { U, U, U });
    runPostedWork();
    line->routePoints()->insert(1, nullptr);
    line->findRoute();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Line::findRouteImpl.*Some routepoints are NULL"));
    runPostedWork();
    // The route so far: the first point alone.
    QCOMPARE(line->renderPoints().size(), 1);
    // The box around (0, 0) alone, 50 to each side. The points behind the null entry do not count;
    // with (80, 50) it would be 180 by 150.
    QCOMPARE(line->location(), QPoint(-50, -50));
    QCOMPARE(line->dimensions(), QSize(100, 100));
}

void tst_FlowsheetRouting::requestsCoalesce()
{
    FlowSheetFixture f;
    Line *line = buildLine(f, "rr", { { 0, 0 }, { 30, 0 } }, { U, U });
    QSignalSpy redraw(line, &Line::redraw);
    // Five more requests on top of those from building the line, all answered by one route.
    for (int i = 0; i < 5; ++i)
        line->findRoute();
    runPostedWork();
    QCOMPARE(redraw.count(), 1);
    QVERIFY(!line->routePending());

    // A line deleted before its turn comes routes nothing.
    line->findRoute();
    // Taking the line off the page deletes it, so it must not be touched after this. The posted
    // work that follows must not reach it either.
    f.page->allLines()->removeOne(line);
    runPostedWork();
}

// An empty message stands for a line that is valid.
void tst_FlowsheetRouting::isInvalid_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("message");
    QTest::newRow("valid") << "valid" << QString();
    QTest::newRow("one point") << "one"
                               << "Line has less than 2 route points";
    QTest::newRow("null entry") << "null"
                                << "Line has NULL route points";
    QTest::newRow("own start") << "ownStart"
                               << "Line startpoint is owned by us";
    QTest::newRow("own end") << "ownEnd"
                             << "Line endpoint is owned by us";
    QTest::newRow("loop") << "loop"
                          << "Line forms a loop";
}

// The ends of a line have to belong to something else, while the points between may be its own.
// The shapes break one rule at a time, and the expected debug message proves that the line failed
// for that reason and not for another.
void tst_FlowsheetRouting::isInvalid()
{
    QFETCH(QString, shape);
    QFETCH(QString, message);
    FlowSheetFixture f;
    zel::ZelHistory *history = f.page->history();
    auto *holder = new PointHolder(f.page, history);
    SymbolPoint *a = holder->addPoint({ 0, 0 }, Angles::Right);
    SymbolPoint *b = holder->addPoint({ 100, 0 }, Angles::Left);
    auto *line = new Line(f.page, history);
    // A child of the line even in the shapes that do not list it, so it is deleted with the line
    // in every case.
    auto *own = new RoutePoint(line, history);
    QList<QObject *> points;
    if (shape == "valid")
        points = { a, own, b };
    else if (shape == "one")
        points = { a };
    else if (shape == "null")
        points = { a, nullptr, b };
    else if (shape == "ownStart")
        points = { own, b };
    else if (shape == "ownEnd")
        points = { a, own };
    else
        points = { a, own, a };
    for (QObject *point : points)
        line->routePoints()->append(point);

    // The text is escaped to be matched literally and tied to the end of the message. Qt Test
    // fails the test if it does not arrive.
    if (!message.isEmpty())
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QRegularExpression::escape(message) + "$"));
    QCOMPARE(line->isInvalid(), !message.isEmpty());
    delete line;
    delete holder;
}

void tst_FlowsheetRouting::stylesAreRecordedAndMerge()
{
    // The clock stands still here, so all the changes fall into one undo step.
    ManualClock clock;
    FlowSheetFixture f;
    zel::ZelHistory *history = f.page->history();
    auto *line = new Line(f.page, history);
    QSignalSpy redraw(line, &Line::redraw);
    QSignalSpy width(line, &Line::lineWidthChanged);

    line->setLineWidth(2); // equal: nothing
    QCOMPARE(width.count(), 0);
    line->setLineWidth(3);
    line->setLineWidth(5);
    line->setActiveColor(QColor(0x30, 0x8c, 0xc6)); // equal
    line->setActiveColor(Qt::red);
    line->setStrokeStylePattern(Qt::DashLine);
    line->setLineBackgroundWidth(7);
    QCOMPARE(width.count(), 2);
    // Two widths, one colour, one pattern and one background width. The two calls with equal
    // values add nothing.
    QCOMPARE(redraw.count(), 5);
    // The widths 3 and 5 merge into one record. The background width is an int as well, but it is
    // another property and so gets a record of its own at the end.
    QCOMPARE(recordTypes(history),
             QStringList({ "zel::ZelObjectChange<int>", "zel::ZelObjectChange<QColor>",
                           "zel::ZelObjectChange<Qt::PenStyle>", "zel::ZelObjectChange<int>" }));

    // One step takes back all four properties, and the width returns to 2 without stopping at 3.
    history->rewindCluster();
    QCOMPARE(line->lineWidth(), 2);
    QCOMPARE(line->activeColor(), QColor(0x30, 0x8c, 0xc6));
    QCOMPARE(line->strokeStylePattern(), Qt::SolidLine);
    QCOMPARE(line->lineBackgroundWidth(), 4);
    history->forwardCluster();
    QCOMPARE(line->lineWidth(), 5);
    QCOMPARE(line->strokeStylePattern(), Qt::DashLine);
    delete line;
}

// Two lines that end on each other's points: references forward and backward in one document.
void tst_FlowsheetRouting::jsonRoundTrip()
{
    FlowSheetFixture f;
    zel::ZelHistory *history = f.page->history();
    auto *x = new Line(f.page, history);
    auto *y = new Line(f.page, history);
    f.page->allLines()->append(x);
    f.page->allLines()->append(y);
    const auto own = [history](Line *line, QPoint at) {
        auto *point = new RoutePoint(line, history);
        point->setLocation(at);
        return point;
    };
    RoutePoint *ya = own(y, { 0, 0 });
    RoutePoint *yb = own(y, { 200, 100 });
    RoutePoint *xc = own(x, { 0, 100 });
    RoutePoint *xd = own(x, { 200, 0 });
    // x starts and ends on points of y, and y on points of x, so both lines are valid although all
    // the points belong to one of the two. x is written first, so its references to ya and yb lead
    // forward in the document, while those of y to xc and xd lead back.
    for (RoutePoint *p : { ya, xc, xd, yb })
        x->routePoints()->append(p);
    for (RoutePoint *p : { xc, ya, yb, xd })
        y->routePoints()->append(p);
    x->setLineWidth(6);
    x->setActiveColor(QColor(0x12, 0x34, 0x56));
    y->setStrokeStylePattern(Qt::DashLine);
    runPostedWork();
    QVERIFY(!x->isInvalid());
    QVERIFY(!y->isInvalid());

    zel::JsonContext writer(&f.factories);
    const QJsonValue json = writer.toJson(f.page);
    const QJsonObject firstLine = json.toObject().value("lines").toArray().at(0).toObject();
    QCOMPARE(firstLine.value("@type").toString(), QStringLiteral("Line"));
    QCOMPARE(firstLine.value("lineWidth").toInt(), 6);
    QCOMPARE(firstLine.value("lineColor").toString(), QStringLiteral("#123456"));
    QCOMPARE(firstLine.value("stokeStylePattern").toInt(), int(Qt::SolidLine));
    // The points are written in full just with the line that owns them, here two. The second array
    // lists the whole path of four by reference, in route order.
    QCOMPARE(firstLine.value("routePoints").toArray().size(), 2);
    QCOMPARE(firstLine.value("refRoutePoints").toArray().size(), 4);

    auto *copy = new SheetSpace(f.flowSheet.get(), QStringLiteral("Copy"));
    zel::JsonContext reader(&f.factories);
    reader.fromJson(copy, json);
    QCOMPARE(copy->allLines()->size(), 2);
    // Reading a page is not an edit: undo must not be able to take the loaded lines apart.
    QVERIFY(copy->history()->records().isEmpty());
    auto *x2 = qobject_cast<Line *>(copy->allLines()->get(0));
    auto *y2 = qobject_cast<Line *>(copy->allLines()->get(1));
    QVERIFY(x2 && y2);
    QCOMPARE(x2->lineWidth(), 6);
    QCOMPARE(x2->activeColor(), QColor(0x12, 0x34, 0x56));
    QCOMPARE(y2->strokeStylePattern(), Qt::DashLine);
    // Both indexes stand for the former xc. It has to be one object that both lines list, or
    // moving it would pull them apart.
    QCOMPARE(x2->routePoints()->get(1), y2->routePoints()->get(0));
    // Ownership follows the place where a point was written in full, not the line that lists it
    // first.
    QCOMPARE(x2->routePoints()->get(0)->parent(), y2);
    auto *shared = qobject_cast<RoutePoint *>(x2->routePoints()->get(0));
    QVERIFY(shared->isJunction());
    runPostedWork();
    // The routes can match because none of these points was given a direction, and a direction
    // would not survive the JSON.
    QCOMPARE(x2->renderPoints(), x->renderPoints());
    QCOMPARE(y2->renderPoints(), y->renderPoints());
    QCOMPARE(x2->dimensions(), x->dimensions());
    delete copy;
}

// Missing keys do not leave the values of a new line in place. The widths go from 2 and 4 to 0,
// the pattern from a solid line to pen style 0, which is Qt::NoPen, and a colour that cannot be
// parsed becomes an invalid QColor.
void tst_FlowsheetRouting::jsonDefaults()
{
    FlowSheetFixture f;
    auto *line = new Line(f.page, f.page->history());
    zel::JsonContext reader(f.page->factoryRegistry());
    reader.fromJson(line, QJsonObject { { "lineColor", "not a colour" } });
    QCOMPARE(line->lineWidth(), 0);
    QCOMPARE(line->lineBackgroundWidth(), 0);
    QCOMPARE(line->strokeStylePattern(), Qt::NoPen);
    QVERIFY(!line->activeColor().isValid());
    QCOMPARE(line->routePoints()->size(), 0);
    delete line;
}

// The tolerance is inclusive: a probe 8 away is hit with 8, one 9 away is not. The last column is
// the number of route points after the test, so 4 means that one was inserted.
void tst_FlowsheetRouting::hitTest_data()
{
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<bool>("hit");
    QTest::addColumn<int>("points");
    QTest::newRow("8 away, tolerance 8") << QPoint(50, 8) << false << 8 << true << 3;
    QTest::newRow("9 away, tolerance 8") << QPoint(50, 9) << false << 8 << false << 3;
    // On the extension of the first segment, but 9 from its nearest point (0, 0). The segment does
    // not run on past its end.
    QTest::newRow("past the end") << QPoint(-9, 0) << false << 8 << false << 3;
    // The new point is snapped to the grid: (44, 3) becomes (40, 0), between the points at index 0
    // and 1.
    QTest::newRow("insert on first segment") << QPoint(44, 3) << true << 8 << true << 4;
    // The stub of the last point leads to the last point: an index equal to the size.
    QTest::newRow("insert on end stub") << QPoint(200, 39) << true << 8 << true << 3;
    QTest::newRow("isNear") << QPoint(50, 20) << false << 20 << true << 3;
}

void tst_FlowsheetRouting::hitTest()
{
    QFETCH(QPoint, probe);
    QFETCH(bool, insert);
    QFETCH(int, tolerance);
    QFETCH(bool, hit);
    QFETCH(int, points);
    FlowSheetFixture f;
    // (0,0) -> (100,0) -> corner (200,0) -> stub (200,30) -> (200,40) going up into its end.
    Line *line = buildLine(f, "srs", { { 0, 0 }, { 100, 0 }, { 200, 40 } }, { U, U, Up });
    // The probes are measured against the route with its corner and stub, so it has to be computed
    // before the hit test.
    runPostedWork();
    QCOMPARE(line->hitTest(probe, insert, tolerance), hit);
    QCOMPARE(line->routePoints()->size(), points);
    if (points == 4) {
        auto *inserted = qobject_cast<RoutePoint *>(line->routePoints()->get(1));
        QVERIFY(inserted && inserted->parent() == line);
        QCOMPARE(inserted->location(), QPoint(40, 0));
    }
}

// With two points, index 1 is the one place to insert at. An index equal to the size is refused
// too, so insertRoutePoint() cannot append, and refused calls leave the list as it was.
void tst_FlowsheetRouting::insertRoutePointOutOfRange()
{
    FlowSheetFixture f;
    Line *line = buildLine(f, "rr", { { 0, 0 }, { 30, 0 } }, { U, U });
    line->insertRoutePoint(2, { 5, 5 });
    line->insertRoutePoint(-1, { 5, 5 });
    line->replaceRoutePoint(2, nullptr);
    QCOMPARE(line->routePoints()->size(), 2);
    line->insertRoutePoint(1, { 15, 0 });
    QCOMPARE(line->routePoints()->size(), 3);
}

void tst_FlowsheetRouting::flowSpreadsOncePerPass()
{
    FlowSheetFixture f;
    zel::ZelHistory *history = f.page->history();
    auto *holder = new PointHolder(f.page, history);
    f.page->allSymbols()->append(holder);
    SymbolPoint *a = holder->addPoint({ 0, 0 }, Angles::Right);
    SymbolPoint *b = holder->addPoint({ 100, 0 }, Angles::Left);
    auto *first = new Line(f.page, history, a);
    f.page->allLines()->append(first);
    first->replaceRoutePoint(1, b);
    auto *second = new Line(f.page, history, b);
    f.page->allLines()->append(second);
    // The second line leads from b back to a and closes a ring with the first, so a flow that did
    // not stop at a line already active would run round without end.
    second->replaceRoutePoint(1, a);
    runPostedWork();
    // The set-up has already caused a pass, so the counts below are taken relative to these.
    const int resets = holder->resets;
    const int finishes = holder->finishes;

    QSignalSpy firstActive(first, &Line::activeChanged);
    QSignalSpy secondActive(second, &Line::activeChanged);
    // The flow starts on the first line and runs on through the shared points to the second,
    // which sends it back: the first line stops it.
    connect(f.flowSheet.get(), &FlowSheet::startFlowPath, first,
            [first, a] { first->activateFlow(a); });
    // Two requests in one turn give one pass: the holder is reset and finished once.
    f.flowSheet->redrawFlow();
    f.flowSheet->redrawFlow();
    runPostedWork();
    QVERIFY(first->active());
    QVERIFY(second->active());
    QCOMPARE(firstActive.count(), 2); // set, then finished in a changed state
    QCOMPARE(secondActive.count(), 2);
    QCOMPARE(holder->resets, resets + 1);
    QCOMPARE(holder->finishes, finishes + 1);

    // Another pass with the same result: reset and set again, no change at the finish.
    f.flowSheet->redrawFlow();
    runPostedWork();
    // Two more signals than before, one for the reset and one for being set again. The finish adds
    // none because the line ends the pass as active as it began.
    QCOMPARE(firstActive.count(), 4);
    QCOMPARE(holder->resets, resets + 2);
}

// A drag records the line's own points once and moves them, snapped, by the offset since then;
// points of symbols stay where their symbols put them.
void tst_FlowsheetRouting::dragMovesOwnPointsOnly()
{
    FlowSheetFixture f;
    Line *line
        = buildLine(f, "srrs", { { 0, 0 }, { 40, 0 }, { 40, 60 }, { 100, 60 } }, { R, U, U, L });
    auto *first = qobject_cast<RoutePoint *>(line->routePoints()->get(1));
    auto *second = qobject_cast<RoutePoint *>(line->routePoints()->get(2));
    auto *symbolPoint = qobject_cast<RoutePoint *>(line->routePoints()->get(3));
    LocationRecord record;
    // An entry from elsewhere for one of the line's own points; recordLocation() must overwrite it
    // and not keep the first one it finds.
    record.record(first, QPoint(999, 999)); // replaced by the line's own entry
    line->recordLocation(record);
    QCOMPARE(record.size(), 2);
    QCOMPARE(record.location(first), QPoint(40, 0));
    QVERIFY(!record.contains(symbolPoint));
    // The offset is added to the recorded place and the sum is snapped: (40, 0) becomes (53, -16)
    // and then (50, -20), and (40, 60) becomes (53, 44) and then (50, 40). Starting from the
    // record keeps the rounding of earlier steps in a drag from adding up.
    line->updateLocation(QPoint(13, -16), record);
    QCOMPARE(first->location(), QPoint(50, -20));
    QCOMPARE(second->location(), QPoint(50, 40));
    QCOMPARE(symbolPoint->absoluteLocation(), QPoint(100, 60));
    // A point the record does not know moves from (0, 0).
    line->updateLocation(QPoint(7, 7), LocationRecord());
    // (0, 0) + (7, 7) snaps to (10, 10). Where the point stood before does not matter.
    QCOMPARE(first->location(), QPoint(10, 10));

    // Entries that never resolved go, from the back, each as a recorded removal.
    line->routePoints()->insert(1, nullptr);
    line->routePoints()->append(nullptr);
    line->removeNullRoutePoints();
    // Both null entries are gone, and the four real points keep their order.
    QCOMPARE(line->routePoints()->size(), 4);
    QCOMPARE(line->routePoints()->get(1), first);
}

void tst_FlowsheetRouting::selectionIsNotRecorded()
{
    FlowSheetFixture f;
    auto *line = new Line(f.page, f.page->history());
    QCOMPARE(line->sheetSpace(), f.page);
    QSignalSpy selected(line, &SheetSpaceElement::selectedChanged);
    // A new line is not selected, so this call changes nothing and emits nothing. Of the three
    // calls, the middle one gives the signal.
    line->setSelected(false);
    line->setSelected(true);
    line->setSelected(true);
    // The active state belongs to the flow and stays out of the history as well.
    line->setActive(true);
    QCOMPARE(selected.count(), 1);
    QVERIFY(f.page->history()->records().isEmpty());
    delete line;

    // Outside a page: no page, no part in the passes.
    QObject owner;
    // Its parent is a plain QObject, so there is no page to be found and no history to write to.
    auto *loose = new Line(&owner, nullptr);
    QCOMPARE(loose->sheetSpace(), nullptr);
    loose->setActive(true);
    f.flowSheet->redrawFlow();
    runPostedWork();
    // A line of the page would have been reset.
    QVERIFY(loose->active());
}

void tst_FlowsheetRouting::undoDeletionRestoresPointsAndStyle()
{
    FlowSheetFixture f;
    zel::ZelHistory *history = f.page->history();
    auto *holder = new PointHolder(f.page, history);
    f.page->allSymbols()->append(holder);
    SymbolPoint *a = holder->addPoint({ 0, 0 }, Angles::Right);
    SymbolPoint *b = holder->addPoint({ 300, 80 }, Angles::Left);
    auto *line = new Line(f.page, history, a);
    f.page->allLines()->append(line);
    line->replaceRoutePoint(1, b);
    line->insertRoutePoint(1, { 150, 40 });
    line->setLineWidth(7);
    line->setActiveColor(Qt::darkGreen);
    line->setStrokeStylePattern(Qt::DotLine);
    runPostedWork();
    // Kept as a copy, because the line it comes from is about to be deleted.
    const QList<RenderPoint> before = line->renderPoints();
    history->clear();

    {
        // As the page's removal does it: one undo step.
        zel::ZelHistory::ClusterGuard cluster(history);
        // Deletes the line along with its own bend. The guard gathers all the records this writes,
        // so that one rewind can undo them.
        f.page->allLines()->removeOne(line);
    }
    QCOMPARE(f.page->allLines()->size(), 0);
    // Before the line's own destruction: its points leave, its style goes back to defaults.
    const QStringList types = recordTypes(history);
    // The bend is destroyed with the line, so the last such record is taken for the line's own.
    const qsizetype destroyed = types.lastIndexOf("zel::ZelObjectDestroyed");
    // Undo runs backwards through the records. The line has to be rebuilt before its points and
    // styles can be put back on it, so their changes must stand before the destruction.
    QVERIFY(types.indexOf("zel::ZelListSetAll") < destroyed);
    QVERIFY(types.indexOf("zel::ZelObjectChange<Qt::PenStyle>") < destroyed);
    QVERIFY(types.indexOf("zel::ZelObjectChange<QColor>") < destroyed);

    history->rewindCluster();
    QCOMPARE(f.page->allLines()->size(), 1);
    // A new object; the old pointer to the line is dead.
    auto *back = qobject_cast<Line *>(f.page->allLines()->get(0));
    QVERIFY(back);
    QCOMPARE(back->lineWidth(), 7);
    QCOMPARE(back->activeColor(), QColor(Qt::darkGreen));
    QCOMPARE(back->strokeStylePattern(), Qt::DotLine);
    QCOMPARE(back->routePoints()->size(), 3);
    // The symbol points belong to the holder, which was not deleted, so the restored line has to
    // refer to the same two objects as before.
    QCOMPARE(back->routePoints()->get(0), a);
    QCOMPARE(back->routePoints()->get(2), b);
    auto *bend = qobject_cast<RoutePoint *>(back->routePoints()->get(1));
    QVERIFY(bend && bend->parent() == back);
    QCOMPARE(bend->location(), QPoint(150, 40));
    // Putting the list back must attach the line to its points again, not just fill the list.
    QVERIFY(a->connectedLines().contains(back));
    runPostedWork();
    QCOMPARE(back->renderPoints(), before);

    // Redo deletes the restored line, so back must not be used from here on. The symbol point has
    // to forget it as well.
    history->forwardCluster();
    QCOMPARE(f.page->allLines()->size(), 0);
    QVERIFY(a->connectedLines().isEmpty());
}

QTEST_GUILESS_MAIN(tst_FlowsheetRouting)
#include "tst_flowsheet_routing.moc"
