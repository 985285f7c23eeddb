/*
 * Implements the state shared by all tile kinds. Each recorded property follows one path: compare,
 * record old and new value in the history, store, then notify. Loading from JSON and the
 * destructor use the same setters, so both are recorded as edits are. Property bindings live in a
 * separate list that is made on first request.
 */
#include "app/dashboard/tile.h"

#include "zel/core/script/propertybindinglist.h"
#include "zel/serialize/jsoncontext.h"

#include <algorithm>
#include <cmath>
#include <limits>

Tile::Tile(QObject *parent, zel::ZelHistory *history, zel::Context *context)
    : ZelObject(parent, history)
    , m_context(context)
{
}

Tile::~Tile()
{
    // Recorded after the kind's own defaults and before the destruction itself, so that undo
    // re-creates a default tile and then brings its geometry and title back.
    setX(0);
    setY(0);
    // Setters return early on an equal value, so only properties that differ from their defaults
    // are recorded here.
    setWidth(DefaultWidth);
    setHeight(DefaultHeight);
    setTitle(QString());
    setTitlebarVisible(true);
}

void Tile::setWidth(int width)
{
    if (m_width == width)
        return;
    // Clamped after the comparison: asking for 10 at 30 still records and notifies.
    width = std::max(width, MinimumSize);
    // Recorded before the assignment, while the field still holds the old value that undo needs.
    recordChange<Tile, "width">(m_width, width);
    m_width = width;
    emit widthChanged();
}

void Tile::setHeight(int height)
{
    if (m_height == height)
        return;
    // A request for 12 on a tile 100 high records 100 to 30 and stores 30.
    height = std::max(height, MinimumSize);
    recordChange<Tile, "height">(m_height, height);
    m_height = height;
    emit heightChanged();
}

void Tile::setX(int x)
{
    // Position has no limits, so negative coordinates are kept.
    if (m_x == x)
        return;
    recordChange<Tile, "x">(m_x, x);
    m_x = x;
    emit xChanged();
}

void Tile::setY(int y)
{
    if (m_y == y)
        return;
    recordChange<Tile, "y">(m_y, y);
    m_y = y;
    emit yChanged();
}

void Tile::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    recordChange<Tile, "title">(m_title, title);
    m_title = title;
    emit titleChanged();
}

void Tile::setTitlebarVisible(bool visible)
{
    if (m_titlebarVisible == visible)
        return;
    recordChange<Tile, "titlebarVisible">(m_titlebarVisible, visible);
    m_titlebarVisible = visible;
    emit titlebarVisibleChanged();
}

void Tile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    emit selectedChanged();
}

// Made on the first call and reused afterwards. Code that must not create a list reads the field
// instead, as completed() and toJson() do.
zel::PropertyBindingList *Tile::propertyBindingList()
{
    if (!m_propertyBindingList)
        m_propertyBindingList = zel::newPropertyBindingList(this, m_context);
    return m_propertyBindingList;
}

void Tile::completed()
{
    // Undo of the deletion fills the re-created tile's bindings from this snapshot.
    recordJsonTombstone(propertyIndex<Tile, "propertyBindingList">(), m_propertyBindingList);
}

QJsonValue Tile::toJson(zel::JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("width"), m_width);
    json.insert(QStringLiteral("height"), m_height);
    json.insert(QStringLiteral("x"), m_x);
    json.insert(QStringLiteral("y"), m_y);
    json.insert(QStringLiteral("title"), m_title);
    json.insert(QStringLiteral("titlebarVisible"), m_titlebarVisible);
    zel::writePropertyBindingList(context, json, m_propertyBindingList);
    return json;
}

void Tile::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    const QJsonObject object = json.toObject();
    // Missing or malformed values fall back to the current ones, which the setters then ignore. A
    // stored width of 10 is raised to 30.
    setWidth(wholeNumber(object.value(QLatin1String("width")), m_width));
    setHeight(wholeNumber(object.value(QLatin1String("height")), m_height));
    setX(wholeNumber(object.value(QLatin1String("x")), m_x));
    setY(wholeNumber(object.value(QLatin1String("y")), m_y));
    setTitle(object.value(QLatin1String("title")).toString(m_title));
    setTitlebarVisible(object.value(QLatin1String("titlebarVisible")).toBool(m_titlebarVisible));
    zel::readPropertyBindingList(context, object, this);
    zel::readParameterMap(context, object, this);
}

int Tile::wholeNumber(const QJsonValue &value, int fallback)
{
    // A missing key gives an undefined value, which also ends here.
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // Checked before the cast, as converting an out-of-range double to int is undefined. Both int
    // limits are exact as doubles: 12.0 gives 12, while 12.5 and 3000000000 give the fallback.
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return fallback;
    return int(number);
}
