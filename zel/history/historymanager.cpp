#include "zel/history/historymanager.h"

#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/tables/table.h"
#include "zel/history/historycomponent.h"
#include "zel/history/shistory.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"
#include "zel/utils/confirmedfolders.h"
#include "zel/utils/debuglogmodel.h"
#include "zel/utils/file.h"
#include "zel/utils/timeutils.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

void qml_register_types_zel_core();

namespace zel {

namespace {

const JsonTypeRegistration<HistoryManager> s_managerType(QStringLiteral("zel::HistoryManager"));

HistoryComponent *existingHistory(Parameter *parameter)
{
    return parameter ? qobject_cast<HistoryComponent *>(
                   parameter->getComponent(Parameter::CID_History))
                     : nullptr;
}

HistoryComponent *history(Parameter *parameter)
{
    return qobject_cast<HistoryComponent *>(
            parameter->getOrCreateComponent(Parameter::CID_History));
}

QString makePath(const QString &directory, const QString &name, const QString &suffix)
{
    QDir().mkpath(directory);
    QString path = name.isEmpty() ? directory : QDir(directory).filePath(name);
    if (!suffix.isEmpty() && !path.endsWith(suffix))
        path += suffix;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

// Where a project's folder lies is judged as for every file a project names.
constexpr auto resolvedPath = &ConfirmedFolders::resolvedPath;
constexpr auto liesIn = &ConfirmedFolders::liesIn;

QString absoluteFolder(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// The folder a project's `loggingPath` names; a relative one lies below the documents folder,
// wherever the program was started.
QString folderOf(const QString &loggingPath, const QString &documents)
{
    return loggingPath.isEmpty() ? documents
                                 : QDir::cleanPath(QDir(documents).filePath(loggingPath));
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

HistoryManager::HistoryManager(QObject *parent, Context *context)
    : QObject(parent)
    , m_context(context)
    , m_loggingPath(File::documentsPath())
    , m_projectFolder(QDir::cleanPath(m_loggingPath))
{
    Q_ASSERT_X(m_context, "HistoryManager", "m_context");
    // A named child, so that a benchmark can hand it the event the event loop gives it when it
    // fires.
    m_logTimer.setParent(this);
    m_logTimer.setObjectName(QStringLiteral("logTimer"));
    connect(&m_logTimer, &QTimer::timeout, this, &HistoryManager::pollCompleteHandler);
    connect(&m_writer, &CsvWriter::failureChanged, this, &HistoryManager::logFaultChanged);
    // Engines may outlive the manager (the singleton stack ends it before the script engines
    // of other owners); a dead manager installs nothing.
    ScriptEngine::registerExtension([manager = QPointer<HistoryManager>(this)](
                                            ScriptEngine *engine) {
        if (!manager)
            return;
        auto *object = new SHistory(engine, manager);
        QJSEngine *js = engine->jsEngine();
        js->globalObject().setProperty(QStringLiteral("History"), js->newQObject(object));
    });
    // Scripts name the files of tables below the log folder, as the table statements do.
    Table::setScriptFileResolver(m_context, this, [this](const QString &name, QString *refusal) {
        return scriptLogFilePath(name, refusal);
    });
}

HistoryManager::~HistoryManager()
{
    Table::setScriptFileResolver(m_context, this, {});
    if (m_logging)
        endLogFile();
}

HistoryManager *HistoryManager::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(scriptEngine)
    QmlSingletonStack::importModule(engine, "zel.core", "Context", &qml_register_types_zel_core);
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *context = stack->instance<Context>("zel.core", "Context");
    auto *manager = new HistoryManager(nullptr, context);
    stack->push(manager);
    return manager;
}

QString HistoryManager::defaultStyleSheet()
{
    return QStringLiteral("th {\n  font-style: italic;\n  font-weight: normal;\n"
                          "  border-bottom: 1px solid black\n}");
}

QString HistoryManager::logFileTimeStamp(double time)
{
    const QDateTime local = localDateTimeFromSeconds(time);
    QByteArray offset;
    LocalTimeText::appendOffset(local.offsetFromUtc(), offset);
    offset.remove(3, 1); // no colon in a file name: "+0100"
    return local.toString(QStringLiteral("yyyy-MM-ddTHHmmss")) + QString::fromLatin1(offset);
}

QString HistoryManager::defaultLogName(double time)
{
    return QStringLiteral("log_") + logFileTimeStamp(time);
}

void HistoryManager::setLogging(bool on)
{
    if (on == m_logging)
        return;
    if (on) {
        startLogging(true, {}, QString(), 1.0);
        // The LOG button's log is named with the way to its folder. Programs start logs of
        // their own, often many in a run; those keep their plain "Opened log file" line.
        if (m_logging && logFault().isEmpty())
            DebugLogModel::logSavedFile(QStringLiteral("[history] Logging data to %1")
                                                .arg(QDir::toNativeSeparators(logFile())),
                                        logFile());
    } else {
        stopLogging();
    }
}

void HistoryManager::setDefaultLogInterval(double seconds)
{
    if (m_defaultLogInterval == seconds)
        return;
    m_defaultLogInterval = seconds;
    emit defaultLogIntervalChanged();
}

void HistoryManager::setLoggingPath(const QString &path)
{
    if (m_loggingPath == path)
        return;
    const QString oldLog = effectiveLogDirectory();
    const QString oldReport = effectiveReportDirectory();
    m_loggingPath = path;
    // A client's copy names a folder of the server's machine, which is not used here.
    if (!m_mirrored
        && !QFileInfo(folderOf(path, QDir::cleanPath(File::documentsPath()))).isDir())
        qWarning() << "Logging path" << QDir::toNativeSeparators(path).toUtf8().constData()
                   << "doesn't exist.";
    emit loggingPathChanged();
    updateProjectFolder(oldLog, oldReport, true, true, true);
}

void HistoryManager::setConfirmedFolders(const QStringList &folders)
{
    if (m_confirmedFolders == folders)
        return;
    const QString oldLog = effectiveLogDirectory();
    const QString oldReport = effectiveReportDirectory();
    m_confirmedFolders = folders;
    emit confirmedFoldersChanged();
    // They follow the project's file, which changes just before another project is read; the
    // folder of the project on its way out is not worth a message.
    updateProjectFolder(oldLog, oldReport, false, false, false);
}

void HistoryManager::setMirrored(bool mirrored)
{
    if (m_mirrored == mirrored)
        return;
    const QString oldLog = effectiveLogDirectory();
    const QString oldReport = effectiveReportDirectory();
    m_mirrored = mirrored;
    emit mirroredChanged();
    updateProjectFolder(oldLog, oldReport, false, false, false);
}

bool HistoryManager::confirmLoggingPath()
{
    if (!m_loggingPathConfirmable)
        return false;
    const QString folder = folderOf(m_loggingPath, QDir::cleanPath(File::documentsPath()));
    qInfo().noquote() << "[history] The log and report folder" << native(folder)
                      << "is confirmed for this project";
    QStringList folders = m_confirmedFolders;
    folders.append(folder);
    setConfirmedFolders(folders);
    emit loggingPathConfirmed(folder);
    return true;
}

void HistoryManager::updateProjectFolder(const QString &oldLog, const QString &oldReport,
                                         bool logSignal, bool reportSignal, bool logNote)
{
    const QString documents = QDir::cleanPath(File::documentsPath());
    const QString folder = folderOf(m_loggingPath, documents);
    QString existing;
    const QString resolved = resolvedPath(folder, &existing);
    QString note;
    bool confirmable = false;
    bool usable = false;
    // What still goes to the project's folder while the installation names its own.
    const QString files = m_systemLogDirectory.isEmpty()
            ? (m_systemReportDirectory.isEmpty() ? QStringLiteral("logs and reports")
                                                 : QStringLiteral("logs"))
            : QStringLiteral("reports");
    if (!m_systemLogDirectory.isEmpty() && !m_systemReportDirectory.isEmpty()) {
        // Nothing lands in the project's folder.
    } else if (m_mirrored && folder != documents) {
        note = QStringLiteral("The project's log and report folder %1 is the server's; this "
                              "station's %2 go to %3")
                       .arg(native(m_loggingPath), files, native(documents));
    } else if (!QFileInfo(existing).isDir()) {
        note = QStringLiteral("The project's log and report folder %1 cannot be made: %2 is a "
                              "file; %3 go to %4")
                       .arg(native(m_loggingPath), native(existing), files, native(documents));
    } else if (liesIn(resolved, resolvedPath(documents, nullptr))
               || (!m_systemLogDirectory.isEmpty()
                   && liesIn(resolved, resolvedPath(absoluteFolder(m_systemLogDirectory), nullptr)))
               || (!m_systemReportDirectory.isEmpty()
                   && liesIn(resolved,
                             resolvedPath(absoluteFolder(m_systemReportDirectory), nullptr)))) {
        usable = true;
    } else if (std::any_of(m_confirmedFolders.cbegin(), m_confirmedFolders.cend(),
                           [&](const QString &confirmed) {
                               return QDir::isAbsolutePath(confirmed)
                                       && liesIn(resolved,
                                                 resolvedPath(QDir::cleanPath(confirmed), nullptr));
                           })) {
        usable = true;
    } else {
        note = QStringLiteral("The project's log and report folder %1 lies outside your "
                              "documents folder; %2 go to %3 until you confirm the folder for "
                              "this project (Preferences, Data Logging)")
                       .arg(native(m_loggingPath), files, native(documents));
        confirmable = true;
    }
    m_projectFolder = usable ? folder : documents;
    if (note != m_loggingPathNote || confirmable != m_loggingPathConfirmable) {
        m_loggingPathNote = note;
        m_loggingPathConfirmable = confirmable;
        // A client's own folder is what the person expects there; anything else is said once,
        // when it appears.
        if (logNote && !note.isEmpty() && m_mirrored)
            qInfo().noquote() << "[history]" << note;
        else if (logNote && !note.isEmpty())
            qWarning().noquote() << "[history]" << note;
        emit loggingPathNoteChanged();
    }
    if (logSignal || effectiveLogDirectory() != oldLog)
        emit effectiveLogDirectoryChanged();
    if (reportSignal || effectiveReportDirectory() != oldReport)
        emit effectiveReportDirectoryChanged();
}

void HistoryManager::setSystemLogDirectory(const QString &directory)
{
    if (m_systemLogDirectory == directory)
        return;
    const QString oldLog = effectiveLogDirectory();
    const QString oldReport = effectiveReportDirectory();
    m_systemLogDirectory = directory;
    emit systemLogDirectoryChanged();
    updateProjectFolder(oldLog, oldReport, true, false, true);
}

void HistoryManager::setSystemReportDirectory(const QString &directory)
{
    if (m_systemReportDirectory == directory)
        return;
    const QString oldLog = effectiveLogDirectory();
    const QString oldReport = effectiveReportDirectory();
    m_systemReportDirectory = directory;
    emit systemReportDirectoryChanged();
    updateProjectFolder(oldLog, oldReport, false, true, true);
}

QString HistoryManager::effectiveLogDirectory() const
{
    return m_systemLogDirectory.isEmpty() ? m_projectFolder : m_systemLogDirectory;
}

QString HistoryManager::effectiveReportDirectory() const
{
    return m_systemReportDirectory.isEmpty() ? m_projectFolder : m_systemReportDirectory;
}

QString HistoryManager::makeLogPath(const QString &name, const QString &suffix) const
{
    return makePath(effectiveLogDirectory(), name, suffix);
}

QString HistoryManager::makeReportPath(const QString &name, const QString &suffix) const
{
    return makePath(effectiveReportDirectory(), name, suffix);
}

QString HistoryManager::fileNameRefusal(const QString &name, const QString &kind)
{
    const auto refused = [&](const QString &why) {
        // The message quotes the name readably: a NUL would cut it short in the log, and a name
        // of a megabyte would fill it.
        QString quoted = name;
        quoted.replace(QChar(0), QStringLiteral("\\0"));
        if (quoted.size() > MaxQuotedNameLength)
            quoted = quoted.left(MaxQuotedNameLength) + QChar(0x2026);
        return QStringLiteral("Refused %1 file name \"%2\": %3; give a file name or a relative "
                              "path below the %1 folder")
                .arg(kind, quoted, why);
    };
    if (name.trimmed().isEmpty())
        return refused(QStringLiteral("the name is empty"));
    // Both separators: a name written on Windows means the same there.
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || QDir::isAbsolutePath(name))
        return refused(QStringLiteral("an absolute path"));
    static const QRegularExpression prefix(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (prefix.match(name).hasMatch())
        return refused(QStringLiteral("a drive or scheme prefix"));
    // Read as a home folder wherever a shell or a person meets it again.
    if (name.startsWith(QLatin1Char('~')))
        return refused(QStringLiteral("a leading \"~\""));
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = name.split(separators);
    if (parts.contains(QStringLiteral("..")))
        return refused(QStringLiteral("\"..\" leads out of the folder"));
    if (name.contains(QChar(0)))
        return refused(QStringLiteral("a NUL character"));
    // The file systems take no longer part; the open would fail later with a log line only.
    for (const QString &part : parts) {
        if (part.toUtf8().size() > MaxFileNamePartBytes)
            return refused(QStringLiteral("a part of it is longer than %1 bytes")
                                   .arg(MaxFileNamePartBytes));
    }
    return QString();
}

QString HistoryManager::scriptLogFilePath(const QString &name, QString *refusal) const
{
    // The table statements hand over what History.makeLogPath made of their name: a path that
    // already lies below the log folder, and only such a path is taken as it is.
    QString relative = name;
    if (QDir::isAbsolutePath(name) && !name.contains(QChar(0))) {
        const QString folder = QDir::cleanPath(QDir(effectiveLogDirectory()).absolutePath());
        const QString cleaned = QDir::cleanPath(name);
        if (cleaned.startsWith(folder + QLatin1Char('/')))
            relative = cleaned.mid(folder.size() + 1);
    }
    *refusal = fileNameRefusal(relative, QStringLiteral("log"));
    if (!refusal->isEmpty()) {
        if (relative != name)
            *refusal = fileNameRefusal(name, QStringLiteral("log"));
        return QString();
    }
    return makeLogPath(relative, QString());
}

void HistoryManager::startLogging(bool includeDefaults,
                                  const QList<ParamHandle> &additionalParameters,
                                  const QString &fileName, double logInterval)
{
    const double t = now();
    m_logStartClock = TimeBase::monotonic();
    if (t != m_logStartTime) {
        m_logStartTime = t;
        emit logStartTimeChanged();
    }
    // Without a name, the name the log button gives: a file inside the folder, not the folder's
    // own name with ".csv" beside it.
    QString name = fileName;
    if (name.isEmpty()) {
        const QString stamp = logFileTimeStamp(t);
        // A second start within the same second takes a name of its own ("-2", "-3", ...).
        name = QStringLiteral("log_") + stamp;
        for (int n = 2; QFileInfo::exists(makeLogPath(name, QString()) + QStringLiteral(".csv"));
             ++n)
            name = QStringLiteral("log_%1-%2").arg(stamp).arg(n);
    }
    const QString logPath = makeLogPath(name, QString());
    makeReportPath(name, QString());

    if (m_writer.fileName().isValid())
        endLogFile();
    m_writer.setFileName(QUrl::fromLocalFile(logPath + QStringLiteral(".csv")));

    m_loggedParameters.clear();
    if (includeDefaults) {
        m_context->parameterHandles().forEach([this](quint32 handle, QObject *object) {
            auto *parameter = qobject_cast<Parameter *>(object);
            if (!parameter)
                return;
            auto *gui = qobject_cast<ParamGuiData *>(parameter->getComponent(Parameter::CID_Gui));
            if (gui && gui->log()) {
                qInfo() << "Logging" << parameter->name();
                m_loggedParameters.append(ParamHandle(handle));
            }
        });
    }
    // A handle that names no parameter now never will (handles are not reused); a column for
    // it would shift the header against the rows.
    for (const ParamHandle &handle : additionalParameters) {
        if (m_context->parameterByHandle(handle))
            m_loggedParameters.append(handle);
    }
    // Names compared by UTF-16 code units, whatever the locale.
    std::stable_sort(m_loggedParameters.begin(), m_loggedParameters.end(),
                     [this](ParamHandle a, ParamHandle b) {
                         return m_context->parameterByHandle(a)->name()
                                 < m_context->parameterByHandle(b)->name();
                     });

    m_header = { QStringLiteral("Time (Absolute)"), QStringLiteral("Time (Relative)") };
    for (const ParamHandle &handle : std::as_const(m_loggedParameters)) {
        Parameter *parameter = m_context->parameterByHandle(handle);
        history(parameter);
        const QString unit = parameter->guiData()->unit();
        m_header.append(unit.isEmpty() ? parameter->name()
                                       : parameter->name() + QStringLiteral(" [%1]").arg(unit));
    }
    m_headerPending = true;
    m_droppedRows = 0;
    m_lastSync = m_logStartClock;
    writeLogRow({});

    int milliseconds = MinimumLogIntervalMs;
    if (!(logInterval * 1000.0 >= MinimumLogIntervalMs)) {
        qWarning("[history] Log interval %g s is below the shortest of %g s; logging every %g s",
                 logInterval, MinimumLogIntervalMs / 1000.0, MinimumLogIntervalMs / 1000.0);
    } else {
        milliseconds = int(std::min<double>(logInterval * 1000.0,
                                            std::numeric_limits<int>::max()));
    }
    m_logging = true;
    m_logTimer.start(milliseconds);
    emit loggingChanged();
}

void HistoryManager::startLogging(bool includeDefaults,
                                  const QList<ParamHandle> &additionalParameters,
                                  const QString &fileName)
{
    startLogging(includeDefaults, additionalParameters, fileName, 1.0);
}

void HistoryManager::startLogging(bool includeDefaults,
                                  const QList<ParamHandle> &additionalParameters)
{
    startLogging(includeDefaults, additionalParameters, QString(), 1.0);
}

void HistoryManager::startLogging(bool includeDefaults)
{
    startLogging(includeDefaults, {}, QString(), 1.0);
}

void HistoryManager::startLogging()
{
    startLogging(true, {}, QString(), 1.0);
}

void HistoryManager::stopLogging()
{
    const double t = now();
    if (t != m_logStopTime) {
        m_logStopTime = t;
        emit logStopTimeChanged();
    }
    endLogFile();
    m_logging = false;
    m_logTimer.stop();
    emit loggingChanged();
}

void HistoryManager::pollCompleteHandler()
{
    if (!m_logging)
        return;
    const double t = now();
    // Both time columns from whole milliseconds: the elapsed time is then a count of them, not
    // the rounding noise of two doubles. It runs on the monotonic clock: a wall clock that is
    // set moves the absolute time alone.
    const qint64 ms = std::llround(t * 1000.0);
    const qint64 elapsed
            = std::llround(TimeBase::monotonic() * 1000.0) - std::llround(m_logStartClock * 1000.0);
    // resize, not clear: clear() would give the buffer back and every row would grow a new one.
    m_row.resize(0);
    m_localTime.append(ms, m_row);
    if (m_writer.delimiter() != m_delimiterText) {
        m_delimiterText = m_writer.delimiter();
        m_delimiter = m_delimiterText.toUtf8();
    }
    // A one-byte delimiter (the usual) goes in as a character: QByteArray's append of a
    // string is an insert, several times the cost.
    const bool oneByte = m_delimiter.size() == 1;
    const char delimiter = oneByte ? m_delimiter.at(0) : '\0';
    const auto separate = [&] {
        if (oneByte)
            m_row.append(delimiter);
        else
            m_row.append(m_delimiter);
    };
    separate();
    CsvWriter::appendField(m_row, QVariant(double(elapsed) / 1000.0));
    for (const ParamHandle &handle : std::as_const(m_loggedParameters)) {
        separate();
        if (const Parameter *parameter = m_context->parameterByHandle(handle))
            CsvWriter::appendField(m_row, parameter->value());
    }
    m_row.append('\n');
    writeLogLine(m_row);
}

bool HistoryManager::writePendingHeader()
{
    // A file that is not open yet is opened by this row, so it needs the header first.
    if (!m_writer.isOpen())
        m_headerPending = true;
    if (m_headerPending) {
        if (!m_writer.writeRow(m_header))
            return false;
        m_headerPending = false;
    }
    return true;
}

// An empty row writes only a pending header.
void HistoryManager::writeLogRow(const QVariantList &row)
{
    if (!writePendingHeader()) {
        if (!row.isEmpty())
            ++m_droppedRows;
        return;
    }
    if (!row.isEmpty())
        writeLogLine((CsvWriter::formatRow(row, m_writer.delimiter()) + QLatin1Char('\n')).toUtf8());
}

void HistoryManager::writeLogLine(const QByteArray &line)
{
    if (!writePendingHeader() || !m_writer.writeLine(line)) {
        ++m_droppedRows;
        return;
    }
    reportDroppedRows();
    const double clock = TimeBase::monotonic();
    if (!(clock - m_lastSync < SyncInterval) || clock < m_lastSync) {
        m_writer.sync();
        m_lastSync = clock;
    }
}

void HistoryManager::reportDroppedRows()
{
    if (m_droppedRows == 0)
        return;
    qWarning("[history] %lld rows could not be written to log file %s", qlonglong(m_droppedRows),
             qUtf8Printable(m_writer.localFile()));
    m_droppedRows = 0;
}

void HistoryManager::endLogFile()
{
    m_writer.sync();
    m_writer.close();
    reportDroppedRows();
}

QJsonValue HistoryManager::toJson(JsonContext *context)
{
    Q_UNUSED(context)
    QJsonObject json;
    json[QStringLiteral("defaultLogInterval")] = m_defaultLogInterval;
    json[QStringLiteral("loggingPath")] = m_loggingPath;
    json[QStringLiteral("styleSheet")] = m_report.layout()->styleSheet();
    return json;
}

void HistoryManager::fromJson(const QJsonValue &json, JsonContext *context)
{
    Q_UNUSED(context)
    const QJsonObject object = json.toObject();
    setDefaultLogInterval(
        object.value(QStringLiteral("defaultLogInterval")).toDouble(m_defaultLogInterval));
    setLoggingPath(object.value(QStringLiteral("loggingPath")).toString(m_loggingPath));
    ReportLayout *layout = m_report.layout();
    layout->setStyleSheet(
        object.value(QStringLiteral("styleSheet")).toString(layout->styleSheet()));
}

void HistoryManager::clearAllData()
{
    // Only parameters whose history was ever asked for have one; none is created here.
    m_context->parameterHandles().forEach([](quint32, QObject *object) {
        if (HistoryComponent *component = existingHistory(qobject_cast<Parameter *>(object)))
            component->clear();
    });
}

void HistoryManager::clear()
{
    setDefaultLogInterval(1.0);
    setLoggingPath(File::documentsPath());
    m_report.layout()->setStyleSheet(defaultStyleSheet());
}

} // namespace zel
