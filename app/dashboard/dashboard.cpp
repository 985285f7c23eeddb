/*
 * Implements one page of tiles: editing operations, undo grouping, JSON reading and writing, and
 * the layout upgrade of old files. New tiles are built from JSON through the dashboard's own
 * factory registry, which hands them its history, and then join the tile list, whose order is the
 * stacking order. Operations that touch several tiles mostly open a history cluster first, so that
 * their records form one undo step. Positions are computed in 64 bits and clamped on the way back
 * into int.
 */
#include "app/dashboard/dashboard.h"

#include "app/dashboard/dashboardview.h"
#include "app/dashboard/tile.h"
#include "app/dashboard/tilebutton.h"
#include "app/dashboard/tilegraph.h"

#include "zel/automation/processmanager.h"
#include "zel/core/param/context.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace {

const zel::JsonTypeRegistration<Dashboard> s_dashboardType(QStringLiteral("Dashboard"));
// The oldest dashboards document held one dashboard's tiles directly under this name.
const zel::JsonTypeRegistration<Dashboard> s_tileModelAlias(QStringLiteral("TileModel"),
                                                            &Dashboard::staticMetaObject, true);
const zel::ZelRecordRegistration<zel::ZelObjectChange<Dashboard::BorderStyle>>
        s_borderStyleChange;

// Files before this version placed tiles freely from (0, 0) and are laid out again in rows.
constexpr int RelayoutBelowVersion = 5;
// Files before this version could hold tiles left of or above the canvas.
constexpr int ShiftBelowVersion = 11;
constexpr int RelayoutMargin = 10;
constexpr int RelayoutRowWidth = 1800;

// Saturates instead of wrapping: a tile pushed past the end of int stops at the limit and does not
// reappear on the opposite side.
int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

// A union of tile rectangles with inclusive right and bottom edges, as Qt's rectangles have
// them, in 64 bits: tiles may lie anywhere in int, and their far edges need not.
struct Bounds
{
    qint64 left = 0;
    qint64 top = 0;
    qint64 right = -1;
    qint64 bottom = -1;
    bool empty = true;

    // The far edges are inclusive, hence the - 1: a tile at x 10 with width 100 covers 10 to 109,
    // and width() adds the 1 back to give 100. The first tile sets all four edges, so the initial
    // 0 and -1 never enter the union.
    void add(const Tile *tile)
    {
        const qint64 l = tile->x();
        const qint64 t = tile->y();
        const qint64 r = l + tile->width() - 1;
        const qint64 b = t + tile->height() - 1;
        if (empty) {
            left = l, top = t, right = r, bottom = b;
            empty = false;
            return;
        }
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }

    qint64 width() const { return empty ? 0 : right - left + 1; }
    qint64 height() const { return empty ? 0 : bottom - top + 1; }
    // Qt's centre: the mean of the edges, truncated toward zero.
    qint64 centreX() const { return (left + right) / 2; }
    qint64 centreY() const { return (top + bottom) / 2; }

    // Clamped so that the rectangle's own right and bottom edges stay within int.
    QRect rect() const
    {
        if (empty)
            return QRect(0, 0, 0, 0);
        const int l = clampToInt(left);
        const int t = clampToInt(top);
        const qint64 max = std::numeric_limits<int>::max();
        // With a negative left edge max - l exceeds int, so max is a bound of its own; with a
        // positive one max - l is the tighter bound, and it keeps left + width - 1 from
        // overflowing inside QRect.
        const int w = int(std::min({ width(), max, max - l }));
        const int h = int(std::min({ height(), max, max - t }));
        return QRect(l, t, w, h);
    }
};

// The grid step of a paste: the group's centre lands on the point snapped to 10 pixels.
qint64 pasteOffset(int target, qint64 centre)
{
    // It is the offset that is a multiple of 10, so each pasted tile keeps its alignment to the
    // 10-pixel grid. With target 300 and centre 119, 181 + 5 gives 186, and the integer division
    // leaves an offset of 180.
    return ((qint64(target) - centre + 5) / 10) * 10;
}

} // namespace

// The tile list is given the address of m_history, which is declared before it and so already
// constructed. The name registry and the process manager may be null: tracking is then skipped, or
// tiles get a null context.
Dashboard::Dashboard(QObject *parent, zel::NameRegistry *nameRegistry,
                     zel::ObjectFactoryRegistry *objectFactoryRegistry,
                     zel::ProcessManager *processManager, zel::HistoryManager *historyManager)
    : ZelObject(parent, nullptr)
    , m_objectFactoryRegistry(nullptr, objectFactoryRegistry)
    , m_nameRegistry(nameRegistry)
    , m_tiles(this, &m_history)
    , m_processManager(processManager)
    , m_historyManager(historyManager)
{
    // Kinds with other constructor arguments (buttons, graphs) add nearer factories of their
    // own when they arrive; every other kind is served by the one for Tile.
    m_objectFactoryRegistry.registerDefaultFactory<Tile, zel::ZelHistory *, zel::Context *>(
            &m_history, processManager ? processManager->context() : nullptr);
    m_objectFactoryRegistry
            .registerDefaultFactory<TileButton, zel::ZelHistory *, zel::ProcessManager *>(
                    &m_history, processManager);
    m_objectFactoryRegistry
            .registerDefaultFactory<TileGraph, zel::ZelHistory *, zel::NameRegistry *,
                                    zel::HistoryManager *>(&m_history, nameRegistry,
                                                           historyManager);
    m_tiles.setObjectOwnership(true);
    m_tiles.setElementType(&Tile::staticMetaObject);
    if (m_nameRegistry)
        m_nameRegistry->category<Dashboard>()->trackObject(this);
    m_history.setFactoryRegistry(&m_objectFactoryRegistry);
    setObjectHistory(&m_history);
}

Dashboard::~Dashboard()
{
    // The base class destructor runs after the members are gone, so the object must let go of
    // m_history here, while it still exists.
    setObjectHistory(nullptr);
    // The tiles go before the history and the registry that made them.
    m_tiles.clear();
}

void Dashboard::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    // Unlike the size and the border style, visibility leaves no record in the history, so showing
    // or hiding a dashboard is not an undo step.
    m_visible = visible;
    emit visibleChanged();
}

void Dashboard::setWidth(int width)
{
    if (m_width == width)
        return;
    // The equality check above keeps assignments without effect out of the history; the record
    // takes both the old and the new value.
    recordChange<Dashboard, "width">(m_width, width);
    m_width = width;
    emit widthChanged();
}

void Dashboard::setHeight(int height)
{
    if (m_height == height)
        return;
    recordChange<Dashboard, "height">(m_height, height);
    m_height = height;
    emit heightChanged();
}

void Dashboard::setBorderStyle(BorderStyle borderStyle)
{
    if (m_borderStyle == borderStyle)
        return;
    recordChange<Dashboard, "borderStyle">(m_borderStyle, borderStyle);
    m_borderStyle = borderStyle;
    emit borderStyleChanged();
}

// Returns the tiles in list order, back to front. The result is a separate list, so callers may
// change the tile list while they walk it.
QList<Tile *> Dashboard::tileList() const
{
    QList<Tile *> tiles;
    tiles.reserve(m_tiles.size());
    for (QObject *object : m_tiles.objects()) {
        if (auto *tile = qobject_cast<Tile *>(object))
            tiles.append(tile);
    }
    return tiles;
}

void Dashboard::clear()
{
    m_tiles.clear();
}

MoveSnapshot Dashboard::moveObjectsBegin() const
{
    MoveSnapshot snapshot;
    for (Tile *tile : tileList()) {
        if (tile->selected())
            snapshot.positions.insert(tile, QPoint(tile->x(), tile->y()));
    }
    return snapshot;
}

// x and y are the whole distance since moveObjectsBegin, not the step since the last call. A tile
// that started at 40 goes to 45 for x = 5 and then to 52 for x = 12, so repeated calls add up no
// error. The selection has to stay as it was at the snapshot, because a selected tile without an
// entry is taken to start at (0, 0).
void Dashboard::moveObjects(const MoveSnapshot &ms, int x, int y)
{
    const zel::ZelHistory::ClusterGuard cluster(&m_history);
    for (Tile *tile : tileList()) {
        if (!tile->selected())
            continue;
        const QPoint start = ms.positions.value(tile);
        tile->setX(clampToInt(qint64(start.x()) + x));
        tile->setY(clampToInt(qint64(start.y()) + y));
    }
}

void Dashboard::selectAll(bool select)
{
    for (Tile *tile : tileList())
        tile->setSelected(select);
}

// The corners may come in any order, as a rubber band can be drawn in any direction. A tile counts
// by its centre, borders included: at x 10 with width 25 the centre tested is 22. The result
// replaces the selection, since tiles outside the area are deselected.
void Dashboard::selectAllInArea(QPoint p1, QPoint p2)
{
    const int left = std::min(p1.x(), p2.x());
    const int right = std::max(p1.x(), p2.x());
    const int top = std::min(p1.y(), p2.y());
    const int bottom = std::max(p1.y(), p2.y());
    for (Tile *tile : tileList()) {
        const qint64 cx = qint64(tile->x()) + tile->width() / 2;
        const qint64 cy = qint64(tile->y()) + tile->height() / 2;
        tile->setSelected(cx >= left && cx <= right && cy >= top && cy <= bottom);
    }
}

void Dashboard::moveToFront()
{
    const zel::ZelHistory::ClusterGuard cluster(&m_history);
    const QList<QObject *> objects = m_tiles.objects();
    // The destination starts one past the last index and goes down with each tile moved. Walking
    // from the front backwards keeps the selected tiles in their mutual order, and each move
    // touches only positions from i upwards, so the indices still to be visited match the copied
    // list. With B and D selected, A B C D becomes A C B D.
    int destination = int(objects.size());
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
        auto *tile = qobject_cast<Tile *>(objects.at(i));
        if (tile && tile->selected())
            m_tiles.move(i, destination--);
    }
}

void Dashboard::moveToBack()
{
    const zel::ZelHistory::ClusterGuard cluster(&m_history);
    const QList<QObject *> objects = m_tiles.objects();
    // The mirror image of moveToFront: walking upwards, each move changes only positions up to i,
    // so later indices stay valid. With A and C selected, A B C D becomes A C B D.
    int destination = 0;
    for (int i = 0; i < objects.size(); ++i) {
        auto *tile = qobject_cast<Tile *>(objects.at(i));
        if (tile && tile->selected())
            m_tiles.move(i, destination++);
    }
}

QJsonValue Dashboard::copy()
{
    // String ids, so that references to named objects resolve in any dashboard of the project.
    zel::JsonContext context(&m_objectFactoryRegistry, m_nameRegistry, nullptr, true);
    // Tiles are written in list order, and paste appends them in the same order, so a copied group
    // keeps its stacking.
    QJsonArray tiles;
    for (Tile *tile : tileList()) {
        if (tile->selected())
            tiles.append(context.toJson(tile));
    }
    return QJsonObject { { QStringLiteral("tiles"), tiles } };
}

void Dashboard::paste(const QJsonValue &json, int x, int y)
{
    zel::JsonContext context(&m_objectFactoryRegistry, m_nameRegistry, nullptr, false);
    const zel::ZelHistory::ClusterGuard cluster(&m_history);
    // JSON that is not an object with "tiles" leaves the dashboard as it is, including the
    // selection, which is dropped only after this check.
    if (!json.isObject() || !json.toObject().contains(QLatin1String("tiles")))
        return;
    selectAll(false);

    QList<Tile *> created;
    const QJsonArray array = json.toObject().value(QLatin1String("tiles")).toArray();
    for (const QJsonValue &element : array) {
        QObject *object = context.constructFromJson(QString(), element, &m_tiles,
                                                    &Tile::staticMetaObject);
        // Only tiles may enter the list; any other object that was built is deleted here, and
        // deleting a null result does nothing.
        if (auto *tile = qobject_cast<Tile *>(object))
            created.append(tile);
        else
            delete object;
    }

    qint64 dx = 0;
    qint64 dy = 0;
    // The group is moved only if both coordinates are non-zero; otherwise, as with the default
    // arguments, the tiles keep the positions stored in the JSON. The bounds cover the whole group
    // before any tile moves, so one common offset preserves the arrangement. A single tile at x
    // 100 with width 40 has its centre at 119; pasted at 300 it moves by 180 to 280.
    if (x != 0 && y != 0 && !created.isEmpty()) {
        Bounds bounds;
        for (const Tile *tile : std::as_const(created))
            bounds.add(tile);
        dx = pasteOffset(x, bounds.centreX());
        dy = pasteOffset(y, bounds.centreY());
    }
    for (Tile *tile : std::as_const(created)) {
        tile->setSelected(true);
        tile->setX(clampToInt(tile->x() + dx));
        tile->setY(clampToInt(tile->y() + dy));
        m_tiles.append(tile);
    }
}

void Dashboard::deleteSelection()
{
    const zel::ZelHistory::ClusterGuard cluster(&m_history);
    // Runs from the end because a removal shifts the indices behind it; those still to be visited
    // stay valid.
    for (int i = m_tiles.size() - 1; i >= 0; --i) {
        auto *tile = qobject_cast<Tile *>(m_tiles.get(i));
        if (tile && tile->selected())
            m_tiles.remove(i);
    }
}

void Dashboard::removeTile(Tile *tile)
{
    // Without the cluster the tile's destruction, which opens one of its own, would be an undo
    // step apart from the list's record: one undo would bring back a tile outside the list.
    const zel::ZelHistory::ClusterGuard cluster(&m_history);
    m_tiles.removeOne(tile);
}

// Builds one tile and puts it at the end of the list, in front of the others. Returns null, with
// the list unchanged, if the JSON does not yield a tile.
Tile *Dashboard::createTile(const QJsonValue &json)
{
    zel::JsonContext context(&m_objectFactoryRegistry, m_nameRegistry, nullptr, false);
    QObject *object =
            context.constructFromJson(QString(), json, &m_tiles, &Tile::staticMetaObject);
    auto *tile = qobject_cast<Tile *>(object);
    if (!tile) {
        delete object;
        return nullptr;
    }
    m_tiles.append(tile);
    return tile;
}

QString Dashboard::freeGraphName(const QString &title) const
{
    return TileGraph::freeName(m_nameRegistry, title);
}

// Moves all tiles so that the leftmost and topmost edges lie at 0, then fits the canvas to the
// union. Tiles covering 30 to 129 and 200 to 249 move to 0 and 170, and the width becomes 220. The
// bounds are complete before the first move and are not updated by it. Without tiles the canvas
// becomes 0 by 0.
void Dashboard::shrinkWrap()
{
    Bounds bounds;
    const QList<Tile *> tiles = tileList();
    for (const Tile *tile : tiles)
        bounds.add(tile);
    if (!bounds.empty) {
        for (Tile *tile : tiles) {
            tile->setX(clampToInt(tile->x() - bounds.left));
            tile->setY(clampToInt(tile->y() - bounds.top));
        }
    }
    setWidth(clampToInt(bounds.width()));
    setHeight(clampToInt(bounds.height()));
}

QRect Dashboard::boundingRect() const
{
    Bounds bounds;
    for (const Tile *tile : tileList())
        bounds.add(tile);
    return bounds.rect();
}

QJsonValue Dashboard::toJson(zel::JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("tiles"), m_tiles.toJson(context));
    // fromJson reads this number back to decide whether the layout needs an upgrade.
    json.insert(QStringLiteral("version"), context->jsonVersion());
    json.insert(QStringLiteral("name"), objectName());
    json.insert(QStringLiteral("visible"), m_visible);
    json.insert(QStringLiteral("width"), m_width);
    json.insert(QStringLiteral("height"), m_height);
    json.insert(QStringLiteral("borderStyle"), int(m_borderStyle));
    return json;
}

void Dashboard::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    // The tiles are made with this dashboard's factories, and so join its history.
    zel::JsonContext child(context);
    child.setFactoryRegistry(&m_objectFactoryRegistry);
    const zel::ZelHistory::ClusterGuard cluster(&m_history);
    const QJsonObject object = json.toObject();

    // The dashboard's own version wins; the one of the surrounding document serves when it has
    // none. The child context must carry it before the tiles are read.
    const int version =
            Tile::wholeNumber(object.value(QLatin1String("version")), context->jsonVersion());
    child.setJsonVersion(version);
    const QJsonValue tiles = object.value(QLatin1String("tiles"));
    if (tiles.isArray())
        m_tiles.fromJson(tiles, &child);
    // Needs the tiles in place, since it works on their positions and sizes. The fields read below
    // keep their current value where the JSON has none.
    upgradeLayout(version);

    setObjectName(object.value(QLatin1String("name")).toString(objectName()));
    setVisible(object.value(QLatin1String("visible")).toBool(m_visible));
    setWidth(Tile::wholeNumber(object.value(QLatin1String("width")), m_width));
    setHeight(Tile::wholeNumber(object.value(QLatin1String("height")), m_height));
    // Stored as it stands: a style this version does not know survives a load and a save.
    setBorderStyle(BorderStyle(
            Tile::wholeNumber(object.value(QLatin1String("borderStyle")), int(m_borderStyle))));

    // A freshly read dashboard offers no undo step.
    m_history.clear();
}

void Dashboard::upgradeLayout(int version)
{
    const QList<Tile *> tiles = tileList();
    const int current = zel::JsonContext::CurrentJsonVersion;
    // Tiles are placed left to right with a margin of 10 around and between them, and a new row
    // starts where a tile would pass 1800. Widths of 1000, 700 and 300 put the first at x 10 and
    // the second at 1020; the third would reach 2030, so it opens the next row at x 10, 10 pixels
    // below the tallest tile of the row before.
    if (version < RelayoutBelowVersion) {
        qDebug() << "[dashboard] Upgrading from version" << version << "to" << current;
        qint64 cursorX = RelayoutMargin;
        qint64 rowTop = RelayoutMargin;
        qint64 rowHeight = 0;
        for (Tile *tile : tiles) {
            if (cursorX + tile->width() > RelayoutRowWidth) {
                cursorX = RelayoutMargin;
                rowTop += rowHeight + RelayoutMargin;
                rowHeight = tile->height();
            } else {
                rowHeight = std::max<qint64>(rowHeight, tile->height());
            }
            tile->setX(clampToInt(cursorX));
            tile->setY(clampToInt(rowTop));
            cursorX += qint64(tile->width()) + RelayoutMargin;
        }
        return;
    }
    if (version >= ShiftBelowVersion)
        return;
    // Starting from 0 means only negative positions count, so a layout with blank space at its
    // left or top is not pulled in. With a minimum of -30, a tile at -30 goes to 0 and one at 50
    // goes to 80, which keeps their distances.
    int minX = 0;
    int minY = 0;
    for (const Tile *tile : tiles) {
        minX = std::min(minX, tile->x());
        minY = std::min(minY, tile->y());
    }
    if (minX == 0 && minY == 0)
        return;
    qInfo() << "[dashboard] Upgrading from" << version << "to" << current;
    for (Tile *tile : tiles) {
        tile->setX(clampToInt(qint64(tile->x()) - minX));
        tile->setY(clampToInt(qint64(tile->y()) - minY));
    }
}

QJSValue Dashboard::toScriptValue(zel::ScriptEngine *engine)
{
    return zel::jsEngineOf(engine)->toScriptValue(SDashboard(this));
}

QMetaType Dashboard::scriptType() const
{
    // Must name the type that toScriptValue wraps this dashboard in, so the two change together.
    return QMetaType::fromType<SDashboard>();
}
