/*
 * Holds a table as a list of column objects and a list of value rows, and tells views and the disk
 * about each kind of change. An edit alters the two lists between Qt's begin and end signals, then
 * calls syncLater, which for a persisted table queues syncNow; that turns the whole model into
 * JSON and saves it. Loading goes the other way: fromJson takes the project's JSON or, for a
 * persisted table, the table file if it passes the checks of readTableFile. Rows may be shorter or
 * longer than the column list, so code that reads or shifts cells checks each row's own length.
 */
#include "zel/core/tables/basictablemodel.h"

#include "zel/core/tables/csvparser.h"
#include "zel/core/tables/table.h"
#include "zel/core/tables/tablecolumn.h"
#include "zel/math/math_utils.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/utils/csvwriter.h"
#include "zel/utils/file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace zel {

namespace {

    // The same name is what tableFileFault accepts as "@type", so the two strings have to change
    // together.
    const JsonTypeRegistration<BasicTableModel> s_type(QStringLiteral("zel::BasicTableModel"));

    // Relative to the config folder, with the ".." resolved by cleanPath: a base of "/a/config"
    // gives "/a/ZEL/tables".
    const QString TablesFolder = QStringLiteral("../ZEL/tables");

    // As many columns as a spreadsheet has.
    constexpr qsizetype MaxCsvColumns = 16384;

    // Why the table file's content cannot stand for the table, or empty when it can: one that
    // is no table file is passed over whole rather than read in part.
    QString tableFileFault(const QJsonObject &json)
    {
        // A missing "@type" is accepted; a present one must be this string. One that is no string
        // reads as empty text here and is refused too.
        const QJsonValue type = json.value(QLatin1String("@type"));
        if (!type.isUndefined() && type.toString() != QLatin1String("zel::BasicTableModel"))
            return QStringLiteral("\"@type\" is \"%1\", not \"zel::BasicTableModel\"")
                .arg(type.toString());
        const QJsonValue data = json.value(QLatin1String("data"));
        // A missing key gives an undefined value, which is no array, so a file without "data" is
        // refused as well. The same holds for "headers" below.
        if (!data.isArray())
            return QStringLiteral("\"data\" is not a list of rows");
        for (const QJsonValue &row : data.toArray()) {
            if (!row.isArray())
                return QStringLiteral("\"data\" is not a list of rows");
        }
        const QJsonValue headers = json.value(QLatin1String("headers"));
        if (!headers.isArray())
            return QStringLiteral("\"headers\" is not a list of columns");
        // The two accepted forms are the ones fromJson can read: a string is just a column name,
        // an object goes through the context. An empty list passes, as a table may have no
        // columns.
        for (const QJsonValue &header : headers.toArray()) {
            if (!header.isObject() && !header.isString())
                return QStringLiteral("\"headers\" is not a list of columns");
        }
        return QString();
    }

    // The content of the table file at `path` when there is one that can stand for the table.
    // A file that exists but cannot is named in a warning: the project's copy is used, and the
    // file is replaced at the table's next change.
    bool readTableFile(const QString &path, QJsonObject *json)
    {
        // `json` is written only on success, so the caller's object stays as it was when false is
        // returned. A file that does not exist is no fault and gives no warning: a table that was
        // never saved has none.
        QFile file(path);
        if (!file.exists())
            return false;
        QString fault;
        if (!file.open(QIODevice::ReadOnly)) {
            fault = file.errorString();
        } else {
            const QByteArray bytes = file.readAll();
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
            // Tested before the parse error, because empty input fails to parse as well and would
            // be reported less clearly.
            if (bytes.isEmpty())
                fault = QStringLiteral("the file is empty");
            else if (error.error != QJsonParseError::NoError)
                fault = QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset);
            else if (!document.isObject())
                fault = QStringLiteral("it holds no JSON object");
            else
                fault = tableFileFault(document.object());
            if (fault.isEmpty())
                *json = document.object();
        }
        if (fault.isEmpty())
            return true;
        qWarning().noquote() << "[table]" << path << ":" << fault
                             << "- the table is read from the project";
        return false;
    }

} // namespace

// The owner is also the QObject parent. As a member of BasicTable the model is destroyed before
// the owner's QObject base, and so has left the list of children by the time that base deletes
// them.
BasicTableModel::BasicTableModel(Table *owner)
    : QAbstractTableModel(owner)
    , m_owner(owner)
{
}

// Writes a save still waiting for the event loop, whose timer dies with the model. The Table part
// of the owner outlives its member, so the name and the columns, which are children of the table,
// can still be read here. The columns are left to the table to delete.
BasicTableModel::~BasicTableModel()
{
    syncNow();
}

// Only sets the flag and announces it; no save is scheduled here.
void BasicTableModel::setPersisted(bool persisted)
{
    if (m_persisted == persisted)
        return;
    m_persisted = persisted;
    emit persistedChanged();
}

int BasicTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat model: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BasicTableModel::columnCount(const QModelIndex &parent) const
{
    // Counts the column objects, not the cells. Cells of a row beyond the last column stay stored
    // and are exported, but views do not see them.
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant BasicTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    // value() gives an invalid QVariant for a cell the row does not reach: with the row [1, 2],
    // column 2 reads as invalid instead of running past the end.
    const QVariant cell = m_rows.value(index.row()).value(index.column());
    TableColumn *column = m_columns.value(index.column());
    switch (role) {
    case DisplayRole:
        return column ? QVariant(column->valueToDisplay(cell)) : QVariant();
    case ValueRole:
        return cell;
    case TableColumnRole:
        return QVariant::fromValue(column);
    default:
        return QVariant();
    }
}

bool BasicTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // An invalid index has row and column -1 and is refused here. Only the display and value roles
    // can be written; Qt::EditRole, the default argument, ends in the false below.
    if (index.row() < 0 || index.column() < 0 || index.model() != this
        || index.row() >= m_rows.size())
        return false;
    QVariant newValue;
    if (role == DisplayRole) {
        TableColumn *column = m_columns.value(index.column());
        if (!column)
            return false;
        newValue = column->displayToValue(value.toString());
    } else if (role == ValueRole) {
        newValue = value;
    } else {
        return false;
    }

    QVariantList &row = m_rows[index.row()];
    // Fills a short row up to the edited column: writing column 3 of a row with one cell makes it
    // four cells long, the new ones invalid. The reference to the cell is taken afterwards, since
    // append may move the cells.
    while (row.size() <= index.column())
        row.append(QVariant());
    QVariant &cell = row[index.column()];
    // The type of the value passed in decides, not that of the converted one: a number typed as
    // text is stored (and saved) again even when the cell already holds that number.
    if (cell == newValue && cell.metaType() == value.metaType())
        return true;
    cell = newValue;
    // An empty role list means that all roles changed, which fits as the stored value and its
    // display text change together.
    emit dataChanged(index, index, {});
    syncLater();
    return true;
}

QVariant BasicTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers show the row's number counted from 0. A section without a column gives nullptr
    // from value(), hence no header text.
    switch (role) {
    case DisplayRole:
        if (orientation == Qt::Vertical)
            return QString::number(section);
        if (TableColumn *column = m_columns.value(section))
            return column->headerText();
        return QVariant();
    case ValueRole:
        return section;
    case TableColumnRole:
        if (orientation == Qt::Vertical)
            return QVariant();
        return QVariant::fromValue(m_columns.value(section));
    default:
        return QVariant();
    }
}

// The role is ignored: whatever it is, the value becomes the column's name.
bool BasicTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                    int)
{
    if (orientation != Qt::Horizontal)
        return false;
    TableColumn *column = m_columns.value(section);
    if (!column)
        return false;
    // The flag keeps columnRenamed from announcing the same rename a second time. It is cleared
    // before the signals go out, so that a rename made by one of their listeners is announced in
    // its turn.
    m_renaming = true;
    column->setName(value.toString());
    m_renaming = false;
    emit headerDataChanged(Qt::Horizontal, section, section);
    emit fieldsChanged();
    syncLater();
    return true;
}

bool BasicTableModel::insertRows(int row, int count, const QModelIndex &)
{
    // `row` may equal the number of rows, which appends. The new rows are empty lists, whose cells
    // read as invalid until setData fills them.
    if (row < 0 || row > m_rows.size() || count <= 0)
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_rows.insert(row, count, QVariantList());
    endInsertRows();
    syncLater();
    return true;
}

bool BasicTableModel::insertColumns(int column, int count, const QModelIndex &)
{
    if (column < 0 || column > m_columns.size() || count <= 0)
        return false;
    beginInsertColumns(QModelIndex(), column, column + count - 1);
    for (int i = 0; i < count; ++i) {
        // Named before it enters m_columns, so columnRenamed does not find it and stays silent.
        // Columns inserted together all get the same name, and columnIndex finds the first of
        // them.
        TableColumn *newColumn = createColumn();
        newColumn->setName(QStringLiteral("New Column"));
        m_columns.insert(column + i, newColumn);
    }
    // Inserting one column at 1 turns [a, b] into [a, -, b], while [a] stays as it is because its
    // missing cells read as invalid anyway.
    for (QVariantList &row : m_rows) {
        // Only rows reaching past the insertion point shift; shorter rows stay short.
        if (row.size() > column)
            row.insert(column, count, QVariant());
    }
    endInsertColumns();
    emit fieldsChanged();
    syncLater();
    return true;
}

bool BasicTableModel::removeRows(int row, int count, const QModelIndex &)
{
    if (row < 0 || row >= m_rows.size() || count <= 0)
        return false;
    // A count reaching past the end is cut down: with 5 rows, removing 10 from row 3 removes 2.
    // The signal must name the range really removed.
    const int n = std::min<int>(count, int(m_rows.size()) - row);
    beginRemoveRows(QModelIndex(), row, row + n - 1);
    m_rows.remove(row, n);
    endRemoveRows();
    syncLater();
    return true;
}

bool BasicTableModel::removeColumns(int column, int count, const QModelIndex &)
{
    // Unlike removeRows, a range reaching past the last column is refused whole: with 4 columns,
    // removing 2 from column 3 changes nothing.
    if (column < 0 || count <= 0 || column + count > m_columns.size())
        return false;
    // Listeners of the begin signal still find the columns alive. From the first delete until the
    // list is cut, m_columns holds dangling pointers, so nothing may read it in between.
    beginRemoveColumns(QModelIndex(), column, column + count - 1);
    for (int i = column; i < column + count; ++i)
        delete m_columns.at(i);
    m_columns.remove(column, count);
    for (QVariantList &row : m_rows) {
        // A row may end inside the removed range: for a row of 3 cells, removing 2 columns from
        // column 2 takes out only 1 cell.
        if (row.size() > column)
            row.remove(column, std::min<qsizetype>(count, row.size() - column));
    }
    endRemoveColumns();
    emit fieldsChanged();
    syncLater();
    return true;
}

Qt::ItemFlags BasicTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> BasicTableModel::roleNames() const
{
    return { { DisplayRole, "display" },
             { ValueRole, "value" },
             { TableColumnRole, "tableColumn" } };
}

void BasicTableModel::clear()
{
    // A reset also works for a table that is already empty, where a row removal would have no
    // range to announce.
    beginResetModel();
    m_rows.clear();
    endResetModel();
    syncLater();
}

TableColumn *BasicTableModel::createColumn()
{
    // The table is the parent and deletes the column at the latest; the model deletes it earlier
    // when it drops it. The connections make a column's own changes reach the views and the table
    // file.
    auto *column = new TableColumn(m_owner);
    connect(column, &TableColumn::updateChanged, this, &BasicTableModel::tableColumnUpdated);
    connect(column, &TableColumn::syncLater, this, &BasicTableModel::syncLater);
    connect(column, &TableColumn::nameChanged, this, &BasicTableModel::columnRenamed);
    return column;
}

int BasicTableModel::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i)->name() == name)
            return i;
    }
    return -1;
}

int BasicTableModel::findRow(const QVariantMap &cond) const
{
    // Names that match no column are left out of the comparison: with only an "id" column, {id: 3,
    // size: 1} is looked up by id alone.
    QList<std::pair<int, QVariant>> pairs;
    for (auto it = cond.cbegin(); it != cond.cend(); ++it) {
        const int c = columnIndex(it.key());
        if (c >= 0)
            pairs.append({ c, it.value() });
    }
    // Without any pair to compare, `match` would stay true and row 0 would be returned for an
    // empty condition.
    if (pairs.isEmpty())
        return -1;
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariantList &row = m_rows.at(r);
        bool match = true;
        for (const auto &[c, value] : std::as_const(pairs)) {
            // A row too short for the column does not match, not even when an invalid value is
            // asked for.
            if (c >= row.size() || row.at(c) != value) {
                match = false;
                break;
            }
        }
        if (match)
            return r;
    }
    return -1;
}

void BasicTableModel::appendRow(const QVariantList &row)
{
    // The row is stored as given, whatever its length. Its index is the old row count, so both
    // ends of the announced range are `n`.
    const int n = int(m_rows.size());
    beginInsertRows(QModelIndex(), n, n);
    m_rows.append(row);
    endInsertRows();
    syncLater();
}

void BasicTableModel::tableColumnUpdated()
{
    // Works only as a slot: in a direct call sender() is null and nothing happens.
    QObject *from = sender();
    auto *column = qobject_cast<TableColumn *>(from);
    if (!column)
        return;
    const int c = int(m_columns.indexOf(column));
    if (c < 0) {
        qWarning() << "zel::BasicTableModel::tableColumnUpdated"
                   << "TableColumn not found" << column;
        return;
    }
    emit headerDataChanged(Qt::Horizontal, c, c);
    // The stored values are the same, only their text may differ, so just the display role is
    // announced. An empty table has no last row to build the range from.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, c), index(int(m_rows.size()) - 1, c), { Qt::DisplayRole });
}

void BasicTableModel::columnRenamed()
{
    // A rename from the column's own property dialog must reach views, `fields` and the table
    // file as one through setHeaderData does; columns not (yet) in the list are being built.
    if (m_renaming)
        return;
    const int c = int(m_columns.indexOf(qobject_cast<TableColumn *>(sender())));
    if (c < 0)
        return;
    emit headerDataChanged(Qt::Horizontal, c, c);
    emit fieldsChanged();
    syncLater();
}

void BasicTableModel::syncLater()
{
    // Changes made while a save is pending need no second one, because syncNow writes the state
    // found when it runs. Loading is left out, as it would only write back what was just read.
    if (!m_persisted || m_savePending || m_loading)
        return;
    m_savePending = true;
    // A zero timer fires once control is back in the event loop, so a loop that appends 1000 rows
    // leads to one save. With the model as context, it does not fire after the model is gone.
    QTimer::singleShot(0, this, &BasicTableModel::syncNow);
}

void BasicTableModel::syncNow()
{
    // Called by the timer and by the destructor; whichever comes second finds nothing pending.
    if (!m_persisted || !m_savePending)
        return;
    m_savePending = false;
    const QString path = tableFilePath();
    if (path.isEmpty())
        return;
    // The registry is declared first because the context is given its address and must be
    // destroyed before it. A context made for each save keeps the file independent of the
    // project's.
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    // Written beside the file and moved over it: a save cut off by a crash or a full disk
    // leaves the last good table.
    const QJsonValue json = context.toJson(this);
    if (!json.isObject())
        return;
    const QByteArray bytes = QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented);
    File::secureSave(path, QString::fromUtf8(bytes));
}

QString BasicTableModel::tableFilePath() const
{
    // Called from the destructor as well: no virtual call on the owner.
    const QString name = m_owner->Table::name();
    // A name with a separator would need (or escape into) other folders; an empty one would
    // make every unnamed table share one file.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(u'\0')))
        return QString();
    const QString base = File::appConfigPath();
    // Runs on each call with a usable name, on loading as well as on saving, so the folder exists
    // even before the first save.
    QDir(base).mkpath(TablesFolder);
    const QString folder = QDir::cleanPath(base + QLatin1Char('/') + TablesFolder);
    // Only the file name goes through arg(), so a "%1" in the config path is not replaced.
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + TablesFolder
                                         + QStringLiteral("/%1.json").arg(name));
    // The path is compared after cleaning, when any ".." is resolved. The slash matters: without
    // it a sibling such as "tables2" would count as inside the folder.
    if (!path.startsWith(folder + QLatin1Char('/')))
        return QString();
    return path;
}

void BasicTableModel::exportCsv(const QString &path, const QVariantMap &options)
{
    // Without the option the file is started anew with a header line. When appending, only rows
    // are written, as the file is taken to have its header already.
    const bool append = options.value(QStringLiteral("append")).toBool();
    CsvWriter writer;
    writer.setFileName(QUrl::fromLocalFile(path));
    writer.setClear(!append);
    // One log line for a file that cannot be opened, not one per row.
    if (!writer.open())
        return;
    if (!append) {
        QVariantList header;
        for (const TableColumn *column : std::as_const(m_columns))
            header.append(column->unitHeaderText());
        writer.writeRow(header);
    }
    for (const QVariantList &row : std::as_const(m_rows))
        writer.writeRow(row);
    writer.close();
}

void BasicTableModel::importCsv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[table]" << file.fileName() << ":" << file.errorString();
        return;
    }
    // The decoder drops a leading byte order mark, which would otherwise become part of the first
    // column's name.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(file.readAll());
    // Read on all the same: a spreadsheet's legacy encoding mostly differs in a few letters.
    if (decoder.hasError()) {
        qWarning().noquote() << "[table]" << file.fileName()
                             << ": not UTF-8 text; unreadable bytes are read as U+FFFD";
    }
    const QList<CsvRecord> lines = parseCsvRecords(text);
    // Every column is an object of its own: a long header line would cost gigabytes.
    if (!lines.isEmpty() && lines.first().size() > MaxCsvColumns) {
        qWarning().noquote() << "[table]" << file.fileName() << ":" << lines.first().size()
                             << "columns, more than" << MaxCsvColumns << "- nothing is imported";
        return;
    }

    // A file without any text has no lines: the columns then stay and only the rows are removed.
    beginResetModel();
    if (!lines.isEmpty()) {
        QHash<QString, TableColumn *> existing;
        for (TableColumn *column : std::as_const(m_columns))
            existing.insert(column->name(), column);

        QList<TableColumn *> columns;
        for (const CsvField &header : lines.first()) {
            const QString &field = header.text;
            QString name = field;
            QString unit;
            TableColumn::splitUnitHeader(field, &name, &unit);
            // take() hands out each old column once. With one column "a" and the header line
            // "a,a", the first field keeps that column and the second gets a new one.
            if (TableColumn *column = existing.take(name)) {
                columns.append(column);
                continue;
            }
            TableColumn *column = createColumn();
            column->setName(name);
            column->setUnit(unit);
            columns.append(column);
        }
        // Columns not taken over go now, also one hidden behind a later one of the same name.
        for (TableColumn *column : std::as_const(m_columns)) {
            if (!columns.contains(column))
                delete column;
        }
        m_columns = columns;
    }

    m_rows.clear();
    // Starts at 1 because the first line has become the columns.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QVariantList row;
        row.reserve(lines.at(i).size());
        // Only bare fields are numbers: the writer quotes every text, also one like "007".
        for (const CsvField &field : lines.at(i))
            row.append(field.quoted ? QVariant(field.text) : Math::maybeConvert(field.text));
        m_rows.append(row);
    }
    endResetModel();
    syncLater();
    emit fieldsChanged();
}

QJsonValue BasicTableModel::toJson(JsonContext *context)
{
    QJsonArray data;
    // Each row keeps its own length; an invalid cell is written as null, so the cells behind it
    // keep their columns.
    for (const QVariantList &row : std::as_const(m_rows))
        data.append(QJsonArray::fromVariantList(row));
    QJsonArray headers;
    for (TableColumn *column : std::as_const(m_columns))
        headers.append(context->toJson(column));
    QJsonObject json;
    json.insert(QStringLiteral("data"), data);
    json.insert(QStringLiteral("headers"), headers);
    json.insert(QStringLiteral("persisted"), m_persisted);
    return json;
}

void BasicTableModel::fromJson(const QJsonValue &json, JsonContext *context)
{
    // Stops the saves that building the columns could request through their signals.
    m_loading = true;
    beginResetModel();
    // The old columns are kept aside and deleted only when m_columns holds the new ones, so the
    // list does not point at deleted objects.
    const QList<TableColumn *> previous = m_columns;
    m_columns.clear();
    m_rows.clear();

    // Read from the JSON passed in, not from the table file, since it decides whether that file is
    // opened at all. When the key is missing, the present setting stays.
    const bool persisted = json[QLatin1String("persisted")].toBool(m_persisted);
    QJsonValue source = json;
    std::unique_ptr<JsonContext> fileContext;
    if (persisted) {
        const QString path = tableFilePath();
        QJsonObject stored;
        if (!path.isEmpty() && readTableFile(path, &stored)) {
            qDebug() << "zel::BasicTableModel::fromJson"
                     << "Loading persistent table from: " << path;
            // Rows and columns are taken from the same source, never mixed: either both from the
            // file or both from the project.
            source = stored;
            // The file's "@id"s are its own: they must not name, or wait in for, objects of
            // the project being read.
            fileContext.reset(context->newContext());
            context = fileContext.get();
        }
    }

    const QJsonArray data = source[QLatin1String("data")].toArray();
    for (const QJsonValue &row : data)
        m_rows.append(row.toArray().toVariantList());

    const QJsonArray headers = source[QLatin1String("headers")].toArray();
    for (const QJsonValue &header : headers) {
        TableColumn *column = createColumn();
        if (header.isString())
            column->setName(header.toString());
        else
            context->fromJson(column, header);
        m_columns.append(column);
    }
    qDeleteAll(previous);

    endResetModel();
    // Cleared before the signals, so that changes made by their listeners can be saved again.
    m_loading = false;
    emit fieldsChanged();
    setPersisted(persisted);
}

} // namespace zel
