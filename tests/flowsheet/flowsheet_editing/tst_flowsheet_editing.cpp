// The editor's operations on a page of a real FlowSheet: selection, snapping, creation and
// removal, dragging, drawing order, line drawing, and copy and paste through the system
// clipboard with a real named parameter; each change undone in one step.

#include "../flowsheettestsupport.h"

#include "app/flowsheet/symbol.h"
#include "app/flowsheet/symbollabel.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/zelhistory.h"
#include "zel/utils/clipboard.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <functional>

namespace {

// Fetches a symbol's connection point by index. The qobject_cast turns a list entry of any other
// type into null, so a wrong index or type shows up as a null point handed to the caller, not as a
// bad cast.
SymbolPoint *pointOf(Symbol *symbol, int index)
{
    return qobject_cast<SymbolPoint *>(symbol->symbolPoints()->get(index));
}

// The index is a position in the page's list, which is also the drawing order: moving or removing
// a symbol changes what a given index returns.
Symbol *symbolAt(SheetSpace *page, int index)
{
    return qobject_cast<Symbol *>(page->allSymbols()->get(index));
}

Line *lineAt(SheetSpace *page, int index)
{
    return qobject_cast<Line *>(page->allLines()->get(index));
}

// Two valves and a line from the first to the second, routed.
struct TwoValves
{
    // A new line starts with two route points: the given symbol point and a free end at index 1.
    // Replacing index 1 with a point of b attaches the line at both ends, which makes it valid.
    // Without that step the next clean-up would remove it. The posted work has to run before
    // render points are read.
    explicit TwoValves(SheetSpace *page)
    {
        a = page->createNewSymbol("Valve", QPoint(100, 100));
        b = page->createNewSymbol("Valve", QPoint(300, 100));
        line = page->createNewLine(pointOf(a, 0));
        line->replaceRoutePoint(1, pointOf(b, 1));
        runPostedWork();
    }
    // Plain pointers to elements that the page created. The struct deletes nothing, so after an
    // operation that removes an element its pointer must not be used without care.
    Symbol *a = nullptr;
    Symbol *b = nullptr;
    Line *line = nullptr;
};

// What one undo step must bring back: the lists and the symbols' places.
QString pageState(SheetSpace *page)
{
    // Builds one word per element, in list order: S with the top-left location, L with the number
    // of route points. The set-up of TwoValves reads "S80,80 S280,80 L2". Comparing text rather
    // than pointers means that an undo may bring back an equal element without having to bring
    // back the same object. Order matters, so a changed drawing order shows as well. Selection is
    // left out because undo does not cover it.
    QStringList out;
    for (QObject *o : page->allSymbols()->objects()) {
        auto *s = qobject_cast<Symbol *>(o);
        out << QStringLiteral("S%1,%2").arg(s->location().x()).arg(s->location().y());
    }
    for (QObject *o : page->allLines()->objects())
        out << QStringLiteral("L%1").arg(qobject_cast<Line *>(o)->routePoints()->size());
    return out.join(' ');
}

// The editor's copy and paste: the selection as JSON text on the system clipboard and back.
QJsonValue throughClipboard(const QJsonValue &json)
{
    // The same type string must be used for writing and reading, as it is the key under which the
    // data lies on the clipboard. The call replaces whatever the clipboard held before.
    const QString type = QStringLiteral("application/x.zel.flowsheet-selection");
    Clipboard::setJson(type, json);
    return Clipboard::getJson(type);
}

} // namespace

// Qt Test calls each private slot as a test, in declaration order, and takes the rows for a test
// from the slot of the same name ending in _data. There are no member fields: each test builds its
// own fixture, so no test depends on what another left behind.
class tst_FlowsheetEditing : public QObject
{
    Q_OBJECT

private slots:
    void snapToGrid_data();
    void snapToGrid();
    void rubberBand_data();
    void rubberBand();
    void selectOneAndAll();
    void nearbyElementsSkipTheLastLine();
    void lineOnPoint();
    void oneUndoPerOperation_data();
    void oneUndoPerOperation();
    void removeSelectionTakesLinesAlong();
    void removeElementOfAnotherPage();
    void drawingOrder_data();
    void drawingOrder();
    void redrawAll();
    void drawLine();
    void cancelDrawLine();
    void copyPaste_data();
    void copyPaste();
    void controlParameterByName();
    void badPaste_data();
    void badPaste();
};

// Halves round away from zero, on both sides: 15 becomes 20, -15 becomes -20, and 5 and -5 become
// 10 and -10. At the ends of the int range the nearest multiple of ten does not fit: 2147483647
// would round to 2147483650, so the result must be the last multiple inside the range, 2147483640.
void tst_FlowsheetEditing::snapToGrid_data()
{
    QTest::addColumn<QPoint>("in");
    QTest::addColumn<QPoint>("out");
    QTest::newRow("14,15") << QPoint(14, 15) << QPoint(10, 20);
    QTest::newRow("-15,-14") << QPoint(-15, -14) << QPoint(-20, -10);
    QTest::newRow("5,-5") << QPoint(5, -5) << QPoint(10, -10);
    QTest::newRow("on grid") << QPoint(0, -30) << QPoint(0, -30);
    QTest::newRow("near 2^31") << QPoint(INT_MAX, INT_MIN) << QPoint(2147483640, -2147483640);
}

void tst_FlowsheetEditing::snapToGrid()
{
    QFETCH(QPoint, in);
    QFETCH(QPoint, out);
    QCOMPARE(SheetSpace::snapToGrid(in), out);
}

// Each row gives two opposite corners and who must be selected. The empty area on a's centre shows
// that a symbol need not lie wholly inside, as a reaches from 80 to 120. The area up to 200 holds
// only the line's first end, which is not enough: a line needs both ends inside. Swapped corners
// must give the same answer.
void tst_FlowsheetEditing::rubberBand_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("a");
    QTest::addColumn<bool>("b");
    QTest::addColumn<bool>("line");
    // Both valves are centred on their locations; the line runs from a point of a to one of b.
    QTest::newRow("corners on a's centre")
        << QPoint(100, 100) << QPoint(100, 100) << true << false << false;
    QTest::newRow("everything") << QPoint(0, 0) << QPoint(400, 200) << true << true << true;
    QTest::newRow("everything, corners swapped")
        << QPoint(400, 200) << QPoint(0, 0) << true << true << true;
    QTest::newRow("first end in, last out")
        << QPoint(0, 0) << QPoint(200, 200) << true << false << false;
    QTest::newRow("nothing") << QPoint(-500, -500) << QPoint(-400, -400) << false << false << false;
}

void tst_FlowsheetEditing::rubberBand()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, a);
    QFETCH(bool, b);
    QFETCH(bool, line);
    FlowSheetFixture f;
    TwoValves v(f.page);
    QCOMPARE(v.a->center(), QPoint(100, 100));
    // A selection from before is replaced, not added to.
    f.page->selectAll(true);
    const qsizetype records = f.page->history()->records().size();
    f.page->selectAllInArea(from, to);
    QCOMPARE(v.a->selected(), a);
    QCOMPARE(v.b->selected(), b);
    QCOMPARE(v.line->selected(), line);
    // A symbol's label follows the symbol in an area selection, unlike in selectAll, which leaves
    // labels out.
    QCOMPARE(v.a->label()->selected(), a);
    // Selection is never recorded.
    QCOMPARE(f.page->history()->records().size(), records);
}

void tst_FlowsheetEditing::selectOneAndAll()
{
    FlowSheetFixture f;
    TwoValves v(f.page);
    // Selected beforehand so that selectAll has something to clear: it has to deselect the label,
    // not merely leave it alone.
    v.a->label()->setSelected(true);
    f.page->selectAll(true);
    QVERIFY(v.a->selected() && v.b->selected() && v.line->selected());
    QVERIFY(!v.a->label()->selected());

    f.page->selectOne(v.b);
    QCOMPARE(f.page->focusItem(), v.b);
    QVERIFY(!v.a->selected() && v.b->selected() && !v.line->selected());

    // The spy is created after b took the focus, so it counts only the change from b to nothing.
    // Selecting null clears both the focus item and the whole selection.
    QSignalSpy focus(f.page, &SheetSpace::focusItemChanged);
    f.page->selectOne(nullptr);
    QCOMPARE(f.page->focusItem(), nullptr);
    QVERIFY(!v.a->selected() && !v.b->selected() && !v.line->selected());
    QCOMPARE(focus.count(), 1);

    // Focus and selection are separate states: clearing the focus item leaves the line selected.
    f.page->selectOne(v.line);
    f.page->clearFocusItem();
    QCOMPARE(f.page->focusItem(), nullptr);
    QVERIFY(v.line->selected());
}

// While a line is being drawn it is the last one in the page's list, and its free end lies under
// the pointer. Selecting by nearness therefore leaves the last line as it is and applies to the
// others, so the order in which the two lines are created here matters.
void tst_FlowsheetEditing::nearbyElementsSkipTheLastLine()
{
    FlowSheetFixture f;
    TwoValves v(f.page);
    Symbol *c = f.page->createNewSymbol("Valve", QPoint(100, 300));
    Line *second = f.page->createNewLine(pointOf(v.a, 1));
    second->replaceRoutePoint(1, pointOf(c, 0));
    runPostedWork();
    // Render points are the routed path, not the route points, so this location exists only after
    // the posted routing has run. It lies on the first line and far from c.
    const QPoint onFirst = v.line->renderPoints().at(1).location;

    second->setSelected(true);
    f.page->selectNearbyElements(onFirst);
    QVERIFY(v.line->selected());
    // The last line keeps its selection, whatever lies under the pointer.
    QVERIFY(second->selected());
    QVERIFY(!c->selected());

    // On c's centre: c becomes selected and the first line, no longer near, is deselected. Each
    // call thus sets the selection afresh, the last line excepted.
    f.page->selectNearbyElements(QPoint(100, 300));
    QVERIFY(c->selected());
    QVERIFY(!v.line->selected());
    QVERIFY(second->selected());
}

// Hit-testing a line by location. With false as second argument the check only reports the line;
// with true it also inserts a route point at the snapped location, as one undoable change.
void tst_FlowsheetEditing::lineOnPoint()
{
    ManualClock clock;
    FlowSheetFixture f;
    // A page without lines must give null from both calls, even when an insertion is asked for.
    QCOMPARE(f.page->checkLineOnPoint(QPoint(0, 0), true), nullptr);
    QCOMPARE(f.page->getLastLine(), nullptr);

    TwoValves v(f.page);
    QCOMPARE(f.page->getLastLine(), v.line);
    const QList<RenderPoint> route = v.line->renderPoints();
    QVERIFY(route.size() >= 2);
    // A point on the middle of the first horizontal segment, 4 off: snapped, it is on the line.
    QPoint on;
    for (int i = 0; i + 1 < route.size(); ++i) {
        const QPoint p = route.at(i).location, q = route.at(i + 1).location;
        // The segment must lie on a grid row, otherwise snapping the pointer would move it off the
        // line. It must also be at least 40 long, so that the snapped middle stays well clear of
        // both ends.
        if (p.y() == q.y() && p.y() % 10 == 0 && qAbs(p.x() - q.x()) >= 40) {
            on = QPoint(SheetSpace::snapToGrid((p + q) / 2).x(), p.y());
            break;
        }
    }
    // A null QPoint is (0, 0), which here means that the loop found no suitable segment. The test
    // then stops instead of probing the wrong place.
    QVERIFY(!on.isNull());
    // Four off is less than half a grid step, so it snaps back onto the row: with a row at 100,
    // 104 becomes 100. The route still has two points afterwards, as nothing was to be inserted.
    QCOMPARE(f.page->checkLineOnPoint(on + QPoint(0, 4), false), v.line);
    QCOMPARE(f.page->checkLineOnPoint(QPoint(-1000, -1000), false), nullptr);
    QCOMPARE(v.line->routePoints()->size(), 2);

    clock.advance(10);
    QCOMPARE(f.page->checkLineOnPoint(on + QPoint(0, 4), true), v.line);
    QCOMPARE(v.line->routePoints()->size(), 3);
    // The new point goes between the two ends, at index 1, and sits on the snapped location rather
    // than the one passed in.
    auto *inserted = qobject_cast<RoutePoint *>(v.line->routePoints()->get(1));
    QCOMPARE(inserted->absoluteLocation(), on);
    QVERIFY(!v.line->selected());
    f.page->history()->rewindCluster();
    QCOMPARE(v.line->routePoints()->size(), 2);
}

// Each row holds an operation and the page text expected after it, in the form built by pageState.
// The set-up always reads "S80,80 S280,80 L2". A failed check inside a lambda leaves only the
// lambda, but still marks the row as failed.
void tst_FlowsheetEditing::oneUndoPerOperation_data()
{
    using Op = std::function<void(SheetSpace *, TwoValves &)>;
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("after");
    // By default the given point is the symbol's centre. A valve's location is its top-left
    // corner, 20 less in each direction, so centre (0, 0) gives S-20,-20. With TopLeft in the next
    // row the point is the location itself.
    QTest::newRow("createNewSymbol") << Op([](SheetSpace *p, TwoValves &) {
        QVERIFY(!p->createNewSymbol("Valve", QPoint(0, 0))->selected());
    }) << "S80,80 S280,80 S-20,-20 L2";
    QTest::newRow("createNewSymbol top-left") << Op([](SheetSpace *p, TwoValves &) {
        p->createNewSymbol("Valve", QPoint(50, 60), SheetSpaceElement::TopLeft);
    }) << "S80,80 S280,80 S50,60 L2";
    // The second L2 is the new line with its free end. Creating a line directly does not start
    // drawing, so drawLine stays null.
    QTest::newRow("createNewLine") << Op([](SheetSpace *p, TwoValves &v) {
        Line *l = p->createNewLine(pointOf(v.b, 0));
        QVERIFY(!l->selected());
        QCOMPARE(p->drawLine(), nullptr);
    }) << "S80,80 S280,80 L2 L2";
    QTest::newRow("createNewLine from null")
        << Op([](SheetSpace *p, TwoValves &) { QCOMPARE(p->createNewLine(nullptr), nullptr); })
        << "S80,80 S280,80 L2";
    QTest::newRow("removeElement symbol")
        << Op([](SheetSpace *p, TwoValves &v) { p->removeElement(v.b); })
        // The line that ended on it loses that end and waits for the next clean-up.
        << "S80,80 L1";
    QTest::newRow("removeElement line")
        << Op([](SheetSpace *p, TwoValves &v) { p->removeElement(v.line); }) << "S80,80 S280,80";
    // Only the symbols are selected. The line loses both ends with them and goes too, which leaves
    // an empty page and an empty text.
    QTest::newRow("removeSelection") << Op([](SheetSpace *p, TwoValves &v) {
        v.a->setSelected(true);
        v.b->setSelected(true);
        p->removeSelection();
    }) << "";
    QTest::newRow("drag") << Op([](SheetSpace *p, TwoValves &v) {
        // The record keeps the starting places, and each update is computed from them. From 80,80
        // the last offset gives 96,113, snapped to 100,110. Were the offsets added up, y would
        // come to 117 and snap to 120.
        v.a->setSelected(true);
        const LocationRecord rec = p->recordSelectedObjectsLocation();
        // Every step gives the whole offset since the start.
        p->updateSelectedObjectsLocation(QPoint(4, 4), rec);
        p->updateSelectedObjectsLocation(QPoint(16, 33), rec);
    }) << "S100,110 S280,80 L2";
    QTest::newRow("drag near 2^31") << Op([](SheetSpace *p, TwoValves &v) {
        // The sum must not wrap around. For x, 280 plus INT_MAX is beyond the range and ends at
        // the last grid value, 2147483640. For y, 80 plus INT_MIN is -2147483568, which fits and
        // snaps to -2147483570.
        v.b->setSelected(true);
        p->updateSelectedObjectsLocation(QPoint(INT_MAX, INT_MIN),
                                         p->recordSelectedObjectsLocation());
    }) << "S80,80 S2147483640,-2147483570 L2";
    QTest::newRow("moveToBack") << Op([](SheetSpace *p, TwoValves &v) { p->moveToBack(v.b); })
                                << "S280,80 S80,80 L2";
    // Pasted elements are appended after the existing ones and at the same places, so the text
    // repeats the symbols and then the lines.
    QTest::newRow("paste") << Op([](SheetSpace *p, TwoValves &) {
        p->selectAll(true);
        p->paste(nullptr, p->copy(nullptr));
    }) << "S80,80 S280,80 S80,80 S280,80 L2 L2";
}

void tst_FlowsheetEditing::oneUndoPerOperation()
{
    // The comma in the signature lies inside parentheses, so the macro still sees two arguments.
    // The type must be exactly that of the column, or the fetch fails.
    QFETCH(std::function<void(SheetSpace *, TwoValves &)>, op);
    QFETCH(QString, after);
    ManualClock clock;
    FlowSheetFixture f;
    TwoValves v(f.page);
    const QString before = pageState(f.page);
    // Far past the implicit span: what follows cannot merge with the set-up.
    clock.advance(100);
    // The posted work has to run after the operation and again after undo and redo, before the
    // page is read, so that deferred changes are part of each comparison.
    op(f.page, v);
    runPostedWork();
    QCOMPARE(pageState(f.page), after);
    f.page->history()->rewindCluster();
    runPostedWork();
    QCOMPARE(pageState(f.page), before);
    // Redo must lead to the very same text as the operation did, which also catches an undo that
    // restores the page but loses part of the step.
    f.page->history()->forwardCluster();
    runPostedWork();
    QCOMPARE(pageState(f.page), after);
}

// Removing a selection works in two parts: the selected elements go, and then the lines that are
// invalid, whether or not they were selected. The focus signal comes only if the focus item was
// really lost.
void tst_FlowsheetEditing::removeSelectionTakesLinesAlong()
{
    FlowSheetFixture f;
    TwoValves v(f.page);
    Symbol *c = f.page->createNewSymbol("Valve", QPoint(100, 300));
    Line *toC = f.page->createNewLine(pointOf(v.b, 0));
    toC->replaceRoutePoint(1, pointOf(c, 0));
    runPostedWork();
    f.page->selectOne(v.a);
    // Created after selectOne, so that giving a the focus is not counted.
    QSignalSpy focus(f.page, &SheetSpace::focusItemChanged);
    f.page->removeSelection();
    QCOMPARE(focus.count(), 1);
    QCOMPARE(f.page->focusItem(), nullptr);
    // The line that ended on a's point goes with it; the other stays.
    QCOMPARE(f.page->allSymbols()->objects(), QList<QObject *>({ v.b, c }));
    QCOMPARE(f.page->allLines()->objects(), QList<QObject *>({ toC }));

    // Nothing selected: no focus signal, but an invalid line still goes.
    Line *dangling = f.page->createNewLine(pointOf(c, 1));
    QVERIFY(dangling->isInvalid());
    focus.clear();
    f.page->removeSelection();
    QCOMPARE(focus.count(), 0);
    QCOMPARE(f.page->allLines()->objects(), QList<QObject *>({ toC }));

    // A selected line goes alone.
    toC->setSelected(true);
    f.page->removeSelection();
    QCOMPARE(f.page->allLines()->size(), 0);
    QCOMPARE(f.page->allSymbols()->size(), 2);
}

void tst_FlowsheetEditing::removeElementOfAnotherPage()
{
    FlowSheetFixture f;
    TwoValves v(f.page);
    // The new sheet becomes the active one, while f.page still refers to the first page. The check
    // below makes sure that two different pages are in play.
    f.flowSheet->createNewSheet("Sheet 2");
    SheetSpace *other = f.flowSheet->activeSheetSpace();
    QVERIFY(other != f.page);
    const qsizetype records = other->history()->records().size();
    // A page removes only its own elements. For one of another page, or for null, neither page
    // changes and no record is written, so the user gets no empty undo step.
    other->removeElement(v.a);
    other->removeElement(v.line);
    other->removeElement(static_cast<Symbol *>(nullptr));
    QCOMPARE(pageState(f.page), QString("S80,80 S280,80 L2"));
    QCOMPARE(other->history()->records().size(), records);
}

// The end of the list is the front, the start is the back. In the order column, the value at
// position i is the original index of the element that must stand there: moving element 1 to the
// front turns 0, 1, 2 into 0, 2, 1.
void tst_FlowsheetEditing::drawingOrder_data()
{
    QTest::addColumn<bool>("front");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("front, second to last") << true << 1 << QList<int>({ 0, 2, 1 });
    QTest::newRow("front, first") << true << 0 << QList<int>({ 1, 2, 0 });
    QTest::newRow("front, last") << true << 2 << QList<int>({ 0, 1, 2 });
    QTest::newRow("back, last") << false << 2 << QList<int>({ 2, 0, 1 });
    QTest::newRow("back, first") << false << 0 << QList<int>({ 0, 1, 2 });
}

void tst_FlowsheetEditing::drawingOrder()
{
    QFETCH(bool, front);
    QFETCH(int, index);
    QFETCH(QList<int>, order);
    ManualClock clock;
    FlowSheetFixture f;
    QList<Symbol *> symbols;
    QList<Line *> lines;
    // One line per symbol, so that symbols and lines have lists of equal length and the same
    // expected order serves both. The free ends of the lines do no harm, as no clean-up runs here.
    for (int i = 0; i < 3; ++i) {
        symbols << f.page->createNewSymbol("Valve", QPoint(100 * i, 0));
        lines << f.page->createNewLine(pointOf(symbols.last(), 0));
    }
    clock.advance(100);
    const qsizetype records = f.page->history()->records().size();
    for (SheetSpaceElement *e : { static_cast<SheetSpaceElement *>(symbols.at(index)),
                                  static_cast<SheetSpaceElement *>(lines.at(index)) }) {
        if (front)
            f.page->moveToFront(e);
        else
            f.page->moveToBack(e);
    }
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(symbolAt(f.page, i), symbols.at(order.at(i)));
        QCOMPARE(lineAt(f.page, i), lines.at(order.at(i)));
    }
    // Moving an element to where it already is must write no record; the records grow only if the
    // order really changes.
    const bool moved = order != QList<int>({ 0, 1, 2 });
    QCOMPARE(f.page->history()->records().size() > records, moved);
    if (moved) {
        // Each move its own step.
        f.page->history()->rewindCluster();
        f.page->history()->rewindCluster();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(symbolAt(f.page, i), symbols.at(i));
    }

    // Elements that are no symbol or line, or of another page.
    FlowSheetFixture g;
    Symbol *foreign = g.page->createNewSymbol("Valve", QPoint());
    PointHolder holder(f.page, f.page->history());
    const qsizetype before = f.page->history()->records().size();
    f.page->moveToBack(foreign);
    f.page->moveToBack(&holder);
    f.page->moveToFront(&holder);
    f.page->moveToFront(nullptr);
    // The message must be announced before the call that causes it. Qt Test also fails the test if
    // the announced warning never comes, so this line checks that the list itself turns the
    // foreign symbol away.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("zel::ZelList::move.*Invalid 'from'"));
    f.page->moveToFront(foreign);
    QCOMPARE(f.page->history()->records().size(), before);
}

void tst_FlowsheetEditing::redrawAll()
{
    FlowSheetFixture f;
    TwoValves v(f.page);
    // Symbols and lines are redrawn by signals, so the test counts emissions: exactly one per
    // element for each call.
    QSignalSpy a(v.a, &Symbol::updateVisual);
    QSignalSpy b(v.b, &Symbol::updateVisual);
    QSignalSpy line(v.line, &Line::redraw);
    f.page->redrawAll();
    QCOMPARE(a.count(), 1);
    QCOMPARE(b.count(), 1);
    QCOMPARE(line.count(), 1);
}

// Drawing a line from begin to end. The begin opens a cluster in the history and the end closes
// it, so the nesting must go from 0 to 1 and back, whatever happens in between. A begin without a
// point, or an end or cancel without a drawing, must leave it at 0.
void tst_FlowsheetEditing::drawLine()
{
    ManualClock clock;
    FlowSheetFixture f;
    TwoValves v(f.page);
    const QString before = pageState(f.page);
    clock.advance(100);
    // Neither ending nor cancelling anything opens or closes a cluster.
    f.page->endDrawLine(pointOf(v.b, 0));
    f.page->cancelDrawLine();
    f.page->beginDrawLine(nullptr);
    QCOMPARE(f.page->history()->clusterNesting(), 0);
    QCOMPARE(pageState(f.page), before);

    v.a->setSelected(true);
    f.page->beginDrawLine(pointOf(v.a, 1));
    Line *drawn = f.page->drawLine();
    QVERIFY(drawn);
    QCOMPARE(f.page->getLastLine(), drawn);
    QVERIFY(!v.a->selected());
    QCOMPARE(f.page->history()->clusterNesting(), 1);
    // A second begin while drawing changes nothing.
    f.page->beginDrawLine(pointOf(v.b, 0));
    QCOMPARE(f.page->drawLine(), drawn);
    QCOMPARE(f.page->allLines()->size(), 2);
    QCOMPARE(f.page->history()->clusterNesting(), 1);

    // The free end follows the pointer for a long while: still one step.
    auto *end = qobject_cast<RoutePoint *>(drawn->routePoints()->get(1));
    // Five advances of 30 make 150, more than the 100 that elsewhere suffices to separate two
    // steps. Only the open cluster keeps all these moves together.
    for (int i = 1; i <= 5; ++i) {
        clock.advance(30);
        end->setLocation(QPoint(100 + 20 * i, 200));
        f.page->selectNearbyElements(QPoint(100 + 20 * i, 200));
    }
    // Ending swaps the free end for b's point, then gives the line the focus and makes it the only
    // selected element, whatever was selected near the pointer on the way.
    f.page->endDrawLine(pointOf(v.b, 0));
    QCOMPARE(f.page->drawLine(), nullptr);
    QCOMPARE(f.page->history()->clusterNesting(), 0);
    QCOMPARE(f.page->focusItem(), drawn);
    QVERIFY(drawn->selected());
    QVERIFY(!v.line->selected());
    QCOMPARE(drawn->routePoints()->get(1), pointOf(v.b, 0));
    QVERIFY(!drawn->isInvalid());

    clock.advance(100);
    f.page->history()->rewindCluster();
    QCOMPARE(pageState(f.page), before);
    QCOMPARE(f.page->drawLine(), nullptr);
    f.page->history()->forwardCluster();
    QCOMPARE(f.page->allLines()->size(), 2);
    // The line is looked up by index, so the check does not depend on redo bringing back the same
    // object that drawn points to.
    QCOMPARE(lineAt(f.page, 1)->routePoints()->get(1), pointOf(v.b, 0));
}

void tst_FlowsheetEditing::cancelDrawLine()
{
    ManualClock clock;
    FlowSheetFixture f;
    TwoValves v(f.page);
    const QString before = pageState(f.page);
    clock.advance(100);
    const qsizetype recordsBefore = f.page->history()->records().size();
    v.b->setSelected(true);
    f.page->beginDrawLine(pointOf(v.a, 1));
    // QPointers turn null when their object is destroyed. That is how the checks after the cancel
    // can tell that the line and its free end are really gone, without posted work having to run,
    // and not merely taken off the page.
    QPointer<Line> drawn = f.page->drawLine();
    QPointer<QObject> freeEnd = drawn->routePoints()->get(1);
    clock.advance(30);
    qobject_cast<RoutePoint *>(freeEnd.data())->setLocation(QPoint(150, 250));
    f.page->cancelDrawLine();
    QCOMPARE(f.page->drawLine(), nullptr);
    QCOMPARE(f.page->history()->clusterNesting(), 0);
    QVERIFY(!drawn);
    QVERIFY(!freeEnd);
    QCOMPARE(pageState(f.page), before);
    // The selection that the begin cleared stays cleared.
    QVERIFY(!v.b->selected());
    // Nothing to redo.
    QCOMPARE(f.page->history()->position(), f.page->history()->records().size());
    f.page->history()->forwardCluster();
    QCOMPARE(pageState(f.page), before);
    // A delete of the selection while drawing takes the unfinished line as invalid: the
    // drawing ends, and undo works again.
    f.page->beginDrawLine(pointOf(v.a, 1));
    QVERIFY(f.page->drawLine());
    f.page->removeSelection();
    QCOMPARE(f.page->drawLine(), nullptr);
    QCOMPARE(f.page->history()->clusterNesting(), 0);
    QCOMPARE(pageState(f.page), before);
    // Drawing and removal are one step.
    f.page->history()->rewindCluster();
    QCOMPARE(pageState(f.page), before);
    // A rewound step stays in the history for redo; trim drops it, and the count is back where it
    // was before the first drawing.
    f.page->history()->trim();
    QCOMPARE(f.page->history()->records().size(), recordsBefore);

    // The earlier steps are all still there, and nothing else.
    QCOMPARE(f.page->history()->records().size(), recordsBefore);
    QCOMPARE(qsizetype(f.page->history()->position()), recordsBefore);
}

void tst_FlowsheetEditing::copyPaste_data()
{
    QTest::addColumn<bool>("withSymbols");
    QTest::addColumn<bool>("otherPage");
    QTest::newRow("line with its symbols") << true << false;
    QTest::newRow("line with its symbols, other page") << true << true;
    QTest::newRow("line alone") << false << false;
    QTest::newRow("line alone, other page") << false << true;
}

void tst_FlowsheetEditing::copyPaste()
{
    QFETCH(bool, withSymbols);
    QFETCH(bool, otherPage);
    ManualClock clock;
    FlowSheetFixture f;
    TwoValves v(f.page);
    // A corner of its own, so that the line carries points it owns.
    runPostedWork();
    // The route is now a's point, the corner, b's point. The corner belongs to the line, while the
    // two ends belong to the symbols, and copying has to treat the two kinds differently.
    v.line->insertRoutePoint(1, QPoint(200, 180));
    runPostedWork();
    QCOMPARE(v.line->routePoints()->size(), 3);

    v.line->setSelected(true);
    v.a->setSelected(withSymbols);
    v.b->setSelected(withSymbols);
    const QJsonValue copied = throughClipboard(f.page->copy(nullptr));
    QVERIFY(copied.isObject());
    QCOMPARE(copied["symbols"].toArray().size(), withSymbols ? 2 : 0);
    QCOMPARE(copied["lines"].toArray().size(), 1);

    SheetSpace *target = f.page;
    if (otherPage) {
        f.flowSheet->createNewSheet("Sheet 2");
        target = f.flowSheet->activeSheetSpace();
    }
    const qsizetype symbolsBefore = target->allSymbols()->size();
    const qsizetype linesBefore = target->allLines()->size();
    clock.advance(100);
    // Pasting the same data twice must give two separate sets, so nothing in the copied data may
    // be tied to the first paste.
    for (int round = 0; round < 2; ++round) {
        target->paste(nullptr, copied);
        runPostedWork();
    }
    // The originals are deselected, the pasted elements selected.
    QVERIFY(!v.line->selected() || otherPage);
    // A line copied without its symbols has lost its ends and is not added, so then the number of
    // lines stays as it was. With the symbols, two rounds add two lines and four symbols.
    const int copies = withSymbols ? 2 : 0;
    QCOMPARE(target->allSymbols()->size(), symbolsBefore + 2 * (withSymbols ? 2 : 0));
    QCOMPARE(target->allLines()->size(), linesBefore + copies);
    if (!withSymbols)
        return;
    // Two independent copies, each line on the points of its own pasted symbols.
    for (int round = 0; round < 2; ++round) {
        Symbol *pa = symbolAt(target, symbolsBefore + 2 * round);
        Symbol *pb = symbolAt(target, symbolsBefore + 2 * round + 1);
        Line *pl = lineAt(target, linesBefore + round);
        QVERIFY(pa != v.a && pb != v.b && pl != v.line);
        // Each paste selects what it added, and only that.
        QCOMPARE(pa->selected(), round == 1);
        QCOMPARE(pb->selected(), round == 1);
        QCOMPARE(pl->selected(), round == 1);
        QCOMPARE(pa->location(), v.a->location());
        QCOMPARE(pl->routePoints()->size(), 3);
        QCOMPARE(pl->routePoints()->get(0), pointOf(pa, 0));
        QCOMPARE(pl->routePoints()->get(2), pointOf(pb, 1));
        auto *corner = qobject_cast<RoutePoint *>(pl->routePoints()->get(1));
        QCOMPARE(corner->parent(), pl);
        QCOMPARE(corner->absoluteLocation(), QPoint(200, 180));
        // Changes to a pasted symbol must be recorded on the page it now lives on, or undo there
        // would miss them.
        QCOMPARE(pa->objectHistory(), target->history());
    }
    // The two pastes, one step each.
    target->history()->rewindCluster();
    QCOMPARE(target->allSymbols()->size(), symbolsBefore + 2);
    target->history()->rewindCluster();
    QCOMPARE(target->allSymbols()->size(), symbolsBefore);
    QCOMPARE(target->allLines()->size(), linesBefore);
}

void tst_FlowsheetEditing::controlParameterByName()
{
    zel::NameRegistry names;
    zel::Context context(nullptr, &names, nullptr, nullptr, nullptr, nullptr);
    // As the application does: the parameters' names are the context's.
    names.setCategory(zel::Parameter::staticMetaObject.metaType(), &context);
    zel::Parameter flow(nullptr, &context);
    flow.setName("FIC101");
    FlowSheetFixture f;
    Symbol *valve = f.page->createNewSymbol("Valve", QPoint(100, 100));
    valve->setControlParameter(&flow);
    valve->setSelected(true);
    const QJsonValue copied = throughClipboard(f.page->copy(&names));
    // By name, not by an id of the copy.
    QVERIFY(copied["symbols"][0]["controlParameter"].toString().startsWith("FIC101@"));

    f.flowSheet->createNewSheet("Sheet 2");
    SheetSpace *other = f.flowSheet->activeSheetSpace();
    // The registry finds the parameter by its name, so the pasted symbol controls the very same
    // object as the original, even on another page. Copy and paste need the same registry for
    // this.
    other->paste(&names, copied);
    QCOMPARE(other->allSymbols()->size(), 1);
    QCOMPARE(symbolAt(other, 0)->controlParameter(), &flow);
    // Both symbols let go of the parameter before the locals are destroyed, which happens in
    // reverse order of declaration: the flow sheet first, then the parameter, the context and the
    // names.
    valve->setControlParameter(nullptr);
    symbolAt(other, 0)->setControlParameter(nullptr);
}

// The two numbers are how many symbols and lines the paste may add, and they are 0 in each row.
// The texts must stay well-formed JSON: fromJson gives an empty document on a syntax error, and
// the row would then silently test an empty object.
void tst_FlowsheetEditing::badPaste_data()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<int>("symbols");
    QTest::addColumn<int>("lines");
    const auto parse
        = [](const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); };
    QTest::newRow("array") << QJsonValue(QJsonArray({ 1, 2 })) << 0 << 0;
    QTest::newRow("number") << QJsonValue(3) << 0 << 0;
    QTest::newRow("no arrays") << QJsonValue(parse(R"({"symbols": 1})")) << 0 << 0;
    QTest::newRow("empty arrays") << QJsonValue(parse(R"({"symbols": [], "lines": []})")) << 0 << 0;
    QTest::newRow("foreign types")
        << QJsonValue(parse(R"({"symbols": [{"@type": "SheetSpace", "name": "X"},
                                            {"@type": "Line"}, 7],
                                "lines": [{"@type": "Symbol"}, {"@type": "FlowSheet"}]})"))
        << 0 << 0;
    // The single reference does resolve to a route point, but a line needs two, so it must not be
    // added.
    QTest::newRow("line with one route point")
        << QJsonValue(parse(R"({"symbols": [], "lines": [{"@type": "Line", "@id": 1,
                                "routePoints": [{"@type": "RoutePoint", "@id": 2, "x": 5}],
                                "refRoutePoints": [2]}]})"))
        << 0 << 0;
}

void tst_FlowsheetEditing::badPaste()
{
    QFETCH(QJsonValue, json);
    QFETCH(int, symbols);
    QFETCH(int, lines);
    FlowSheetFixture f;
    TwoValves v(f.page);
    f.page->selectAll(true);
    // An invalid line left from before goes all the same.
    f.page->createNewLine(pointOf(v.a, 1));
    // Clearing the selection and removing invalid lines happen even when the data is useless. The
    // page held two lines before this call, the valid one and the dangling one, and one must
    // remain.
    f.page->paste(nullptr, json);
    QCOMPARE(f.page->allSymbols()->size(), 2 + symbols);
    QCOMPARE(f.page->allLines()->size(), 1 + lines);
    QVERIFY(!v.a->selected() && !v.line->selected());
    // Nothing stored is lost, and no foreign object was made.
    QCOMPARE(f.flowSheet->findChildren<SheetSpace *>().size(), 1);
    QCOMPARE(lineAt(f.page, 0), v.line);
}

// Creates the application object before the tests run; the clipboard cannot be used without one.
QTEST_MAIN(tst_FlowsheetEditing)
#include "tst_flowsheet_editing.moc"
