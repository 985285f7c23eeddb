#pragma once

#include "app_flowsheet_export.h"

#include "app/flowsheet/sheetspaceelement.h"

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellist.h"
#include "zel/serialize/zelobject.h"

#include <QJsonValue>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class FlowSheet;
class Line;
class RoutePoint;
class Symbol;

namespace zel {
class NameRegistry;
}

Q_MOC_INCLUDE("app/flowsheet/line.h")
Q_MOC_INCLUDE("app/flowsheet/symbol.h")
Q_MOC_INCLUDE("app/flowsheet/routepoint.h")
Q_MOC_INCLUDE("zel/serialize/nameregistry.h")
Q_MOC_INCLUDE("zel/serialize/jsoncontext.h")

// One page of the flowsheet: its symbols and lines in drawing order (owned), the pan offset and
// zoom of its view, the editor's state on it (focus, line being drawn, hovered point), and an
// undo history and object factories of its own, in front of the FlowSheet's. Its name lives in
// the FlowSheet's name category. Child of its FlowSheet, which lists it; GUI thread only.
class APP_FLOWSHEET_EXPORT SheetSpace : public zel::ZelObject,
                                        public zel::NamedObject,
                                        public zel::JsonSerializable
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

    // The editor's operations. Each change they make forms one undo step of the page's
    // history; selection and focus are never recorded.
    Q_INVOKABLE void selectAll(bool v);
    Q_INVOKABLE void selectOne(SheetSpaceElement *v);
    // Symbols by their centre, lines by both ends; the border belongs to the rectangle.
    Q_INVOKABLE void selectAllInArea(QPoint startPoint, QPoint endPoint);
    // Highlights what lies near the pointer while a line is drawn; the last line (the one
    // being drawn) keeps its selection.
    Q_INVOKABLE void selectNearbyElements(QPoint location);
    Q_INVOKABLE void clearFocusItem();
    // The first line under the snapped point, or null; a double click also puts a route point
    // there.
    Q_INVOKABLE Line *checkLineOnPoint(QPoint location, bool doubleClick);
    // The nearest grid point, halves away from zero.
    Q_INVOKABLE static QPoint snapToGrid(QPoint point);
    Q_INVOKABLE Line *createNewLine(RoutePoint *startPoint);
    Q_INVOKABLE Symbol *createNewSymbol(QString className, QPoint location,
                                        SheetSpaceElement::Origin locationOrigin);
    Q_INVOKABLE Symbol *createNewSymbol(QString className, QPoint location);
    // An element that is not on this page changes nothing.
    void removeElement(Line *line);
    void removeElement(Symbol *symbol);
    // The one form scripts see: their engine cannot choose between the two above by the
    // element's class.
    Q_INVOKABLE void removeElement(SheetSpaceElement *element);
    Q_INVOKABLE void removeSelection();
    Q_INVOKABLE LocationRecord recordSelectedObjectsLocation();
    // Moves the selection to where rec found it plus vec, snapped: the whole offset of a drag.
    Q_INVOKABLE void updateSelectedObjectsLocation(QPoint vec, LocationRecord rec);
    Q_INVOKABLE void moveToFront(SheetSpaceElement *e);
    Q_INVOKABLE void moveToBack(SheetSpaceElement *e);
    Q_INVOKABLE void redrawAll();
    Q_INVOKABLE const Line *getLastLine();
    // The selection as {"symbols": [...], "lines": [...]}, ids of its own, named objects of env
    // by name.
    Q_INVOKABLE QJsonValue copy(zel::NameRegistry *env);
    // Adds what copy gave as new elements, selected; references to what was not copied end up
    // null, and lines left without both ends go. Parameters it names that do not exist are
    // left out, with one warning that names them.
    Q_INVOKABLE void paste(zel::NameRegistry *env, QJsonValue json);
    // For a page just read from `json` by `context`: the parameters its symbols name that did
    // not resolve, each once, their empty rows removed (recorded in the history, which the
    // caller clears for a new page). Nothing the context read resolves any more afterwards.
    Q_INVOKABLE QStringList dropUnresolvedParameters(zel::JsonContext *context,
                                                     const QJsonValue &json);
    // A line drawn from a point to another is one undo step: an explicit cluster stays open
    // from begin to end; a cancel undoes it and leaves nothing to redo.
    Q_INVOKABLE void beginDrawLine(RoutePoint *startPoint);
    Q_INVOKABLE void endDrawLine(RoutePoint *endPoint);
    Q_INVOKABLE void cancelDrawLine();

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
    // The drawing-order list an element belongs in, by its class; null for any other element.
    zel::ZelList *listOf(SheetSpaceElement *e);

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
    // The explicit cluster of the line being drawn is open.
    bool m_drawCluster = false;
    RoutePoint *m_hoveredRoutePoint = nullptr;
    QMetaObject::Connection m_focusDestroyed;
    QMetaObject::Connection m_drawLineDestroyed;
    QMetaObject::Connection m_hoveredDestroyed;
    QSize m_dimensions { 4000, 4000 };
};

// The object itself or the nearest of its QObject ancestors that is a page, else null.
APP_FLOWSHEET_EXPORT SheetSpace *findParentSheetSpace(QObject *object);
