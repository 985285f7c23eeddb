/*
 * Implements the Table interface on top of a BasicTableModel member that holds columns and rows.
 * Calls that take a condition let the model find one row and act on that row alone; without a
 * match they change nothing or return an empty result. Maps are keyed by column name, while the
 * model stores each row as a list in column order, so most of the work here is translating between
 * the two.
 */
#include "zel/core/tables/basictable.h"

#include "zel/core/tables/tablecolumn.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>

namespace zel {

namespace {

    // Registers the type under this name during static initialisation, before any code in main()
    // runs.
    const JsonTypeRegistration<BasicTable> s_type(QStringLiteral("zel::BasicTable"));

} // namespace

BasicTable::BasicTable(QObject *parent, zel::Context *context)
    : Table(parent, context)
    , m_model(this)
{
    // Passes the model's signal on as the table's own, so listeners need to know only the Table.
    connect(&m_model, &BasicTableModel::fieldsChanged, this, &Table::fieldsChanged);
}

BasicTable::~BasicTable() = default;

void BasicTable::insert(const QVariantList &values)
{
    m_model.appendRow(values);
}

void BasicTable::insert(const QVariantMap &row)
{
    QVariantList values;
    for (const TableColumn *column : m_model.tableColumns())
        values.append(row.value(column->name()));
    m_model.appendRow(values);
}

// Changes only the cells whose column is named in the data; a key present with an invalid value is
// still written, unlike an absent key.
void BasicTable::update(const QVariantMap &cond, const QVariantMap &data)
{
    const int r = m_model.findRow(cond);
    if (r < 0)
        return;
    const QList<TableColumn *> columns = m_model.tableColumns();
    for (int c = 0; c < columns.size(); ++c) {
        const auto it = data.constFind(columns.at(c)->name());
        if (it != data.constEnd())
            m_model.setData(m_model.index(r, c), it.value(), BasicTableModel::ValueRole);
    }
}

bool BasicTable::remove(const QVariantMap &cond)
{
    const int r = m_model.findRow(cond);
    if (r < 0)
        return false;
    m_model.removeRow(r);
    return true;
}

QList<TableColumn *> BasicTable::tableColumns()
{
    return m_model.tableColumns();
}

QStringList BasicTable::fields()
{
    QStringList names;
    for (const TableColumn *column : m_model.tableColumns())
        names.append(column->name());
    return names;
}

int BasicTable::count()
{
    return m_model.rowCount();
}

QVariantMap BasicTable::select(const QVariantMap &cond)
{
    const int r = m_model.findRow(cond);
    if (r < 0)
        return QVariantMap();
    const QVariantList &row = m_model.rows().at(r);
    const QList<TableColumn *> &columns = m_model.tableColumns();
    QVariantMap result;
    // A row may hold fewer cells than there are columns. With three columns and two cells the
    // result has two keys, and the third is absent rather than empty.
    const qsizetype n = std::min(row.size(), columns.size());
    for (qsizetype i = 0; i < n; ++i)
        result.insert(columns.at(i)->name(), row.at(i));
    return result;
}

// The result has one entry per row even for an unknown key: three rows then give three invalid
// values, so the length does not tell whether the column exists.
QVariantList BasicTable::column(const QString &key)
{
    const int c = m_model.columnIndex(key);
    QVariantList cells;
    cells.reserve(m_model.rows().size());
    for (const QVariantList &row : m_model.rows())
        cells.append(c < 0 ? QVariant() : row.value(c));
    return cells;
}

QVariantMap BasicTable::columns()
{
    const QList<TableColumn *> &columns = m_model.tableColumns();
    QVariantMap result;
    for (int c = 0; c < columns.size(); ++c) {
        QVariantList cells;
        cells.reserve(m_model.rows().size());
        // A cell beyond the end of a short row becomes an invalid value, which keeps the lists
        // equally long and aligned by row.
        for (const QVariantList &row : m_model.rows())
            cells.append(row.value(c));
        result.insert(columns.at(c)->name(), cells);
    }
    return result;
}

QList<QVariantList> BasicTable::rows()
{
    return m_model.rows();
}

void BasicTable::exportCsv(const QString &path, const QVariantMap &options)
{
    m_model.exportCsv(path, options);
}

void BasicTable::importCsv(const QString &path, const QVariantMap &)
{
    m_model.importCsv(path);
}

void BasicTable::clear()
{
    m_model.clear();
}

QJsonValue BasicTable::toJson(JsonContext *context)
{
    // Starts from the base class's object, so its entries stay beside the nested "model" that
    // fromJson() reads back.
    QJsonObject json = Table::toJson(context).toObject();
    json.insert(QStringLiteral("model"), context->toJson(&m_model));
    return json;
}

void BasicTable::fromJson(const QJsonValue &json, JsonContext *context)
{
    // The name first: the model finds the table file by it.
    Table::fromJson(json, context);
    context->fromJson(&m_model, json[QLatin1String("model")]);
}

} // namespace zel
