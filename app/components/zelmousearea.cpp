/*
 * Sorts a press, its moves and its release into either a click or a drag. The press records the
 * scene position; moves stay silent until they pass the threshold, then report the displacement in
 * the measuring item's coordinates and the target position shifted by it. The release ends the
 * drag or reports a click, except after a double click. Hover state is tracked separately.
 */
#include "zelmousearea.h"

#include <QCursor>
#include <QMouseEvent>

#include <cmath>

ZelMouseArea::ZelMouseArea(QQuickItem *parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
}

ZelMouseArea::~ZelMouseArea() = default;

void ZelMouseArea::setTargetX(double targetX)
{
    if (m_targetX == targetX)
        return;
    m_targetX = targetX;
    emit targetXChanged();
}

void ZelMouseArea::setTargetY(double targetY)
{
    if (m_targetY == targetY)
        return;
    m_targetY = targetY;
    emit targetYChanged();
}

void ZelMouseArea::setAcceptedButtons(Qt::MouseButtons buttons)
{
    if (acceptedMouseButtons() == buttons)
        return;
    setAcceptedMouseButtons(buttons);
    emit acceptedButtonsChanged();
}

// Hover events are off by default in a QQuickItem, so `hovered` stays false until this is switched
// on.
void ZelMouseArea::setHoverEnabled(bool enabled)
{
    if (acceptHoverEvents() == enabled)
        return;
    setAcceptHoverEvents(enabled);
    emit hoverEnabledChanged();
}

void ZelMouseArea::setCoordSpace(QQuickItem *coordSpace)
{
    if (m_coordSpace == coordSpace)
        return;
    // The stored pointer is not guarded; the `destroyed` connection clears it and has to follow
    // the current item.
    if (m_coordSpace)
        disconnect(m_coordSpace, &QObject::destroyed, this,
                   &ZelMouseArea::coordSpaceDestroyedHandler);
    m_coordSpace = coordSpace;
    if (m_coordSpace)
        connect(m_coordSpace, &QObject::destroyed, this, &ZelMouseArea::coordSpaceDestroyedHandler);
    emit coordSpaceChanged();
}

void ZelMouseArea::coordSpaceDestroyedHandler(QObject *o)
{
    Q_ASSERT(o == m_coordSpace);
    Q_UNUSED(o);
    m_coordSpace = nullptr;
    emit coordSpaceChanged();
}

void ZelMouseArea::setCursorShape(Qt::CursorShape shape)
{
    if (m_cursorShape == shape)
        return;
    m_cursorShape = shape;
    // The arrow counts as no cursor of its own, so a cursor set on an item beneath can show
    // through.
    if (shape != Qt::ArrowCursor)
        setCursor(QCursor(shape));
    else
        unsetCursor();
    emit cursorShapeChanged();
}

void ZelMouseArea::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    emit hoveredChanged();
}

void ZelMouseArea::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    m_pressScenePosition = event->scenePosition();
    // Flickables and filtering ancestors must not take a drag over once it may have begun.
    setKeepMouseGrab(true);
}

void ZelMouseArea::mouseMoveEvent(QMouseEvent *event)
{
    const QQuickItem *measuring = m_coordSpace ? m_coordSpace : this;
    const QPointF scenePosition = event->scenePosition();
    // Both points mapped now: the measuring item's scale and rotation apply, its translation
    // cancels out.
    const QPointF delta
        = measuring->mapFromScene(scenePosition) - measuring->mapFromScene(m_pressScenePosition);
    if (!m_dragging) {
        const QPointF moved = scenePosition - m_pressScenePosition;
        // A move of (2, 2) sums to 4 and is still a click; (3, 2) sums to 5 and starts the drag.
        // Once started, returning near the press point does not turn it back into a click.
        if (std::abs(moved.x()) + std::abs(moved.y()) > m_dragThreshold) {
            m_dragging = true;
            // Handlers of dragStarted may set the target first.
            emit dragStarted();
            m_dragStartTarget = QPointF(m_targetX, m_targetY);
        }
        if (!m_dragging)
            return;
    }
    // The displacement counts from the press, so the first report includes the distance spent on
    // reaching the threshold. With a measuring item shown at scale 2, 10 scene units are reported
    // as 5.
    emit dragged(delta, m_dragStartTarget + delta);
}

void ZelMouseArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        emit dragCompleted();
    } else if (!m_doubleClicked) {
        emit clicked(event->button(), int(event->modifiers()));
    }
    setKeepMouseGrab(false);
    // Reset on every release, after the test above, so that the next plain click is reported
    // again.
    m_doubleClicked = false;
}

void ZelMouseArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Leaving the event accepted keeps the second release coming here, where the flag is used up.
    if (isEnabled() && isVisible())
        m_doubleClicked = true;
    else
        event->ignore();
}

void ZelMouseArea::hoverEnterEvent(QHoverEvent *event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    setHovered(true);
}

void ZelMouseArea::hoverLeaveEvent(QHoverEvent *)
{
    setHovered(false);
}
