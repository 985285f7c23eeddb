/*
 * Keeps which flowsheet page a tile shows, together with its scroll position, scale and look, and
 * passes changes to the undo history. The tile's title is derived from the page: setSheetSpace
 * sets it, and the page's nameChanged renews it through updateTitle. The page is only referenced;
 * when it is destroyed the reference is cleared. Loading and destruction use the same setters as
 * an edit.
 */
#include "app/dashboard/tileflowsheet.h"

#include "app/flowsheet/sheetspace.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QPointer>

#include <cmath>

namespace {

const zel::JsonTypeRegistration<TileFlowsheet>
        s_tileFlowsheetType(QStringLiteral("TileFlowsheet"));

template<zel::PropertyName Name, typename T>
bool recordedWrite(TileFlowsheet *tile, T &field, const T &value)
{
    // The comparison is exact, for doubles too. A true result tells the setter to emit, after the
    // field holds the new value.
    if (field == value)
        return false;
    tile->recordChange<TileFlowsheet, Name>(field, value);
    field = value;
    return true;
}

} // namespace

TileFlowsheet::TileFlowsheet(QObject *parent, zel::ZelHistory *history, zel::Context *context)
    : Tile(parent, history, context)
{
}

TileFlowsheet::~TileFlowsheet()
{
    completeOnce();
    // This also empties the title, through updateTitle. The calls below hand over each value that
    // is not at the default given here.
    setSheetSpace(nullptr);
    setTitlebarColor(QStringLiteral("Titlebar"));
    setTitleTextColor(QStringLiteral("Titlebar Text"));
    setXSheet(0);
    setYSheet(0);
    setScale(1.0);
    setShowGrid(false);
    setLocked(false);
}

void TileFlowsheet::setSheetSpace(SheetSpace *sheetSpace)
{
    if (m_sheetSpace == sheetSpace)
        return;
    recordExtRefChange(propertyIndex<TileFlowsheet, "sheetSpace">(), m_sheetSpace, sheetSpace);
    // The old page must be let go completely: after a switch from page A to B and back to A, a
    // connection left over would run updateTitle twice for each renaming of A.
    if (m_sheetSpace) {
        disconnect(m_sheetSpace, &QObject::destroyed, this,
                   &TileFlowsheet::sheetSpaceDestroyedHandler);
        disconnect(m_sheetSpace, &SheetSpace::nameChanged, this, &TileFlowsheet::updateTitle);
    }
    m_sheetSpace = sheetSpace;
    if (m_sheetSpace) {
        connect(m_sheetSpace, &QObject::destroyed, this,
                &TileFlowsheet::sheetSpaceDestroyedHandler);
        connect(m_sheetSpace, &SheetSpace::nameChanged, this, &TileFlowsheet::updateTitle);
    }
    // Done before the signal, so that receivers of sheetSpaceChanged find the title already
    // matching the new page.
    updateTitle();
    emit sheetSpaceChanged();
}

void TileFlowsheet::sheetSpaceDestroyedHandler(QObject *o)
{
    // The SheetSpace part is already destroyed when this signal arrives, so its name cannot be
    // read any more and only the address is compared.
    if (o != m_sheetSpace)
        return;
    // The title keeps the deleted page's name.
    m_sheetSpace = nullptr;
    emit sheetSpaceChanged();
}

void TileFlowsheet::updateTitle()
{
    setTitle(m_sheetSpace ? m_sheetSpace->name() : QString());
}

void TileFlowsheet::setTitlebarColor(const QString &titlebarColor)
{
    if (recordedWrite<"titlebarColor">(this, m_titlebarColor, titlebarColor))
        emit titlebarColorChanged();
}

void TileFlowsheet::setTitleTextColor(const QString &titleTextColor)
{
    if (recordedWrite<"titleTextColor">(this, m_titleTextColor, titleTextColor))
        emit titleTextColorChanged();
}

void TileFlowsheet::setXSheet(int xSheet)
{
    if (recordedWrite<"xSheet">(this, m_xSheet, xSheet))
        emit xSheetChanged();
}

void TileFlowsheet::setYSheet(int ySheet)
{
    if (recordedWrite<"ySheet">(this, m_ySheet, ySheet))
        emit ySheetChanged();
}

void TileFlowsheet::setScale(double scale)
{
    // A NaN is unequal even to itself, so it would pass the comparison in recordedWrite and be
    // recorded on every call. Infinities are refused as well.
    if (!std::isfinite(scale))
        return;
    if (recordedWrite<"scale">(this, m_scale, scale))
        emit scaleChanged();
}

void TileFlowsheet::setShowGrid(bool showGrid)
{
    if (recordedWrite<"showGrid">(this, m_showGrid, showGrid))
        emit showGridChanged();
}

void TileFlowsheet::setLocked(bool locked)
{
    if (recordedWrite<"locked">(this, m_locked, locked))
        emit lockedChanged();
}

QJsonValue TileFlowsheet::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    // The key is "sheet", while the property is named sheetSpace; fromJson reads the same key.
    json.insert(QStringLiteral("sheet"),
                context ? context->objectToIdValue(m_sheetSpace) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("titlebarColor"), m_titlebarColor);
    json.insert(QStringLiteral("titleTextColor"), m_titleTextColor);
    json.insert(QStringLiteral("xSheet"), m_xSheet);
    json.insert(QStringLiteral("ySheet"), m_ySheet);
    json.insert(QStringLiteral("scale"), m_scale);
    json.insert(QStringLiteral("showGrid"), m_showGrid);
    json.insert(QStringLiteral("locked"), m_locked);
    return json;
}

void TileFlowsheet::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    if (context) {
        // The QPointer covers a callback that runs after the tile is deleted. Once a page is
        // resolved, its name replaces the title the tile had. If none is resolved and the tile had
        // no page, setSheetSpace(nullptr) returns at once and the title stays as it was.
        const QPointer<TileFlowsheet> self(this);
        context->objectFromDynId(object.value(QLatin1String("sheet")), [self](QObject *resolved) {
            if (self)
                self->setSheetSpace(qobject_cast<SheetSpace *>(resolved));
        });
    }
    setTitlebarColor(object.value(QLatin1String("titlebarColor")).toString(m_titlebarColor));
    setTitleTextColor(object.value(QLatin1String("titleTextColor")).toString(m_titleTextColor));
    setXSheet(wholeNumber(object.value(QLatin1String("xSheet")), m_xSheet));
    setYSheet(wholeNumber(object.value(QLatin1String("ySheet")), m_ySheet));
    // As with the other look values, a missing or mistyped entry falls back to the current one, so
    // nothing is recorded for it.
    setScale(object.value(QLatin1String("scale")).toDouble(m_scale));
    setShowGrid(object.value(QLatin1String("showGrid")).toBool(m_showGrid));
    setLocked(object.value(QLatin1String("locked")).toBool(m_locked));
}
