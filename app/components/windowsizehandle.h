#pragma once

#include "app_components_export.h"

#include <QPointF>
#include <QQuickItem>
#include <QSizeF>

// An invisible item laid over something to resize: within 10 units of its borders it shows the
// matching resize cursor, and a left-button drag that starts there moves that border (or the two
// borders of a corner), never below the minimum sizes, with the far border fixed and optionally
// snapped to `gridResolution`. It resizes its `target` (a popup or an item; not owned, cleared
// when it goes) directly and reports every new geometry through `dragUpdate`; without a target
// its user supplies the start geometry through `startDrag` from `dragged` and applies the
// updates itself. GUI thread only.
class APP_COMPONENTS_EXPORT WindowSizeHandle : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QObject *target READ target WRITE setTarget NOTIFY targetChanged FINAL)
    Q_PROPERTY(double minimumWidth READ minimumWidth WRITE setMinimumWidth NOTIFY
                   minimumWidthChanged FINAL)
    Q_PROPERTY(double minimumHeight READ minimumHeight WRITE setMinimumHeight NOTIFY
                   minimumHeightChanged FINAL)
    Q_PROPERTY(double gridResolution READ gridResolution WRITE setGridResolution NOTIFY
                   gridResolutionChanged FINAL)
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged FINAL)
    QML_ELEMENT

public:
    explicit WindowSizeHandle(QQuickItem *parent = nullptr);
    ~WindowSizeHandle() override;

    QObject *target() const { return m_target; }
    void setTarget(QObject *target);
    double minimumWidth() const { return m_minimumWidth; }
    void setMinimumWidth(double minimumWidth);
    double minimumHeight() const { return m_minimumHeight; }
    void setMinimumHeight(double minimumHeight);
    double gridResolution() const { return m_gridResolution; }
    void setGridResolution(double gridResolution);
    bool hovered() const { return m_hovered; }

    Q_INVOKABLE void startDrag(double x, double y, double w, double h);

signals:
    void targetChanged();
    void minimumWidthChanged();
    void minimumHeightChanged();
    void gridResolutionChanged();
    void hoveredChanged();
    void dragged();
    void dragUpdate(double x, double y, double w, double h);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private slots:
    void targetDestroyedHandler(QObject *o);
    void enabledChangedHandler();

private:
    enum Edge : quint8 {
        NoEdge = 0,
        LeadingEdge = 1, // left or top
        TrailingEdge = 2, // right or bottom
    };

    void updateEdges(QPointF position);
    void setHovered(bool hovered);
    // The target as something with x, y, width and height, or null.
    QObject *geometryTarget() const;

    quint8 m_horizontalEdge = NoEdge;
    quint8 m_verticalEdge = NoEdge;
    QPointF m_pressPosition;
    QPointF m_startPosition;
    QSizeF m_startSize;
    bool m_dragging = false;
    bool m_startValid = false;
    QObject *m_target = nullptr;
    double m_minimumWidth = 0;
    double m_minimumHeight = 0;
    double m_gridResolution = 0;
    bool m_hovered = false;
};
