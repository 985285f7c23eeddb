#pragma once

#include "app_components_export.h"

#include <QPointF>
#include <QQuickItem>

// The mouse area of the flowsheet editor. Unlike a plain mouse area it reports a drag as the
// displacement since the press measured in another item's coordinates (`coordSpace`, so that the
// measuring item's scale and rotation apply), together with a target position (`targetX`,
// `targetY` as they were when the drag began, plus that displacement); it tells a click from a
// drag by a Manhattan distance of more than 4 scene units, and reports clicks with the button
// and the keyboard modifiers, one per double click. `coordSpace` is not owned and is cleared when
// it goes. GUI thread only.
class APP_COMPONENTS_EXPORT ZelMouseArea : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(double targetX READ targetX WRITE setTargetX NOTIFY targetXChanged FINAL)
    Q_PROPERTY(double targetY READ targetY WRITE setTargetY NOTIFY targetYChanged FINAL)
    Q_PROPERTY(Qt::MouseButtons acceptedButtons READ acceptedButtons WRITE setAcceptedButtons NOTIFY
                   acceptedButtonsChanged FINAL)
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged FINAL)
    Q_PROPERTY(
        bool hoverEnabled READ hoverEnabled WRITE setHoverEnabled NOTIFY hoverEnabledChanged FINAL)
    Q_PROPERTY(
        QQuickItem *coordSpace READ coordSpace WRITE setCoordSpace NOTIFY coordSpaceChanged FINAL)
    Q_PROPERTY(Qt::CursorShape cursorShape READ cursorShape WRITE setCursorShape NOTIFY
                   cursorShapeChanged FINAL)
    QML_ELEMENT

public:
    explicit ZelMouseArea(QQuickItem *parent = nullptr);
    ~ZelMouseArea() override;

    double targetX() const { return m_targetX; }
    void setTargetX(double targetX);
    double targetY() const { return m_targetY; }
    void setTargetY(double targetY);
    Qt::MouseButtons acceptedButtons() const { return acceptedMouseButtons(); }
    void setAcceptedButtons(Qt::MouseButtons buttons);
    bool hovered() const { return m_hovered; }
    bool hoverEnabled() const { return acceptHoverEvents(); }
    void setHoverEnabled(bool enabled);
    QQuickItem *coordSpace() const { return m_coordSpace; }
    void setCoordSpace(QQuickItem *coordSpace);
    Qt::CursorShape cursorShape() const { return m_cursorShape; }
    void setCursorShape(Qt::CursorShape shape);

signals:
    void dragStarted();
    void dragged(QPointF delta, QPointF target);
    void dragCompleted();
    void targetXChanged();
    void targetYChanged();
    void clicked(Qt::MouseButton button, int modifiers);
    void acceptedButtonsChanged();
    void hoveredChanged();
    void hoverEnabledChanged();
    void coordSpaceChanged();
    void cursorShapeChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private slots:
    void coordSpaceDestroyedHandler(QObject *o);

private:
    void setHovered(bool hovered);

    Qt::CursorShape m_cursorShape = Qt::ArrowCursor;
    QPointF m_pressScenePosition;
    QPointF m_dragStartTarget;
    double m_targetX = 0;
    double m_targetY = 0;
    double m_dragThreshold = 4.0;
    bool m_dragging = false;
    bool m_doubleClicked = false;
    bool m_hovered = false;
    QQuickItem *m_coordSpace = nullptr;
};
