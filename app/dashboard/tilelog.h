#pragma once

#include "zel/utils/logmodel.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <memory>

class TileLogTableModel;

// Gathers the row requests of one burst of painting for 10 ms and fetches them as ranges of
// consecutive ids, one query per range; ids already in flight are not asked for again. Owned by
// its model; GUI thread only.
class Fetcher : public QObject
{
    Q_OBJECT

public:
    explicit Fetcher(TileLogTableModel *model);

    void request(qint64 id);

private:
    void fetch();

    TileLogTableModel *m_model;
    QSet<qint64> m_requestedIds;
    QSet<qint64> m_inFlightIds;
    bool m_fetchScheduled = false;
};

// A read-only, five-column table over a log, loaded as the view asks: row r shows the entry with
// id r + 1, the row count is the highest id known (the log's ids run from 1 without gaps), rows
// arrive in the background and stay cached, and a poll every 2 s finds new entries. Every
// continuation is bound to the model or its fetcher, so results arriving after their end change
// nothing. GUI thread only.
class TileLogTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = 5;
    static constexpr int FirstPageRows = 50;
    static constexpr int PollIntervalMs = 2000;

    explicit TileLogTableModel(zel::LogModel *logModel);
    ~TileLogTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex &parent) override;
    QHash<int, QByteArray> roleNames() const override;

private slots:
    void fetchMoreData();

private:
    friend class Fetcher;

    void storeFetched(qint64 start, qint64 end, const zel::LogReadResult &result);
    void storeFirstPage(const zel::LogReadResult &result);
    void takeNewRows(const zel::LogReadResult &result);
    // Caches `row` under its id; false (and nothing cached) when its first value is no positive
    // 64-bit integer.
    bool cacheRow(const QVariantList &row, qint64 *id);

    zel::LogModel *m_logModel;
    QHash<qint64, QVariantList> m_rowCache;
    qint64 m_lastId = -1;
    std::unique_ptr<Fetcher> m_fetcher;
    QTimer m_pollTimer;
};

