#pragma once

#include "zel_history_export.h"

#include "zel/core/script/sparameter.h"
#include "zel/history/report.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/utils/csvwriter.h"
#include "zel/utils/timeutils.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {

class Context;
class ObjectListModel;
class Parameter;

// Everything about recording parameter values over time that is not a parameter's own series:
// CSV logging (at most one log file; one row per log interval with the absolute time, the
// seconds since the start and the value of each logged parameter), the project's settings
// (default log interval, log and report directory, the report's style sheet; kept in the
// project entry "historymanager.json"), the installation's directory overrides, paths of log
// and report files, the system's one report, clearing all recorded history, the CSV import
// and JSON series files, and the "History" object of every script engine made while it lives.
//
// Log rows are written whole and at once; the file is stored on the device at most once a
// second and when the log stops. Rows that do not reach the file (it cannot be opened, the
// disk is full) are counted and reported when the failure ends; the header row is written
// again before the first row that reaches a file opened after a failure.
//
// A project is a document that people exchange, so its folder decides where files land only
// inside the user's documents folder, inside the installation's log or report folder, or when
// the person confirmed that folder for this project on this machine (confirmedFolders, which
// the application keeps in the user's settings). Any other folder, a relative one that leads
// out of the documents folder, one that is a file, and the server's folder on a client's view
// of its project leave the settings as they are but put logs and reports in the documents
// folder; loggingPathNote says why, and the log says so once.
// QML singleton "HistoryManager" of zel.history; needs the Context. GUI thread only.
class ZEL_HISTORY_EXPORT HistoryManager : public QObject, public JsonSerializable
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_INTERFACES(zel::JsonSerializable)
    Q_PROPERTY(bool logging READ logging WRITE setLogging NOTIFY loggingChanged)
    Q_PROPERTY(double defaultLogInterval READ defaultLogInterval WRITE setDefaultLogInterval
                   NOTIFY defaultLogIntervalChanged)
    Q_PROPERTY(QString loggingPath READ loggingPath WRITE setLoggingPath NOTIFY loggingPathChanged)
    Q_PROPERTY(zel::Report *report READ report CONSTANT)
    Q_MOC_INCLUDE("zel/serialize/objectlistmodel.h")
    Q_PROPERTY(double logStartTime READ logStartTime NOTIFY logStartTimeChanged)
    Q_PROPERTY(double logStopTime READ logStopTime NOTIFY logStopTimeChanged)
    Q_PROPERTY(QString systemLogDirectory READ systemLogDirectory WRITE setSystemLogDirectory
                   NOTIFY systemLogDirectoryChanged)
    Q_PROPERTY(QString systemReportDirectory READ systemReportDirectory WRITE
                   setSystemReportDirectory NOTIFY systemReportDirectoryChanged)
    Q_PROPERTY(QString effectiveLogDirectory READ effectiveLogDirectory NOTIFY
                   effectiveLogDirectoryChanged)
    Q_PROPERTY(QString effectiveReportDirectory READ effectiveReportDirectory NOTIFY
                   effectiveReportDirectoryChanged)
    Q_PROPERTY(QString logFault READ logFault NOTIFY logFaultChanged)
    Q_PROPERTY(QStringList confirmedFolders READ confirmedFolders WRITE setConfirmedFolders
                   NOTIFY confirmedFoldersChanged)
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)
    Q_PROPERTY(QString loggingPathNote READ loggingPathNote NOTIFY loggingPathNoteChanged)
    Q_PROPERTY(bool loggingPathConfirmable READ loggingPathConfirmable
                   NOTIFY loggingPathNoteChanged)

public:
    // The shortest log interval; shorter (or unusable) ones are raised to it with a warning.
    static constexpr int MinimumLogIntervalMs = 10;
    // Seconds between two requests to store the log file on the device.
    static constexpr double SyncInterval = 1.0;
    // The longest part of a file name that the file systems take (NAME_MAX, NTFS).
    static constexpr int MaxFileNamePartBytes = 255;
    // How much of a refused file name its refusal quotes.
    static constexpr int MaxQuotedNameLength = 200;

    HistoryManager(QObject *parent, Context *context);
    ~HistoryManager() override;

    static HistoryManager *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    // The style sheet of a new project's report.
    static QString defaultStyleSheet();
    // The time stamp in the name of a log started at `time`: the local date-time with its UTC
    // offset, "2026-10-25T023001+0100", so that the hour repeated at the end of daylight saving
    // names other files than the first one. The log button's log is "log_" and the stamp.
    static QString logFileTimeStamp(double time);
    static QString defaultLogName(double time);

    Context *context() const { return m_context; }
    bool logging() const { return m_logging; }
    void setLogging(bool on);
    double defaultLogInterval() const { return m_defaultLogInterval; }
    void setDefaultLogInterval(double seconds);
    QString loggingPath() const { return m_loggingPath; }
    // A folder that does not exist stays the setting, with a warning; it is made when a log or
    // report is written into it. A relative path lies below the documents folder.
    void setLoggingPath(const QString &path);
    // The folder the project's logs and reports go to, unless the installation overrides it:
    // loggingPath made absolute when it may be used, else the documents folder.
    QString projectFolder() const { return m_projectFolder; }
    // Absolute folders outside the documents folder that may be used for this project.
    QStringList confirmedFolders() const { return m_confirmedFolders; }
    void setConfirmedFolders(const QStringList &folders);
    // The project is a view of another instance's (a client's of its server): its folder names
    // a place on that machine and is never used here.
    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);
    // Why loggingPath is not used, naming the folder used instead; empty while it is used.
    QString loggingPathNote() const { return m_loggingPathNote; }
    // The person can lift the note by confirming the folder.
    bool loggingPathConfirmable() const { return m_loggingPathConfirmable; }
    Report *report() { return &m_report; }
    double logStartTime() const { return m_logStartTime; }
    double logStopTime() const { return m_logStopTime; }
    QString systemLogDirectory() const { return m_systemLogDirectory; }
    void setSystemLogDirectory(const QString &directory);
    QString systemReportDirectory() const { return m_systemReportDirectory; }
    void setSystemReportDirectory(const QString &directory);
    QString effectiveLogDirectory() const;
    QString effectiveReportDirectory() const;

    // The columns of the current log after the two time columns.
    const QList<ParamHandle> &loggedParameters() const { return m_loggedParameters; }
    QString logFile() const { return m_writer.localFile(); }
    // Why rows of the running log do not reach its file (the file and the system's reason);
    // empty while they do.
    QString logFault() const { return m_writer.failure(); }
    // Milliseconds between two rows of the running log.
    int logTimerInterval() const { return m_logTimer.interval(); }

    // A file in the effective log or report directory (an absolute `name` stays as it is),
    // with `suffix` appended unless it ends with it; both folders on the way are created.
    QString makeLogPath(const QString &name, const QString &suffix) const;
    QString makeReportPath(const QString &name, const QString &suffix) const;

    // Why a file name that a program gives for a log or a report (`kind`: "log", "report")
    // cannot be used, as a script error text naming it; empty when it can. A program names a
    // file below the folder: a plain name or a relative path. Refused are the empty name,
    // absolute paths, ".." anywhere in the path, drive or scheme prefixes ("C:", "file:"), a
    // leading "~", NUL characters and a part longer than a file system takes.
    static QString fileNameRefusal(const QString &name, const QString &kind);

    // The file below the log folder that a script names for a table's CSV export or import, or
    // empty with `refusal` set as fileNameRefusal words it. A name is taken as fileNameRefusal
    // takes it; an absolute path only when it already lies below the log folder (what
    // makeLogPath gives).
    QString scriptLogFilePath(const QString &name, QString *refusal) const;

    // Ends a running log and starts a new one: the parameters flagged for logging (when
    // `includeDefaults`) and `additionalParameters`, sorted by name, duplicates kept, into
    // makeLogPath(fileName) + ".csv", one row every `logInterval` seconds. Without a name the
    // log takes the log button's: "log_" and the local start time.
    Q_INVOKABLE void startLogging(bool includeDefaults,
                                  const QList<zel::ParamHandle> &additionalParameters,
                                  const QString &fileName, double logInterval);
    Q_INVOKABLE void startLogging(bool includeDefaults,
                                  const QList<zel::ParamHandle> &additionalParameters,
                                  const QString &fileName);
    Q_INVOKABLE void startLogging(bool includeDefaults,
                                  const QList<zel::ParamHandle> &additionalParameters);
    Q_INVOKABLE void startLogging(bool includeDefaults);
    Q_INVOKABLE void startLogging();
    Q_INVOKABLE void stopLogging();

    // Refills the histories of the parameters a CSV file names in its header row; parameters
    // that do not exist are made and appended to `deviceTree`.
    Q_INVOKABLE void importCsv(const QString &path, zel::ObjectListModel *deviceTree);
    // The rows of a delimited text file with more than two non-empty fields each; none when
    // the file cannot be read.
    static QList<QStringList> loadCsv(const QString &path);
    void importCsvData(const QList<QStringList> &rows, ObjectListModel *deviceTree);
    // The histories of the parameters that have one, as {name: {"times", "values"}}; NaN
    // values are written as null and read back as NaN. Save tells whether the file was
    // written, load whether it held a JSON object (entries it refused included).
    bool saveSampleDataJson(const QString &path, const QList<Parameter *> &parameters);
    bool loadSampleDataJson(const QString &path, const QList<Parameter *> &parameters);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    // Drops the recorded history of every parameter; log files stay.
    Q_INVOKABLE void clearAllData();
    // Back to a new project's settings; a running log and recorded data are not touched.
    Q_INVOKABLE void clear();
    // The person takes loggingPath for this project: the folder joins confirmedFolders and
    // loggingPathConfirmed tells the application to remember it. False when there is nothing
    // to confirm.
    Q_INVOKABLE bool confirmLoggingPath();

signals:
    void loggingChanged();
    void loggingPathChanged();
    void logStartTimeChanged();
    void logStopTimeChanged();
    void defaultLogIntervalChanged();
    void systemLogDirectoryChanged();
    void systemReportDirectoryChanged();
    void effectiveLogDirectoryChanged();
    void effectiveReportDirectoryChanged();
    void logFaultChanged();
    void confirmedFoldersChanged();
    void mirroredChanged();
    void loggingPathNoteChanged();
    void loggingPathConfirmed(const QString &folder);

private slots:
    void pollCompleteHandler();

private:
    // Takes what changed in the folder settings: places the project's folder again, logs a new
    // note when `logNote`, and emits the effective directories' signals when they are due or
    // their values moved.
    void updateProjectFolder(const QString &oldLog, const QString &oldReport, bool logSignal,
                             bool reportSignal, bool logNote);
    void writeLogRow(const QVariantList &row);
    // Writes the header when it is due; false when it could not be written.
    bool writePendingHeader();
    // Writes one formatted data row (line end included).
    void writeLogLine(const QByteArray &line);
    void endLogFile();
    void reportDroppedRows();

    Context *m_context;
    QList<ParamHandle> m_loggedParameters;
    bool m_logging = false;
    CsvWriter m_writer;
    double m_logStartTime = 0.0;
    // The start on the time base's monotonic clock: the elapsed-time column is counted from
    // it, so that setting the wall clock leaves it running on.
    double m_logStartClock = 0.0;
    double m_logStopTime = 0.0;
    QString m_loggingPath;
    QString m_systemLogDirectory;
    QString m_systemReportDirectory;
    QString m_projectFolder;
    QStringList m_confirmedFolders;
    bool m_mirrored = false;
    QString m_loggingPathNote;
    bool m_loggingPathConfirmable = false;
    Report m_report;
    double m_defaultLogInterval = 1.0;
    QTimer m_logTimer;

    QVariantList m_header;
    // The row being formatted, kept between rows so that a row does not allocate.
    QByteArray m_row;
    // The writer's delimiter in UTF-8, made again only when the writer's delimiter changes.
    QString m_delimiterText;
    QByteArray m_delimiter;
    LocalTimeText m_localTime;
    bool m_headerPending = false;
    qint64 m_droppedRows = 0;
    // On the monotonic clock.
    double m_lastSync = 0.0;
};

} // namespace zel
