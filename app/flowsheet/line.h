#pragma once

#include "app_flowsheet_export.h"

#include "app/flowsheet/angles.h"
#include "app/flowsheet/sheetspaceelement.h"

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/zellist.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QtQml/qqmlregistration.h>

class RoutePoint;

Q_MOC_INCLUDE("app/flowsheet/routepoint.h")

// One vertex of a line's computed polyline.
struct APP_FLOWSHEET_EXPORT RenderPoint
{
    Q_GADGET
    Q_PROPERTY(QPoint location MEMBER location)
    Q_PROPERTY(int routepointID MEMBER routepointID)
    Q_PROPERTY(bool junction MEMBER junction)
    Q_PROPERTY(Angles::Angle movingDirection MEMBER movingDirection)

public:
    QPoint location;
    // Index in routePoints of the point it belongs to (for a corner, the point before it).
    int routepointID = 0;
    bool junction = false;
    Angles::Angle movingDirection = Angles::Unknown;

    bool operator==(const RenderPoint &other) const = default;
};
Q_DECLARE_METATYPE(RenderPoint)

// A pipe drawn on a page: the ordered route points it runs through (not owned: its own free
// points are its QObject children, the others belong to symbols or other lines), its drawing
// style, and the polyline computed from the points, with right-angle corners and straight stubs
// at directional ends. A route is computed at most once per turn of the event loop and kept for
// the renderer. Child of its page; GUI thread only.
class APP_FLOWSHEET_EXPORT Line : public SheetSpaceElement, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("Lines are made by the flowsheet model only")
    Q_PROPERTY(zel::ZelList *routePoints READ routePoints CONSTANT)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(int lineBackgroundWidth READ lineBackgroundWidth WRITE setLineBackgroundWidth NOTIFY
                   lineBackgroundWidthChanged)
    Q_PROPERTY(QColor activeColor READ activeColor WRITE setActiveColor NOTIFY activeColorChanged)
    Q_PROPERTY(Qt::PenStyle strokeStylePattern READ strokeStylePattern WRITE setStrokeStylePattern
                   NOTIFY strokeStylePatternChanged)
    Q_PROPERTY(QSize dimensions READ dimensions WRITE setDimensions NOTIFY dimensionsChanged)
    Q_PROPERTY(QPoint location READ location WRITE setLocation NOTIFY locationChanged)

public:
    Q_INVOKABLE Line(QObject *parent, zel::ZelHistory *history);
    // Starts at startPoint; the other end is a new invisible free point at the same place.
    Line(QObject *parent, zel::ZelHistory *history, RoutePoint *startPoint);
    ~Line() override;

    zel::ZelList *routePoints() { return &m_routePoints; }
    bool active() const { return m_active; }
    void setActive(bool active);
    int lineWidth() const { return m_lineWidth; }
    void setLineWidth(int width);
    int lineBackgroundWidth() const { return m_lineBackgroundWidth; }
    void setLineBackgroundWidth(int width);
    QColor activeColor() const { return m_activeColor; }
    void setActiveColor(const QColor &color);
    Qt::PenStyle strokeStylePattern() const { return m_strokeStylePattern; }
    void setStrokeStylePattern(Qt::PenStyle pattern);
    QSize dimensions() const { return m_dimensions; }
    void setDimensions(QSize dimensions);
    QPoint location() const { return m_location; }
    void setLocation(QPoint location);
    bool routePending() const { return m_routePending; }

    Q_INVOKABLE QList<RenderPoint> renderPoints() const { return m_renderPointCache; }
    const QList<RenderPoint> &renderPointCache() const { return m_renderPointCache; }
    Q_INVOKABLE void insertRoutePoint(int index, QPoint location);
    Q_INVOKABLE void replaceRoutePoint(int index, RoutePoint *rp);

    bool hitTest(QPoint location, bool insertPoint, int tolerance);
    bool isNear(QPoint location) { return hitTest(location, false, 20); }
    bool isInvalid() const;
    void updateLocation(QPoint offset, const LocationRecord &record);
    void recordLocation(LocationRecord &record) override;
    void removeNullRoutePoints();
    void activateFlow(RoutePoint *from);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

public slots:
    void findRoute();
    void resetFlow() override;
    void finishFlow() override;

signals:
    void activeChanged();
    void lineWidthChanged();
    void lineBackgroundWidthChanged();
    void activeColorChanged();
    void strokeStylePatternChanged();
    void locationChanged();
    void dimensionsChanged();
    void redraw();

private slots:
    void routePointAdded(QObject *o);
    void routePointRemoved(QObject *o);
    void findRouteImpl();

private:
    bool insertCorner(int a, int b);
    RoutePoint *routePointAt(int index) const;
    // A new free point of this line, its creation recorded.
    RoutePoint *newOwnPoint();

    zel::ZelList m_routePoints;
    QList<RenderPoint> m_renderPointCache;
    QColor m_activeColor { 0x30, 0x8c, 0xc6 };
    QSize m_dimensions;
    QPoint m_location;
    int m_lineWidth = 2;
    int m_lineBackgroundWidth = 4;
    Qt::PenStyle m_strokeStylePattern = Qt::SolidLine;
    bool m_active = false;
    bool m_wasActive = false;
    bool m_routePending = false;
};
