#pragma once

#include "zel_utils_export.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

namespace zel {

// Writes rows of values as delimited text lines (UTF-8, no byte-order mark) to one file: numbers
// bare, date-times in ISO 8601 with milliseconds, every other value quoted with inner quotes
// doubled. The file is opened at the first row (truncated when `clear` is set, else appended
// to), kept open between rows and written unbuffered, one system call per row, so that a log
// file is complete up to its last line even when the program is killed. A row that does not
// reach the file whole (full disk) is taken back out, so the file never holds half a line; the
// failure is reported once until a row is written again or the file is reopened. A file opened
// for appending whose last line has no line break (a power loss in the middle of a row) is cut
// back to its last line break first, with a warning. sync() asks
// the device to store what was written (fdatasync); its failures are reported the same way.
// Changing `fileName` closes the file.
// Used by table export, history logs, the script file utilities and the log tile; each caller
// owns its writer. Belongs to the thread that uses it.
class ZEL_UTILS_EXPORT CsvWriter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(QString localFile READ localFile NOTIFY localFileChanged)
    Q_PROPERTY(QString delimiter READ delimiter WRITE setDelimiter NOTIFY delimiterChanged)
    Q_PROPERTY(bool clear READ clear WRITE setClear NOTIFY clearChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)

public:
    Q_INVOKABLE explicit CsvWriter(QObject *parent = nullptr);
    ~CsvWriter() override;

    QUrl fileName() const { return m_fileName; }
    void setFileName(const QUrl &fileName);
    QString localFile() const { return m_fileName.toLocalFile(); }
    QString delimiter() const { return m_delimiter; }
    void setDelimiter(const QString &delimiter);
    bool clear() const { return m_clear; }
    void setClear(bool clear);

    // Why the last open, write or sync failed ("Couldn't write file <path>: <the system's
    // reason>"); empty once a row reaches the file.
    QString failure() const { return m_failure; }
    // Rows refused since the last one that reached the file.
    int refusedRows() const { return m_refusedRows; }

    // Opens the file unless it is open already; false (with one warning per episode) when it
    // cannot.
    bool open();
    bool isOpen() const { return m_file.isOpen(); }

    // Whether the row reached the file.
    Q_INVOKABLE bool writeRow(const QVariantList &data);
    // Writes a line the caller formatted (line end included) as writeRow writes a row: one
    // write, taken back whole when it does not reach the file. Whether it did.
    bool writeLine(const QByteArray &line);
    // Stores the written rows on the device; true when nothing is open.
    bool sync();
    Q_INVOKABLE void close();
    Q_INVOKABLE void viewFile();

    // The text of one line as writeRow writes it, without the line end.
    static QString formatRow(const QVariantList &data, const QString &delimiter);
    // Appends one field as formatRow writes it, in UTF-8; numbers without a detour through
    // QString.
    static void appendField(QByteArray &out, const QVariant &value);

signals:
    void localFileChanged(const QString &localFile);
    void fileNameChanged();
    void delimiterChanged();
    void clearChanged();
    void failureChanged();

private:
    void reportFailure(const QString &what, bool *failing, const QString &errorText);
    void refuseRow();
    void cutTornLastLine();

    QUrl m_fileName;
    QString m_delimiter = QStringLiteral(",");
    bool m_clear = false;
    bool m_failing = false;
    bool m_syncFailing = false;
    bool m_openFailing = false;
    int m_refusedRows = 0;
    QString m_failure;
    qint64 m_size = 0;
    QFile m_file;
};

} // namespace zel
