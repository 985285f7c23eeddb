/*
 * Turns pointer movement near an item's borders into new geometry for a target, for signal
 * handlers, or for both. Hovering picks the edges and the cursor; a press records the start
 * geometry and the pointer position; each move computes the geometry afresh from that start. The
 * edges are frozen while a drag runs and are chosen again on release. A press that ends up with no
 * start geometry is passed on.
 */
#include "windowsizehandle.h"

#include <QCursor>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// How far inside a border the pointer selects it.
constexpr double edgeZone = 10;

// Indexed by vertical edge × 3 + horizontal edge; ArrowCursor stands for "no cursor of its own".
constexpr Qt::CursorShape edgeCursors[9] = {
    Qt::ArrowCursor,   Qt::SizeHorCursor,   Qt::SizeHorCursor,
    Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
    Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
};

// Rounds to the nearest multiple, halves away from zero: with a resolution of 10, 17 gives 20, 14
// gives 10 and -15 gives -20. Zero switches snapping off and must be caught before the division.
double snap(double value, double resolution)
{
    if (resolution == 0)
        return value;
    return std::round(value / resolution) * resolution;
}

} // namespace

WindowSizeHandle::WindowSizeHandle(QQuickItem *parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    connect(this, &QQuickItem::enabledChanged, this, &WindowSizeHandle::enabledChangedHandler);
}

WindowSizeHandle::~WindowSizeHandle() = default;

void WindowSizeHandle::setTarget(QObject *target)
{
    if (m_target == target)
        return;
    // m_target is a plain pointer, so the `destroyed` connection is what keeps it from dangling;
    // it has to move along with the target.
    if (m_target)
        disconnect(m_target, &QObject::destroyed, this, &WindowSizeHandle::targetDestroyedHandler);
    m_target = target;
    if (m_target)
        connect(m_target, &QObject::destroyed, this, &WindowSizeHandle::targetDestroyedHandler);
    emit targetChanged();
}

void WindowSizeHandle::targetDestroyedHandler(QObject *o)
{
    Q_ASSERT(o == m_target);
    Q_UNUSED(o);
    m_target = nullptr;
    emit targetChanged();
}

void WindowSizeHandle::setMinimumWidth(double minimumWidth)
{
    if (m_minimumWidth == minimumWidth)
        return;
    m_minimumWidth = minimumWidth;
    emit minimumWidthChanged();
}

void WindowSizeHandle::setMinimumHeight(double minimumHeight)
{
    if (m_minimumHeight == minimumHeight)
        return;
    m_minimumHeight = minimumHeight;
    emit minimumHeightChanged();
}

void WindowSizeHandle::setGridResolution(double gridResolution)
{
    if (m_gridResolution == gridResolution)
        return;
    m_gridResolution = gridResolution;
    emit gridResolutionChanged();
}

void WindowSizeHandle::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    emit hoveredChanged();
}

void WindowSizeHandle::enabledChangedHandler()
{
    setAcceptHoverEvents(isEnabled());
}

// Popups are not QQuickItems, and their class is private to Qt, so they are recognised by class
// name. Another kind of object counts as no target, and the start geometry must then come through
// startDrag().
QObject *WindowSizeHandle::geometryTarget() const
{
    if (m_target && (m_target->inherits("QQuickPopup") || qobject_cast<QQuickItem *>(m_target)))
        return m_target;
    return nullptr;
}

// Meant to be called from a handler of `dragged`. A call made before the press has no effect,
// since the press clears m_startValid and reads any usable target again.
void WindowSizeHandle::startDrag(double x, double y, double w, double h)
{
    m_startPosition = QPointF(x, y);
    m_startSize = QSizeF(w, h);
    m_startValid = true;
}

// Left (top) is tested first, so on a handle narrower than two zones it wins over right
// (bottom).
void WindowSizeHandle::updateEdges(QPointF position)
{
    // On a handle 100 wide, x = 9 selects the left edge, x = 90 the right one, and x = 50 neither.
    const quint8 horizontal = position.x() < edgeZone ? LeadingEdge
        : position.x() >= width() - edgeZone          ? TrailingEdge
                                                      : NoEdge;
    const quint8 vertical = position.y() < edgeZone ? LeadingEdge
        : position.y() >= height() - edgeZone       ? TrailingEdge
                                                    : NoEdge;
    // During a drag the pointer may cross other zones; keeping the edges fixed stops the drag from
    // switching to another border.
    if ((horizontal == m_horizontalEdge && vertical == m_verticalEdge) || m_dragging)
        return;
    m_horizontalEdge = horizontal;
    m_verticalEdge = vertical;
    // Top right is vertical 1 and horizontal 2, so index 5, the backward diagonal; bottom right is
    // index 8, the forward one.
    const Qt::CursorShape shape = edgeCursors[vertical * 3 + horizontal];
    if (shape == Qt::ArrowCursor)
        unsetCursor();
    else
        setCursor(QCursor(shape));
}

void WindowSizeHandle::hoverEnterEvent(QHoverEvent *event)
{
    updateEdges(event->position());
    setHovered(true);
}

void WindowSizeHandle::hoverMoveEvent(QHoverEvent *event)
{
    updateEdges(event->position());
}

void WindowSizeHandle::hoverLeaveEvent(QHoverEvent *event)
{
    updateEdges(event->position());
    setHovered(false);
}

void WindowSizeHandle::mousePressEvent(QMouseEvent *event)
{
    // Drops the geometry of the previous drag, so that it cannot pass for a valid start when there
    // is no target and no handler answers.
    m_startValid = false;
    if (QObject *target = geometryTarget()) {
        m_startPosition
            = QPointF(target->property("x").toDouble(), target->property("y").toDouble());
        m_startSize
            = QSizeF(target->property("width").toDouble(), target->property("height").toDouble());
        m_startValid = true;
    }
    // A handler may supply the start geometry now, or replace the target's.
    emit dragged();
    if (!m_startValid) {
        event->ignore();
        return;
    }
    m_dragging = true;
    // Scene coordinates stay put when the handle moves or grows with what it resizes; local ones
    // would shift under the pointer.
    m_pressPosition = event->scenePosition();
}

void WindowSizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPointF moved = event->scenePosition() - m_pressPosition;
    // The displacement is snapped, not the resulting border: a start width of 103 with a grid of
    // 10 and a move of 17 gives 123.
    const double dx = snap(moved.x(), m_gridResolution);
    const double dy = snap(moved.y(), m_gridResolution);
    setKeepMouseGrab(true);

    double x = m_startPosition.x();
    double y = m_startPosition.y();
    double w = m_startSize.width();
    double h = m_startSize.height();
    if (m_horizontalEdge == TrailingEdge) {
        w = std::max(m_minimumWidth, m_startSize.width() + dx);
    } else if (m_horizontalEdge == LeadingEdge) {
        // The width is clamped first and x derived from it, which holds the right border still.
        // From x = 100 and width 200, dx = 30 gives width 170 and x = 130; with a minimum of 50,
        // dx = 180 gives width 50 and x = 250. The right border is at 300 in both cases.
        w = std::max(m_minimumWidth, m_startSize.width() - dx);
        x = m_startPosition.x() + m_startSize.width() - w;
    }
    if (m_verticalEdge == TrailingEdge) {
        h = std::max(m_minimumHeight, m_startSize.height() + dy);
    } else if (m_verticalEdge == LeadingEdge) {
        h = std::max(m_minimumHeight, m_startSize.height() - dy);
        y = m_startPosition.y() + m_startSize.height() - h;
    }
    if (QObject *target = geometryTarget()) {
        target->setProperty("x", x);
        target->setProperty("y", y);
        target->setProperty("width", w);
        target->setProperty("height", h);
    }
    emit dragUpdate(x, y, w, h);
}

void WindowSizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared first, because updateEdges() changes nothing while a drag is running.
    m_dragging = false;
    updateEdges(event->position());
}
