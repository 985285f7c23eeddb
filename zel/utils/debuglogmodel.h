#pragma once

#include "zel_utils_export.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <deque>

namespace zel {

// One captured log message. Made by the message handler on the logging thread, then owned by the
// model, which deletes it when it filters it out, evicts it or is destroyed. Receivers of
// rowAppended only borrow it for the duration of the signal.
struct ZEL_UTILS_EXPORT DebugLogRow
{
    int id = -1;
    double time = 0; // seconds since the epoch, wall clock at the moment the handler ran
    int type = 0; // QtMsgType: 0 debug, 1 warning, 2 critical, 3 fatal, 4 info
    QString text;
    QString category;
    QString file;
    int line = 0;
    QString function;
    // A file the message tells of (one just written), so that a view can open its folder;
    // empty for most messages.
    QString path;
};

} // namespace zel

// The handler posts rows to the model's thread and the model hands them out in signals.
Q_DECLARE_METATYPE(zel::DebugLogRow *)

namespace zel {

// The process-wide list of captured log messages, newest first, shown by the debug log views and
// written by the debug log file. instance() makes it on first use and installs its message
// handler in front of the one installed before, which it keeps calling while passThrough is set.
// The handler may run on any thread and hands each message to the model's thread as a queued
// call; the model, its rows and its signals belong to that thread. The handler is uninstalled
// when the model is destroyed at process exit.
class ZEL_UTILS_EXPORT DebugLogModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("C++ Only")
    Q_PROPERTY(int maxRows READ maxRows WRITE setMaxRows NOTIFY maxRowsChanged)
    Q_PROPERTY(bool passThrough READ passThrough WRITE setPassThrough NOTIFY passThroughChanged)
    Q_PROPERTY(bool logDebug READ logDebug WRITE setLogDebug NOTIFY logDebugChanged)

public:
    enum DebugRoles {
        DisplayRole = Qt::DisplayRole,
        TimeRole = Qt::UserRole,
        TypeRole,
        LineRole,
        FileRole,
        FunctionRole,
        CategoryRole,
        IdRole,
        PathRole
    };
    Q_ENUM(DebugRoles)

    static DebugLogModel *instance();
    static void messageHandler(QtMsgType type, const QMessageLogContext &context,
                               const QString &text);
    // Logs `text` at info level like any other message (every handler sees it) and ties the
    // file at `path` to the row it becomes, for a saved file that a person looks for next.
    static void logSavedFile(const QString &text, const QString &path);

    ~DebugLogModel() override;

    int maxRows() const { return m_maxRows; }
    void setMaxRows(int maxRows);
    bool passThrough() const { return m_passThrough.load(std::memory_order_relaxed); }
    void setPassThrough(bool passThrough);
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool logDebug);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row at `index` (0 is the newest), or null.
    const DebugLogRow *row(int index) const;

    // logSavedFile for scripts of the window: a file they wrote for a person.
    Q_INVOKABLE void logSaved(const QString &text, const QString &path)
    {
        logSavedFile(text, path);
    }

public slots:
    // Takes over `rowptr`; reached only through the handler's queued call.
    void append(zel::DebugLogRow *rowptr);

signals:
    void maxRowsChanged();
    void passThroughChanged();
    void logDebugChanged();
    void rowAppended(zel::DebugLogRow *rowptr);
    void warningLogged(int severity);
    // A script's message, or a saved file: what a reader of the log would miss at the
    // lowest severity.
    void printLogged();

private:
    DebugLogModel();

    std::deque<DebugLogRow *> m_rows;
    int m_maxRows = 1000;
    // Read by the handler on logging threads.
    std::atomic<bool> m_passThrough = true;
    bool m_logDebug = true;
    int m_nextId = 0;
};

} // namespace zel
