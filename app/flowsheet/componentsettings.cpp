/*
 * Describes the kinds of flowsheet symbols and how flow runs through each. A kind's constructor
 * sets its size, area count and connection points; its calculatePropagationPoints() then receives
 * the point where flow entered, or null when flow starts at the symbol itself, lights areas of the
 * symbol and passes the flow on to other points. The shared base owns the point list and the
 * helpers that send flow onwards. Points are addressed by their position in the list, so the order
 * in a constructor and the indices in the routing code belong together.
 */
#include "app/flowsheet/componentsettings.h"

#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/symbol.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QLoggingCategory>

namespace {

const zel::JsonTypeRegistration<ComponentSettings> s_componentType(
    QStringLiteral("ComponentSettings"));
const zel::JsonTypeRegistration<Barrel> s_barrelType(QStringLiteral("Barrel"));
const zel::JsonTypeRegistration<CheckValve> s_checkValveType(QStringLiteral("CheckValve"));
const zel::JsonTypeRegistration<Filter> s_filterType(QStringLiteral("Filter"));
const zel::JsonTypeRegistration<HeatExchanger> s_heatExchangerType(
    QStringLiteral("HeatExchanger"));
const zel::JsonTypeRegistration<HeatTubeExchanger> s_heatTubeExchangerType(
    QStringLiteral("HeatTubeExchanger"));
const zel::JsonTypeRegistration<Membrane> s_membraneType(QStringLiteral("Membrane"));
const zel::JsonTypeRegistration<Mixer> s_mixerType(QStringLiteral("Mixer"));
const zel::JsonTypeRegistration<Pump> s_pumpType(QStringLiteral("Pump"));
const zel::JsonTypeRegistration<Sensor> s_sensorType(QStringLiteral("Sensor"));
const zel::JsonTypeRegistration<Sink> s_sinkType(QStringLiteral("Sink"));
const zel::JsonTypeRegistration<Source> s_sourceType(QStringLiteral("Source"));
const zel::JsonTypeRegistration<TextBox> s_textBoxType(QStringLiteral("TextBox"));
const zel::JsonTypeRegistration<ThreeWayValve> s_threeWayValveType(
    QStringLiteral("ThreeWayValve"));
const zel::JsonTypeRegistration<Valve> s_valveType(QStringLiteral("Valve"));
const zel::JsonTypeRegistration<Vessel> s_vesselType(QStringLiteral("Vessel"));
const zel::JsonTypeRegistration<VesselJacketed> s_vesselJacketedType(
    QStringLiteral("VesselJacketed"));

// Short forms for the point tables below, giving the side towards which a point faces: the Barrel
// point at (20, 0), on the top edge, has U.
constexpr Angles::Angle L = Angles::Left;
constexpr Angles::Angle R = Angles::Right;
constexpr Angles::Angle U = Angles::Up;
constexpr Angles::Angle D = Angles::Down;

// Lets the check run inside the initialiser list, before the base class gets the pointer. In
// builds without assertions it only hands the pointer through.
QObject *symbolParent(QObject *parent)
{
    Q_ASSERT_X(parent != nullptr, "ComponentSettings", "parent != nullptr");
    return parent;
}

bool stateOn(Symbol *symbol)
{
    return symbol->componentState().toBool();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ComponentSettings

ComponentSettings::ComponentSettings(QObject *parent, zel::ZelHistory *history)
    : zel::ZelObject(symbolParent(parent), history)
    , m_symbolPoints(this, nullptr)
{
    // The points belong under the parent, as createPoints() also constructs them, and not under
    // this settings object.
    m_symbolPoints.setObjectParent(parent);
    m_symbolPoints.setObjectOwnership(true);
    // No history: the points are the kind's geometry, never an edit.
    m_symbolPoints.setTypeHint(QStringLiteral("SymbolPoint"));
}

ComponentSettings::~ComponentSettings()
{
    // As the points are not constructed as children of this object, QObject's own clean-up of
    // children would not reach them from here.
    m_symbolPoints.clear();
}

Symbol *ComponentSettings::symbol() const
{
    // Null if the parent is not a Symbol.
    return qobject_cast<Symbol *>(parent());
}

int ComponentSettings::pointIndex(QObject *point) const
{
    // A null origin gives -1, which the kinds use to tell flow that starts here from flow that
    // enters by a point.
    return point ? m_symbolPoints.indexOf(point) : -1;
}

SymbolPoint *ComponentSettings::point(int index) const
{
    // An index outside the list gives null instead of reaching into it; passTo() depends on this.
    return index >= 0 && index < m_symbolPoints.size()
        ? qobject_cast<SymbolPoint *>(m_symbolPoints.get(index))
        : nullptr;
}

void ComponentSettings::setDimensions(QSize dimensions)
{
    if (m_dimensions == dimensions)
        return;
    m_dimensions = dimensions;
    emit dimensionsChanged();
}

// Builds the points in the order of the specs, and that order becomes their index. Changing it in
// a constructor reroutes the flow and also shifts which stored id registerPointIds() gives to
// which point.
void ComponentSettings::createPoints(const QList<PointSpec> &points)
{
    QList<QObject *> created;
    created.reserve(points.size());
    for (const PointSpec &spec : points)
        created.append(new SymbolPoint(parent(), objectHistory(), spec.offset, spec.direction));
    // The new list is complete before it replaces the old one.
    m_symbolPoints.replaceAll(created);
}

// Pairs ids with points by position and ignores surplus ids. For four points and the ids 7, 0, 9,
// point 0 gets 7, point 2 gets 9, and the others get none. The context must not be null.
void ComponentSettings::registerPointIds(const QList<int> &ids, zel::JsonContext *context)
{
    const QList<QObject *> points = m_symbolPoints.objects();
    // A point without a stored id (a short list) keeps none: 0 names no object.
    for (qsizetype i = 0; i < points.size() && i < ids.size(); ++i) {
        if (ids.at(i) != 0)
            context->registerObjectId(points.at(i), ids.at(i));
    }
}

void ComponentSettings::passTo(int index)
{
    // The qualified name turns off virtual dispatch, so RoutePoint's own version runs even where
    // SymbolPoint overrides it.
    if (SymbolPoint *p = point(index))
        p->RoutePoint::propagateFlow(nullptr);
}

// Both ends of the range are included. With 0 to 3 and the origin at index 1, flow goes to 0, 2
// and 3; a null origin leaves out no point. The range must lie within the list, because the point
// is fetched before passTo() tests the index.
void ComponentSettings::passToAllExcept(int from, int to, QObject *origin)
{
    for (int i = from; i <= to; ++i) {
        if (m_symbolPoints.get(i) != origin)
            passTo(i);
    }
}

// Writes the general settings only; the points and their ids are not part of this object.
QJsonValue ComponentSettings::toJson(zel::JsonContext *)
{
    QJsonObject json;
    json.insert(QStringLiteral("componentName"), m_componentName);
    json.insert(QStringLiteral("width"), m_dimensions.width());
    json.insert(QStringLiteral("height"), m_dimensions.height());
    json.insert(QStringLiteral("enableOnPreview"), enableOnPreview());
    json.insert(QStringLiteral("includeInNestedSheet"), includeInNestedSheet());
    return json;
}

void ComponentSettings::fromJson(const QJsonValue &json, zel::JsonContext *)
{
    const QJsonObject object = json.toObject();
    // Missing entries do not keep what the constructor set: the name becomes empty, the sizes 0
    // and the flags false.
    m_componentName = object.value(QStringLiteral("componentName")).toString();
    const int height = object.value(QStringLiteral("height")).toInt(0);
    const int width = object.value(QStringLiteral("width")).toInt(0);
    // Width and height are set together, so that dimensionsChanged is emitted at most once.
    setDimensions(QSize(width, height));
    setEnableOnPreview(object.value(QStringLiteral("enableOnPreview")).toBool(false));
    setIncludeInNestedSheet(object.value(QStringLiteral("includeInNestedSheet")).toBool(false));
}

// ---------------------------------------------------------------------------------------------
// The kinds

Barrel::Barrel(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Barrel"));
    setDimensions(QSize(40, 80));
    setAreaCount(1);
    setNeedsControlParameter(true);
    setFlowSource(true);
    // Index 0 is the top, 1 the bottom, 2 and 3 the left side, 4 and 5 the right side.
    createPoints({ { { 20, 0 }, U },
                   { { 20, 80 }, D },
                   { { 0, 20 }, L },
                   { { 0, 60 }, L },
                   { { 40, 20 }, R },
                   { { 40, 60 }, R } });
}

void Barrel::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    // With a control parameter its state alone decides, so a barrel that is on can start flow
    // without an origin and one that is off stops flow that arrives. Without a parameter, only
    // arriving flow passes.
    const bool passes = symbol->controlParameter() ? stateOn(symbol) : origin != nullptr;
    if (!passes)
        return;
    symbol->setActiveArea(0, true);
    passToAllExcept(origin);
}

CheckValve::CheckValve(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Check Valve"));
    setDimensions(QSize(40, 20));
    setAreaCount(1);
    createPoints({ { { 0, 10 }, L }, { { 40, 10 }, R } });
}

void CheckValve::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    // Flow runs from point 0 to point 1 only. Flow entering at 1, or a null origin with index -1,
    // ends here and lights nothing.
    if (pointIndex(origin) != 0)
        return;
    symbol->setActiveArea(0, true);
    passTo(1);
}

Filter::Filter(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Filter"));
    setDimensions(QSize(40, 40));
    setAreaCount(1);
    createPoints({ { { 0, 20 }, L }, { { 40, 20 }, R }, { { 20, 40 }, D }, { { 20, 0 }, U } });
}

void Filter::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    // All four points are joined and no state is asked: flow entering at 0 leaves by 1, 2 and 3.
    symbol->setActiveArea(0, true);
    passToAllExcept(origin);
}

HeatExchanger::HeatExchanger(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Heat Exchanger"));
    setDimensions(QSize(40, 40));
    setAreaCount(2);
    setNeedsControlParameter(true);
    createPoints({ { { 0, 20 }, L }, { { 40, 20 }, R }, { { 10, 5 }, U }, { { 30, 5 }, U } });
}

void HeatExchanger::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    // Product side 0 <-> 1 lights area 0, medium side 2 <-> 3 area 1.
    static constexpr int kOther[] = { 1, 0, 3, 2 };
    const int i = pointIndex(origin);
    // A null origin has index -1 and therefore ends here as well. The test also protects the table
    // lookup below.
    if (i < 0 || i > 3) {
        qWarning() << "Invalid origin index in HeatExchanger::calculatePropagationPoints()";
        return;
    }
    // Integer division maps points 0 and 1 to area 0, and 2 and 3 to area 1. Flow entering at 3
    // lights area 1 and leaves by 2.
    symbol->setActiveArea(i / 2, true);
    passTo(kOther[i]);
}

HeatTubeExchanger::HeatTubeExchanger(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Heat Tube Exchanger"));
    setDimensions(QSize(100, 40));
    setAreaCount(2);
    setNeedsControlParameter(true);
    // The first two points are one circuit and the remaining six the other. The routing splits
    // them at index 2, so a new point has to be added on the right side of that border.
    createPoints({ { { 0, 20 }, L },
                   { { 100, 20 }, R },
                   { { 20, 40 }, D },
                   { { 80, 0 }, U },
                   { { 80, 40 }, D },
                   { { 20, 0 }, U },
                   { { 50, 40 }, D },
                   { { 50, 0 }, U } });
}

void HeatTubeExchanger::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    if (pointIndex(origin) >= 2) {
        symbol->setActiveArea(1, true);
        // Flow entering at 4 leaves by 2, 3, 5, 6 and 7, and never crosses to 0 or 1.
        passToAllExcept(2, symbolPoints()->size() - 1, origin);
    } else {
        symbol->setActiveArea(0, true);
        passToAllExcept(0, 1, origin);
    }
}

Membrane::Membrane(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Membrane"));
    setDimensions(QSize(160, 40));
    setAreaCount(1);
    createPoints({ { { 0, 20 }, L },
                   { { 80, 0 }, U },
                   { { 160, 20 }, R },
                   { { 80, 40 }, D },
                   { { 20, 0 }, U },
                   { { 140, 0 }, U },
                   { { 20, 40 }, D },
                   { { 140, 40 }, D } });
}

void Membrane::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    // One area serves all eight points, and flow entering at any of them leaves by the other
    // seven.
    symbol->setActiveArea(0, true);
    passToAllExcept(origin);
}

Mixer::Mixer(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Mixer"));
    setDimensions(QSize(160, 80));
    // One area for each point, so a point's index is also the index of its area.
    setAreaCount(5);
    setNeedsControlParameter(true);
    setMultipleStates(true);
    createPoints({ { { 40, 0 }, U },
                   { { 0, 40 }, L },
                   { { 40, 80 }, D },
                   { { 160, 40 }, R },
                   { { 120, 80 }, D } });
}

// Looks up where an inlet leads in a given state. Inlet 0 in state 5 finds bit 5 set and goes to
// 3; in state 3 the bit is clear and it goes to 4. State 11 is in all three masks and sends every
// inlet to 3, while states 0, 1, 3, 6 and 9 are in none and send every inlet to 4.
int Mixer::outletFor(int inlet, int state)
{
    // Bit s of an inlet's mask: the state s sends that inlet to outlet 3.
    static constexpr quint32 kToOutlet3[] = {
        (1u << 2) | (1u << 5) | (1u << 10) | (1u << 11),
        (1u << 2) | (1u << 7) | (1u << 8) | (1u << 11),
        (1u << 4) | (1u << 5) | (1u << 8) | (1u << 11),
    };
    // Must precede the lookup: a bad inlet would read outside the table, and shifting by a
    // negative or too large state is undefined. Such input counts as outlet 4.
    if (inlet < 0 || inlet > 2 || state < 0 || state > 11)
        return 4;
    return (kToOutlet3[inlet] >> state) & 1u ? 3 : 4;
}

void Mixer::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    const int i = pointIndex(origin);
    // Points 0 to 2 are the inlets. Flow that comes in by an outlet, or has no origin, goes no
    // further.
    if (i < 0 || i > 2)
        return;
    // A state that cannot be read as a number converts to 0, which leads to outlet 4.
    const int outlet = outletFor(i, symbol->componentState().toInt());
    symbol->setActiveArea(i, true);
    passTo(outlet);
    symbol->setActiveArea(outlet, true);
}

Pump::Pump(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Pump"));
    setDimensions(QSize(40, 40));
    setAreaCount(1);
    setNeedsControlParameter(true);
    createPoints({ { { 0, 20 }, L }, { { 40, 20 }, R } });
}

void Pump::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    // Point 0 is the inlet; flow pushing in at the outlet is ignored.
    if (pointIndex(origin) != 0)
        return;
    // The pump lights as soon as flow reaches it, even when it is off; the state decides only
    // whether flow goes on.
    symbol->setActiveArea(0, true);
    if (stateOn(symbol))
        passTo(1);
}

Sensor::Sensor(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Sensor"));
    setDimensions(QSize(40, 40));
    setAreaCount(1);
    setVariants({ QStringLiteral("Flow Sensor"), QStringLiteral("Pressure Sensor"),
                  QStringLiteral("Temperature Sensor"), QStringLiteral("Other") });
    createPoints({ { { 0, 20 }, L }, { { 40, 20 }, R }, { { 20, 40 }, D }, { { 20, 0 }, U } });
}

// A sensor whose type is already empty leaves no record, as the setter returns early.
Sensor::~Sensor()
{
    // Recorded before the component goes, so that undoing the deletion brings the text back.
    setSensorType(QString());
}

void Sensor::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    // The sensor type plays no part in the routing: every variant joins all four points.
    symbol->setActiveArea(0, true);
    passToAllExcept(origin);
}

void Sensor::setSensorType(const QString &sensorType)
{
    if (m_sensorType == sensorType)
        return;
    // Recorded before the member is overwritten, as the old text is needed.
    recordChange<Sensor, "sensorType">(m_sensorType, sensorType);
    m_sensorType = sensorType;
    emit sensorTypeChanged();
}

QJsonValue Sensor::toJson(zel::JsonContext *context)
{
    // Adds its own entry to the object of the base class, so the general settings stay in the same
    // JSON object.
    QJsonObject json = ComponentSettings::toJson(context).toObject();
    json.insert(QStringLiteral("sensorType"), m_sensorType);
    return json;
}

void Sensor::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    ComponentSettings::fromJson(json, context);
    // A missing type keeps the present one, unlike the entries read by the base class.
    setSensorType(json.toObject().value(QStringLiteral("sensorType")).toString(m_sensorType));
}

Sink::Sink(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Sink"));
    setDimensions(QSize(20, 40));
    setAreaCount(1);
    setIncludeInNestedSheet(true);
    createPoints({ { { 0, 20 }, L } });
}

void Sink::calculatePropagationPoints(QObject *, Symbol *symbol)
{
    symbol->setActiveArea(0, true);
    // The route through this sheet ends here. No point receives flow; the signal only reports
    // which symbol was reached.
    emit activated(symbol);
}

Source::Source(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Source"));
    setDimensions(QSize(20, 40));
    setAreaCount(1);
    setNeedsControlParameter(true);
    setFlowSource(true);
    setIncludeInNestedSheet(true);
    createPoints({ { { 15, 20 }, R } });
}

void Source::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    // A source only starts flow. A non-null origin means that flow arrived at its point, and this
    // is dropped even when the source is on.
    if (origin || !stateOn(symbol))
        return;
    symbol->setActiveArea(0, true);
    // With null as the exception, no point is left out, so the single outlet gets the flow.
    passToAllExcept(nullptr);
}

// Starts the flow from outside without asking for the component state, so a source that is off
// passes it on too.
void Source::sheetPropagation(Symbol *source)
{
    // Only the symbol that holds these settings is accepted; a call meant for another source has
    // no effect here.
    if (!source || source != parent())
        return;
    source->setActiveArea(0, true);
    passToAllExcept(nullptr);
}

TextBox::TextBox(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    // A text box has no fixed size, area or connection point.
    setDimensions(QSize(0, 0));
    setAreaCount(0);
    setTextBox(true);
    createPoints({});
}

// With no points there is nowhere for flow to enter or leave.
void TextBox::calculatePropagationPoints(QObject *, Symbol *) { }

ThreeWayValve::ThreeWayValve(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Three-Way Valve"));
    setDimensions(QSize(40, 40));
    setAreaCount(3);
    setNeedsControlParameter(true);
    setVariants({ QStringLiteral("Basic"), QStringLiteral("Common Inlet"),
                  QStringLiteral("Common Outlet") });
    createPoints({ { { 0, 20 }, L }, { { 20, 0 }, U }, { { 20, 40 }, D } });
}

void ThreeWayValve::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    const int i = pointIndex(origin);
    // On, point 0 is joined to 1; off, to 2.
    const int joined = stateOn(symbol) ? 1 : 2;
    // When on, flow entering at 0 lights areas 1 and 0 and leaves by 1. Flow entering at 1 takes
    // the same way back.
    if (i == 0) {
        symbol->setActiveArea(joined, true);
        passTo(joined);
        symbol->setActiveArea(0, true);
    } else if (i == joined) {
        symbol->setActiveArea(0, true);
        passTo(0);
        symbol->setActiveArea(joined, true);
    } else {
        // The branch that is shut off lights only its own area and passes nothing: when on, this
        // is point 2; when off, point 1.
        symbol->setActiveArea(i, true);
    }
}

Valve::Valve(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Valve"));
    setDimensions(QSize(40, 40));
    // One area for each side, numbered like the points, so that a closed valve can show flow on
    // one side only.
    setAreaCount(2);
    setNeedsControlParameter(true);
    setVariants({ QStringLiteral("Valve"), QStringLiteral("Control Valve"),
                  QStringLiteral("Needle Valve"), QStringLiteral("Relief Valve") });
    createPoints({ { { 0, 30 }, L }, { { 40, 30 }, R } });
}

void Valve::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    const int i = pointIndex(origin);
    // Lit before the state is tested: flow reaching point 1 of a closed valve lights area 1 and
    // stops. In an open valve it goes on to point 0 and area 0 is lit as well.
    symbol->setActiveArea(i, true);
    if (!stateOn(symbol))
        return;
    const int other = i == 0 ? 1 : 0;
    passTo(other);
    symbol->setActiveArea(other, true);
}

Vessel::Vessel(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Vessel"));
    setDimensions(QSize(80, 80));
    // Without areas, the routing below only passes flow and lights nothing.
    setAreaCount(0);
    setNeedsControlParameter(true);
    setFlowSource(true);
    setMultipleStates(true);
    createPoints({ { { 0, 10 }, L },
                   { { 80, 10 }, R },
                   { { 0, 40 }, L },
                   { { 80, 40 }, R },
                   { { 40, 0 }, U },
                   { { 40, 80 }, D } });
}

void Vessel::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    // The state is compared as a number: 0.5 lets flow out, while 0, a negative value or one that
    // is not numeric does not. This also holds for flow that arrives, as long as there is a
    // control parameter. Without one, arriving flow always passes.
    const bool passes = symbol->controlParameter()
        ? symbol->componentState().toDouble() > 0
        : origin != nullptr;
    if (passes)
        passToAllExcept(origin);
}

VesselJacketed::VesselJacketed(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("VesselJacketed"));
    setDimensions(QSize(80, 80));
    setAreaCount(1);
    setNeedsControlParameter(true);
    setFlowSource(true);
    setMultipleStates(true);
    // The routing relies on three groups: 0 to 3 on the sides, 4 to 6 on top and 7 to 9 at the
    // bottom.
    createPoints({ { { 0, 10 }, L },
                   { { 80, 10 }, R },
                   { { 0, 40 }, L },
                   { { 80, 40 }, R },
                   { { 40, 0 }, U },
                   { { 20, 0 }, U },
                   { { 60, 0 }, U },
                   { { 20, 65 }, D },
                   { { 60, 65 }, D },
                   { { 40, 80 }, D } });
}

void VesselJacketed::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    const int i = pointIndex(origin);
    // The side points form a circuit of their own that ignores the state: flow entering at 1
    // lights area 0 and leaves by 0, 2 and 3.
    if (i >= 0 && i <= 3) {
        symbol->setActiveArea(0, true);
        passToAllExcept(0, 3, origin);
        return;
    }
    // Flow that arrives passes whatever the state is, unlike in Vessel, where an existing control
    // parameter can hold it back. Without an origin, a control parameter with a state above 0 is
    // needed to start flow.
    const bool passes
        = origin != nullptr || (symbol->controlParameter() && symbol->componentState().toDouble() > 0);
    // Only the bottom points are outlets. Flow entering at 4 leaves by 7, 8 and 9, and flow
    // entering at 8 leaves by 7 and 9; the top points never receive any.
    if (passes)
        passToAllExcept(7, 9, origin);
}
