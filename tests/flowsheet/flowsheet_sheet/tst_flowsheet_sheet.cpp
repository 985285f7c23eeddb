// The sub-sheet symbol: which sources and sinks of its linked page it lists, where their points
// sit on its outline, flow across the pages, and a whole document written and read with lines
// on the sheet's points, on real pages of a real FlowSheet.

#include "../flowsheettestsupport.h"

#include "app/flowsheet/componentsettings.h"
#include "app/flowsheet/sheet.h"
#include "app/flowsheet/symbol.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/zelhistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Rotation and name are set before the symbol joins allSymbols(), since a sheet already linked to
// the page lists it on the append and takes its direction and label at that moment. The name is
// left alone when empty, and the label then shows the kind, which layout() relies on.
Symbol *place(SheetSpace *page, const QString &kind, QPoint at,
              Angles::Angle rotation = Angles::Angle_0, const QString &name = QString())
{
    // The page is passed as the parent and at gives the top left corner, so a sheet placed at
    // (400, 400) has a point with offset (0, 80) at (400, 480).
    auto *symbol = new Symbol(page, page->history(), kind, at, SheetSpaceElement::TopLeft);
    symbol->setRotation(rotation);
    if (!name.isEmpty())
        symbol->setComponentName(name);
    page->allSymbols()->append(symbol);
    return symbol;
}

// For a sheet symbol the index is the place in the sheet's listing, not the place along an edge.
// The cast gives null when the object is not a SymbolPoint.
SymbolPoint *pointOf(Symbol *symbol, int index)
{
    return qobject_cast<SymbolPoint *>(symbol->symbolPoints()->get(index));
}

// Null for a symbol of another kind, so it is only useful on symbols placed as "Sheet".
Sheet *sheetOf(Symbol *symbol)
{
    return qobject_cast<Sheet *>(symbol->component());
}

// A line from one point to another, both held by symbols.
Line *join(SheetSpace *page, RoutePoint *from, RoutePoint *to)
{
    // The line is built from its start point alone and already has an end at index 1, which is
    // swapped for the wanted point once the line is on the page. Afterwards route point 0 is from
    // and route point 1 is to.
    auto *line = new Line(page, page->history(), from);
    page->allLines()->append(line);
    line->replaceRoutePoint(1, to);
    return line;
}

// Two pages: "Outer" holds the sheet symbol, "Inner" is linked to it.
struct TwoPages
{
    // The new page becomes the active one, which is how inner is found. The sheet symbol stands on
    // the outer page but is not linked yet; each test calls setSheetSpace() itself, before or
    // after filling the inner page as it needs.
    TwoPages()
    {
        outer = f.page;
        outer->setName(QStringLiteral("Outer"));
        f.flowSheet->createNewSheet(QStringLiteral("Inner"));
        inner = f.flowSheet->activeSheetSpace();
        sheetSymbol = place(outer, QStringLiteral("Sheet"), QPoint(400, 400));
        sheet = sheetOf(sheetSymbol);
    }

    // Holds the flow sheet that the pointers below lead into; they own nothing and are good only
    // while it lives and the object itself has not been deleted.
    FlowSheetFixture f;
    SheetSpace *outer = nullptr;
    SheetSpace *inner = nullptr;
    Symbol *sheetSymbol = nullptr;
    Sheet *sheet = nullptr;
};

struct Placed
{
    // Both the component kind to create and, because these symbols get no name, the label text
    // expected on the sheet.
    QString kind;
    QPoint location;
    // A plain number cast to Angles::Angle, so that a row can also hold -1, a rotation that gives
    // no direction.
    int rotation;
};

// Where each listed symbol's point went (in the order the symbols were placed) and its
// direction.
struct Expected
{
    // Measured from the sheet symbol's top left corner, with y growing downwards: on a 240 by 240
    // sheet x = 240 is the right edge.
    QPoint offset;
    int direction;
};

} // namespace

// QTest::addColumn and QFETCH carry the lists as QVariant values, which needs both types known to
// the meta-type system.
Q_DECLARE_METATYPE(QList<Placed>)
Q_DECLARE_METATYPE(QList<Expected>)

class tst_FlowsheetSheet : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in this order and calls a slot ending in _data first, to fill the
    // table for the slot of the same name.
    void construction();
    void layout_data();
    void layout();
    void listingFollowsThePage();
    void onlyTheLinkedPagesSymbols();
    void movesCoalesceRenamesAtOnce();
    void flowCrossesPagesBothWays();
    void selfAndMutualLinksEnd_data();
    void selfAndMutualLinksEnd();
    void documentKeepsLinesOnSheetPoints_data();
    void documentKeepsLinesOnSheetPoints();
    void connectedSheetThatLinksNothing_data();
    void connectedSheetThatLinksNothing();
};

// Checks a fresh, unlinked sheet, then that sheetSpaceChanged follows the link itself and not the
// listing: it comes once per real change, even when no point appears.
void tst_FlowsheetSheet::construction()
{
    TwoPages p;
    QVERIFY(p.sheet);
    QCOMPARE(p.sheet->componentName(), QString("Sheet"));
    QCOMPARE(p.sheet->dimensions(), QSize(240, 240));
    QCOMPARE(p.sheet->areaCount(), 0);
    QCOMPARE(p.sheet->flags(), quint32(ComponentSettings::EnableOnPreview | ComponentSettings::SheetFlag));
    QVERIFY(p.sheetSymbol->sheet());
    QCOMPARE(p.sheet->symbolPoints()->size(), 0);
    QVERIFY(p.sheet->labels().isEmpty());

    // Linking a page without sources or sinks still says so; the same page again says nothing.
    QSignalSpy changed(p.sheet, &Sheet::sheetSpaceChanged);
    QSignalSpy visual(p.sheetSymbol, &Symbol::updateVisual);
    // A valve is neither a source nor a sink, so the page has a symbol and the sheet still lists
    // nothing.
    place(p.inner, "Valve", QPoint(0, 0));
    p.sheet->setSheetSpace(p.inner);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(visual.count(), 1);
    QCOMPARE(p.sheet->symbolPoints()->size(), 0);
    p.sheet->setSheetSpace(p.inner);
    QCOMPARE(changed.count(), 1);
    // Dropping the link counts as a change like any other, hence the second signal.
    p.sheet->setSheetSpace(nullptr);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!p.sheet->sheetSpace());
}

// The points on one edge share it evenly: with n points the step is the edge length divided by n +
// 1, and the point of rank k sits at k steps. Unturned sources go to the left edge and sinks to
// the right, each edge counted by itself. Two sources on a height of 240 give steps of 80, the
// lone sink sits at 240 / 2 = 120.
void tst_FlowsheetSheet::layout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<Placed>>("placed");
    QTest::addColumn<QList<Expected>>("expected");

    const int R = Angles::Right, D = Angles::Down, L = Angles::Left, U = Angles::Up;
    QTest::newRow("two sources and a sink")
        << QSize(240, 240)
        << QList<Placed> { { "Source", { 0, 100 }, 0 }, { "Source", { 0, 50 }, 0 }, { "Sink", { 300, 0 }, 0 } }
        << QList<Expected> { { { 0, 160 }, L }, { { 0, 80 }, L }, { { 240, 120 }, R } };
    // The rank comes from y, while the results stay in placing order: y values 30, 10 and 20 have
    // ranks 3, 1 and 2, and with a step of 240 / 4 = 60 they land at 180, 60 and 120.
    QTest::newRow("three on one edge")
        << QSize(240, 240)
        << QList<Placed> { { "Source", { 0, 30 }, 0 }, { "Source", { 0, 10 }, 0 }, { "Source", { 0, 20 }, 0 } }
        << QList<Expected> { { { 0, 180 }, L }, { { 0, 60 }, L }, { { 0, 120 }, L } };
    // Six gaps of 40 for five points, and neighbouring y values are enough to order them: the
    // distance between symbols on the page has no effect on the spacing.
    QTest::newRow("five on one edge")
        << QSize(240, 240)
        << QList<Placed> { { "Sink", { 0, 1 }, 0 }, { "Sink", { 0, 2 }, 0 }, { "Sink", { 0, 3 }, 0 },
                           { "Sink", { 0, 4 }, 0 }, { "Sink", { 0, 5 }, 0 } }
        << QList<Expected> { { { 240, 40 }, R }, { { 240, 80 }, R }, { { 240, 120 }, R },
                             { { 240, 160 }, R }, { { 240, 200 }, R } };
    // The height does not divide evenly by three, so the step is the whole number 33 and the
    // points sit at 33 and 66.
    QTest::newRow("divided before multiplied")
        << QSize(240, 100)
        << QList<Placed> { { "Source", { 0, 1 }, 0 }, { "Source", { 0, 2 }, 0 } }
        << QList<Expected> { { { 0, 33 }, L }, { { 0, 66 }, L } };
    // Equal y values need a fixed order: x is not used to break the tie here, and the symbol
    // placed second takes rank 1 at 80 while the first goes to 160.
    QTest::newRow("same y: the later one above")
        << QSize(240, 240)
        << QList<Placed> { { "Source", { 0, 50 }, 0 }, { "Source", { 70, 50 }, 0 } }
        << QList<Expected> { { { 0, 160 }, L }, { { 0, 80 }, L } };
    // On the top and bottom edges x decides the rank: x = 10 comes before x = 90, so they sit at
    // 80 and 160. The third source, turned the other way, is alone on the bottom edge and gets its
    // middle.
    QTest::newRow("turned: top and bottom edges by x")
        << QSize(240, 240)
        << QList<Placed> { { "Source", { 90, 0 }, 1 }, { "Source", { 10, 0 }, 1 }, { "Source", { 0, 0 }, 3 } }
        << QList<Expected> { { { 160, 0 }, U }, { { 80, 0 }, U }, { { 120, 240 }, D } };
    // A point without a direction belongs to no edge. It is still listed and keeps its index, but
    // stays at (0, 0) and takes no share of the sink's edge.
    QTest::newRow("no direction: the corner")
        << QSize(240, 240)
        << QList<Placed> { { "Source", { 0, 0 }, -1 }, { "Sink", { 0, 0 }, 0 } }
        << QList<Expected> { { { 0, 0 }, -1 }, { { 240, 120 }, R } };
    Q_UNUSED(D);
}

// Each row is checked in three places that must agree index by index: the listed components, the
// symbol's points and the labels.
void tst_FlowsheetSheet::layout()
{
    QFETCH(QSize, size);
    QFETCH(QList<Placed>, placed);
    QFETCH(QList<Expected>, expected);

    TwoPages p;
    zel::JsonContext context(&p.f.factories);
    // The size is changed through the sheet's own JSON: the written object supplies all other keys
    // and only width and height are replaced. This comes before linking, so the first layout
    // already uses the row's size.
    QJsonObject dimensions = p.sheet->toJson(&context).toObject();
    dimensions.insert("width", size.width());
    dimensions.insert("height", size.height());
    p.sheet->fromJson(dimensions, &context);
    QCOMPARE(p.sheet->dimensions(), size);

    QList<Symbol *> symbols;
    for (const Placed &entry : placed)
        symbols.append(place(p.inner, entry.kind, entry.location, Angles::Angle(entry.rotation)));
    // The symbols are already on the page, so this one call must list them all and place their
    // points; nothing posted is run before the checks.
    p.sheet->setSheetSpace(p.inner);

    QCOMPARE(p.sheet->symbolPoints()->size(), expected.size());
    QCOMPARE(p.sheet->labels().size(), expected.size());
    QCOMPARE(p.sheet->areaCount(), expected.size());
    // One entry for each point, all false because no flow pass has run.
    QCOMPARE(p.sheetSymbol->activeArea(), QList<bool>(expected.size(), false));
    for (int i = 0; i < expected.size(); ++i) {
        // The listing keeps the placing order whatever the positions on the edge are.
        QCOMPARE(p.sheet->components().get(i), symbols.at(i));
        SymbolPoint *point = pointOf(p.sheetSymbol, i);
        // baseOffset is the place before the sheet symbol's own scale and turn, offset the place
        // after them. They are equal here because the symbol is neither scaled nor turned.
        QCOMPARE(point->baseOffset(), expected.at(i).offset);
        QCOMPARE(point->offset(), expected.at(i).offset);
        QCOMPARE(int(point->direction()), expected.at(i).direction);
        QCOMPARE(point->absoluteLocation(), p.sheetSymbol->location() + expected.at(i).offset);
        const SheetLabel label = p.sheet->label(i);
        QCOMPARE(label.labelLocation(), expected.at(i).offset);
        QCOMPARE(label.direction(), expected.at(i).direction);
        QCOMPARE(label.labelName(), placed.at(i).kind);
        // Seen from the outer page a source of the linked page is where flow goes in, so its label
        // is an input and a sink's is not.
        QCOMPARE(label.input(), placed.at(i).kind == "Source");
    }
}

void tst_FlowsheetSheet::listingFollowsThePage()
{
    ManualClock clock;
    // Exists only because a Parameter needs a context. It is declared before the pages and the
    // parameter so that it is destroyed after them.
    zel::Context context(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    TwoPages p;
    Symbol *first = place(p.inner, "Source", QPoint(0, 10), Angles::Angle_0, "S1");
    p.sheet->setSheetSpace(p.inner);
    QCOMPARE(p.sheet->symbolPoints()->size(), 1);

    // Added on the page: listed at once, point and label included.
    Symbol *sink = place(p.inner, "Sink", QPoint(0, 0), Angles::Angle_0, "K1");
    QCOMPARE(p.sheet->components().length(), 2);
    // The sink is alone on the right edge, so it gets the middle; the source on the left edge does
    // not count.
    QCOMPARE(pointOf(p.sheetSymbol, 1)->offset(), QPoint(240, 120));
    QCOMPARE(p.sheet->label(1).labelName(), QString("K1"));
    QVERIFY(!p.sheet->label(1).input());

    // Switched off and on again, and bound to a parameter.
    first->setIncludeInNestedSheet(false);
    QCOMPARE(p.sheet->components().length(), 1);
    QCOMPARE(p.sheet->labels().size(), 1);
    QCOMPARE(p.sheet->areaCount(), 1);
    QCOMPARE(p.sheet->components().get(0), sink);
    first->setIncludeInNestedSheet(true);
    QCOMPARE(p.sheet->components().length(), 2);
    // Switching back on appends instead of restoring the old index: "K1" now has index 0 and "S1"
    // index 1. Binding and unbinding the parameter below again drops "S1" and puts it last, so
    // index 0 remains the sink for the removal step.
    QCOMPARE(p.sheet->label(1).labelName(), QString("S1"));
    zel::Parameter parameter(nullptr, &context);
    first->setControlParameter(&parameter);
    // A source bound to a control parameter gets its state from that parameter, so it is no
    // connection for an outer page and leaves the listing although it is still included.
    QCOMPARE(p.sheet->components().length(), 1);
    first->setControlParameter(nullptr);
    QCOMPARE(p.sheet->components().length(), 2);

    // Removed from the page, then undone: the new symbol is listed again.
    QPointer<SymbolPoint> point = pointOf(p.sheetSymbol, 0);
    clock.advance(10);
    {
        // The guard makes the removal one cluster and closes it at the end of the scope, before
        // rewindCluster() is called. The clock steps on both sides set the removal's time apart
        // from what comes before and after.
        zel::ZelHistory::ClusterGuard cluster(p.inner->history());
        p.inner->allSymbols()->removeOne(sink);
    }
    clock.advance(10);
    QVERIFY(!point);
    QCOMPARE(p.sheet->components().length(), 1);
    p.inner->history()->rewindCluster();
    QCOMPARE(p.sheet->components().length(), 2);
    // Checked by name because undo brings back another object; sink must not be used from here on.
    QCOMPARE(p.sheet->label(1).labelName(), QString("K1"));

    // Relinked: the old page's symbols go first. The linked page deleted: nothing is left.
    p.sheet->setSheetSpace(p.outer);
    QCOMPARE(p.sheet->components().length(), 0);
    QCOMPARE(p.sheet->symbolPoints()->size(), 0);
    p.sheet->setSheetSpace(p.inner);
    QCOMPARE(p.sheet->components().length(), 2);
    QSignalSpy changed(p.sheet, &Sheet::sheetSpaceChanged);
    // p.inner dangles after this. The sheet has to notice the deletion by itself, since nobody
    // calls setSheetSpace(nullptr) for it.
    delete p.inner;
    QCOMPARE(changed.count(), 1);
    QVERIFY(!p.sheet->sheetSpace());
    QCOMPARE(p.sheet->components().length(), 0);
    QCOMPARE(p.sheet->symbolPoints()->size(), 0);
    QCOMPARE(p.sheetSymbol->activeArea(), QList<bool>());
}

void tst_FlowsheetSheet::onlyTheLinkedPagesSymbols()
{
    // A symbol that stood on a page once linked is no connection after the link went.
    TwoPages p;
    Symbol *source = place(p.inner, "Source", QPoint(0, 0));
    p.sheet->setSheetSpace(p.inner);
    // Switched off while linked, the source is out of the listing when the link changes. A sheet
    // that disconnected only its listed symbols would still hear the source being switched on
    // again below and would list it.
    source->setIncludeInNestedSheet(false);
    p.sheet->setSheetSpace(p.outer);
    source->setIncludeInNestedSheet(true);
    QCOMPARE(p.sheet->components().length(), 0);
    QCOMPARE(p.sheet->symbolPoints()->size(), 0);

    // A symbol of another page sent through the public handler is refused too.
    p.sheet->componentAddedHandler(source);
    QCOMPARE(p.sheet->components().length(), 0);
}

void tst_FlowsheetSheet::movesCoalesceRenamesAtOnce()
{
    TwoPages p;
    Symbol *upper = place(p.inner, "Source", QPoint(0, 10));
    Symbol *lower = place(p.inner, "Source", QPoint(0, 20));
    p.sheet->setSheetSpace(p.inner);
    QCOMPARE(pointOf(p.sheetSymbol, 0)->offset(), QPoint(0, 80));

    // Watches the upper source's point, which must go from 80 to 160 in one step and not once for
    // each of the three moves.
    QSignalSpy offsets(pointOf(p.sheetSymbol, 0), &SymbolPoint::offsetChanged);
    upper->setLocation(QPoint(0, 30));
    lower->setLocation(QPoint(0, 5));
    upper->setLocation(QPoint(0, 40));
    QVERIFY(p.sheet->updatePending());
    // The old place still stands while the update is pending; code that needs the new offsets
    // right after a move must first let the posted work run.
    QCOMPARE(pointOf(p.sheetSymbol, 0)->offset(), QPoint(0, 80));
    runPostedWork();
    QCOMPARE(offsets.count(), 1);
    // With y values of 40 and 5 the two sources have changed ranks, so upper is now at 160 and
    // lower at 80, while their indexes stay the same.
    QCOMPARE(pointOf(p.sheetSymbol, 0)->offset(), QPoint(0, 160));
    QCOMPARE(pointOf(p.sheetSymbol, 1)->offset(), QPoint(0, 80));
    QVERIFY(!p.sheet->updatePending());

    // Created only after the posted layout has run, so that it counts the rename alone. A rename
    // changes the text but no place, so it needs no posted update.
    QSignalSpy visual(p.sheetSymbol, &Symbol::updateVisual);
    lower->setComponentName("Feed");
    QCOMPARE(p.sheet->label(1).labelName(), QString("Feed"));
    QCOMPARE(p.sheet->label(1).labelLocation(), QPoint(0, 80));
    QCOMPARE(visual.count(), 1);

    // The sheet symbol turned and scaled: its own recomputation turns the unscaled places.
    p.sheetSymbol->setClearScale(0.5);
    // The unscaled place (0, 160) times 0.5.
    QCOMPARE(pointOf(p.sheetSymbol, 0)->offset(), QPoint(0, 80));
    p.sheetSymbol->setRotation(Angles::Angle_90);
    QCOMPARE(pointOf(p.sheetSymbol, 0)->direction(), Angles::Unknown);

    // A listed symbol deleted outright: its point and label go, the other is laid out at once.
    p.sheetSymbol->setRotation(Angles::Angle_0);
    p.sheetSymbol->setClearScale(1.0);
    delete upper;
    QCOMPARE(p.sheet->components().length(), 1);
    QCOMPARE(p.sheet->symbolPoints()->size(), 1);
    QCOMPARE(p.sheet->labels().size(), 1);
    QCOMPARE(p.sheet->label(0).labelName(), QString("Feed"));
    // The remaining source moves from index 1 to 0 and from 80 to the middle of the edge, 240 / 2
    // = 120. No posted work is run first: unlike a move, a removal may not leave points and labels
    // out of step with the listing.
    QCOMPARE(p.sheet->label(0).labelLocation(), QPoint(0, 120));
    QCOMPARE(p.sheetSymbol->activeArea(), QList<bool>({ false }));
}

// Uses one line for each stretch of the path, so that the active lines show how far the flow got
// on either page.
void tst_FlowsheetSheet::flowCrossesPagesBothWays()
{
    // Outer: feed -> valve -> sheet point of "In"; sheet point of "Out" -> product.
    // Inner: In -> pump -> Out.
    ManualClock clock;
    zel::Context context(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    TwoPages p;
    Symbol *in = place(p.inner, "Source", QPoint(0, 0), Angles::Angle_0, "In");
    Symbol *pump = place(p.inner, "Pump", QPoint(100, 0));
    Symbol *out = place(p.inner, "Sink", QPoint(200, 0), Angles::Angle_0, "Out");
    // Pump and valve are entered at point 0 and left at point 1.
    Line *innerIn = join(p.inner, pointOf(in, 0), pointOf(pump, 0));
    Line *innerOut = join(p.inner, pointOf(pump, 1), pointOf(out, 0));
    p.sheet->setSheetSpace(p.inner);
    // The pump is not listed. The points follow placing order: 0 belongs to "In" and 1 to "Out",
    // which the outer lines below depend on.
    QCOMPARE(p.sheet->symbolPoints()->size(), 2);

    Symbol *feed = place(p.outer, "Source", QPoint(0, 500));
    Symbol *valve = place(p.outer, "Valve", QPoint(100, 500));
    Symbol *product = place(p.outer, "Sink", QPoint(900, 500));
    Line *toValve = join(p.outer, pointOf(feed, 0), pointOf(valve, 0));
    Line *toSheet = join(p.outer, pointOf(valve, 1), pointOf(p.sheetSymbol, 0));
    Line *fromSheet = join(p.outer, pointOf(p.sheetSymbol, 1), pointOf(product, 0));

    zel::Parameter open(nullptr, &context);
    // The clock moves on before each assignment, so that the new value has a later time than the
    // one before.
    clock.advance(1);
    open.assignValue(1.0, zel::Parameter::WfUpdateValue);
    for (Symbol *symbol : { feed, valve, pump })
        symbol->setControlParameter(&open);
    // The feed is bound; the inner source and sink stay free connections.
    QSignalSpy finished(p.f.flowSheet.get(), &FlowSheet::flowPathFinished);
    p.f.flowSheet->redrawFlow();
    // The flow is worked out later in the event loop, so the test waits until a pass has finished
    // and no further one is queued. Looking at the lines earlier could show a state in between.
    QTRY_VERIFY(finished.count() >= 1 && !p.f.flowSheet->redrawPending());
    for (Line *line : { toValve, toSheet, innerIn, innerOut, fromSheet })
        QVERIFY(line->active());
    QCOMPARE(p.sheetSymbol->activeArea(), QList<bool>({ true, true }));
    QCOMPARE(product->activeArea(), QList<bool>({ true }));

    // The pump off, the feed and valve open by themselves: flow enters the sub-sheet and
    // stops inside it.
    clock.advance(1);
    // Only the pump still follows the parameter once the loop below has unbound feed and valve.
    // Their threshold of 0 lets them pass flow without a parameter. Unbinding the feed adds no
    // sheet point, as no sheet links the outer page.
    open.assignValue(0.0, zel::Parameter::WfUpdateValue);
    for (Symbol *symbol : { feed, valve }) {
        symbol->setControlParameter(nullptr);
        symbol->setThreshold(0);
    }
    p.f.flowSheet->redrawFlow();
    // The spy still holds the signal from the first part, hence two.
    QTRY_VERIFY(finished.count() >= 2 && !p.f.flowSheet->redrawPending());
    for (Line *line : { toValve, toSheet, innerIn })
        QVERIFY(line->active());
    for (Line *line : { innerOut, fromSheet })
        QVERIFY(!line->active());
    // Each area follows its own point: flow arrives at "In", but the stopped pump keeps it from
    // "Out".
    QCOMPARE(p.sheetSymbol->activeArea(), QList<bool>({ true, false }));
    QCOMPARE(product->activeArea(), QList<bool>({ false }));
}

void tst_FlowsheetSheet::selfAndMutualLinksEnd_data()
{
    QTest::addColumn<bool>("mutual");
    QTest::newRow("linked to its own page") << false;
    QTest::newRow("two sheets linking each other") << true;
}

void tst_FlowsheetSheet::selfAndMutualLinksEnd()
{
    QFETCH(bool, mutual);
    // On each page a sheet symbol, a free source and a sink. The source feeds its own sheet
    // point and the sink; the sink's sheet point feeds the sink: each source and sink hands
    // flow back into the pass through the sheets, so that it could go round for ever.
    TwoPages p;
    // Placed before the loop, so that on both pages the sheet symbol has index 0, the source 1 and
    // the sink 2; the lookups with get(1) and get(2) below need this order.
    Symbol *other = place(p.inner, "Sheet", QPoint(400, 400));
    for (SheetSpace *page : { p.outer, p.inner }) {
        Symbol *source = place(page, "Source", QPoint(0, 0));
        // The source has to run without a control parameter, because a bound one would not be
        // listed as a sheet point.
        source->setThreshold(0);
        place(page, "Sink", QPoint(0, 100));
    }
    // Without mutual each sheet links the page it stands on, which gives two separate loops; with
    // it the loop runs through both pages.
    p.sheet->setSheetSpace(mutual ? p.inner : p.outer);
    sheetOf(other)->setSheetSpace(mutual ? p.outer : p.inner);
    QList<Line *> lines;
    for (Symbol *sheetSymbol : { p.sheetSymbol, other }) {
        SheetSpace *page = findParentSheetSpace(sheetSymbol);
        auto *source = qobject_cast<Symbol *>(page->allSymbols()->get(1));
        auto *sink = qobject_cast<Symbol *>(page->allSymbols()->get(2));
        // Point 0 is the linked page's source and point 1 its sink. Both pages are filled alike,
        // so this holds for either kind of link.
        QCOMPARE(sheetOf(sheetSymbol)->symbolPoints()->size(), 2);
        lines.append(join(page, pointOf(source, 0), pointOf(sheetSymbol, 0)));
        lines.append(join(page, pointOf(sheetSymbol, 1), pointOf(sink, 0)));
        lines.append(join(page, pointOf(source, 0), pointOf(sink, 0)));
    }
    QSignalSpy finished(p.f.flowSheet.get(), &FlowSheet::flowPathFinished);
    p.f.flowSheet->redrawFlow();
    // The pass must report its end and leave no redraw queued; QTRY_VERIFY fails once its time
    // limit is over.
    QTRY_VERIFY(finished.count() >= 1 && !p.f.flowSheet->redrawPending());
    for (Line *line : lines)
        QVERIFY(line->active());
    QCOMPARE(p.sheetSymbol->activeArea(), QList<bool>({ true, true }));
    QCOMPARE(other->activeArea(), QList<bool>({ true, true }));
}

// The page order decides whether the linked page has been read when the sheet symbol is, or is
// still to come. The move changes the order of symbols in the document, from which the listing is
// built again.
void tst_FlowsheetSheet::documentKeepsLinesOnSheetPoints_data()
{
    QTest::addColumn<bool>("linkedPageFirst");
    QTest::addColumn<bool>("moveToFront");
    QTest::newRow("linked page first") << true << false;
    QTest::newRow("linked page after") << false << false;
    QTest::newRow("linked page after, a listed symbol moved to the front") << false << true;
    QTest::newRow("linked page first, a listed symbol moved to the front") << true << true;
}

void tst_FlowsheetSheet::documentKeepsLinesOnSheetPoints()
{
    QFETCH(bool, linkedPageFirst);
    QFETCH(bool, moveToFront);

    FlowSheetFixture f;
    SheetSpace *first = f.page;
    first->setName("First");
    f.flowSheet->createNewSheet("Second");
    SheetSpace *second = f.flowSheet->activeSheetSpace();
    SheetSpace *outer = linkedPageFirst ? second : first;
    SheetSpace *inner = linkedPageFirst ? first : second;

    place(inner, "Valve", QPoint(500, 0), Angles::Angle_0, "V-1");
    place(inner, "Source", QPoint(0, 20), Angles::Angle_0, "A");
    place(inner, "Sink", QPoint(0, 40), Angles::Angle_0, "B");
    Symbol *late = place(inner, "Source", QPoint(0, 60), Angles::Angle_0, "C");
    Symbol *sheetSymbol = place(outer, "Sheet", QPoint(300, 300), Angles::Angle_0, "Inner");
    sheetOf(sheetSymbol)->setSheetSpace(inner);
    Symbol *valve = place(outer, "Valve", QPoint(0, 300), Angles::Angle_0, "V-2");
    // The page order goes from V-1, A, B, C to C, V-1, A, B. The listing after reading may thus
    // differ from the one the lines were drawn on, so an index alone does not identify a sheet
    // point.
    if (moveToFront)
        inner->allSymbols()->move(3, 0); // "C" first, as moving it to the back does
    // Listed later than the others: a symbol placed after the link comes last in the sheet.
    place(inner, "Sink", QPoint(0, 80), Angles::Angle_0, "D");
    // A, B, C and D; the valve "V-1" is no connection.
    QCOMPARE(sheetOf(sheetSymbol)->components().length(), 4);
    Q_UNUSED(late);

    // A line from every sheet point to a valve of its own, one from another valve into point 0.
    QHash<QString, QString> attached;
    for (int i = 0; i < 4; ++i) {
        Symbol *target = place(outer, "Valve", QPoint(1000, 100 * i), Angles::Angle_0,
                               QString("T%1").arg(i));
        join(outer, pointOf(sheetSymbol, i), pointOf(target, 0));
        const auto *listed = qobject_cast<Symbol *>(sheetOf(sheetSymbol)->components().get(i));
        attached.insert(listed->componentName(), target->componentName());
    }
    // Point 0 now holds two lines, one starting and one ending there, so both directions of
    // attachment are read back.
    join(outer, pointOf(valve, 1), pointOf(sheetSymbol, 0));
    const QString valveTarget
        = qobject_cast<Symbol *>(sheetOf(sheetSymbol)->components().get(0))->componentName();

    zel::JsonContext writer(&f.factories);
    const QJsonObject json = writer.toJson(f.flowSheet.get()).toObject();

    // A second fixture with its own factories, so that the document alone links the two flow
    // sheets.
    FlowSheetFixture g;
    zel::JsonContext reader(&g.factories);
    reader.fromJson(g.flowSheet.get(), json);
    const QList<SheetSpace *> pages = g.flowSheet->sheetSpaces();
    // Two and not three: the page the fixture starts with is replaced by those read.
    QCOMPARE(pages.size(), 2);
    SheetSpace *readOuter = pages.at(linkedPageFirst ? 1 : 0);
    SheetSpace *readInner = pages.at(linkedPageFirst ? 0 : 1);
    Symbol *readSheet = nullptr;
    Symbol *readValve = nullptr;
    for (QObject *object : readOuter->allSymbols()->objects()) {
        auto *symbol = qobject_cast<Symbol *>(object);
        if (symbol->componentName() == "Inner")
            readSheet = symbol;
        else if (symbol->componentName() == "V-2")
            readValve = symbol;
    }
    QVERIFY(readSheet && readValve);
    Sheet *sheet = sheetOf(readSheet);
    QCOMPARE(sheet->sheetSpace(), readInner);
    QCOMPARE(sheet->components().length(), 4);
    // Four lines to the valves T0 to T3 and the one from "V-2".
    QCOMPARE(readOuter->allLines()->size(), 5);

    // Every line ends on the point of the same source or sink as before.
    for (QObject *object : readOuter->allLines()->objects()) {
        auto *line = qobject_cast<Line *>(object);
        auto *start = qobject_cast<RoutePoint *>(line->routePoints()->get(0));
        auto *end = qobject_cast<RoutePoint *>(line->routePoints()->get(1));
        QVERIFY(start && end);
        // A symbol's point has the symbol as its parent, which tells the one line ending on the
        // sheet from the four starting there.
        if (start->parent() == readValve) {
            const int i = sheet->pointIndex(end);
            QVERIFY(i >= 0);
            QCOMPARE(qobject_cast<Symbol *>(sheet->components().get(i))->componentName(),
                     valveTarget);
            continue;
        }
        const int i = sheet->pointIndex(start);
        // pointIndex() is negative for a point that is not one of the sheet's, as when a line ends
        // on a loose point of its own after reading.
        QVERIFY2(i >= 0, "a line left its sheet point");
        const QString name = qobject_cast<Symbol *>(sheet->components().get(i))->componentName();
        auto *target = qobject_cast<Symbol *>(end->parent());
        QVERIFY(target);
        QCOMPARE(target->componentName(), attached.value(name));
        // The attachment must hold from both sides: the line names the point and the point lists
        // the line.
        QVERIFY(start->connectedLines().contains(line));
    }
}

// The rows use ids from the document below: 5 is the symbol itself, 77 belongs to nothing, and
// "First" is the page's name, which is not a reference. The absent row leaves the key out.
void tst_FlowsheetSheet::connectedSheetThatLinksNothing_data()
{
    QTest::addColumn<QJsonValue>("connectedSheet");
    QTest::newRow("zero") << QJsonValue(0);
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("no page of the document") << QJsonValue(77);
    QTest::newRow("a symbol, not a page") << QJsonValue(5);
    QTest::newRow("text") << QJsonValue("First");
}

void tst_FlowsheetSheet::connectedSheetThatLinksNothing()
{
    QFETCH(QJsonValue, connectedSheet);
    QJsonObject component { { "@type", "Sheet" }, { "width", 240 }, { "height", 240 } };
    if (!connectedSheet.isUndefined())
        component.insert("connectedSheet", connectedSheet);
    // The symbol brings a stored point with id 6 although its sheet links no page, so reading also
    // has to end up without that point.
    const QJsonObject document {
        { "@type", "FlowSheet" },
        { "sheets",
          QJsonArray { QJsonObject {
              { "@type", "SheetSpace" },
              { "@id", 1 },
              { "name", "First" },
              { "symbols",
                QJsonArray { QJsonObject { { "@type", "Symbol" }, { "@id", 5 }, { "component", component },
                                           { "symbolPoints", QJsonArray { QJsonObject { { "@id", 6 } } } } } } } } } }
    };
    FlowSheetFixture f;
    zel::JsonContext reader(&f.factories);
    reader.fromJson(f.flowSheet.get(), document);
    // Lets any work put off during reading finish, so that the checks see the final state.
    runPostedWork();
    const QList<SheetSpace *> pages = f.flowSheet->sheetSpaces();
    QCOMPARE(pages.size(), 1);
    auto *symbol = qobject_cast<Symbol *>(pages.at(0)->allSymbols()->get(0));
    QVERIFY(symbol);
    Sheet *sheet = sheetOf(symbol);
    QVERIFY(sheet);
    QVERIFY(!sheet->sheetSpace());
    QCOMPARE(sheet->symbolPoints()->size(), 0);
    // The default of -1 tells a missing or non-numeric key from a written 0, so an unlinked sheet
    // has to write the number 0 whatever it was read from.
    QCOMPARE(sheet->toJson(&reader).toObject().value("connectedSheet").toInt(-1), 0);
}

// Runs with a QCoreApplication, so no display is needed but there is an event loop for posted
// updates and flow passes.
QTEST_GUILESS_MAIN(tst_FlowsheetSheet)
#include "tst_flowsheet_sheet.moc"
