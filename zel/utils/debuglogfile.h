#pragma once

#include "zel_utils_export.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

struct DebugLogRow;

// Writes every row the debug log model accepts to numbered text files in `logDirectory`
// ("log-001.txt", …, one line per message: local ISO time with milliseconds, TAB, text). A file
// that reaches 100000 bytes is closed and the next row starts the next generation; the
// generation file "log.gen.txt" carries head and tail across runs, eleven files are kept and
// "log-cur.txt.lnk" points at the current one. A log file and a folder it makes are its user's
// alone; a file it appends to keeps its mode. Runs inside the model's append, on the GUI thread.
class ZEL_UTILS_EXPORT DebugLogFile : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("zel/utils/debuglogmodel.h")
    Q_PROPERTY(QString logDirectory READ logDirectory WRITE setLogDirectory NOTIFY
                       logDirectoryChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)

public:
    explicit DebugLogFile(QObject *parent = nullptr);

    QString logDirectory() const { return m_logDirectory; }
    void setLogDirectory(const QString &logDirectory);

    // Why rows do not reach the file (the file or folder and the system's reason), said once
    // as a warning in the window; empty while they do.
    QString failure() const { return m_failure; }

    static constexpr qint64 MaximumSize = 100000;
    // Rows that wait in memory for a disk that refuses them, at most; later ones are dropped.
    static constexpr qint64 MaximumWaiting = 64 * 1024;
    static constexpr int KeptFiles = 11;

public slots:
    void append(zel::DebugLogRow *row);

signals:
    void logDirectoryChanged();
    void failureChanged();

private:
    QString fileName(int generation) const;
    bool openNextGeneration();
    void setFailure(const QString &failure);

    QFile m_file;
    QString m_logDirectory;
    QString m_failure;
};

} // namespace zel
