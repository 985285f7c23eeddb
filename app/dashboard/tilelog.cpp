#include "app/dashboard/tilelog.h"

#include "zel/core/io/continuation.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace {

constexpr int GatherMs = 10;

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

int clampedRow(qint64 value)
{
    return int(std::min<qint64>(value, INT_MAX));
}

} // namespace

Fetcher::Fetcher(TileLogTableModel *model) : m_model(model) { }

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
    zel::onFinished(m_logModel->browseLast(1), this,
                    [this](zel::LogReadResult result) { takeNewRows(result); });
}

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

