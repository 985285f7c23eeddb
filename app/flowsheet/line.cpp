/*
 * Keeps a line's route points and its drawn polyline in step. Adding or removing a point links or
 * unlinks it with the line and schedules one deferred computation, which rebuilds the render cache
 * from the points' places and directions, adds right-angle corners and derives the bounding box.
 * Hit tests read that cache, so they answer for the last computed route, not for points moved
 * since. Style setters record their change in the history before applying it, whereas the active
 * state, location and dimensions are left unrecorded.
 */
#include "app/flowsheet/line.h"

#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspace.h"

#include "zel/math/math_utils.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/zelrecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

const zel::JsonTypeRegistration<Line> s_type(QStringLiteral("Line"));
const zel::ZelRecordRegistration<zel::ZelObjectChange<Qt::PenStyle>> s_penStyleChange;

constexpr int kStubLength = 10;
constexpr int kBoxMargin = 50;
// The box starts inside out, so that the first vertex within these limits replaces both its
// minimum and its maximum.
constexpr int kInitialMin = 1000000000;
constexpr int kInitialMax = -1000000000;

const int s_renderPointType = qRegisterMetaType<RenderPoint>();

} // namespace

Line::Line(QObject *parent, zel::ZelHistory *history)
    : SheetSpaceElement(parent, history)
    , m_routePoints(this, history)
{
    m_routePoints.setObjectOwnership(false);
    // Connected before a point can be appended; the constructor with a start point delegates here
    // first, so its two appends already reach these slots.
    connect(&m_routePoints, &zel::ZelList::objectAdded, this, &Line::routePointAdded);
    connect(&m_routePoints, &zel::ZelList::objectRemoved, this, &Line::routePointRemoved);
}

Line::Line(QObject *parent, zel::ZelHistory *history, RoutePoint *startPoint)
    : Line(parent, history)
{
    // The line's creation enters the history before that of its child point, so the parent stands
    // before the child.
    recordObjectCreated();
    RoutePoint *end = newOwnPoint();
    if (startPoint)
        end->setLocation(startPoint->absoluteLocation());
    end->setVisible(false);
    m_routePoints.append(startPoint);
    m_routePoints.append(end);
}

Line::~Line()
{
    // Recorded before the line's own destruction, so that undoing the deletion restores the
    // points and the style.
    m_routePoints.clear();
    // These are the member defaults. A setter returns early when its value is unchanged, so only a
    // restyled line adds style records on its deletion.
    setLineWidth(2);
    setLineBackgroundWidth(4);
    setActiveColor(QColor(0x30, 0x8c, 0xc6));
    setStrokeStylePattern(Qt::SolidLine);
    m_renderPointCache.clear();
    // Own points that no longer stand in the list go while the line is still known to its
    // history, which names it as their parent.
    const QList<RoutePoint *> own = findChildren<RoutePoint *>(Qt::FindDirectChildrenOnly);
    // A guarded pointer turns null if an earlier deletion takes a later point along, and deleting
    // null does nothing.
    for (const QPointer<RoutePoint> &point : QList<QPointer<RoutePoint>>(own.cbegin(), own.cend()))
        delete point.data();
}

// Being a child of the line is what marks a point as its own: removal, moving and saving all test
// parent() == this.
RoutePoint *Line::newOwnPoint()
{
    auto *point = new RoutePoint(this, objectHistory());
    point->recordObjectCreated();
    return point;
}

RoutePoint *Line::routePointAt(int index) const
{
    return qobject_cast<RoutePoint *>(m_routePoints.get(index));
}

// ---------------------------------------------------------------------------------------------
// Properties

void Line::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    emit redraw();
}

void Line::setLineWidth(int width)
{
    if (m_lineWidth == width)
        return;
    // Recorded while the member still holds the old value, so the record carries both; the check
    // above keeps assignments without effect out of the history. The other style setters follow
    // the same order.
    recordChange<Line, "lineWidth">(m_lineWidth, width);
    m_lineWidth = width;
    emit lineWidthChanged();
    emit redraw();
}

void Line::setLineBackgroundWidth(int width)
{
    if (m_lineBackgroundWidth == width)
        return;
    recordChange<Line, "lineBackgroundWidth">(m_lineBackgroundWidth, width);
    m_lineBackgroundWidth = width;
    emit lineBackgroundWidthChanged();
    emit redraw();
}

void Line::setActiveColor(const QColor &color)
{
    if (m_activeColor == color)
        return;
    recordChange<Line, "activeColor">(m_activeColor, color);
    m_activeColor = color;
    emit activeColorChanged();
    emit redraw();
}

void Line::setStrokeStylePattern(Qt::PenStyle pattern)
{
    if (m_strokeStylePattern == pattern)
        return;
    recordChange<Line, "strokeStylePattern">(m_strokeStylePattern, pattern);
    m_strokeStylePattern = pattern;
    emit strokeStylePatternChanged();
    emit redraw();
}

// Emits no redraw itself: findRouteImpl sets location and dimensions together and then asks for
// one redraw.
void Line::setDimensions(QSize dimensions)
{
    if (m_dimensions == dimensions)
        return;
    m_dimensions = dimensions;
    emit dimensionsChanged();
}

void Line::setLocation(QPoint location)
{
    if (m_location == location)
        return;
    m_location = location;
    emit locationChanged();
}

// ---------------------------------------------------------------------------------------------
// Route points

void Line::routePointAdded(QObject *o)
{
    // The counterpart of removeConnectedLine in routePointRemoved. A null entry is not linked but
    // still leads to a new route.
    if (auto *point = qobject_cast<RoutePoint *>(o))
        point->addConnectedLine(this);
    findRoute();
}

void Line::routePointRemoved(QObject *o)
{
    // A point that is being destroyed is no longer a RoutePoint here (or says so): its own
    // destructor is under way, and it must not be deleted a second time.
    auto *point = qobject_cast<RoutePoint *>(o);
    if (point && !point->isBeingDestroyed()) {
        // The link is cut before the point may go. Deletion needs both that the line is the
        // point's parent and that no other entry of the list still names the point, since the same
        // point can stand there more than once.
        point->removeConnectedLine(this);
        // During undo and redo the history itself re-creates and deletes objects.
        if (!historyIsScrolling() && point->parent() == this && !m_routePoints.contains(point))
            delete point;
    }
    findRoute();
}

// The index must name an existing entry, which the new point then precedes: with two points, 1
// puts it between them, while 2 is ignored. Nothing can therefore be added behind the end point.
void Line::insertRoutePoint(int index, QPoint location)
{
    if (index < 0 || index >= m_routePoints.size())
        return;
    // Groups the creation, the placing and the insertion of the point, so that they count as one
    // step in the history.
    zel::ZelHistory::ClusterGuard cluster(objectHistory());
    RoutePoint *point = newOwnPoint();
    point->setLocation(location);
    m_routePoints.insert(index, point);
}

void Line::replaceRoutePoint(int index, RoutePoint *rp)
{
    if (index < 0 || index >= m_routePoints.size())
        return;
    m_routePoints.set(index, rp);
}

void Line::removeNullRoutePoints()
{
    // Runs backwards, because a removal shifts the entries behind it and a forward loop would skip
    // one.
    for (int i = m_routePoints.size() - 1; i >= 0; --i) {
        if (!m_routePoints.get(i))
            m_routePoints.remove(i);
    }
}

// Records own points only, the same set that updateLocation moves; points of symbols or other
// lines are not this line's to move.
void Line::recordLocation(LocationRecord &record)
{
    for (QObject *object : m_routePoints.objects()) {
        auto *point = qobject_cast<RoutePoint *>(object);
        if (point && point->parent() == this)
            record.record(point, point->location());
    }
}

void Line::updateLocation(QPoint offset, const LocationRecord &record)
{
    // A copy: moving a point re-routes, which never changes the list, but stay safe.
    const QList<QObject *> objects = m_routePoints.objects();
    for (QObject *object : objects) {
        auto *point = qobject_cast<RoutePoint *>(object);
        if (!point || point->parent() != this)
            continue;
        // The offset applies to the recorded place, not the current one, so repeated calls during
        // one move do not add up: from x = 100, offsets 10 and then 25 end at 125 before snapping,
        // not at 135.
        const QPoint from = record.location(point);
        point->setLocationSnapped(QPoint(flowsheet::saturatedAdd(from.x(), offset.x()),
                                         flowsheet::saturatedAdd(from.y(), offset.y())));
    }
}

// ---------------------------------------------------------------------------------------------
// Routing

void Line::findRoute()
{
    // Further requests merge into the one already waiting, so moving many points in one go costs a
    // single computation.
    if (m_routePending)
        return;
    m_routePending = true;
    // A zero timer fires once control is back in the event loop. With the line as its context, the
    // call is dropped if the line is destroyed first.
    QTimer::singleShot(0, this, &Line::findRouteImpl);
}

void Line::findRouteImpl()
{
    // Cleared before the work, so a change that arrives from here on schedules a new run instead
    // of being lost.
    m_routePending = false;
    m_renderPointCache.clear();
    if (m_routePoints.size() < 2)
        return;

    for (int i = 0; i < m_routePoints.size(); ++i) {
        RoutePoint *p = routePointAt(i);
        if (!p) {
            qWarning() << "[flowsheet] Line::findRouteImpl"
                       << "Some routepoints are NULL" << this;
            // The vertices gathered before the gap stay in the cache and are still joined below.
            break;
        }
        const bool directed = p->direction() != Angles::Unknown;
        const QPoint at = p->absoluteLocation();
        // A stub is a short straight piece out of a directed end: for a point at (100, 50) and a
        // direction vector of (10, 0) it ends at (110, 50).
        const QPoint stubVector = p->directionVector(kStubLength);
        const QPoint stub(flowsheet::saturatedAdd(at.x(), stubVector.x()),
                          flowsheet::saturatedAdd(at.y(), stubVector.y()));
        const bool last = i == m_routePoints.size() - 1;
        if (last && directed) {
            RoutePoint *q = routePointAt(i - 1);
            if (!q)
                break;
            // A neighbour that lies ahead is reached by simply leaving in that direction;
            // otherwise the stub forces the line out before it turns. It goes in before the last
            // point here but after the first one below, so in both cases it lies between the end
            // and the rest of the route.
            if (!p->isAhead(q->absoluteLocation()))
                m_renderPointCache.append({ stub, i, false, p->direction() });
        }
        m_renderPointCache.append({ at, i, p->isJunction(), p->direction() });
        if (i == 0 && directed) {
            RoutePoint *q = routePointAt(1);
            if (!q)
                break;
            if (!p->isAhead(q->absoluteLocation()))
                m_renderPointCache.append({ stub, 0, false, p->direction() });
        }
    }

    // The size is read afresh on each pass because insertCorner may add a vertex at j + 1. The
    // next pass then starts at that corner, which already shares an axis with its successor: (0,
    // 0) to (30, 20) gets (30, 0), and from there dx is 0, so the loop ends.
    for (int j = 0; j < int(m_renderPointCache.size()) - 1; ++j)
        insertCorner(j, j + 1);

    qint64 minX = kInitialMin;
    qint64 minY = kInitialMin;
    qint64 maxX = kInitialMax;
    qint64 maxY = kInitialMax;
    for (const RenderPoint &point : std::as_const(m_renderPointCache)) {
        minX = std::min<qint64>(minX, point.location.x());
        minY = std::min<qint64>(minY, point.location.y());
        maxX = std::max<qint64>(maxX, point.location.x());
        maxY = std::max<qint64>(maxY, point.location.y());
    }
    // The margin surrounds the vertices on all sides: a route from (100, 40) to (300, 90) gives
    // location (50, -10) and dimensions 300 by 150. The renderer draws relative to this location.
    setLocation(QPoint(flowsheet::saturatedAdd(minX, -kBoxMargin),
                       flowsheet::saturatedAdd(minY, -kBoxMargin)));
    setDimensions(QSize(flowsheet::saturatedAdd(maxX - minX, 2 * kBoxMargin),
                        flowsheet::saturatedAdd(maxY - minY, 2 * kBoxMargin)));
    // Emitted even if the box is unchanged, since vertices can move within it.
    emit redraw();
}

bool Line::insertCorner(int a, int b)
{
    // Both references point into the cache, so everything needed from them is read before the
    // insertion, which may move the elements.
    const RenderPoint &pa = m_renderPointCache.at(a);
    const RenderPoint &pb = m_renderPointCache.at(b);
    const qint64 dx = qint64(pb.location.x()) - pa.location.x();
    const qint64 dy = qint64(pb.location.y()) - pa.location.y();
    if (dx == 0 || dy == 0)
        return false;

    const QPoint na = Angles::normalPoint(pa.movingDirection);
    const QPoint nb = Angles::normalPoint(pb.movingDirection);
    const bool aDirected = pa.movingDirection != Angles::Unknown;
    const bool bDirected = pb.movingDirection != Angles::Unknown;
    // |dx| >= |dy| is dx·dx >= dy·dy without the overflow of squaring 33-bit differences.
    bool hFirst = std::abs(dx) >= std::abs(dy);
    // With only the start directed, d tells whether the step goes its way. For na = (1, 0), a step
    // of (30, 20) gives d = 30 and runs horizontally first; (-30, 20) gives -30 and runs
    // vertically first, so as not to double back. Both or neither end directed leaves the longer
    // axis first, horizontal on a tie.
    if (aDirected && !bDirected) {
        const qint64 d = na.x() * dx + na.y() * dy;
        hFirst = d >= 0 ? na.x() != 0 : na.y() != 0;
    } else if (bDirected && !aDirected) {
        // At the end the line should come in against the direction that point faces. For nb = (1,
        // 0), a step of (-30, 20) goes vertically first and enters horizontally; (30, 20) would
        // come from behind, so it goes horizontally first and enters from the side.
        const qint64 d = nb.x() * dx + nb.y() * dy;
        hFirst = d > 0 ? nb.y() == 0 : nb.x() == 0;
    }

    const QPoint corner = hFirst ? QPoint(pb.location.x(), pa.location.y())
                                 : QPoint(pa.location.x(), pb.location.y());
    // The unknown direction keeps the corner from steering the next segment, and without the
    // junction mark the renderer may round it.
    const RenderPoint inserted { corner, m_renderPointCache.at(std::min(a, b)).routepointID, false,
                                 Angles::Unknown };
    m_renderPointCache.insert(std::max(a, b), inserted);
    return true;
}

bool Line::hitTest(QPoint location, bool insertPoint, int tolerance)
{
    // Squared in 64 bits, as the product of two large int tolerances would overflow.
    const qint64 limit = qint64(tolerance) * tolerance;
    for (int i = 0; i < int(m_renderPointCache.size()) - 1; ++i) {
        const QPoint a = m_renderPointCache.at(i).location;
        const QPoint b = m_renderPointCache.at(i + 1).location;
        if (a == b)
            continue;
        const zel::SegmentProjection projection
            = zel::closestPointOnSegment(QPointF(a), QPointF(b), QPointF(location));
        // Written as a negation so that a distance that is not a number counts as a miss.
        if (!(projection.distanceSquared <= double(limit)))
            continue;
        if (insertPoint) {
            const QPoint snapped(flowsheet::snapCoordinate(location.x()),
                                 flowsheet::snapCoordinate(location.y()));
            // Stubs and corners carry the index of their route point, so a hit anywhere between
            // points 2 and 3 inserts at index 3. The first segment within the tolerance wins, even
            // if a later one is nearer.
            insertRoutePoint(m_renderPointCache.at(i).routepointID + 1, snapped);
        }
        return true;
    }
    return false;
}

bool Line::isInvalid() const
{
    const auto invalid = [this](const char *message) {
        qDebug() << this << message;
        return true;
    };
    if (m_routePoints.size() < 2)
        return invalid("Line has less than 2 route points");
    // Has to come before the checks of the ends, which dereference the first and last entry.
    for (QObject *object : m_routePoints.objects()) {
        if (!qobject_cast<RoutePoint *>(object))
            return invalid("Line has NULL route points");
    }
    QObject *first = m_routePoints.get(0);
    QObject *last = m_routePoints.get(m_routePoints.size() - 1);
    // An end owned by the line is a loose one, like the invisible point made by the constructor;
    // the line stays invalid until replaceRoutePoint puts a foreign point there.
    if (first->parent() == this)
        return invalid("Line startpoint is owned by us");
    if (last->parent() == this)
        return invalid("Line endpoint is owned by us");
    if (first == last)
        return invalid("Line forms a loop");
    return false;
}

// ---------------------------------------------------------------------------------------------
// Flow

void Line::resetFlow()
{
    // Kept for finishFlow, which compares it with the state after the flow has been propagated;
    // resetFlow therefore has to run before activateFlow.
    m_wasActive = m_active;
    if (m_active) {
        m_active = false;
        emit activeChanged();
        emit redraw();
    }
}

void Line::activateFlow(RoutePoint *from)
{
    Q_UNUSED(from);
    if (m_active)
        return;
    // Set before the points pass the flow on: flow that returns through a loop of lines then stops
    // at the check above instead of recursing forever.
    m_active = true;
    emit activeChanged();
    emit redraw();
    const QList<QObject *> objects = m_routePoints.objects();
    for (QObject *object : objects) {
        if (auto *point = qobject_cast<RoutePoint *>(object))
            point->propagateFlow(this);
    }
}

void Line::finishFlow()
{
    if (m_active != m_wasActive)
        emit activeChanged();
}

// ---------------------------------------------------------------------------------------------
// JSON

QJsonValue Line::toJson(zel::JsonContext *context)
{
    QJsonObject json;
    QJsonArray own;
    for (QObject *object : m_routePoints.objects()) {
        if (object && object->parent() == this)
            own.append(context->toJson(object));
    }
    // Own points first: their ids are given as they are written.
    json.insert(QStringLiteral("routePoints"), own);
    json.insert(QStringLiteral("refRoutePoints"), m_routePoints.toJson(context));
    json.insert(QStringLiteral("lineWidth"), m_lineWidth);
    json.insert(QStringLiteral("lineBackgroundWidth"), m_lineBackgroundWidth);
    json.insert(QStringLiteral("lineColor"), m_activeColor.name());
    // The misspelt key is the stored file format.
    json.insert(QStringLiteral("stokeStylePattern"), int(m_strokeStylePattern));
    return json;
}

void Line::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    const QJsonObject object = json.toObject();
    const QJsonArray own = object.value(QStringLiteral("routePoints")).toArray();
    // Own points are built before the reference list is read, because that list names them by id.
    // Parenting them to this line makes them its own.
    for (const QJsonValue &element : own) {
        // Through the page's factory with the landed check: only plain points are made here.
        QObject *point = context->constructFromJson(QStringLiteral("RoutePoint"), element, this,
                                                    &RoutePoint::staticMetaObject);
        Q_UNUSED(point);
    }
    m_routePoints.fromJson(object.value(QStringLiteral("refRoutePoints")), context);
    // A missing width reads as 0, not as the member default.
    setLineWidth(object.value(QStringLiteral("lineWidth")).toInt(0));
    setLineBackgroundWidth(object.value(QStringLiteral("lineBackgroundWidth")).toInt(0));
    setActiveColor(QColor(object.value(QStringLiteral("lineColor")).toString()));
    setStrokeStylePattern(Qt::PenStyle(object.value(QStringLiteral("stokeStylePattern")).toInt(0)));
    findRoute();
}
