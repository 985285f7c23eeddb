/*
 * Holds the points that lines run between and tells those lines when a point moves or its junction
 * state changes. A change of location or offset emits absoluteLocationChanged, which ends in
 * findRoute() on each connected line. propagateFlow passes flow from one line to the others at the
 * point, and a symbol's point also hands it to the symbol's component. A plain point records its
 * location in the history, while a symbol's point gets its place from the symbol and turns
 * recording off.
 */
#include "app/flowsheet/routepoint.h"

#include "app/flowsheet/componentsettings.h"
#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/line.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/sheetspaceelement.h"
#include "app/flowsheet/symbol.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace {

const zel::JsonTypeRegistration<RoutePoint> s_routePointType(QStringLiteral("RoutePoint"));
const zel::JsonTypeRegistration<SymbolPoint> s_symbolPointType(QStringLiteral("SymbolPoint"));

constexpr qint64 kIntMin = std::numeric_limits<int>::min();
constexpr qint64 kIntMax = std::numeric_limits<int>::max();

} // namespace

namespace flowsheet {

// Rounds to the nearest multiple of 10, halves away from zero: 14 gives 10, 15 gives 20 and -15
// gives -20. The added 5 follows the sign because integer division truncates toward zero.
int snapCoordinate(int c)
{
    // Widened first, since adding 5 to the largest int would overflow. 2147483647 snaps to
    // 2147483650 and is then clamped to 2147483640.
    const qint64 v = c;
    const qint64 snapped = (v >= 0 ? v + 5 : v - 5) / 10 * 10;
    // The nearest multiples of 10 that an int holds.
    return int(std::clamp(snapped, kIntMin / 10 * 10, kIntMax / 10 * 10));
}

int saturatedAdd(qint64 a, qint64 b)
{
    return int(std::clamp(a + b, kIntMin, kIntMax));
}

} // namespace flowsheet

// ---------------------------------------------------------------------------------------------
// RoutePoint

RoutePoint::RoutePoint(QObject *parent, zel::ZelHistory *history)
    : zel::ZelObject(parent, history)
{
    Q_ASSERT_X(parent != nullptr, "RoutePoint", "parent != nullptr");
    connect(this, &RoutePoint::junctionChanged, this, &RoutePoint::notifyLines);
    // Chained through absoluteLocationChanged, so that a subclass can announce a move of its own
    // with the same signal, as SymbolPoint does for its offset.
    connect(this, &RoutePoint::locationChanged, this, &RoutePoint::absoluteLocationChanged);
    connect(this, &RoutePoint::absoluteLocationChanged, this, &RoutePoint::notifyLines);
}

RoutePoint::~RoutePoint()
{
    m_destroying = true;
    // Recorded first, so that undoing the deletion puts the point back where it was.
    setLocation(QPoint(0, 0));
    if (m_direction != Angles::Angle_0) {
        m_direction = Angles::Angle_0;
        emit directionChanged();
    }
    // The lines drop the point when the destruction is announced.
    m_connectedLines.clear();
}

QPoint RoutePoint::absoluteLocation() const
{
    return m_location;
}

bool RoutePoint::isJunction() const
{
    return m_connectedLines.size() > 1;
}

void RoutePoint::propagateFlow(Line *from)
{
    // A copy: activating a line may change which lines hold this point.
    const QList<Line *> lines = m_connectedLines;
    for (Line *line : lines) {
        // The line the flow came from is left out, so that it does not bounce straight back. A
        // null `from` matches no line, so all of them are activated.
        if (line != from)
            line->activateFlow(this);
    }
}

void RoutePoint::removePoint()
{
    SheetSpace *page = findParentSheetSpace(this);
    if (!page) {
        qWarning() << "[flowsheet] RoutePoint::removePoint"
                   << "The point lies on no page; nothing removed";
        return;
    }
    zel::ZelHistory::ClusterGuard cluster(page->history());
    delete this;
    // The point is gone by now, so only the local `page` may be used, not a member.
    page->removeInvalidLines();
}

void RoutePoint::setLocation(QPoint location)
{
    if (m_location == location)
        return;
    // Recorded while m_location still holds the old value, and before the signal, whose slots
    // reroute lines.
    recordChange<RoutePoint, "location">(m_location, location);
    m_location = location;
    emit locationChanged();
}

void RoutePoint::setLocationSnapped(QPoint location)
{
    setLocation(
        QPoint(flowsheet::snapCoordinate(location.x()), flowsheet::snapCoordinate(location.y())));
}

void RoutePoint::setDirection(Angles::Angle direction)
{
    if (m_direction == direction)
        return;
    m_direction = direction;
    emit directionChanged();
}

void RoutePoint::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

SheetSpaceElement *RoutePoint::sheetSpaceElement() const
{
    return qobject_cast<SheetSpaceElement *>(parent());
}

// Sets the start values without a history record or a signal, for use during construction.
void RoutePoint::initialise(QPoint location, Angles::Angle direction)
{
    m_location = location;
    m_direction = direction;
}

void RoutePoint::notifyLines()
{
    for (Line *line : std::as_const(m_connectedLines))
        line->findRoute();
}

void RoutePoint::addConnectedLine(Line *line)
{
    // Taken before the list changes, so that junctionChanged goes out only when the state flips:
    // going from one line to two, but not from two to three.
    const bool wasJunction = isJunction();
    if (!line || m_connectedLines.contains(line))
        return;
    m_connectedLines.append(line);
    emit connectedLinesChanged();
    if (isJunction() != wasJunction)
        emit junctionChanged();
    if (FlowSheet *flowSheet = findParentFlowSheet(this))
        flowSheet->redrawFlow();
}

void RoutePoint::removeConnectedLine(Line *line)
{
    const bool wasJunction = isJunction();
    const qsizetype index = m_connectedLines.indexOf(line);
    if (index < 0)
        return;
    m_connectedLines.removeAt(index);
    emit connectedLinesChanged();
    if (isJunction() != wasJunction)
        emit junctionChanged();
    if (FlowSheet *flowSheet = findParentFlowSheet(this))
        flowSheet->redrawFlow();
}

// Multiplied in 64 bits and clamped: a normal component of -1 times a length of -2147483648 is
// 2147483648, which comes back as 2147483647.
QPoint RoutePoint::directionVector(int length) const
{
    const QPoint n = Angles::normalPoint(m_direction);
    return QPoint(flowsheet::saturatedAdd(qint64(n.x()) * length, 0),
                  flowsheet::saturatedAdd(qint64(n.y()) * length, 0));
}

// True when p lies on the ray that leaves this point in its direction, or on the point itself.
// With the point at (10, 10) and a normal of (1, 0), (30, 10) is ahead, while (0, 10) and (30, 20)
// are not. An Unknown direction has nothing ahead but the point itself.
bool RoutePoint::isAhead(QPoint p) const
{
    const QPoint a = absoluteLocation();
    if (p == a)
        return true;
    if (m_direction == Angles::Unknown || (p.x() != a.x() && p.y() != a.y()))
        return false;
    const QPoint n = Angles::normalPoint(m_direction);
    return (qint64(p.x()) - a.x()) * n.x() > 0 || (qint64(p.y()) - a.y()) * n.y() > 0;
}

QJsonValue RoutePoint::toJson(zel::JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("@id"), context->objectToId(this));
    json.insert(QStringLiteral("xLocation"), m_location.x());
    json.insert(QStringLiteral("yLocation"), m_location.y());
    return json;
}

// A missing or non-numeric coordinate becomes 0. The result goes through setLocation, so loading
// takes the same path as an edit and the lines hear of it.
void RoutePoint::fromJson(const QJsonValue &json, zel::JsonContext *)
{
    const QJsonObject object = json.toObject();
    const int y = object.value(QStringLiteral("yLocation")).toInt(0);
    const int x = object.value(QStringLiteral("xLocation")).toInt(0);
    setLocation(QPoint(x, y));
}

// ---------------------------------------------------------------------------------------------
// SymbolPoint

SymbolPoint::SymbolPoint(QObject *parent, zel::ZelHistory *history, QPoint offset,
                         Angles::Angle direction)
    : RoutePoint(parent, history)
    , m_offset(offset)
    , m_baseOffset(offset)
    , m_baseDirection(direction)
{
    connect(this, &SymbolPoint::offsetChanged, this, &RoutePoint::absoluteLocationChanged);
    // The symbol's place: from now on the symbol writes it. Other elements with points offer
    // theirs as a "location" property.
    QPoint start;
    if (const auto *symbol = qobject_cast<Symbol *>(parent))
        start = symbol->location();
    else if (parent)
        start = parent->property("location").toPoint();
    initialise(start, direction);
    // From here on setLocation still signals but leaves no history entry of its own, as the place
    // belongs to the symbol.
    setRecordingEnabled(false);
}

SymbolPoint::~SymbolPoint() = default;

// The symbol's place plus the offset: location (100, 50) with offset (-20, 10) gives (80, 60).
QPoint SymbolPoint::absoluteLocation() const
{
    return QPoint(flowsheet::saturatedAdd(location().x(), m_offset.x()),
                  flowsheet::saturatedAdd(location().y(), m_offset.y()));
}

void SymbolPoint::propagateFlow(Line *from)
{
    RoutePoint::propagateFlow(from);
    // Flow the component itself sends out here (from null) does not go back into it.
    if (!from)
        return;
    if (auto *symbol = qobject_cast<Symbol *>(parent())) {
        if (ComponentSettings *component = symbol->component())
            component->calculatePropagationPoints(this, symbol);
    }
}

void SymbolPoint::setOffset(QPoint offset)
{
    m_offset = offset;
    emit offsetChanged();
}

// Moves both offsets together, while setOffset alone leaves the base one as it was.
void SymbolPoint::setBaseOffset(QPoint offset)
{
    m_baseOffset = offset;
    setOffset(offset);
}

QJsonValue SymbolPoint::toJson(zel::JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("@id"), context->objectToId(this));
    return json;
}

void SymbolPoint::fromJson(const QJsonValue &, zel::JsonContext *)
{
    // The context has registered the "@id" already, which is all lines need.
}
