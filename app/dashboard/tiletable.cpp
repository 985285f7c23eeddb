/*
 * Holds the table reference and the two title bar colours, with setters that only store and
 * signal. Because the setters record nothing, the destructor writes the history records itself,
 * one for each setting that differs from its default. JSON stores the table as an id, which a
 * context callback turns back into a pointer on loading.
 */
#include "app/dashboard/tiletable.h"

#include "zel/core/tables/table.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QPointer>

namespace {

const zel::JsonTypeRegistration<TileTable> s_tileTableType(QStringLiteral("TileTable"));

// These two texts must equal the member initialisers in the class; otherwise the destructor would
// record a change for a tile whose colours were never touched.
const QString DefaultTitlebarColor = QStringLiteral("Titlebar");
const QString DefaultTitleTextColor = QStringLiteral("Titlebar Text");

} // namespace

TileTable::TileTable(QObject *parent, zel::ZelHistory *history, zel::Context *context)
    : Tile(parent, history, context)
{
}

TileTable::~TileTable()
{
    completeOnce();
    // The settings are no edits and stay as they are; recording them here lets undo of the
    // deletion give back the table, the colours and the bindings on them.
    if (m_table) {
        // setTable() would not do here, since it leaves no record. The member keeps its pointer,
        // so the handler is detached by hand.
        recordExtRefChange(propertyIndex<TileTable, "table">(), m_table, nullptr);
        disconnect(m_table, &QObject::destroyed, this, &TileTable::tableDestroyedHandler);
    }
    // With a title bar colour of "Red" and the default text colour, one record is made, from "Red"
    // to "Titlebar".
    if (m_titlebarColor != DefaultTitlebarColor)
        recordChange(propertyIndex<TileTable, "titlebarColor">(), m_titlebarColor,
                     DefaultTitlebarColor);
    if (m_titleTextColor != DefaultTitleTextColor)
        recordChange(propertyIndex<TileTable, "titleTextColor">(), m_titleTextColor,
                     DefaultTitleTextColor);
}

void TileTable::setTable(zel::Table *table)
{
    if (m_table == table)
        return;
    // The old table is disconnected before the pointer is replaced; after that its address would
    // be lost.
    if (m_table)
        disconnect(m_table, &QObject::destroyed, this, &TileTable::tableDestroyedHandler);
    m_table = table;
    if (m_table)
        connect(m_table, &QObject::destroyed, this, &TileTable::tableDestroyedHandler);
    emit tableChanged();
}

void TileTable::tableDestroyedHandler(QObject *o)
{
    // Compares addresses only: when destroyed is emitted, the Table part of the object is already
    // gone.
    if (o != m_table)
        return;
    m_table = nullptr;
    emit tableChanged();
}

void TileTable::setTitlebarColor(const QString &titlebarColor)
{
    if (m_titlebarColor == titlebarColor)
        return;
    m_titlebarColor = titlebarColor;
    emit titlebarColorChanged();
}

void TileTable::setTitleTextColor(const QString &titleTextColor)
{
    if (m_titleTextColor == titleTextColor)
        return;
    m_titleTextColor = titleTextColor;
    emit titleTextColorChanged();
}

QJsonValue TileTable::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    json.insert(QStringLiteral("table"),
                context ? context->objectToIdValue(m_table) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("titlebarColor"), m_titlebarColor);
    json.insert(QStringLiteral("titleTextColor"), m_titleTextColor);
    return json;
}

void TileTable::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    if (context) {
        // Guards against a tile deleted before the table is resolved.
        const QPointer<TileTable> self(this);
        // An object of another type casts to null, which leaves the tile without a table.
        context->objectFromDynId(object.value(QLatin1String("table")), [self](QObject *resolved) {
            if (self)
                self->setTable(qobject_cast<zel::Table *>(resolved));
        });
    }
    // Falls back to the present colour only when the entry is missing or no string; an empty
    // string is taken over.
    setTitlebarColor(object.value(QLatin1String("titlebarColor")).toString(m_titlebarColor));
    setTitleTextColor(object.value(QLatin1String("titleTextColor")).toString(m_titleTextColor));
}
