// The parts of EnumComponent that read its table and store the reference to it, defined with the
// tables, which sit above parameter components.
#include "zel/core/param/enumcomponent.h"

#include "zel/core/tables/table.h"
#include "zel/serialize/jsoncontext.h"

#include <QAbstractItemModel>
#include <QJsonObject>
#include <QPointer>

namespace zel {

// Moves the component's observation from the old table to the new one; null leaves it with no
// table and no connections. Setting the same table again does nothing, so no second set of
// connections is made.
void EnumComponent::setTable(Table *table)
{
    if (m_table == table)
        return;
    // Only the connections made here are cut, by their handles. If they stayed, changes of the old
    // table would go on scheduling updates of a component that no longer reads it.
    for (const QMetaObject::Connection &c : std::as_const(m_tableConnections))
        disconnect(c);
    m_tableConnections.clear();
    m_table = table;
    if (m_table) {
        // QObject emits destroyed from its own destructor, when the Table part is already gone, so
        // the handler must not call Table methods on the sender.
        m_tableConnections.append(connect(m_table, &QObject::destroyed, this,
                                          &EnumComponent::tableDestroyedHandler));
        if (QAbstractItemModel *model = m_table->model()) {
            m_tableConnections << connect(model, &QAbstractItemModel::dataChanged, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::rowsInserted, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::rowsMoved, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::rowsRemoved, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::headerDataChanged, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::columnsInserted, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::columnsMoved, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::columnsRemoved, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::modelReset, this,
                                          &EnumComponent::scheduleUpdate);
        }
    }
    emit tableChanged();
}

// Needs a table: m_table is used without a test, so callers have to check it first.
void EnumComponent::loadTableEntries()
{
    const int rows = m_table->count();
    QVariantList keys = m_table->column(m_keyField);
    QVariantList values = m_table->column(m_valueField);
    // Both lists are brought to the row count so that key and value of a row share an index. With
    // 3 rows and a column list of 2 entries, the third becomes an invalid variant; a longer list
    // is cut.
    keys.resize(rows);
    values.resize(rows);
    m_model->setEntries(std::move(keys), std::move(values));
}

QJsonValue EnumComponent::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("table"), context->objectToIdValue(m_table));
    json.insert(QStringLiteral("keyField"), m_keyField);
    json.insert(QStringLiteral("valueField"), m_valueField);
    return json;
}

void EnumComponent::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    // The callback holds a guarded pointer, not `this`, so it does nothing if the component is
    // deleted before it runs. An object that is not a Table casts to null, which clears the table.
    QPointer<EnumComponent> self(this);
    context->objectFromDynId(object.value(QStringLiteral("table")), [self](QObject *o) {
        if (self)
            self->setTable(qobject_cast<Table *>(o));
    });
    // A missing or non-string entry keeps the present field name.
    setKeyField(object.value(QStringLiteral("keyField")).toString(m_keyField));
    setValueField(object.value(QStringLiteral("valueField")).toString(m_valueField));
}

} // namespace zel
