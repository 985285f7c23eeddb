#pragma once

#include "app_dashboard_export.h"

#include "zel/core/param/scriptable.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellist.h"
#include "zel/serialize/zelobject.h"

#include <QHash>
#include <QJsonValue>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QtQml/qqmlregistration.h>

class Tile;

namespace zel {
class HistoryManager;
class NameRegistry;
class ProcessManager;
} // namespace zel

Q_MOC_INCLUDE("app/dashboard/tile.h")
Q_MOC_INCLUDE("zel/automation/processmanager.h")
Q_MOC_INCLUDE("zel/history/historymanager.h")
Q_MOC_INCLUDE("zel/serialize/nameregistry.h")

// The start positions of the tiles a group move drags, taken when the drag begins. QML holds it
// as an opaque value and hands it back with every step of the drag.
class APP_DASHBOARD_EXPORT MoveSnapshot
{
    Q_GADGET

public:
    QHash<const Tile *, QPoint> positions;
};

// One named page of tiles on a free pixel canvas, drawn in the order of the tile list (the end
// of the list is the front). Has its own undo history and its own object factory registry, so
// that editing one dashboard never mixes undo steps with another and every tile kind is made
// with the collaborators it needs. Offers the editor's operations (create, copy and paste,
// selection, group moves, ordering, deletion, shrinking the canvas to its tiles) and reads and
// writes its JSON, laying out the tiles of old files again on the way in. Only tiles enter the
// tile list. The name is the object name. Owned by the dashboard manager's list; GUI thread
// only.
class APP_DASHBOARD_EXPORT Dashboard : public zel::ZelObject,
                                       public zel::JsonSerializable,
                                       public zel::Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::Scriptable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::ZelList *tiles READ tiles CONSTANT)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(BorderStyle borderStyle READ borderStyle WRITE setBorderStyle NOTIFY
                   borderStyleChanged)

public:
    // How the area outside a canvas smaller than the view is drawn; ProjectDefault takes the
    // manager's default. The values 1 and 2 are the manager's own.
    // Stored values are kept even when no enumerator names them, so every int is a value.
    enum BorderStyle : int { ProjectDefault = 0, Hidden = 1, Visible = 2 };
    Q_ENUM(BorderStyle)

    Q_INVOKABLE Dashboard(QObject *parent, zel::NameRegistry *nameRegistry,
                          zel::ObjectFactoryRegistry *objectFactoryRegistry,
                          zel::ProcessManager *processManager,
                          zel::HistoryManager *historyManager);
    ~Dashboard() override;

    zel::NameRegistry *nameRegistry() const { return m_nameRegistry; }
    // The dashboard's own registry, in front of the one it was given.
    zel::ObjectFactoryRegistry *factoryRegistry() { return &m_objectFactoryRegistry; }
    zel::ProcessManager *processManager() const { return m_processManager; }
    zel::HistoryManager *historyManager() const { return m_historyManager; }
    zel::ZelHistory *history() { return &m_history; }

    zel::ZelList *tiles() { return &m_tiles; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    int width() const { return m_width; }
    void setWidth(int width);
    int height() const { return m_height; }
    void setHeight(int height);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle borderStyle);

    Q_INVOKABLE void clear();
    Q_INVOKABLE MoveSnapshot moveObjectsBegin() const;
    Q_INVOKABLE void moveObjects(const MoveSnapshot &ms, int x, int y);
    Q_INVOKABLE void selectAll(bool select);
    Q_INVOKABLE void selectAllInArea(QPoint p1, QPoint p2);
    Q_INVOKABLE void moveToFront();
    Q_INVOKABLE void moveToBack();
    Q_INVOKABLE QJsonValue copy();
    Q_INVOKABLE void paste(const QJsonValue &json, int x = 0, int y = 0);
    Q_INVOKABLE void deleteSelection();
    // Takes out `tile` alone, whether selected or not: the list's change and the tile's end are
    // one undo step, as they are for deleteSelection.
    Q_INVOKABLE void removeTile(Tile *tile);
    Q_INVOKABLE Tile *createTile(const QJsonValue &json);
    // The name a new graph titled `title` is given (TileGraph::freeName), so that a report
    // statement can refer to it.
    Q_INVOKABLE QString freeGraphName(const QString &title) const;
    Q_INVOKABLE void shrinkWrap();

    // The union of all tiles' rectangles; an empty rectangle at (0, 0) without tiles. Computed
    // in 64 bits and clamped into int, so that tiles far out never wrap it round.
    QRect boundingRect() const;

    QList<Tile *> tileList() const;

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

    QJSValue toScriptValue(zel::ScriptEngine *engine) override;
    QMetaType scriptType() const override;

signals:
    void visibleChanged();
    void widthChanged();
    void heightChanged();
    void borderStyleChanged();

private:
    // Tiles of files before version 5 go again in rows from (10, 10); those of versions 5 to
    // 10 are shifted so that none lies left of or above the canvas.
    void upgradeLayout(int version);

    zel::ObjectFactoryRegistry m_objectFactoryRegistry;
    zel::ZelHistory m_history;
    zel::NameRegistry *const m_nameRegistry;
    zel::ZelList m_tiles;
    bool m_visible = true;
    BorderStyle m_borderStyle = ProjectDefault;
    int m_width = 0;
    int m_height = 0;
    zel::ProcessManager *const m_processManager;
    zel::HistoryManager *const m_historyManager;
};

Q_DECLARE_METATYPE(MoveSnapshot)
