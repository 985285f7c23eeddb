// A placed symbol: its state from a real parameter, its geometry, its undo steps, and its JSON,
// on a real page of a real FlowSheet.

#include "../flowsheettestsupport.h"

#include "app/flowsheet/componentsettings.h"
#include "app/flowsheet/symbol.h"
#include "app/flowsheet/symbollabel.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/zelhistory.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Builds a symbol of the given kind through the class-name constructor and appends it to the
// page's list. The constructor alone does not list it, so both steps are needed before
// allSymbols() shows the symbol. The default origin takes `at` as the top left corner.
Symbol *place(SheetSpace *page, const QString &kind, QPoint at = QPoint(),
              SheetSpaceElement::Origin origin = SheetSpaceElement::TopLeft)
{
    auto *symbol = new Symbol(page, page->history(), kind, at, origin);
    page->allSymbols()->append(symbol);
    return symbol;
}

// Fetches a connection point by its place in the symbol's list. The cast gives null for an entry
// that is no SymbolPoint, and callers use the result directly, so the index must exist for the
// symbol's kind.
SymbolPoint *pointOf(Symbol *symbol, int index)
{
    return qobject_cast<SymbolPoint *>(symbol->symbolPoints()->get(index));
}

} // namespace

// Each test, and each data row, builds its own FlowSheetFixture and fills it through place(), so
// no symbol, history or signal count carries over from one to the next. Slots ending in _data
// supply the rows for the slot of the same name. Tests where parameter pacing or history steps
// matter also hold a ManualClock and move time by hand. A failed QCOMPARE or QVERIFY returns from
// its slot at once, so later checks there may rely on earlier ones.
class tst_FlowsheetSymbol : public QObject
{
    Q_OBJECT

private slots:
    void state_data();
    void state();
    void stateFollowsParameterPaced();
    void bindingDecidesNestedSheetFlag();
    void classNameConstructor();
    void scaledGeometry();
    void rotationTurnsPoints_data();
    void rotationTurnsPoints();
    void isNear_data();
    void isNear();
    void snapping_data();
    void snapping();
    void activeAreaAndFinish();
    void equalWritesRecordNothing();
    void undoCreateAndDelete();
    void jsonRoundTrip();
    void badJson_data();
    void badJson();
    void controlParameterThatIsNoParameter();
    void pageRoundTripKeepsLinesAndLabels();
};

void tst_FlowsheetSymbol::state_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value"); // invalid: no parameter
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QVariant>("state");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("at threshold") << "Valve" << QVariant(0.5) << 0.5 << false << false << QVariant(true);
    // Inverting is not a plain negation: the comparison turns from value >= threshold to value <=
    // threshold, so 0.5 against 0.5 gives true both ways.
    QTest::newRow("at threshold inverted") << "Valve" << QVariant(0.5) << 0.5 << true << false << QVariant(true);
    QTest::newRow("below") << "Valve" << QVariant(0.2) << 0.5 << false << false << QVariant(false);
    QTest::newRow("below inverted") << "Valve" << QVariant(0.2) << 0.5 << true << false << QVariant(true);
    QTest::newRow("no parameter") << "Valve" << QVariant() << 0.5 << false << false << QVariant(false);
    // An unbound on/off symbol behaves as if its value were 0: 0 >= 0.5 is false, and inverted 0
    // <= 0.5 is true.
    QTest::newRow("no parameter inverted") << "Valve" << QVariant() << 0.5 << true << false << QVariant(true);
    QTest::newRow("nan") << "Valve" << QVariant(nan) << 0.5 << false << false << QVariant(false);
    // Comparisons with NaN are false in both directions, so unlike the unbound case inverting does
    // not make this true.
    QTest::newRow("nan inverted") << "Valve" << QVariant(nan) << 0.5 << true << false << QVariant(false);
    QTest::newRow("nan threshold") << "Valve" << QVariant(1.0) << nan << false << false << QVariant(false);
    // In preview the parameter is left out of an on/off state, which becomes true, or false when
    // inverted. Here 0.0 would otherwise give false.
    QTest::newRow("preview on") << "Valve" << QVariant(0.0) << 0.5 << false << true << QVariant(true);
    QTest::newRow("preview inverted") << "Valve" << QVariant(1.0) << 0.5 << true << true << QVariant(false);
    // Kinds with multiple states hand the value itself through, past threshold and preview alike.
    // With no parameter they have no value to give, so the state is an invalid QVariant rather
    // than false.
    QTest::newRow("multiple states") << "Vessel" << QVariant(42.5) << 0.5 << false << false << QVariant(42.5);
    QTest::newRow("multiple states in preview") << "Vessel" << QVariant(42.5) << 0.5 << false << true << QVariant(42.5);
    QTest::newRow("multiple states unbound") << "Mixer" << QVariant() << 0.5 << false << false << QVariant();
}

void tst_FlowsheetSymbol::state()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    QFETCH(double, threshold);
    QFETCH(bool, invert);
    QFETCH(bool, preview);
    QFETCH(QVariant, state);

    ManualClock clock;
    zel::Context context(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    FlowSheetFixture f;
    Symbol *symbol = place(f.page, kind);
    // A placed symbol has no state until something computes one, so this also shows that the final
    // comparison reads a newly computed result.
    QVERIFY(!symbol->componentState().isValid());
    zel::Parameter parameter(nullptr, &context);
    if (value.isValid()) {
        clock.advance(1);
        parameter.assignValue(value, zel::Parameter::WfUpdateValue);
        symbol->setControlParameter(&parameter);
    }
    symbol->setThreshold(threshold);
    symbol->setInvertControl(invert);
    if (preview) {
        f.flowSheet->setCurrentMode(FlowSheet::Edit);
        f.flowSheet->setPreviewMode(true);
    }
    // Computes the state explicitly, because the setters above may not trigger it: a fresh Valve
    // already has threshold 0.5, so writing 0.5 again changes nothing in the unbound rows.
    symbol->updateComponentState();
    QCOMPARE(symbol->componentState(), state);
    // The parameter lives on the stack and is destroyed before the fixture that owns the symbol,
    // so the binding is dropped while both still exist.
    symbol->setControlParameter(nullptr);
}

// Follows one binding through an immediate update, a delayed one and the loss of the parameter.
// updateComponentState() is not called here: the state has to move by itself when the parameter or
// a setter changes.
void tst_FlowsheetSymbol::stateFollowsParameterPaced()
{
    ManualClock clock;
    zel::Context context(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    FlowSheetFixture f;
    Symbol *valve = place(f.page, "Valve");
    auto *parameter = new zel::Parameter(nullptr, &context);
    valve->setControlParameter(parameter);
    // Binding alone computes a first state, here false for a parameter that has not been assigned
    // a value.
    QCOMPARE(valve->componentState(), QVariant(false));

    QSignalSpy visual(valve, &Symbol::updateVisual);
    // Steps past the pacing period, so the next assignment reaches the symbol at once and the
    // state can be compared without running the event loop.
    clock.advance(1);
    parameter->assignValue(0.7, zel::Parameter::WfUpdateValue);
    QCOMPARE(valve->componentState(), QVariant(true));
    QCOMPARE(visual.count(), 1);
    // Within the pacing period the change waits for the parameter's timer.
    clock.advance(0.01);
    parameter->assignValue(0.1, zel::Parameter::WfUpdateValue);
    QCOMPARE(valve->componentState(), QVariant(true));
    // QTRY_COMPARE runs the event loop until the state matches or its timeout ends. A plain
    // QCOMPARE would fail here, since the timer can only fire while events are processed.
    QTRY_COMPARE(valve->componentState(), QVariant(false));

    // A parameter that goes leaves the symbol unbound, and working.
    delete parameter;
    QCOMPARE(valve->controlParameter(), nullptr);
    valve->setInvertControl(true);
    // The setter recomputes the state without a parameter: unbound and inverted gives true, as in
    // the rows of state_data().
    QCOMPARE(valve->componentState(), QVariant(true));
}

// A Source counts as a connection of the nested sheet only while it is unbound. Setting a
// parameter clears the flag, and setting null restores it, with one signal for each change.
void tst_FlowsheetSymbol::bindingDecidesNestedSheetFlag()
{
    zel::Context context(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    FlowSheetFixture f;
    Symbol *source = place(f.page, "Source");
    QVERIFY(source->includeInNestedSheet());
    auto *parameter = new zel::Parameter(nullptr, &context);
    QSignalSpy flag(source, &Symbol::includeInNestedSheetChanged);
    source->setControlParameter(parameter);
    QVERIFY(!source->includeInNestedSheet());
    source->setControlParameter(nullptr);
    QVERIFY(source->includeInNestedSheet());
    QCOMPARE(flag.count(), 2);
    source->setControlParameter(parameter);
    // A parameter that is destroyed does not change the flag.
    delete parameter;
    QVERIFY(!source->includeInNestedSheet());
    // Three changes were announced: bind, unbind and bind again. The deletion adds no fourth, so
    // losing a parameter by destruction differs from calling setControlParameter(nullptr), which
    // would turn the flag back on.
    QCOMPARE(flag.count(), 3);
}

void tst_FlowsheetSymbol::classNameConstructor()
{
    FlowSheetFixture f;
    Symbol *centred = place(f.page, "HeatTubeExchanger", QPoint(100, 100), SheetSpaceElement::Center);
    // With the Center origin half the size is taken off: the exchanger is 100 x 40, so (100 - 50,
    // 100 - 20) is (50, 80). Its point 1 has offset (100, 20), the middle of the right edge, and
    // so lies at (150, 100).
    QCOMPARE(centred->location(), QPoint(50, 80));
    QCOMPARE(pointOf(centred, 1)->absoluteLocation(), QPoint(150, 100));
    Symbol *topLeft = place(f.page, "Valve", QPoint(100, 100));
    QCOMPARE(topLeft->location(), QPoint(100, 100));
    // Without further input the variant, the component name and the object name all start as the
    // class name.
    QCOMPARE(topLeft->currentVariant(), QString("Valve"));
    QCOMPARE(topLeft->componentName(), QString("Valve"));
    QCOMPARE(topLeft->objectName(), QString("Valve"));

    // Expected messages must be registered before the call that logs them, and the test fails if
    // one does not arrive. The unknown kind thus has to log two warnings, the second with any
    // text.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Classname not valid, or not registered in flowsheet constructor.*Gadget"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    Symbol *unknown = place(f.page, "Gadget");
    // An unknown kind falls back to a Valve, so the symbol still has a working component, while
    // the requested name survives as the component name.
    QCOMPARE(unknown->className(), QString("Valve"));
    QCOMPARE(unknown->componentName(), QString("Gadget"));
}

void tst_FlowsheetSymbol::scaledGeometry()
{
    FlowSheetFixture f;
    // 45 wide: a Sink made wider through its JSON, the one way a size changes.
    Symbol *symbol = place(f.page, "Sink", QPoint(0, 0));
    zel::JsonContext context(f.page->factoryRegistry());
    QSignalSpy width(symbol, &Symbol::widthChanged);
    symbol->component()->fromJson(QJsonObject { { "width", 45 }, { "height", 30 } }, &context);
    // The component's own size change is passed on as the symbol's widthChanged, once.
    QCOMPARE(width.count(), 1);
    QCOMPARE(symbol->center(), QPoint(22, 15));
    symbol->setClearScale(1.5);
    // Sizes truncate: 45 * 1.5 = 67.5 becomes 67. The two centres then round differently:
    // localCenter() rounds up to 34, while center() halves 67 and truncates to 33. Code that mixes
    // them can be off by one.
    QCOMPARE(symbol->width(), 67);
    QCOMPARE(symbol->localCenter().x(), 34);
    QCOMPARE(symbol->center().x(), 33);
    // The point (0, 20) scaled: (0, 30), about the centre (34, 23) unturned.
    QCOMPARE(pointOf(symbol, 0)->offset(), QPoint(0, 30));

    // Placing by centre truncates half the size.
    Symbol *placed = new Symbol(f.page, f.page->history(), "Valve", QPoint(100, 100));
    // Leaving out the origin places by centre, unlike the default of place(). A Valve is 40 x 40,
    // so 100 - 20 gives 80 on both axes.
    QCOMPARE(placed->location(), QPoint(80, 80));
    // This symbol was never appended to allSymbols(), so the test deletes it itself.
    delete placed;
}

void tst_FlowsheetSymbol::rotationTurnsPoints_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<int>("direction");
    // Valve point 0: base (0, 30) Left, centre (20, 20).
    QTest::newRow("0") << int(Angles::Angle_0) << QPoint(0, 30) << int(Angles::Left);
    // A quarter turn maps a distance (dx, dy) from the centre to (-dy, dx), clockwise with y
    // pointing down. Point (0, 30) is (-20, 10) from the centre (20, 20), which turns to (-10,
    // -20) and so to offset (10, 0). The direction turns along, from Left to Up.
    QTest::newRow("90") << int(Angles::Angle_90) << QPoint(10, 0) << int(Angles::Up);
    QTest::newRow("180") << int(Angles::Angle_180) << QPoint(40, 10) << int(Angles::Right);
    QTest::newRow("270") << int(Angles::Angle_270) << QPoint(30, 40) << int(Angles::Down);
    // An unknown angle has no turn to apply, so the point collapses onto the centre and its
    // direction becomes Unknown too.
    QTest::newRow("unknown") << int(Angles::Unknown) << QPoint(20, 20) << int(Angles::Unknown);
}

void tst_FlowsheetSymbol::rotationTurnsPoints()
{
    QFETCH(int, rotation);
    QFETCH(QPoint, offset);
    QFETCH(int, direction);
    FlowSheetFixture f;
    Symbol *valve = place(f.page, "Valve", QPoint(100, 200));
    valve->setRotation(Angles::Angle(rotation));
    QCOMPARE(pointOf(valve, 0)->offset(), offset);
    QCOMPARE(int(pointOf(valve, 0)->direction()), direction);
    // offset() is relative to the symbol's top left corner and already turned, so the absolute
    // location is the plain sum of location and offset.
    QCOMPARE(pointOf(valve, 0)->absoluteLocation(), QPoint(100, 200) + offset);
    // Moving carries the points along.
    valve->setLocation(QPoint(0, 0));
    QCOMPARE(pointOf(valve, 0)->absoluteLocation(), offset);
}

void tst_FlowsheetSymbol::isNear_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("near");
    // The hit area reaches 10 beyond the symbol, with the near edge included and the far edge
    // excluded: a Valve 40 wide at x = 0 accepts x from -10 to 49, and 50 is already outside.
    QTest::newRow("left margin") << "Valve" << 0 << QPoint(-10, 20) << true;
    QTest::newRow("past left") << "Valve" << 0 << QPoint(-11, 20) << false;
    QTest::newRow("right margin") << "Valve" << 0 << QPoint(49, 20) << true;
    QTest::newRow("past right") << "Valve" << 0 << QPoint(50, 20) << false;
    // A Membrane 160 x 40 turned upright spans x 60..100, y -60..100.
    QTest::newRow("turned inside") << "Membrane" << 1 << QPoint(80, -60) << true;
    // This point lies inside the unturned 160 x 40 shape, so it shows that the test uses the
    // turned area. The turn is about the centre (80, 20), which leaves x 60 to 100, or from 50
    // with the margin.
    QTest::newRow("turned beside") << "Membrane" << 1 << QPoint(20, 20) << false;
    QTest::newRow("turned margin") << "Membrane" << 1 << QPoint(51, 20) << true;
    QTest::newRow("turned past") << "Membrane" << 1 << QPoint(49, 20) << false;
}

void tst_FlowsheetSymbol::isNear()
{
    QFETCH(QString, kind);
    QFETCH(int, rotation);
    QFETCH(QPoint, point);
    QFETCH(bool, near);
    FlowSheetFixture f;
    Symbol *symbol = place(f.page, kind, QPoint(0, 0));
    symbol->setRotation(Angles::Angle(rotation));
    QCOMPARE(symbol->isNear(point), near);
}

void tst_FlowsheetSymbol::snapping_data()
{
    QTest::addColumn<QPoint>("in");
    QTest::addColumn<QPoint>("out");
    // Snapping goes to the nearest multiple of 10, with halves away from zero: -15 becomes -20 and
    // 14 becomes 10.
    QTest::newRow("halves away") << QPoint(-15, 14) << QPoint(-20, 10);
    QTest::newRow("fives") << QPoint(5, -5) << QPoint(10, -10);
    QTest::newRow("fours") << QPoint(4, -4) << QPoint(0, 0);
    // The nearest multiples, 2147483650 and its negative, do not fit in an int. The result stays
    // at the outermost multiples of 10 that do, instead of overflowing.
    QTest::newRow("edge of int") << QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::min())
                                 << QPoint(2147483640, -2147483640);
}

void tst_FlowsheetSymbol::snapping()
{
    QFETCH(QPoint, in);
    QFETCH(QPoint, out);
    FlowSheetFixture f;
    Symbol *symbol = place(f.page, "Pump", QPoint(3, 3));
    LocationRecord record;
    symbol->recordLocation(record);
    // Placing does not snap: the symbol is still at (3, 3), and the record holds that exact
    // position for it.
    QCOMPARE(record.location(symbol), QPoint(3, 3));
    symbol->setLocationSnapped(in);
    QCOMPARE(symbol->location(), out);
}

void tst_FlowsheetSymbol::activeAreaAndFinish()
{
    FlowSheetFixture f;
    Symbol *valve = place(f.page, "Valve");
    QSignalSpy visual(valve, &Symbol::updateVisual);
    QTest::ignoreMessage(QtDebugMsg, "Symbol::setActiveArea: index out of range");
    valve->setActiveArea(2, true);
    // A Valve has two areas, with indexes 0 and 1, so index 2 is reported and leaves the list
    // unchanged rather than growing it.
    QCOMPARE(valve->activeArea(), QList<bool>({ false, false }));
    valve->resetFlow();
    valve->setActiveArea(1, true);
    valve->finishFlow();
    QCOMPARE(visual.count(), 1);
    valve->resetFlow();
    valve->setActiveArea(1, true);
    valve->finishFlow();
    // The second pass of resetFlow(), setActiveArea() and finishFlow() ends on the same areas as
    // the first. finishFlow() compares the result with the previous one, so clearing and setting
    // again in between causes no second updateVisual.
    QCOMPARE(visual.count(), 1);
    // Setting the same component clears the areas but records and announces nothing else.
    QSignalSpy component(valve, &Symbol::componentChanged);
    QSignalSpy areas(valve, &Symbol::activeAreaChanged);
    valve->setComponent(valve->component());
    QCOMPARE(component.count(), 0);
    QCOMPARE(areas.count(), 1);
    QCOMPARE(valve->activeArea(), QList<bool>({ false, false }));
}

void tst_FlowsheetSymbol::equalWritesRecordNothing()
{
    ManualClock clock;
    FlowSheetFixture f;
    Symbol *valve = place(f.page, "Valve", QPoint(10, 10));
    f.page->history()->clear();
    QSignalSpy location(valve, &Symbol::locationChanged);
    QSignalSpy threshold(valve, &Symbol::thresholdChanged);
    valve->setLocation(QPoint(10, 10));
    valve->setRotation(Angles::Angle_0);
    valve->setComponentName("Valve");
    // These are the values a fresh Valve already has: rotation 0, its class name and threshold
    // 0.5. The setters compare first, so no signal follows.
    valve->setThreshold(0.5);
    QCOMPARE(location.count(), 0);
    QCOMPARE(threshold.count(), 0);
    // NaN is never equal to itself.
    valve->setThreshold(std::numeric_limits<double>::quiet_NaN());
    valve->setThreshold(std::numeric_limits<double>::quiet_NaN());
    // Both writes count as changes, 0.5 to NaN and then NaN to NaN, because the second comparison
    // fails as well.
    QCOMPARE(threshold.count(), 2);
}

void tst_FlowsheetSymbol::undoCreateAndDelete()
{
    ManualClock clock;
    FlowSheetFixture f;
    zel::ZelHistory *history = f.page->history();
    {
        // The guard groups creation and appending into one cluster, which ends with the block, so
        // a single rewindCluster() takes the whole symbol back.
        zel::ZelHistory::ClusterGuard cluster(history);
        place(f.page, "ThreeWayValve", QPoint(40, 60));
    }
    clock.advance(10);
    QCOMPARE(f.page->allSymbols()->size(), 1);
    history->rewindCluster();
    QCOMPARE(f.page->allSymbols()->size(), 0);
    history->forwardCluster();
    QCOMPARE(f.page->allSymbols()->size(), 1);
    // The symbol is looked up in the list again after a replay. No pointer from before the rewind
    // is used, since undoing the creation took that symbol off the page.
    auto *symbol = qobject_cast<Symbol *>(f.page->allSymbols()->get(0));
    QVERIFY(symbol);
    QCOMPARE(symbol->className(), QString("ThreeWayValve"));
    QCOMPARE(symbol->location(), QPoint(40, 60));
    // The starting variant depends on the kind: here it is Basic, while a Valve starts with its
    // own class name.
    QCOMPARE(symbol->currentVariant(), QString("Basic"));

    // Edited, then deleted in one step: one undo brings it back with its edits.
    clock.advance(10);
    symbol->setRotation(Angles::Angle_90);
    symbol->setThreshold(2.5);
    symbol->label()->setPosition(SymbolLabel::Right);
    clock.advance(10);
    {
        zel::ZelHistory::ClusterGuard cluster(history);
        f.page->allSymbols()->remove(0);
    }
    clock.advance(10);
    QCOMPARE(f.page->allSymbols()->size(), 0);
    // Rewinds only the guarded removal. The rotation, threshold and label edits came before it as
    // separate history, so they must be present on the restored symbol.
    history->rewindCluster();
    QCOMPARE(f.page->allSymbols()->size(), 1);
    symbol = qobject_cast<Symbol *>(f.page->allSymbols()->get(0));
    QVERIFY(symbol && symbol->component());
    QCOMPARE(symbol->className(), QString("ThreeWayValve"));
    QCOMPARE(symbol->rotation(), Angles::Angle_90);
    QCOMPARE(symbol->threshold(), 2.5);
    QCOMPARE(symbol->location(), QPoint(40, 60));
    QCOMPARE(symbol->label()->position(), SymbolLabel::Right);
    // Checks that the points were rebuilt against the restored location and rotation, not left at
    // the defaults of a new component.
    QCOMPARE(pointOf(symbol, 1)->absoluteLocation(), QPoint(40, 60) + pointOf(symbol, 1)->offset());
    QCOMPARE(int(pointOf(symbol, 0)->direction()), int(Angles::Up));
}

void tst_FlowsheetSymbol::jsonRoundTrip()
{
    ManualClock clock;
    zel::Context context(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    FlowSheetFixture f;
    Symbol *valve = place(f.page, "Valve", QPoint(120, 80));
    valve->setRotation(Angles::Angle_180);
    valve->setClearScale(2.0);
    valve->setThreshold(3.0);
    valve->setInvertControl(true);
    valve->setCurrentVariant("Needle Valve");
    valve->setComponentName("V-101");
    valve->label()->setWidth(80);

    zel::JsonContext writer(f.page->factoryRegistry());
    const QJsonObject json = writer.toJson(valve).toObject();
    QCOMPARE(json.value("@type").toString(), QString("Symbol"));
    QCOMPARE(json.value("component").toObject().value("@type").toString(), QString("Valve"));
    QCOMPARE(json.value("symbolPoints").toArray().size(), 2);
    QVERIFY(json.value("controlParameter").isNull());
    QCOMPARE(json.value("rotation").toInt(), 2);
    QCOMPARE(json.value("x").toInt(), 120);
    // Keeps the id written for point 1, to check below that the reader ties the same id to the
    // copy's own point. Lines refer to their ends by such ids.
    const int pointId = json.value("symbolPoints").toArray().at(1).toObject().value("@id").toInt();

    // A separate context is used for reading, so ids resolve to objects created by this read and
    // not to the original valve's.
    zel::JsonContext reader(f.page->factoryRegistry());
    auto *copy = qobject_cast<Symbol *>(reader.constructFromJson(QString(), json, f.page));
    QVERIFY(copy);
    f.page->allSymbols()->append(copy);
    QCOMPARE(copy->className(), QString("Valve"));
    QCOMPARE(copy->componentName(), QString("V-101"));
    QCOMPARE(copy->rotation(), Angles::Angle_180);
    QCOMPARE(copy->clearScale(), 2.0);
    QCOMPARE(copy->threshold(), 3.0);
    QVERIFY(copy->invertControl());
    QCOMPARE(copy->currentVariant(), QString("Needle Valve"));
    QCOMPARE(copy->location(), QPoint(120, 80));
    QCOMPARE(copy->label()->width(), 80);
    QCOMPARE(pointOf(copy, 1)->offset(), pointOf(valve, 1)->offset());
    QCOMPARE(reader.objectFromIdDontWait(pointId), pointOf(copy, 1));
    // The copy is unbound, so it reads as 0 and the inverted test 0 <= 3 holds. This needs both
    // the threshold and the inversion to have been restored.
    QCOMPARE(copy->componentState(), QVariant(true));
}

void tst_FlowsheetSymbol::badJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QPoint>("location");
    QTest::addColumn<int>("rotation");

    QTest::newRow("no component") << QJsonObject { { "x", 10 }, { "y", 20 }, { "rotation", 1 } }
                                  << "\\[flowsheet\\] Unknown symbol type:" << QPoint(10, 20) << 1;
    // Line is a type the reader knows but not a symbol kind, so it is refused as a component. The
    // location is still read, with the absent y as 0.
    QTest::newRow("not a kind") << QJsonObject { { "component", QJsonObject { { "@type", "Line" } } },
                                                 { "x", 10 } }
                                << "Refused type" << QPoint(10, 0) << 0;
    QTest::newRow("unknown kind") << QJsonObject { { "component", QJsonObject { { "@type", "Gadget" } } } }
                                  << "\\[flowsheet\\] Unknown symbol type:" << QPoint(0, 0) << 0;
    // Rotation 9 is no angle and becomes Unknown instead of being cast through. An x of 1e12 does
    // not fit in an int and reads as 0.
    QTest::newRow("rotation out of range") << QJsonObject { { "component", QJsonObject { { "@type", "Valve" } } },
                                                            { "rotation", 9 }, { "x", 1e12 } }
                                           << "" << QPoint(0, 0) << int(Angles::Unknown);
    // The lists hold fewer or more ids than the kind has points. Entries are matched by position,
    // so id 7 has to name point 0 in both rows.
    QTest::newRow("short point list") << QJsonObject { { "component", QJsonObject { { "@type", "Valve" } } },
                                                       { "symbolPoints", QJsonArray { QJsonObject { { "@id", 7 } } } } }
                                      << "" << QPoint(0, 0) << 0;
    QTest::newRow("long point list") << QJsonObject { { "component", QJsonObject { { "@type", "Pump" } } },
                                                      { "symbolPoints", QJsonArray { QJsonObject { { "@id", 7 } }, QJsonObject { { "@id", 8 } }, QJsonObject { { "@id", 9 } } } } }
                                     << "" << QPoint(0, 0) << 0;
}

void tst_FlowsheetSymbol::badJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, warning);
    QFETCH(QPoint, location);
    QFETCH(int, rotation);

    FlowSheetFixture f;
    zel::JsonContext reader(f.page->factoryRegistry());
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QJsonObject full = json;
    full.insert("@type", "Symbol");
    auto *symbol = qobject_cast<Symbol *>(reader.constructFromJson(QString(), full, f.page));
    QVERIFY(symbol);
    f.page->allSymbols()->append(symbol);
    QVERIFY(symbol->component());
    // Rows that expect a warning must end on the Valve fallback. The remaining rows name a valid
    // kind, which is not compared here.
    if (!json.contains("component") || warning.size() > 0)
        QCOMPARE(symbol->className(), QString("Valve"));
    QCOMPARE(symbol->location(), location);
    QCOMPARE(int(symbol->rotation()), rotation);
    QCOMPARE(symbol->clearScale(), 0.0);
    if (json.contains("symbolPoints"))
        QCOMPARE(reader.objectFromIdDontWait(7), pointOf(symbol, 0));
}

void tst_FlowsheetSymbol::controlParameterThatIsNoParameter()
{
    // The reference names the page itself: the symbol stays unbound and a free connection.
    FlowSheetFixture f;
    zel::JsonContext reader(f.page->factoryRegistry());
    // Registers the page under id 3 before reading, so the reference does resolve, but to an
    // object that is not a parameter.
    reader.registerObjectId(f.page, 3);
    const QJsonObject json { { "@type", "Symbol" },
                             { "component", QJsonObject { { "@type", "Source" }, { "includeInNestedSheet", true } } },
                             { "controlParameter", 3 } };
    auto *symbol = qobject_cast<Symbol *>(reader.constructFromJson(QString(), json, f.page));
    QVERIFY(symbol);
    f.page->allSymbols()->append(symbol);
    QCOMPARE(symbol->controlParameter(), nullptr);
    // Binding a Source would have cleared this flag, so its staying true shows that no binding
    // took place, even briefly at the end of reading.
    QVERIFY(symbol->includeInNestedSheet());
    QCOMPARE(symbol->componentState(), QVariant(true)); // threshold 0 when not stored
}

void tst_FlowsheetSymbol::pageRoundTripKeepsLinesAndLabels()
{
    // A page of symbols joined by lines, some through points of their own, written and read
    // into another FlowSheet: every line ends on the same point of the same symbol, and the
    // symbols come back with their labels.
    FlowSheetFixture f;
    const QStringList kinds { "Source", "Valve", "ThreeWayValve", "Pump", "Vessel", "Sink" };
    QList<Symbol *> symbols;
    for (int i = 0; i < kinds.size(); ++i) {
        // Position, rotation and label settings vary with the index, so a value restored to the
        // wrong symbol shows up. The names S0 to S5 are unique and later serve as lookup keys.
        Symbol *symbol = place(f.page, kinds.at(i), QPoint(100 * i, 50 * (i % 2)));
        symbol->setComponentName(QString("S%1").arg(i));
        symbol->setRotation(Angles::Angle(i % 4));
        symbol->label()->setVisible(i % 2 == 0);
        symbol->label()->setPosition(SymbolLabel::Position(i % 5));
        symbol->label()->setWidth(20 + i);
        symbols.append(symbol);
    }
    // (from symbol, point) -> (to symbol, point); the second joins through a bend of its own.
    const QList<QList<int>> joins { { 0, 0, 1, 0 }, { 1, 1, 2, 0 }, { 2, 2, 3, 0 },
                                    { 3, 1, 4, 5 }, { 4, 3, 5, 0 }, { 2, 1, 4, 0 } };
    for (const QList<int> &j : joins) {
        auto *line = new Line(f.page, f.page->history(), pointOf(symbols.at(j.at(0)), j.at(1)));
        f.page->allLines()->append(line);
        // A new line starts at the given point with a free end at index 1, which is replaced by
        // the target symbol's point. The bend is inserted only afterwards, because it takes index
        // 1 and moves the end to index 2.
        line->replaceRoutePoint(1, pointOf(symbols.at(j.at(2)), j.at(3)));
        if (j.at(0) == 1)
            line->insertRoutePoint(1, QPoint(150, 300));
    }
    // Lets posted work finish before writing, so the JSON is taken from a settled page.
    runPostedWork();

    zel::JsonContext writer(&f.factories);
    const QJsonObject json = writer.toJson(f.flowSheet.get()).toObject();
    // The second fixture has its own factories and sheet, so nothing read back can point at
    // objects of the first.
    FlowSheetFixture g;
    zel::JsonContext reader(&g.factories);
    reader.fromJson(g.flowSheet.get(), json);
    SheetSpace *page = g.flowSheet->sheetSpaces().value(0);
    QVERIFY(page);
    QCOMPARE(page->allSymbols()->size(), kinds.size());
    QCOMPARE(page->allLines()->size(), joins.size());

    QHash<QString, Symbol *> byName;
    for (int i = 0; i < kinds.size(); ++i) {
        auto *read = qobject_cast<Symbol *>(page->allSymbols()->get(i));
        QVERIFY(read);
        QCOMPARE(read->className(), kinds.at(i));
        QCOMPARE(read->rotation(), symbols.at(i)->rotation());
        QCOMPARE(read->location(), symbols.at(i)->location());
        QCOMPARE(read->label()->visible(), symbols.at(i)->label()->visible());
        QCOMPARE(read->label()->position(), symbols.at(i)->label()->position());
        QCOMPARE(read->label()->width(), symbols.at(i)->label()->width());
        byName.insert(read->componentName(), read);
    }
    for (int k = 0; k < joins.size(); ++k) {
        const QList<int> &j = joins.at(k);
        auto *line = qobject_cast<Line *>(page->allLines()->get(k));
        QVERIFY(line);
        const int last = line->routePoints()->size() - 1;
        Symbol *from = byName.value(QString("S%1").arg(j.at(0)));
        Symbol *to = byName.value(QString("S%1").arg(j.at(2)));
        QCOMPARE(line->routePoints()->get(0), pointOf(from, j.at(1)));
        QCOMPARE(line->routePoints()->get(last), pointOf(to, j.at(3)));
        // The connection must hold from both sides: the line ends on the point, and the point
        // lists the line.
        QVERIFY(pointOf(to, j.at(3))->connectedLines().contains(line));
        // The line leaving symbol 1 has a bend, so its last index is 2. The others have only their
        // two ends.
        QCOMPARE(last, j.at(0) == 1 ? 2 : 1);
    }
}

// Runs with a QCoreApplication: no window is needed, but the event loop is, for the timer in
// stateFollowsParameterPaced().
QTEST_GUILESS_MAIN(tst_FlowsheetSymbol)
#include "tst_flowsheet_symbol.moc"
