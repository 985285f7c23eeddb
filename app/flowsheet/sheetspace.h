#pragma once

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellist.h"
#include "zel/serialize/zelobject.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

class FlowSheet;
class Line;
class RoutePoint;
class SheetSpaceElement;

Q_MOC_INCLUDE("app/flowsheet/line.h")
Q_MOC_INCLUDE("app/flowsheet/routepoint.h")
Q_MOC_INCLUDE("app/flowsheet/sheetspaceelement.h")

// One page of the flowsheet: its symbols and lines in drawing order (owned), the pan offset and
// zoom of its view, the editor's state on it (focus, line being drawn, hovered point), and an
// undo history and object factories of its own, in front of the FlowSheet's. Its name lives in
// the FlowSheet's name category. Child of its FlowSheet, which lists it; GUI thread only.
class SheetSpace : public zel::ZelObject, public zel::NamedObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::NamedObject zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(zel::ZelList *allSymbols READ allSymbols CONSTANT)
    Q_PROPERTY(zel::ZelList *allLines READ allLines CONSTANT)
    Q_PROPERTY(QPoint location READ location WRITE setLocation NOTIFY locationChanged)
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY scaleChanged)
    Q_PROPERTY(
        SheetSpaceElement *focusItem READ focusItem WRITE setFocusItem NOTIFY focusItemChanged)
    Q_PROPERTY(int hoverMargin READ hoverMargin CONSTANT)
    Q_PROPERTY(int gridSize READ gridSize CONSTANT)
    Q_PROPERTY(Line *drawLine READ drawLine WRITE setDrawLine NOTIFY drawLineChanged)
    Q_PROPERTY(QSize dimensions READ dimensions WRITE setDimensions NOTIFY dimensionsChanged)
    Q_PROPERTY(zel::ZelHistory *history READ history CONSTANT)
    Q_PROPERTY(RoutePoint *hoveredRoutePoint READ hoveredRoutePoint WRITE setHoveredRoutePoint
                   NOTIFY hoveredRoutePointChanged)

public:
    Q_INVOKABLE SheetSpace(QObject *parent, const QString &name);
    Q_INVOKABLE explicit SheetSpace(QObject *parent);
    Q_INVOKABLE SheetSpace();
    ~SheetSpace() override;

    QString name() const override { return m_name; }
    void setName(const QString &name);

    zel::ZelList *allSymbols() { return &m_allSymbols; }
    zel::ZelList *allLines() { return &m_allLines; }
    QPoint location() const { return m_location; }
    void setLocation(QPoint location);
    double scale() const { return m_scale; }
    void setScale(double scale);
    SheetSpaceElement *focusItem() const { return m_focusItem; }
    void setFocusItem(SheetSpaceElement *element);
    int hoverMargin() const { return 50; }
    int gridSize() const { return 10; }
    Line *drawLine() const { return m_drawLine; }
    void setDrawLine(Line *line);
    QSize dimensions() const { return m_dimensions; }
    void setDimensions(QSize dimensions);
    zel::ZelHistory *history() { return &m_history; }
    RoutePoint *hoveredRoutePoint() const { return m_hoveredRoutePoint; }
    void setHoveredRoutePoint(RoutePoint *point);

    zel::ObjectFactoryRegistry *factoryRegistry() { return &m_factoryRegistry; }
    FlowSheet *flowSheet() const;

    // Removes every line that fails the validity test, pass after pass until one removes none
    // (removing a line can invalidate another that ended on one of its points).
    void removeInvalidLines();

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void nameChanged();
    void locationChanged();
    void scaleChanged();
    void focusItemChanged();
    void drawLineChanged();
    void dimensionsChanged();
    void hoveredRoutePointChanged();

private slots:
    void focusItemDestroyedHandler(QObject *o);
    void drawLineDestroyedHandler(zel::ZelObject *line);
    void hoveredRoutePointDestroyedHandler(QObject *o);

private:
    void updateNameInCategory(const QString &oldName, const QString &newName);

    // In this order, so that lines go first, then symbols, the name, the history and the
    // factories.
    zel::ObjectFactoryRegistry m_factoryRegistry;
    zel::ZelHistory m_history;
    QString m_name;
    zel::ZelList m_allSymbols;
    zel::ZelList m_allLines;
    QPoint m_location { -1000, -2000 };
    double m_scale = 1.0;
    SheetSpaceElement *m_focusItem = nullptr;
    Line *m_drawLine = nullptr;
    RoutePoint *m_hoveredRoutePoint = nullptr;
    QMetaObject::Connection m_focusDestroyed;
    QMetaObject::Connection m_drawLineDestroyed;
    QMetaObject::Connection m_hoveredDestroyed;
    QSize m_dimensions { 4000, 4000 };
};

// The object itself or the nearest of its QObject ancestors that is a page, else null.
SheetSpace *findParentSheetSpace(QObject *object);
