/*
 * Shows a log as a table that loads its rows on demand, and exports it as CSV. TileLog builds a
 * TileLogTableModel for its log; the model uses row n for log id n + 1 and counts rows by the
 * highest id it knows, not by what it has loaded. A view asking data() for an uncached row makes
 * the Fetcher gather ids, read them in runs and hand the rows back through storeFetched(), whose
 * dataChanged makes the view ask again. A regular poll of the last log entry adds new rows.
 */
#include "app/dashboard/tilelog.h"

#include "zel/core/io/continuation.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/utils/csvwriter.h"
#include "zel/utils/debuglogmodel.h"

#include <QDir>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <limits>

namespace {

// Milliseconds to wait after the first request, so that the cells a view asks for in one pass end
// up in one fetch.
constexpr int GatherMs = 10;

const zel::JsonTypeRegistration<TileLog> s_tileLogType(QStringLiteral("TileLog"));

const QString DefaultTitlebarColor = QStringLiteral("Titlebar");
const QString DefaultTitleTextColor = QStringLiteral("Titlebar Text");

// A log id as a row carries it: a positive integer that fits 64 bits. Texts, fractions and
// other kinds are no id.
bool logId(const QVariant &value, qint64 *id)
{
    bool ok = false;
    qint64 number = 0;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
        number = value.toLongLong(&ok);
        break;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // An unsigned value above the qint64 maximum, such as 2^63, would turn negative in the
        // cast below, so this test refuses it. On refusal `*id` is left alone.
        ok = value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
        number = qint64(value.toULongLong());
        break;
    default:
        return false;
    }
    if (!ok || number <= 0)
        return false;
    *id = number;
    return true;
}

// Qt counts rows in int, so an id such as 3,000,000,000 gives 2,147,483,647.
int clampedRow(qint64 value)
{
    return int(std::min<qint64>(value, INT_MAX));
}

} // namespace

Fetcher::Fetcher(TileLogTableModel *model) : m_model(model) { }

// data() calls this for each uncached cell, so the same id arrives several times; the set keeps it
// once and the flag starts one timer per batch. Ids of the last batch stay refused until the next
// batch replaces them, so a row the log did not deliver is not asked for again at each repaint in
// between.
void Fetcher::request(qint64 id)
{
    if (m_inFlightIds.contains(id))
        return;
    m_requestedIds.insert(id);
    if (m_fetchScheduled)
        return;
    m_fetchScheduled = true;
    QTimer::singleShot(GatherMs, this, &Fetcher::fetch);
}

void Fetcher::fetch()
{
    QList<qint64> ids(m_requestedIds.cbegin(), m_requestedIds.cend());
    std::sort(ids.begin(), ids.end());
    zel::LogModel *log = m_model->m_logModel;
    TileLogTableModel *model = m_model;
    // Reads the ids from `start` up to but not including `end`. The context is the Fetcher, which
    // the model owns, so it does not outlive the model the callback points to.
    const auto closeRun = [this, log, model](qint64 start, qint64 end) {
        if (end <= start)
            return;
        zel::onFinished(log->browse(start, end), this,
                        [model, start, end](zel::LogReadResult result) {
                            model->storeFetched(start, end, result);
                        });
    };
    bool open = false;
    qint64 start = 0;
    qint64 end = 0;
    // Consecutive ids are joined into one read. With 3, 4, 5 and 9, the 9 differs from `end` = 6,
    // so browse(3, 6) goes out and a new run starts; the last run, browse(9, 10), is closed after
    // the loop.
    for (const qint64 id : std::as_const(ids)) {
        if (!open) {
            open = true;
            start = id;
        } else if (id != end) {
            closeRun(start, end);
            start = id;
        }
        end = id + 1;
    }
    if (open)
        closeRun(start, end);
    m_inFlightIds = std::move(m_requestedIds);
    // A moved-from set may still hold elements, so it is cleared before new requests come in.
    m_requestedIds.clear();
    m_fetchScheduled = false;
}

TileLogTableModel::TileLogTableModel(zel::LogModel *logModel)
    : m_logModel(logModel), m_fetcher(std::make_unique<Fetcher>(this))
{
    connect(&m_pollTimer, &QTimer::timeout, this, &TileLogTableModel::fetchMoreData);
    m_pollTimer.start(PollIntervalMs);
}

TileLogTableModel::~TileLogTableModel()
{
    m_pollTimer.stop();
}

int TileLogTableModel::rowCount(const QModelIndex &parent) const
{
    // A table: rows only under the root, as the model tester insists.
    if (parent.isValid() || m_lastId < 0)
        return 0;
    return clampedRow(m_lastId);
}

int TileLogTableModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return ColumnCount;
}

QVariant TileLogTableModel::data(const QModelIndex &index, int role) const
{
    // Only the display role: the cells carry no size hints, fonts or colours, and a view asking
    // for those must not start fetches.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 || index.column() < 0
        || index.model() != this)
        return {};
    const qint64 id = qint64(index.row()) + 1;
    const auto it = m_rowCache.constFind(id);
    if (it == m_rowCache.cend()) {
        m_fetcher->request(id);
        return QString();
    }
    return it->value(index.column());
}

QVariant TileLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    Q_UNUSED(orientation)
    Q_UNUSED(role)
    switch (section) {
    case 0:
        return QStringLiteral("ID");
    case 1:
        return QStringLiteral("Timestamp (UTC)");
    case 2:
        return QStringLiteral("SystemId");
    case 3:
        return QStringLiteral("Username");
    case 4:
        return QStringLiteral("Description");
    default:
        return {};
    }
}

QHash<int, QByteArray> TileLogTableModel::roleNames() const
{
    return { { Qt::DisplayRole, QByteArrayLiteral("display") } };
}

// Starts the table off with the newest entries. Once the cache holds a row this does nothing, and
// older rows come in through data().
void TileLogTableModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_rowCache.isEmpty() || !m_logModel)
        return;
    zel::onFinished(m_logModel->browseLast(FirstPageRows), this,
                    [this](zel::LogReadResult result) { storeFirstPage(result); });
}

void TileLogTableModel::fetchMoreData()
{
    if (!m_logModel)
        return;
    // The last entry alone is enough, as its id tells how far the log has grown.
    zel::onFinished(m_logModel->browseLast(1), this,
                    [this](zel::LogReadResult result) { takeNewRows(result); });
}

// The first column is both the id and the cache key. A row without a usable id is dropped, and
// false tells the caller that `*id` was not set.
bool TileLogTableModel::cacheRow(const QVariantList &row, qint64 *id)
{
    if (row.isEmpty() || !logId(row.first(), id))
        return false;
    m_rowCache.insert(*id, row);
    return true;
}

void TileLogTableModel::storeFetched(qint64 start, qint64 end, const zel::LogReadResult &result)
{
    const auto *rows = std::get_if<zel::LogRows>(&result);
    if (!rows || rows->isEmpty())
        return;
    for (const QVariantList &row : *rows) {
        qint64 id = 0;
        cacheRow(row, &id);
    }
    // Ids become rows by subtracting 1, and `end` is exclusive, hence end - 2: a run from 3 to 6
    // covers ids 3 to 5 and rows 2 to 4. The whole run is announced even if the log returned only
    // part of it.
    const int first = clampedRow(std::max<qint64>(start - 1, 0));
    const int last = clampedRow(end - 2);
    if (last < first)
        return;
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1), {});
}

void TileLogTableModel::storeFirstPage(const zel::LogReadResult &result)
{
    const auto *rows = std::get_if<zel::LogRows>(&result);
    if (!rows)
        return;
    // A reset, because the row count can jump from nothing to the last id. Taking the maximum
    // keeps a higher id that a poll has already brought in.
    beginResetModel();
    for (const QVariantList &row : *rows) {
        qint64 id = 0;
        if (cacheRow(row, &id))
            m_lastId = std::max(m_lastId, id);
    }
    endResetModel();
}

void TileLogTableModel::takeNewRows(const zel::LogReadResult &result)
{
    const auto *rows = std::get_if<zel::LogRows>(&result);
    if (!rows || rows->isEmpty() || rows->last().isEmpty())
        return;
    qint64 id = 0;
    if (!logId(rows->last().first(), &id) || id <= m_lastId)
        return;
    // This takes over the new count only; the entry is not cached, so its cells are fetched like
    // others when shown. With 100 rows and a new id of 103, rows 100 to 102 are inserted.
    // m_lastId, which rowCount() reads, has to change between the begin and end calls.
    const int oldCount = rowCount();
    const int newCount = clampedRow(id);
    if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), oldCount, newCount - 1);
        m_lastId = id;
        endInsertRows();
    } else {
        // Past int range the view cannot show more rows; the id is known all the same.
        m_lastId = id;
    }
}

TileLog::TileLog(QObject *parent, zel::ZelHistory *history, zel::Context *context)
    : Tile(parent, history, context)
{
}

TileLog::~TileLog()
{
    completeOnce();
    // The settings are no edits and stay as they are; recording them here lets undo of the
    // deletion give back the log, the colours and the bindings on them.
    if (m_logModel) {
        recordExtRefChange(propertyIndex<TileLog, "logModel">(), m_logModel, nullptr);
        disconnect(m_logModel, &QObject::destroyed, this, &TileLog::logModelDestroyedHandler);
    }
    if (m_titlebarColor != DefaultTitlebarColor)
        recordChange(propertyIndex<TileLog, "titlebarColor">(), m_titlebarColor,
                     DefaultTitlebarColor);
    if (m_titleTextColor != DefaultTitleTextColor)
        recordChange(propertyIndex<TileLog, "titleTextColor">(), m_titleTextColor,
                     DefaultTitleTextColor);
    if (m_dataModel) {
        m_dataModel.reset();
        emit tableModelChanged();
    }
}

// A QObject that is no LogModel is kept and saved as well, but gets no table model. No undo step
// is recorded here; the destructor does that for the deletion.
void TileLog::setLogModel(QObject *logModel)
{
    if (m_logModel == logModel)
        return;
    if (m_logModel)
        disconnect(m_logModel, &QObject::destroyed, this, &TileLog::logModelDestroyedHandler);
    m_logModel = logModel;
    if (m_logModel)
        connect(m_logModel, &QObject::destroyed, this, &TileLog::logModelDestroyedHandler);
    auto *log = qobject_cast<zel::LogModel *>(m_logModel);
    std::unique_ptr<TileLogTableModel> model;
    if (log)
        model = std::make_unique<TileLogTableModel>(log);
    if (model || m_dataModel) {
        // The old model goes after the view has been told of the new one.
        std::unique_ptr<TileLogTableModel> old = std::move(m_dataModel);
        m_dataModel = std::move(model);
        emit tableModelChanged();
    }
    emit logModelChanged();
}

void TileLog::logModelDestroyedHandler(QObject *o)
{
    if (o != m_logModel)
        return;
    // QObject emits destroyed() from its own destructor, when the log's derived parts are already
    // gone, so the table model reading from it is dropped at once. It is reset before the signal,
    // so that a view reading the property again finds no model.
    if (m_dataModel) {
        m_dataModel.reset();
        emit tableModelChanged();
    }
    m_logModel = nullptr;
    emit logModelChanged();
}

void TileLog::setTitlebarColor(const QString &titlebarColor)
{
    if (m_titlebarColor == titlebarColor)
        return;
    m_titlebarColor = titlebarColor;
    emit titlebarColorChanged();
}

void TileLog::setTitleTextColor(const QString &titleTextColor)
{
    if (m_titleTextColor == titleTextColor)
        return;
    m_titleTextColor = titleTextColor;
    emit titleTextColorChanged();
}

void TileLog::exportAsCsv(const QString &fileName)
{
    auto *log = qobject_cast<zel::LogModel *>(m_logModel);
    if (!log)
        return;
    // No context object: the rows are written on the thread that delivers them (the log's
    // database thread), away from the GUI, and nothing of the tile is touched.
    log->browseLast(ExportRows).then(QtFuture::Launch::Sync, [fileName](zel::LogReadResult result) {
        if (const auto *error = std::get_if<QString>(&result)) {
            qWarning().noquote() << "[dashboard] Log export failed:" << *error;
            return;
        }
        // Local to the callback and without a parent, as the tile lives on the GUI thread. The
        // lambda has its own copy of the file name because exportAsCsv() may have returned by now.
        zel::CsvWriter writer(nullptr);
        writer.setClear(true);
        writer.setFileName(QUrl::fromLocalFile(fileName));
        if (!writer.open())
            return;
        // A row that does not reach the file (a full disk) ends the export; the writer has
        // said why, and the file is no complete copy.
        for (const QVariantList &row : std::get<zel::LogRows>(result)) {
            if (!writer.writeRow(row))
                return;
        }
        zel::DebugLogModel::logSavedFile(QStringLiteral("[dashboard] Log exported to %1")
                                                 .arg(QDir::toNativeSeparators(fileName)),
                                         fileName);
    });
}

QJsonValue TileLog::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    // The log is saved by id, which takes a context; without one an empty string is written.
    json.insert(QStringLiteral("logModel"),
                context && m_logModel ? context->objectToStrId(m_logModel) : QString());
    json.insert(QStringLiteral("titlebarColor"), m_titlebarColor);
    json.insert(QStringLiteral("titleTextColor"), m_titleTextColor);
    return json;
}

void TileLog::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    setTitlebarColor(object.value(QLatin1String("titlebarColor")).toString(m_titlebarColor));
    setTitleTextColor(object.value(QLatin1String("titleTextColor")).toString(m_titleTextColor));
    if (context) {
        // The log may be resolved after this call has returned and the tile is gone; the guarded
        // pointer is then null and nothing happens. Without a context the current log stays.
        const QPointer<TileLog> self(this);
        context->objectFromStrId(
                object.value(QLatin1String("logModel")).toString(),
                [self](QObject *resolved) {
                    if (self)
                        self->setLogModel(resolved);
                },
                false);
    }
}
