// The sixteen component kinds: what each is made of, and where flow goes through it, on a real
// page with a line on every connection point and a real parameter driving the state.

#include "../flowsheettestsupport.h"

#include "app/flowsheet/componentsettings.h"
#include "app/flowsheet/symbol.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

using Dirs = QList<int>;

// A symbol of the kind on the page, a line from each of its points to a free point, and a
// parameter that is bound when the case gives a value.
struct KindFixture
{
    // Line i starts at symbol point i, so the indices from activeLines() can be read as point
    // indices. The binding and the state update come before the flow reset, so a case starts from
    // a settled symbol with nothing lit.
    KindFixture(const QString &kind, const QVariant &value)
    {
        symbol = new Symbol(f.page, f.page->history(), kind, QPoint(200, 200),
                            SheetSpaceElement::TopLeft);
        f.page->allSymbols()->append(symbol);
        for (QObject *object : symbol->symbolPoints()->objects()) {
            auto *line = new Line(f.page, f.page->history(), qobject_cast<RoutePoint *>(object));
            f.page->allLines()->append(line);
            lines.append(line);
        }
        // An invalid QVariant means unbound, which is not the same as a bound value of 0: an
        // unbound vessel lets flow pass, one bound to 0 blocks it.
        if (value.isValid()) {
            parameter = new zel::Parameter(nullptr, &context);
            clock.advance(1);
            parameter->assignValue(value, zel::Parameter::WfUpdateValue);
            symbol->setControlParameter(parameter);
        }
        symbol->updateComponentState();
        // Clears whatever flow the setup may have lit, on the lines and then on the symbol, so
        // that a test sees just the flow it starts itself.
        for (Line *line : lines)
            line->resetFlow();
        symbol->resetFlow();
    }
    ~KindFixture()
    {
        // The page goes before the parameter, so the parameter is still alive while the page and
        // what it owns are torn down. The context, a member, outlives both. Without a bound value
        // the second delete gets null and does nothing.
        delete f.page;
        delete parameter;
    }

    // Returns the indices in ascending order, so expected lists must be sorted. The line through
    // which flow arrives counts as well, which is why even a blocked case lists its origin.
    QList<int> activeLines() const
    {
        QList<int> result;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i)->active())
                result.append(i);
        }
        return result;
    }

    ManualClock clock;
    zel::Context context { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    // Declared after the clock and the context, so it is built after them and destroyed before
    // them.
    FlowSheetFixture f;
    Symbol *symbol = nullptr;
    zel::Parameter *parameter = nullptr;
    QList<Line *> lines;
};

} // namespace

// Qt Test runs the slots in the order of their declaration and feeds each _data table to its
// namesake. The tests share no members: each builds its own page, so none depends on what another
// left behind.
class tst_FlowsheetComponents : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void propagation_data();
    void propagation();
    void jsonRoundTrip();
    void sensorTypeIsRecorded();
    void sinkAndSourceCarrySheetFlow();
    void mixerRoutingTable();
    void longChainPassesFlow();
};

// One row per kind. Offsets and directions are parallel lists in point order, and that order is a
// contract: the propagation rows and the flow routing name points by index, so swapping two
// entries changes where flow goes.
void tst_FlowsheetComponents::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("areaCount");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QStringList>("variants");
    QTest::addColumn<QList<QPoint>>("offsets");
    QTest::addColumn<Dirs>("directions");

    constexpr int L = Angles::Left, R = Angles::Right, U = Angles::Up, D = Angles::Down;
    QTest::newRow("Barrel") << "Barrel" << "Barrel" << QSize(40, 80) << 1 << 7u << QStringList()
                            << QList<QPoint> { { 20, 0 }, { 20, 80 }, { 0, 20 },
                                               { 0, 60 }, { 40, 20 }, { 40, 60 } }
                            << Dirs { U, D, L, L, R, R };
    QTest::newRow("CheckValve") << "CheckValve" << "Check Valve" << QSize(40, 20) << 1 << 4u
                                << QStringList() << QList<QPoint> { { 0, 10 }, { 40, 10 } }
                                << Dirs { L, R };
    QTest::newRow("Filter") << "Filter" << "Filter" << QSize(40, 40) << 1 << 4u << QStringList()
                            << QList<QPoint> { { 0, 20 }, { 40, 20 }, { 20, 40 }, { 20, 0 } }
                            << Dirs { L, R, D, U };
    // The last two points sit 5 units below the top edge, not on it, and still face up.
    QTest::newRow("HeatExchanger")
        << "HeatExchanger" << "Heat Exchanger" << QSize(40, 40) << 2 << 5u << QStringList()
        << QList<QPoint> { { 0, 20 }, { 40, 20 }, { 10, 5 }, { 30, 5 } } << Dirs { L, R, U, U };
    // Points 0 and 1 are the two ends; the six from 2 on lie along the long sides. The two groups
    // match the two areas, as the propagation rows show.
    QTest::newRow("HeatTubeExchanger")
        << "HeatTubeExchanger" << "Heat Tube Exchanger" << QSize(100, 40) << 2 << 5u
        << QStringList()
        << QList<QPoint> { { 0, 20 }, { 100, 20 }, { 20, 40 }, { 80, 0 },
                           { 80, 40 }, { 20, 0 }, { 50, 40 }, { 50, 0 } }
        << Dirs { L, R, D, U, D, U, D, U };
    QTest::newRow("Membrane") << "Membrane" << "Membrane" << QSize(160, 40) << 1 << 4u
                              << QStringList()
                              << QList<QPoint> { { 0, 20 }, { 80, 0 }, { 160, 20 }, { 80, 40 },
                                                 { 20, 0 }, { 140, 0 }, { 20, 40 }, { 140, 40 } }
                              << Dirs { L, U, R, D, U, U, D, D };
    // Five areas for five points, so area i can stand for point i: inlets 0 to 2, outlets 3 and 4.
    QTest::newRow("Mixer") << "Mixer" << "Mixer" << QSize(160, 80) << 5 << 13u << QStringList()
                           << QList<QPoint> { { 40, 0 }, { 0, 40 }, { 40, 80 }, { 160, 40 },
                                              { 120, 80 } }
                           << Dirs { U, L, D, R, D };
    QTest::newRow("Pump") << "Pump" << "Pump" << QSize(40, 40) << 1 << 5u << QStringList()
                          << QList<QPoint> { { 0, 20 }, { 40, 20 } } << Dirs { L, R };
    QTest::newRow("Sensor") << "Sensor" << "Sensor" << QSize(40, 40) << 1 << 4u
                            << QStringList { "Flow Sensor", "Pressure Sensor",
                                             "Temperature Sensor", "Other" }
                            << QList<QPoint> { { 0, 20 }, { 40, 20 }, { 20, 40 }, { 20, 0 } }
                            << Dirs { L, R, D, U };
    QTest::newRow("Sink") << "Sink" << "Sink" << QSize(20, 40) << 1 << 68u << QStringList()
                          << QList<QPoint> { { 0, 20 } } << Dirs { L };
    // The single point lies at x 15 inside a width of 20, so it is not on the box edge.
    QTest::newRow("Source") << "Source" << "Source" << QSize(20, 40) << 1 << 71u << QStringList()
                            << QList<QPoint> { { 15, 20 } } << Dirs { R };
    // The empty kind: no name, no size, no areas and no points. It exercises the zero-length case
    // of each list.
    QTest::newRow("TextBox") << "TextBox" << "" << QSize(0, 0) << 0 << 20u << QStringList()
                             << QList<QPoint>() << Dirs();
    QTest::newRow("ThreeWayValve")
        << "ThreeWayValve" << "Three-Way Valve" << QSize(40, 40) << 3 << 5u
        << QStringList { "Basic", "Common Inlet", "Common Outlet" }
        << QList<QPoint> { { 0, 20 }, { 20, 0 }, { 20, 40 } } << Dirs { L, U, D };
    // Both points sit at y 30 of 40, below the middle, so the flow line through a valve is not the
    // centre line of its box.
    QTest::newRow("Valve") << "Valve" << "Valve" << QSize(40, 40) << 2 << 5u
                           << QStringList { "Valve", "Control Valve", "Needle Valve",
                                            "Relief Valve" }
                           << QList<QPoint> { { 0, 30 }, { 40, 30 } } << Dirs { L, R };
    // No areas although there are six points: the vessel passes flow on without lighting a part of
    // its own.
    QTest::newRow("Vessel") << "Vessel" << "Vessel" << QSize(80, 80) << 0 << 15u << QStringList()
                            << QList<QPoint> { { 0, 10 }, { 80, 10 }, { 0, 40 },
                                               { 80, 40 }, { 40, 0 }, { 40, 80 } }
                            << Dirs { L, R, L, R, U, D };
    QTest::newRow("VesselJacketed")
        << "VesselJacketed" << "VesselJacketed" << QSize(80, 80) << 1 << 15u << QStringList()
        << QList<QPoint> { { 0, 10 }, { 80, 10 }, { 0, 40 }, { 80, 40 }, { 40, 0 },
                           { 20, 0 }, { 60, 0 }, { 20, 65 }, { 60, 65 }, { 40, 80 } }
        << Dirs { L, R, L, R, U, U, U, D, D, D };
}

// Places one fresh symbol and compares the component's description with what the symbol made of
// it, such as area count against the length of activeArea().
void tst_FlowsheetComponents::kinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, areaCount);
    QFETCH(uint, flags);
    QFETCH(QStringList, variants);
    QFETCH(QList<QPoint>, offsets);
    QFETCH(Dirs, directions);

    FlowSheetFixture f;
    auto *symbol = new Symbol(f.page, f.page->history(), kind, QPoint(0, 0),
                              SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(symbol);
    ComponentSettings *component = symbol->component();
    QVERIFY(component);
    QCOMPARE(symbol->className(), kind);
    QCOMPARE(component->componentName(), name);
    QCOMPARE(component->dimensions(), size);
    QCOMPARE(component->areaCount(), areaCount);
    QCOMPARE(symbol->activeArea().size(), areaCount);
    // Compared as a whole, so one flag added or dropped fails the row.
    QCOMPARE(component->flags(), flags);
    QCOMPARE(component->variants(), variants);
    // value(0) yields an empty string for an empty list, so kinds without variants must report an
    // empty current variant.
    QCOMPARE(symbol->currentVariant(), variants.value(0));
    QCOMPARE(component->symbolPoints()->size(), offsets.size());
    for (int i = 0; i < offsets.size(); ++i) {
        auto *point = qobject_cast<SymbolPoint *>(component->symbolPoints()->get(i));
        QVERIFY(point);
        QCOMPARE(point->parent(), symbol);
        // Base offset and actual offset agree because the symbol is new and has not been turned.
        QCOMPARE(point->baseOffset(), offsets.at(i));
        QCOMPARE(point->offset(), offsets.at(i));
        QCOMPARE(int(point->baseDirection()), directions.at(i));
    }
    // The point list belongs to the kind and is never an edit.
    QCOMPARE(component->symbolPoints()->objectParent(), symbol);
    // The list owns its points and has no history, so they go with it and changes to the list
    // cannot be undone on their own.
    QVERIFY(component->symbolPoints()->objectOwnership());
    QCOMPARE(component->symbolPoints()->objectHistory(), nullptr);
}

// Each row gives a state, the place where flow begins and the two results: lit areas and active
// lines. Rows for one kind differ in a single input where possible, so a failure points at the
// rule that broke.
void tst_FlowsheetComponents::propagation_data()
{
    QTest::addColumn<QString>("kind");
    // Invalid: no control parameter; otherwise a bound parameter with this value.
    QTest::addColumn<QVariant>("value");
    // The point flow arrives at through its line; -1: the symbol starts flow itself.
    QTest::addColumn<int>("origin");
    QTest::addColumn<QList<bool>>("lit");
    QTest::addColumn<QList<int>>("activeLines");

    const QVariant none;
    using B = QList<bool>;
    using I = QList<int>;
    QTest::newRow("valve open 0") << "Valve" << QVariant(1.0) << 0 << B { 1, 1 } << I { 0, 1 };
    QTest::newRow("valve open 1") << "Valve" << QVariant(1.0) << 1 << B { 1, 1 } << I { 0, 1 };
    QTest::newRow("valve closed 0") << "Valve" << QVariant(0.0) << 0 << B { 1, 0 } << I { 0 };
    QTest::newRow("valve closed 1") << "Valve" << QVariant(0.0) << 1 << B { 0, 1 } << I { 1 };
    QTest::newRow("valve open start") << "Valve" << QVariant(1.0) << -1 << B { 1, 1 }
                                      << I { 0, 1 };
    QTest::newRow("check valve forward") << "CheckValve" << none << 0 << B { 1 } << I { 0, 1 };
    QTest::newRow("check valve back") << "CheckValve" << none << 1 << B { 0 } << I { 1 };
    QTest::newRow("pump on") << "Pump" << QVariant(1.0) << 0 << B { 1 } << I { 0, 1 };
    // A stopped pump still lights its area but passes nothing on, whereas a running one fed from
    // the outlet side stays dark.
    QTest::newRow("pump off") << "Pump" << QVariant(0.0) << 0 << B { 1 } << I { 0 };
    QTest::newRow("pump on back") << "Pump" << QVariant(1.0) << 1 << B { 0 } << I { 1 };
    // State 5 sends inlet 0 to outlet 3 but inlet 1 to outlet 4, so the same state must be looked
    // up per inlet. The areas of inlet and outlet light together.
    QTest::newRow("mixer 5 inlet 0") << "Mixer" << QVariant(5) << 0 << B { 1, 0, 0, 1, 0 }
                                     << I { 0, 3 };
    QTest::newRow("mixer 5 inlet 1") << "Mixer" << QVariant(5) << 1 << B { 0, 1, 0, 0, 1 }
                                     << I { 1, 4 };
    QTest::newRow("mixer 11 inlet 2") << "Mixer" << QVariant(11) << 2 << B { 0, 0, 1, 1, 0 }
                                      << I { 2, 3 };
    QTest::newRow("mixer 12 inlet 0") << "Mixer" << QVariant(12) << 0 << B { 1, 0, 0, 0, 1 }
                                      << I { 0, 4 };
    // A state below the range falls back to outlet 4 like any state not listed for outlet 3.
    QTest::newRow("mixer -1 inlet 2") << "Mixer" << QVariant(-1) << 2 << B { 0, 0, 1, 0, 1 }
                                      << I { 2, 4 };
    // An outlet is no entry: nothing lights and nothing is passed on.
    QTest::newRow("mixer into outlet") << "Mixer" << QVariant(5) << 3 << B { 0, 0, 0, 0, 0 }
                                       << I { 3 };
    QTest::newRow("heat exchanger product") << "HeatExchanger" << none << 0 << B { 1, 0 }
                                            << I { 0, 1 };
    QTest::newRow("heat exchanger medium") << "HeatExchanger" << none << 3 << B { 0, 1 }
                                           << I { 2, 3 };
    QTest::newRow("heat exchanger start") << "HeatExchanger" << none << -1 << B { 0, 0 } << I {};
    // Entering at point 5 reaches points 2 to 7 and lights area 1, while 0 and 1 stay dark: the
    // two circuits never mix.
    QTest::newRow("tube exchanger tube") << "HeatTubeExchanger" << none << 5 << B { 0, 1 }
                                         << I { 2, 3, 4, 5, 6, 7 };
    QTest::newRow("tube exchanger shell") << "HeatTubeExchanger" << none << 1 << B { 1, 0 }
                                          << I { 0, 1 };
    QTest::newRow("filter") << "Filter" << none << 0 << B { 1 } << I { 0, 1, 2, 3 };
    QTest::newRow("sensor start") << "Sensor" << none << -1 << B { 1 } << I { 0, 1, 2, 3 };
    QTest::newRow("membrane") << "Membrane" << none << 4 << B { 1 }
                              << I { 0, 1, 2, 3, 4, 5, 6, 7 };
    QTest::newRow("sink") << "Sink" << none << 0 << B { 1 } << I { 0 };
    QTest::newRow("source on") << "Source" << QVariant(1.0) << -1 << B { 1 } << I { 0 };
    QTest::newRow("source off") << "Source" << QVariant(0.0) << -1 << B { 0 } << I {};
    // Flow arriving at a source does not light it, even when it is on; the area lights when the
    // source starts flow itself.
    QTest::newRow("source arriving") << "Source" << QVariant(1.0) << 0 << B { 0 } << I { 0 };
    QTest::newRow("text box") << "TextBox" << none << -1 << B {} << I {};
    // On joins points 0 and 1, off joins 0 and 2. The point left out is a dead end that lights its
    // own area and its own line, as the rows for 2 and 1 show.
    QTest::newRow("three-way on 0") << "ThreeWayValve" << QVariant(1.0) << 0 << B { 1, 1, 0 }
                                    << I { 0, 1 };
    QTest::newRow("three-way on 2") << "ThreeWayValve" << QVariant(1.0) << 2 << B { 0, 0, 1 }
                                    << I { 2 };
    QTest::newRow("three-way off 0") << "ThreeWayValve" << QVariant(0.0) << 0 << B { 1, 0, 1 }
                                     << I { 0, 2 };
    QTest::newRow("three-way off 1") << "ThreeWayValve" << QVariant(0.0) << 1 << B { 0, 1, 0 }
                                     << I { 1 };
    // The value decides between three behaviours: 0 blocks arriving flow, a filled vessel starts
    // flow at all six points, and an unbound one passes flow on but starts none.
    QTest::newRow("vessel empty blocks") << "Vessel" << QVariant(0.0) << 0 << B {} << I { 0 };
    QTest::newRow("vessel filled starts") << "Vessel" << QVariant(2.0) << -1 << B {}
                                          << I { 0, 1, 2, 3, 4, 5 };
    QTest::newRow("vessel free passes") << "Vessel" << none << 1 << B {}
                                        << I { 0, 1, 2, 3, 4, 5 };
    QTest::newRow("vessel free start") << "Vessel" << none << -1 << B {} << I {};
    // Entering from the top at 4 leads to the bottom points 7, 8 and 9 but not to the other top
    // points 5 and 6. Unlike the plain vessel, a value of 0 does not block this path.
    QTest::newRow("jacketed empty inlet") << "VesselJacketed" << QVariant(0.0) << 4 << B { 0 }
                                          << I { 4, 7, 8, 9 };
    // Points 0 to 3 form the jacket, a circuit of its own that lights the single area and ignores
    // the vessel's value.
    QTest::newRow("jacketed jacket") << "VesselJacketed" << QVariant(0.0) << 0 << B { 1 }
                                     << I { 0, 1, 2, 3 };
    QTest::newRow("jacketed empty start") << "VesselJacketed" << QVariant(0.0) << -1 << B { 0 }
                                          << I {};
    // Started by its content, the vessel feeds the bottom points alone; the jacket stays dark.
    QTest::newRow("jacketed filled start") << "VesselJacketed" << QVariant(3.0) << -1 << B { 0 }
                                           << I { 7, 8, 9 };
    // Off, the barrel neither lights nor passes flow. Unbound, it passes arriving flow but, as the
    // last row shows, starts none.
    QTest::newRow("barrel off") << "Barrel" << QVariant(0.0) << 0 << B { 0 } << I { 0 };
    QTest::newRow("barrel on start") << "Barrel" << QVariant(1.0) << -1 << B { 1 }
                                     << I { 0, 1, 2, 3, 4, 5 };
    QTest::newRow("barrel free passes") << "Barrel" << none << 2 << B { 1 }
                                        << I { 0, 1, 2, 3, 4, 5 };
    QTest::newRow("barrel free start") << "Barrel" << none << -1 << B { 0 } << I {};
}

void tst_FlowsheetComponents::propagation()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    QFETCH(int, origin);
    QFETCH(QList<bool>, lit);
    QFETCH(QList<int>, activeLines);

    KindFixture k(kind, value);
    // The heat exchanger has no meaning for a start without an origin and warns. The expectation
    // must be set before the flow starts, and Qt Test fails the row if the message does not come.
    if (kind == "HeatExchanger" && origin < 0)
        QTest::ignoreMessage(QtWarningMsg,
                             "Invalid origin index in HeatExchanger::calculatePropagationPoints()");
    // A negative origin cannot index the lines, so such rows start at the symbol; the others push
    // flow in through the line of that point.
    if (origin < 0)
        k.symbol->startFlow();
    else
        k.lines.at(origin)->activateFlow(nullptr);
    QCOMPARE(k.symbol->activeArea(), lit);
    QCOMPARE(k.activeLines(), activeLines);
}

// Writes a barrel's component out, then reads partial objects back into the same component to see
// what absent keys do.
void tst_FlowsheetComponents::jsonRoundTrip()
{
    FlowSheetFixture f;
    auto *barrel = new Symbol(f.page, f.page->history(), "Barrel", QPoint(), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(barrel);
    zel::JsonContext context(f.page->factoryRegistry());
    const QJsonObject json = context.toJson(barrel->component()).toObject();
    QCOMPARE(json.value("@type").toString(), QString("Barrel"));
    QCOMPARE(json.value("componentName").toString(), QString("Barrel"));
    QCOMPARE(json.value("width").toInt(), 40);
    QCOMPARE(json.value("height").toInt(), 80);
    QCOMPARE(json.value("enableOnPreview").toBool(), true);
    QCOMPARE(json.value("includeInNestedSheet").toBool(), false);

    // Absent keys read as their defaults; an unchanged size says nothing.
    ComponentSettings *component = barrel->component();
    // Attached after the component is built, so it counts just the changes made by the two reads.
    QSignalSpy dimensions(component, &ComponentSettings::dimensionsChanged);
    component->fromJson(QJsonObject { { "width", 60 } }, &context);
    // The missing height reads as 0 and does not keep the old 80. Width and height change
    // together, so there is one signal, not two.
    QCOMPARE(component->dimensions(), QSize(60, 0));
    QCOMPARE(dimensions.count(), 1);
    QVERIFY(!component->enableOnPreview());
    QCOMPARE(component->componentName(), QString());
    // Width 60 and height 0 spelled out equal the current size, so the count stays at 1.
    component->fromJson(QJsonObject { { "width", 60 }, { "height", 0 } }, &context);
    QCOMPARE(dimensions.count(), 1);
}

void tst_FlowsheetComponents::sensorTypeIsRecorded()
{
    ManualClock clock;
    FlowSheetFixture f;
    auto *symbol = new Symbol(f.page, f.page->history(), "Sensor", QPoint(), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(symbol);
    auto *sensor = qobject_cast<Sensor *>(symbol->component());
    QVERIFY(sensor);
    // Drops what placing the symbol recorded; the rewind below then has nothing but the sensor
    // type to take back.
    f.page->history()->clear();
    clock.advance(10);
    QSignalSpy changed(sensor, &Sensor::sensorTypeChanged);
    sensor->setSensorType("Level");
    // Setting the same value again must neither signal nor change anything, hence a count of 1
    // after two calls.
    sensor->setSensorType("Level");
    QCOMPARE(changed.count(), 1);
    // One rewind has to lead back to the initial empty type.
    f.page->history()->rewindCluster();
    QCOMPARE(sensor->sensorType(), QString());

    zel::JsonContext context(f.page->factoryRegistry());
    sensor->setSensorType("pH");
    // Set anew because the rewind emptied it; the value written out is then also the one the
    // partial read below must leave alone.
    QCOMPARE(context.toJson(sensor).toObject().value("sensorType").toString(), QString("pH"));
    // Absent, it keeps what it has.
    sensor->fromJson(QJsonObject { { "componentName", "Sensor" } }, &context);
    QCOMPARE(sensor->sensorType(), QString("pH"));
}

// Tests both ends of the link between sheets: a sink announces that flow reached it and names its
// symbol, and a source can be lit from outside by its sheetPropagation().
void tst_FlowsheetComponents::sinkAndSourceCarrySheetFlow()
{
    KindFixture sink("Sink", QVariant());
    QSignalSpy activated(qobject_cast<Sink *>(sink.symbol->component()), &Sink::activated);
    sink.lines.at(0)->activateFlow(nullptr);
    QCOMPARE(activated.count(), 1);
    // The signal carries the symbol, so a receiver can tell which of several sinks was reached.
    QCOMPARE(activated.at(0).at(0).value<Symbol *>(), sink.symbol);

    // Off, and still carried in from a sub-sheet; but only for its own symbol.
    KindFixture source("Source", QVariant(0.0));
    auto *component = qobject_cast<Source *>(source.symbol->component());
    component->sheetPropagation(sink.symbol);
    QCOMPARE(source.activeLines(), QList<int>());
    component->sheetPropagation(source.symbol);
    QCOMPARE(source.activeLines(), QList<int>({ 0 }));
    QCOMPARE(source.symbol->activeArea(), QList<bool>({ true }));
}

// Asks the static function directly, without page or flow, and covers 3 inlets times 16 states.
// For example, state 5 is listed for inlets 0 and 2 but not for 1, so it gives outlets 3, 4 and 3.
void tst_FlowsheetComponents::mixerRoutingTable()
{
    // Outlet 3 per inlet, by state; every other state (and out of range) gives outlet 4.
    const QList<QList<int>> toOutlet3 = { { 2, 5, 10, 11 }, { 2, 7, 8, 11 }, { 4, 5, 8, 11 } };
    for (int inlet = 0; inlet < 3; ++inlet) {
        // Runs past both ends on purpose, so negative and too large states are covered along with
        // the listed ones.
        for (int state = -2; state <= 13; ++state)
            QCOMPARE(Mixer::outletFor(inlet, state), toOutlet3.at(inlet).contains(state) ? 3 : 4);
    }
}

void tst_FlowsheetComponents::longChainPassesFlow()
{
    // A source, about 5 000 lines through route points of their own, and a sink: one pass
    // reaches the end without running out of stack.
    FlowSheetFixture f;
    zel::ZelHistory *history = f.page->history();
    auto *source = new Symbol(f.page, history, "Source", QPoint(0, 0), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(source);
    auto *sink = new Symbol(f.page, history, "Sink", QPoint(0, 100), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(sink);
    source->setThreshold(0); // unbound: 0 >= 0 is on
    // Long enough that a walk recursing once or more per line would need thousands of nested
    // frames.
    constexpr int kLines = 5000;
    RoutePoint *from = qobject_cast<RoutePoint *>(source->symbolPoints()->get(0));
    QList<Line *> lines;
    // Each new line starts at the end point of the one before, so from must move on at the end of
    // each turn; otherwise all lines would fan out from the source.
    for (int i = 0; i < kLines; ++i) {
        auto *line = new Line(f.page, history, from);
        f.page->allLines()->append(line);
        if (i + 1 == kLines) {
            // The last line gives up its free end for the sink's own point, which is what ties the
            // chain to the sink.
            line->replaceRoutePoint(1, qobject_cast<RoutePoint *>(sink->symbolPoints()->get(0)));
        } else {
            // A different x for each joint, so no two of them coincide on the sheet.
            qobject_cast<RoutePoint *>(line->routePoints()->get(1))->setLocation(QPoint(20 + i, 20));
        }
        from = qobject_cast<RoutePoint *>(line->routePoints()->get(1));
        lines.append(line);
    }
    QCOMPARE(lines.size(), kLines);
    f.flowSheet->redrawFlow();
    // Polls while events are processed, so the pass may finish later than the call that asked for
    // it. value(0) reads as false if the area list is empty.
    QTRY_VERIFY(sink->activeArea().value(0));
    QVERIFY(lines.last()->active());
}

QTEST_GUILESS_MAIN(tst_FlowsheetComponents)
#include "tst_flowsheet_components.moc"
