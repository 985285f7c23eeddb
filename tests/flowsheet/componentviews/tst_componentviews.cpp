// The layered component views loaded from the module as the symbol view loads them, over real
// symbols on a page with a real parameter driving their state.

#include "../componentviewfixture.h"

#include "app/flowsheet/componentsettings.h"
#include "app/flowsheet/customcomponent.h"

#include "zel/history/imagereference.h"

#include <QFont>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace ztest;

// Loads component views over real symbols and checks the data they hand to the renderer: layer
// pictures, layer colours, clip lines and scale, with no pixels drawn or read. The tests build a
// ViewFixture from class, variant, state and active areas, call load(), and only then ask for the
// renderer or its layers, which come from the loaded view. Data rows give the expected picture
// keys and tint names, and the tint names are turned into colours through the view itself, as
// "text" depends on its palette. Colours match within 0.002 per channel, less than one step of
// 1/255.
bool sameColor(const QColor &a, const QColor &b)
{
    return std::abs(a.redF() - b.redF()) < 0.002 && std::abs(a.greenF() - b.greenF()) < 0.002
            && std::abs(a.blueF() - b.blueF()) < 0.002 && std::abs(a.alphaF() - b.alphaF()) < 0.002;
}

// Hex with alpha first keeps a hidden layer apart from a black one in the failure text: #00000000
// against #ff000000.
QString describe(const QList<QColor> &colors)
{
    QStringList names;
    for (const QColor &c : colors)
        names.append(c.name(QColor::HexArgb));
    return names.join(u' ');
}

// The limit is absolute, not relative, because many expected components are exactly 0. It absorbs
// the rounding from dividing in double and narrowing to float.
bool fuzzyEqual(const QVector4D &a, const QVector4D &b)
{
    for (int i = 0; i < 4; ++i) {
        if (std::abs(a[i] - b[i]) > 1e-5f)
            return false;
    }
    return true;
}

const QString vo = QStringLiteral("vessel_outline.png");

} // namespace

// A slot with a _data partner runs once per row. The test functions build their own fixture, so no
// symbol, page or parameter carries over from one row to the next.
class tst_ComponentViews : public QObject
{
    Q_OBJECT

private slots:
    void layersAndColours_data();
    void layersAndColours();
    void stateSwapsColoursOnly_data();
    void stateSwapsColoursOnly();
    void vesselLevel_data();
    void vesselLevel();
    void sensorTypeText();
    void customComponentImage();
    void textBoxIsEmpty();
};

// Layers and tints pair up by index, and the order of the keys is compared too. A null variant
// leaves the symbol's variant untouched, and missing active flags leave those areas as the symbol
// has them.
void tst_ComponentViews::layersAndColours_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QVariant>("state");
    QTest::addColumn<Flags>("active");
    QTest::addColumn<Keys>("layers");
    QTest::addColumn<Tints>("tints");

    // An invalid state means that no parameter is bound at all, whereas off is a valid 0.0 that
    // does bind one.
    const QVariant none;
    const QVariant on(1.0);
    const QVariant off(0.0);
    QTest::newRow("barrel dark") << "Barrel" << QString() << none << Flags {}
                                 << Keys { "barrel_outline.png", "barrel_fill.png" }
                                 << Tints { "text", "none" };
    // Only the fill's tint differs from the dark row. An unlit fill stays in the list and turns
    // transparent, so the picture list does not depend on the flow.
    QTest::newRow("barrel lit") << "Barrel" << QString() << none << Flags { true }
                                << Keys { "barrel_outline.png", "barrel_fill.png" }
                                << Tints { "text", "blue" };
    // The only symbol whose fill lies in front of its outline.
    QTest::newRow("check valve lit") << "CheckValve" << QString() << none << Flags { true }
                                     << Keys { "check_fill.png", "check_outline.png" }
                                     << Tints { "blue", "text" };
    QTest::newRow("filter lit") << "Filter" << QString() << none << Flags { true }
                                << Keys { "deadend_outline.png", "deadend_fill.png" }
                                << Tints { "text", "blue" };
    QTest::newRow("heat exchanger both") << "HeatExchanger" << QString() << none
                                         << Flags { true, true }
                                         << Keys { "heat_exch_outline.png", "heat_exch_cold.png",
                                                   "heat_exch_hot.png" }
                                         << Tints { "text", "blue", "hot" };
    // Lighting the second area alone ties area 1 to the hot layer; with both lit, swapped areas
    // would go unnoticed.
    QTest::newRow("heat exchanger hot only") << "HeatExchanger" << QString() << none
                                             << Flags { false, true }
                                             << Keys { "heat_exch_outline.png",
                                                       "heat_exch_cold.png", "heat_exch_hot.png" }
                                             << Tints { "text", "none", "hot" };
    // Area 1 belongs to the vertical tubes here and lights blue, unlike the second area of the
    // heat exchanger above.
    QTest::newRow("tube exchanger vertical") << "HeatTubeExchanger" << QString() << none
                                             << Flags { false, true }
                                             << Keys { "heat_tube_exch_outline.png",
                                                       "heat_tube_exch_hor.png",
                                                       "heat_tube_exch_vert.png" }
                                             << Tints { "text", "none", "blue" };
    QTest::newRow("membrane") << "Membrane" << QString() << none << Flags { true }
                              << Keys { "membrane_outline.png", "membrane_fill.png" }
                              << Tints { "text", "blue" };
    // Both pump pictures are listed in either state, and the tints decide which one shows: at 0
    // the off picture has the text colour and the on picture is transparent.
    QTest::newRow("pump stopped") << "Pump" << QString() << off << Flags {}
                                  << Keys { "pump_off.png", "pump_on.png", "pump_fill.png" }
                                  << Tints { "text", "none", "none" };
    // The fill follows the area flag and the first two layers follow the state, so this row turns
    // both at once.
    QTest::newRow("pump running lit") << "Pump" << QString() << on << Flags { true }
                                      << Keys { "pump_off.png", "pump_on.png", "pump_fill.png" }
                                      << Tints { "none", "text", "blue" };
    QTest::newRow("flow sensor") << "Sensor" << "Flow Sensor" << none << Flags { true }
                                 << Keys { "sensor_flow_outline.png", "sensor_flow_fill.png" }
                                 << Tints { "text", "blue" };
    // A key in brackets is one layer made of several pictures. The two pictures share a single
    // tint, which is why three file names go with two tints.
    QTest::newRow("pressure sensor")
            << "Sensor" << "Pressure Sensor" << none << Flags {}
            << Keys { "[sensor_pressure.png,sensor_outline.png]", "sensor_fill.png" }
            << Tints { "text", "none" };
    QTest::newRow("temperature sensor")
            << "Sensor" << "Temperature Sensor" << none << Flags {}
            << Keys { "[sensor_temperature.png,sensor_outline.png]", "sensor_fill.png" }
            << Tints { "text", "none" };
    QTest::newRow("other sensor") << "Sensor" << "Other" << none << Flags {}
                                  << Keys { "sensor_outline.png", "sensor_fill.png" }
                                  << Tints { "text", "none" };
    // A variant without pictures of its own falls back to the plain outline, the same result as
    // for "Other".
    QTest::newRow("unlisted sensor") << "Sensor" << "Level Sensor" << none << Flags {}
                                     << Keys { "sensor_outline.png", "sensor_fill.png" }
                                     << Tints { "text", "none" };
    // The sink uses the source's pictures, so this row and the next expect the same files.
    QTest::newRow("sink") << "Sink" << QString() << none << Flags { true }
                          << Keys { "source_outline.png", "source_fill.png" }
                          << Tints { "text", "blue" };
    QTest::newRow("source") << "Source" << QString() << none << Flags {}
                            << Keys { "source_outline.png", "source_fill.png" }
                            << Tints { "text", "none" };

    // The fills follow the body in the order of areas 0, 1 and 2. Flags of true, false, true thus
    // give blue, none, blue behind the body's text colour.
    const Keys fills3 { "valve3_left_fill.png", "valve3_top_fill.png", "valve3_bottom_fill.png" };
    // State on selects the closed picture and off the open one, the reverse of the two-way valve
    // further down. Here the picture itself is exchanged; no second body layer waits in the list.
    QTest::newRow("three-way basic on") << "ThreeWayValve" << "Basic" << on
                                        << Flags { true, false, true }
                                        << Keys { "valve3_closed.png" } + fills3
                                        << Tints { "text", "blue", "none", "blue" };
    QTest::newRow("three-way basic off") << "ThreeWayValve" << "Basic" << off << Flags {}
                                         << Keys { "valve3_open.png" } + fills3
                                         << Tints { "text", "none", "none", "none" };
    // The variant's extra picture joins the body in one layer, so the count stays at four and the
    // fills keep their places.
    QTest::newRow("three-way inlet on")
            << "ThreeWayValve" << "Common Inlet" << on << Flags { false, true }
            << Keys { "[valve3_closed.png,valve3_common_in.png]" } + fills3
            << Tints { "text", "none", "blue", "none" };
    QTest::newRow("three-way inlet off")
            << "ThreeWayValve" << "Common Inlet" << off << Flags {}
            << Keys { "[valve3_open.png,valve3_common_in.png]" } + fills3
            << Tints { "text", "none", "none", "none" };
    QTest::newRow("three-way outlet off")
            << "ThreeWayValve" << "Common Outlet" << off << Flags {}
            << Keys { "[valve3_open.png,valve3_common_out.png]" } + fills3
            << Tints { "text", "none", "none", "none" };
    // An empty string is not null, so the fixture does set it as the variant, and the view has to
    // treat it like "Basic".
    QTest::newRow("three-way empty variant on") << "ThreeWayValve" << "" << on << Flags {}
                                                << Keys { "valve3_closed.png" } + fills3
                                                << Tints { "text", "none", "none", "none" };

    const Keys fills2 { "valve_left_fill.png", "valve_right_fill.png" };
    // Both bodies stay in the list and the state swaps their tints. The two fills follow areas 0
    // and 1 and stay dark without flags.
    QTest::newRow("valve closed") << "Valve" << "Valve" << off << Flags {}
                                  << Keys { "valve_closed.png", "valve_open.png" } + fills2
                                  << Tints { "text", "none", "none", "none" };
    QTest::newRow("valve open lit") << "Valve" << "Valve" << on << Flags { true, true }
                                    << Keys { "valve_closed.png", "valve_open.png" } + fills2
                                    << Tints { "none", "text", "blue", "blue" };
    // An unknown variant has to show the plain valve bodies without an extra picture.
    QTest::newRow("valve unlisted variant") << "Valve" << "Gate Valve" << on << Flags {}
                                            << Keys { "valve_closed.png", "valve_open.png" }
                    + fills2 << Tints { "none", "text", "none", "none" };
    // Every plain script object inherits a member called constructor, so a bare lookup by variant
    // name would find a function instead of nothing. The view must still fall back to the plain
    // valve.
    QTest::newRow("valve variant named like a script member")
            << "Valve" << "constructor" << off << Flags {}
            << Keys { "valve_closed.png", "valve_open.png" } + fills2
            << Tints { "text", "none", "none", "none" };
    // The controller picture is part of both body layers, so it remains visible whichever body the
    // state shows. The single lit area, number 1, colours the right fill.
    QTest::newRow("control valve open")
            << "Valve" << "Control Valve" << on << Flags { false, true }
            << Keys { "[valve_closed.png,valve_controller.png]",
                      "[valve_open.png,valve_controller.png]" } + fills2
            << Tints { "none", "text", "none", "blue" };
    QTest::newRow("needle valve closed")
            << "Valve" << "Needle Valve" << off << Flags {}
            << Keys { "[valve_closed.png,valve_needle.png]", "[valve_open.png,valve_needle.png]" }
                    + fills2
            << Tints { "text", "none", "none", "none" };
    QTest::newRow("relief valve closed")
            << "Valve" << "Relief Valve" << off << Flags {}
            << Keys { "[valve_closed.png,valve_relief.png]", "[valve_open.png,valve_relief.png]" }
                    + fills2
            << Tints { "text", "none", "none", "none" };
    // The inner fill is blue whatever the flow says; only the jacket follows it.
    QTest::newRow("vessel") << "Vessel" << QString() << QVariant(40.0) << Flags {}
                            << Keys { vo, "vessel_fill.png" } << Tints { "text", "blue" };
    // The jacket's fill comes second and the inner fill last; vesselLevel relies on that order
    // when it looks for the level in the last clip line.
    QTest::newRow("jacketed vessel lit")
            << "VesselJacketed" << QString() << QVariant(40.0) << Flags { true }
            << Keys { "vessel_jacketed.png", "vessel_jacketed_outer_fill.png",
                      "vessel_jacketed_fill.png" }
            << Tints { "text", "blue", "blue" };
    // Without flow the jacket turns transparent while the inner fill stays blue.
    QTest::newRow("jacketed vessel dark")
            << "VesselJacketed" << QString() << QVariant(40.0) << Flags {}
            << Keys { "vessel_jacketed.png", "vessel_jacketed_outer_fill.png",
                      "vessel_jacketed_fill.png" }
            << Tints { "text", "none", "blue" };
}

void tst_ComponentViews::layersAndColours()
{
    QFETCH(QString, className);
    QFETCH(QString, variant);
    QFETCH(QVariant, state);
    QFETCH(Flags, active);
    QFETCH(Keys, layers);
    QFETCH(Tints, tints);

    ViewFixture fixture(className, variant, state, active);
    QVERIFY(fixture.load());
    // The cast gives null for a view that is not a SymbolRenderer, and the helpers below use the
    // pointer without checking it.
    QVERIFY(fixture.renderer());
    QCOMPARE(fixture.layers(), layers);
    const QList<QColor> colors = fixture.renderer()->layerColors();
    // Equal sizes are needed before the loop, which indexes both lists with the same i.
    QCOMPARE(colors.size(), tints.size());
    for (int i = 0; i < tints.size(); ++i) {
        QVERIFY2(sameColor(colors.at(i), fixture.tint(tints.at(i))),
                 qPrintable(QStringLiteral("layer %1: %2").arg(i).arg(describe(colors))));
    }
    QCOMPARE(fixture.renderer()->clearScale(), 1.0);
    // The scale changes after loading, so the renderer has to follow the live symbol and not just
    // its value at creation.
    fixture.symbol->setClearScale(2.5);
    QCOMPARE(fixture.renderer()->clearScale(), 2.5);
    // Only the vessels clip.
    if (!className.startsWith(u"Vessel"))
        QVERIFY(fixture.renderer()->clipLines().isEmpty());
}

// Valves and pumps keep both pictures when the state turns, so the texture stays; the
// three-way valve flips between its two lists and back.
void tst_ComponentViews::stateSwapsColoursOnly_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("variant");
    // True means that the state exchanges pictures and leaves the tints alone, false the other way
    // round.
    QTest::addColumn<bool>("layersChange");

    QTest::newRow("valve") << "Valve" << "Control Valve" << false;
    QTest::newRow("pump") << "Pump" << QString() << false;
    QTest::newRow("three-way valve") << "ThreeWayValve" << "Common Outlet" << true;
}

void tst_ComponentViews::stateSwapsColoursOnly()
{
    QFETCH(QString, className);
    QFETCH(QString, variant);
    QFETCH(bool, layersChange);

    // The state starts as a valid 0.0, so the parameter is already bound when the view loads. No
    // area is active, which leaves the state as the one thing that can alter a tint.
    ViewFixture fixture(className, variant, QVariant(0.0), {});
    QVERIFY(fixture.load());
    const Keys closed = fixture.layers();
    const QList<QColor> closedColors = fixture.renderer()->layerColors();
    fixture.setState(1.0);
    // Makes sure the new value reached the symbol; otherwise unchanged layers could simply mean
    // that nothing had happened.
    QVERIFY(fixture.symbol->componentState().toBool());
    // The two comparisons expect opposite results. A valve keeps its four keys while its bodies go
    // from text and none to none and text; the three-way valve gets another body picture but still
    // has text followed by three times none.
    QCOMPARE(fixture.layers() != closed, layersChange);
    QCOMPARE(fixture.renderer()->layerColors() != closedColors, !layersChange);
    fixture.setState(0.0);
    QCOMPARE(fixture.layers(), closed);
}

void tst_ComponentViews::vesselLevel_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QVariant>("state");
    QTest::addColumn<QVector4D>("level");

    // Converts units of a picture 90 high into a fraction. The liquid runs from 7 when empty to 83
    // when full, so a quarter is 7 + 19 = 26 units and half is 7 + 38 = 45, exactly 0.5.
    auto f = [](double units) { return float(units / 90.0); };
    // The vectors read as a direction in x and y, pointing into the liquid, and a point on its
    // surface in z and w. The vertical coordinate grows downwards, so upright levels appear as 1
    // minus the fraction.
    QTest::newRow("half, upright") << "Vessel" << 0 << QVariant(50.0)
                                   << QVector4D(0, 1, 0.5f, 0.5f);
    QTest::newRow("full, upright") << "Vessel" << 0 << QVariant(100.0)
                                   << QVector4D(0, 1, 0.5f, 1 - f(83));
    // Values beyond the range are clamped: 150 gives the line of 100, and -20 in the next row
    // gives the line of 0.
    QTest::newRow("over full") << "Vessel" << 0 << QVariant(150.0)
                               << QVector4D(0, 1, 0.5f, 1 - f(83));
    QTest::newRow("below empty") << "Vessel" << 0 << QVariant(-20.0)
                                 << QVector4D(0, 1, 0.5f, 1 - f(7));
    // The line is given in the picture's own coordinates, so turning the symbol turns the
    // direction: what is down on the screen is the picture's +x at 90 degrees, -y at 180 and -x at
    // 270.
    QTest::newRow("quarter at 90") << "Vessel" << 1 << QVariant(25.0)
                                   << QVector4D(1, 0, 1 - f(7 + 19), 0.5f);
    QTest::newRow("quarter at 180") << "Vessel" << 2 << QVariant(25.0)
                                    << QVector4D(0, -1, 0.5f, f(7 + 19));
    QTest::newRow("quarter at 270") << "Vessel" << 3 << QVariant(25.0)
                                    << QVector4D(-1, 0, f(7 + 19), 0.5f);
    // Not a finite number: drawn empty, never a NaN line.
    QTest::newRow("no parameter") << "Vessel" << 0 << QVariant()
                                  << QVector4D(0, 1, 0.5f, 1 - f(7));
    // Unlike the row before, this one binds a parameter, whose value is a number but not a finite
    // one.
    QTest::newRow("NaN") << "Vessel" << 0 << QVariant(std::numeric_limits<double>::quiet_NaN())
                         << QVector4D(0, 1, 0.5f, 1 - f(7));
    QTest::newRow("text") << "Vessel" << 0 << QVariant(QStringLiteral("full"))
                          << QVector4D(0, 1, 0.5f, 1 - f(7));
    QTest::newRow("jacketed upright full") << "VesselJacketed" << 0 << QVariant(100.0)
                                           << QVector4D(0, 1, 0.5f, 1 - f(83));
    // Lying down, the jacketed vessel fills along its other axis, with a shorter range. Full is 73
    // units, as 1 - 73/90 = 17/90, where the plain vessel reaches 83.
    QTest::newRow("jacketed lying full") << "VesselJacketed" << 1 << QVariant(100.0)
                                         << QVector4D(1, 0, f(17), 0.5f);
    // Half is still the middle of the picture, which fits a range of 17 to 73: 17 + 28 = 45 of 90.
    QTest::newRow("jacketed lying at 270 half") << "VesselJacketed" << 3 << QVariant(50.0)
                                                << QVector4D(-1, 0, 0.5f, 0.5f);
    // Standing on its head, the vessel uses the long range again, so empty is at 7 units, counted
    // from the picture's top edge because the direction is reversed.
    QTest::newRow("jacketed standing at 180 empty") << "VesselJacketed" << 2 << QVariant(0.0)
                                                    << QVector4D(0, -1, 0.5f, f(7));
}

void tst_ComponentViews::vesselLevel()
{
    QFETCH(QString, className);
    QFETCH(int, rotation);
    QFETCH(QVariant, state);
    QFETCH(QVector4D, level);

    ViewFixture fixture(className, QString(), state, {});
    // The row's number is a count of quarter turns: 0 to 3 stand for 0, 90, 180 and 270 degrees.
    fixture.symbol->setRotation(Angles::Angle(rotation));
    QVERIFY(fixture.load());
    const QList<QVector4D> lines = fixture.renderer()->clipLines();
    // One clip line is expected per layer: outline and fill for the plain vessel, and the jacket's
    // fill in addition for the jacketed one.
    const int layers = className == u"Vessel" ? 2 : 3;
    QCOMPARE(lines.size(), layers);
    // Layers before the last must stay whole. Their line points along +x from a point at x = -1,
    // left of the picture, so everything from 0 to 1 lies on the kept side. This includes the
    // jacket's fill, which does not follow the level.
    for (int i = 0; i + 1 < layers; ++i)
        QCOMPARE(lines.at(i), QVector4D(1, 0, -1, 0));
    QVERIFY2(fuzzyEqual(lines.last(), level),
             qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(lines.last().x())
                                .arg(lines.last().y())
                                .arg(lines.last().z())
                                .arg(lines.last().w())));
}

void tst_ComponentViews::sensorTypeText()
{
    // "Other" is a variant that shows the type text; the switch to "Flow Sensor" at the end has to
    // hide it.
    ViewFixture fixture(QStringLiteral("Sensor"), QStringLiteral("Other"), QVariant(), {});
    auto *sensor = qobject_cast<Sensor *>(fixture.symbol->component());
    QVERIFY(sensor);
    // The tags and the ampersand have to come through literally, which holds only if the text item
    // does not interpret markup.
    sensor->setSensorType(QStringLiteral("<b>pH</b> & O2"));
    QVERIFY(fixture.load());
    auto *text = fixture.view->findChild<QQuickItem *>(QStringLiteral("sensorType"));
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), QStringLiteral("<b>pH</b> & O2"));
    QCOMPARE(text->property("textFormat").toInt(), 0); // Text.PlainText
    QCOMPARE(text->property("renderType").toInt(), 0); // Text.QtRendering
    QCOMPARE(text->property("font").value<QFont>().pixelSize(), 14);
    QVERIFY(text->isVisible());
    // Changed after loading, the text has to follow the sensor without a reload.
    sensor->setSensorType(QStringLiteral("Conductivity"));
    QCOMPARE(text->property("text").toString(), QStringLiteral("Conductivity"));
    fixture.symbol->setCurrentVariant(QStringLiteral("Flow Sensor"));
    QVERIFY(!text->isVisible());
}

void tst_ComponentViews::customComponentImage()
{
    ViewFixture fixture(QStringLiteral("CustomComponent"), QString(), QVariant(), {});
    auto *custom = qobject_cast<CustomComponent *>(fixture.symbol->component());
    QVERIFY(custom);
    QVERIFY(fixture.load());
    QCOMPARE(fixture.view->property("customComponent").value<QObject *>(), custom);
    // Without a source there is still one layer, with an empty key, and it keeps its tint. The
    // list itself is not empty.
    QCOMPARE(fixture.layers(), Keys { QString() });
    QCOMPARE(fixture.renderer()->layerColors(), QList<QColor> { QColor(Qt::black) });

    // Declared after the fixture, the image is destroyed before it. The source is set back to null
    // at the end, so the component no longer refers to the image by then.
    zel::ImageReference image(nullptr, nullptr, nullptr);
    image.setImageUrl(QUrl(QStringLiteral("image://images/pump-skid")));
    custom->setSource(&image);
    QCOMPARE(fixture.layers(), Keys { QStringLiteral("image://images/pump-skid") });
    // The same reference gets a new address with no second setSource(), so the view has to notice
    // the change inside the image.
    image.setImageUrl(QUrl(QStringLiteral("image://images/other")));
    QCOMPARE(fixture.layers(), Keys { QStringLiteral("image://images/other") });
    custom->setSource(nullptr);
    QCOMPARE(fixture.layers(), Keys { QString() });
}

// A text box view has no child items but still takes the symbol. The renderer helpers are left out
// here, as the test asks only for the plain item.
void tst_ComponentViews::textBoxIsEmpty()
{
    ViewFixture fixture(QStringLiteral("TextBox"), QString(), QVariant(), {});
    QVERIFY(fixture.load());
    QVERIFY(fixture.view->childItems().isEmpty());
    QCOMPARE(fixture.view->property("symbol").value<QObject *>(), fixture.symbol);
}

// Supplies main() with a GUI application object, which the fixtures need before any Quick item is
// created.
QTEST_MAIN(tst_ComponentViews)
#include "tst_componentviews.moc"
