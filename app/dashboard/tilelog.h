#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"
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
class APP_DASHBOARD_EXPORT Fetcher : public QObject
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
class APP_DASHBOARD_EXPORT TileLogTableModel : public QAbstractTableModel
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

// A log (any object implementing zel::LogModel, the audit log providers in the system) shown as a
// scrolling table and exported to CSV. The tile refers to the log (not owned) and owns the
// table model its view shows, a new one per log, so that a new log starts with an empty cache;
// an object that is no log gets no table model. The log and the colours are no edits and are
// not recorded while editing; the deletion of the tile records them, so that undo of the
// deletion gives them back. No title bar of the base's kind. GUI thread only; the export
// writes on the thread that delivers the rows.
class APP_DASHBOARD_EXPORT TileLog : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QObject *logModel READ logModel WRITE setLogModel NOTIFY logModelChanged)
    Q_PROPERTY(QAbstractTableModel *dataModel READ dataModel NOTIFY tableModelChanged)
    Q_PROPERTY(QString titlebarColor READ titlebarColor WRITE setTitlebarColor NOTIFY
                   titlebarColorChanged)
    Q_PROPERTY(QString titleTextColor READ titleTextColor WRITE setTitleTextColor NOTIFY
                   titleTextColorChanged)

public:
    static constexpr int ExportRows = 1000000;

    Q_INVOKABLE TileLog(QObject *parent, zel::ZelHistory *history, zel::Context *context);
    ~TileLog() override;

    QObject *logModel() const { return m_logModel; }
    void setLogModel(QObject *logModel);
    QAbstractTableModel *dataModel() const { return m_dataModel.get(); }
    QString titlebarColor() const { return m_titlebarColor; }
    void setTitlebarColor(const QString &titlebarColor);
    QString titleTextColor() const { return m_titleTextColor; }
    void setTitleTextColor(const QString &titleTextColor);

    // Writes the newest million entries, oldest first and without a header line, to
    // `fileName` (replacing it), on the thread that delivers them; texts as they stand, with
    // CSV quoting only. Names the file in the messages ("[dashboard] Log exported to <path>",
    // with the way to its folder) when every row reached it; a failed read logs a warning and
    // writes nothing. Nothing happens without a log.
    Q_INVOKABLE void exportAsCsv(const QString &fileName);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void logModelChanged();
    void tableModelChanged();
    void titlebarColorChanged();
    void titleTextColorChanged();

private slots:
    void logModelDestroyedHandler(QObject *o);

private:
    QObject *m_logModel = nullptr;
    std::unique_ptr<TileLogTableModel> m_dataModel;
    QString m_titlebarColor = QStringLiteral("Titlebar");
    QString m_titleTextColor = QStringLiteral("Titlebar Text");
};
