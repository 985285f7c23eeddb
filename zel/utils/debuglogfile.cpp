/*
 * Turns each row announced by the debug log model into a line of a size-limited text file. Whether
 * the file is open is what drives the rest: append() opens the next generation when it finds the
 * file closed, and closes it again once it is full. A change of folder only closes the file, so
 * the next row starts a generation in the new place. Both append() and openNextGeneration() report
 * trouble through setFailure(), which speaks up only when the text changes.
 */
#include "zel/utils/debuglogfile.h"

#include "zel/platform/userfiles.h"
#include "zel/utils/debuglogmodel.h"
#include "zel/utils/timeutils.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace zel {

namespace {

const QLatin1String s_prefix("log-");
const QLatin1String s_suffix(".txt");
// Neither this name nor the link's can come out of fileName(), whose names end in a dash, three
// digits and ".txt", so no generation overwrites them.
const QLatin1String s_generationFile("log.gen.txt");
const QLatin1String s_link("log-cur.txt.lnk");

} // namespace

DebugLogFile::DebugLogFile(QObject *parent)
    : QObject(parent)
{
    connect(DebugLogModel::instance(), &DebugLogModel::rowAppended, this, &DebugLogFile::append);
}

void DebugLogFile::setLogDirectory(const QString &logDirectory)
{
    if (m_logDirectory == logDirectory)
        return;
    m_logDirectory = logDirectory;
    emit logDirectoryChanged();
    m_file.close();
}

QString DebugLogFile::fileName(int generation) const
{
    // The remainder keeps its sign in C++, hence the second step: 7 gives "log-007.txt", 1000
    // gives "log-000.txt" and -1 gives "log-999.txt".
    return QStringLiteral("%1%2%3")
            .arg(s_prefix)
            .arg(((generation % 1000) + 1000) % 1000, 3, 10, QLatin1Char('0'))
            .arg(s_suffix);
}

// The counters are stored only after the log file has opened, so a failed attempt uses up no
// number and the next row tries the same one again.
bool DebugLogFile::openNextGeneration()
{
    QDir dir(m_logDirectory.isEmpty() ? QStringLiteral(".") : m_logDirectory);
    // The log names users and tells what they did: a folder made for it, and every log file,
    // is the user's alone. A file appended to keeps the mode it has.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QString problem;
    if (!UserFiles::makeFolder(dir.absolutePath(), ownerOnly | QFile::ExeOwner, &problem)) {
        setFailure(QStringLiteral("The program log cannot be written: the folder %1 cannot be "
                                  "created")
                           .arg(QDir::toNativeSeparators(dir.absolutePath())));
        return false;
    }

    // Without a generation file these values describe an empty set: the increment below makes head
    // 1, equal to tail, and the first file is number 1.
    int head = 0;
    int tail = 1;
    QFile generations(dir.filePath(s_generationFile));
    if (generations.open(QIODevice::ReadOnly)) {
        const QJsonObject json = QJsonDocument::fromJson(generations.readAll()).object();
        head = json.value(QLatin1String("head")).toInt();
        tail = json.value(QLatin1String("tail")).toInt();
        generations.close();
    }
    ++head;

    const QString name = dir.filePath(fileName(head));
    m_file.setFileName(name);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, ownerOnly)) {
        setFailure(QStringLiteral("The program log cannot be written to %1: %2")
                           .arg(QDir::toNativeSeparators(name), m_file.errorString()));
        return false;
    }
    // When reached from the model's signal, this message becomes no row, because the model is
    // still inside its own append; otherwise it would re-enter this class.
    qDebug() << "zel::DebugLogFile::append" << "Logging to" << name;

    // QFile::link does not replace an existing link, which would stay on the first generation.
    const QString link = dir.filePath(s_link);
    QFile::remove(link);
    QFile::link(name, link);

    // With head 11 and tail 1 the difference is 10 and nothing goes; with head 12 file 1 is
    // removed and 2 to 12 remain.
    if (head - tail > KeptFiles - 1) {
        const QString old = dir.filePath(fileName(tail));
        qDebug() << "zel::DebugLogFile::append" << "Removing" << old;
        QFile::remove(old);
        ++tail;
    }

    if (generations.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QJsonObject json;
        json.insert(QLatin1String("head"), head);
        json.insert(QLatin1String("tail"), tail);
        generations.write(QJsonDocument(json).toJson(QJsonDocument::Indented));
        generations.close();
    }
    return true;
}

void DebugLogFile::append(DebugLogRow *row)
{
    if (!row)
        return;
    if (!m_file.isOpen() && !openNextGeneration())
        return;
    const QString time = Time::toStringMillis(row->time);
    // A disk that refuses the rows keeps them in the file's buffer, up to a bound.
    if (m_file.bytesToWrite() < MaximumWaiting)
        m_file.write((time + QLatin1Char('\t') + row->text + QLatin1Char('\n')).toUtf8());
    if (!m_file.flush()) {
        setFailure(QStringLiteral("The program log cannot be written to %1: %2")
                           .arg(QDir::toNativeSeparators(m_file.fileName()),
                                m_file.errorString()));
        // The file stays open with its unwritten bytes, and the next row's flush tries them again.
        m_file.unsetError();
        return;
    }
    setFailure(QString());
    // Checked after the row is written, so a row is not split between files: 99990 bytes plus a
    // 60-byte row end at 100050, and the notice follows.
    if (m_file.size() >= MaximumSize) {
        m_file.write((time + QLatin1String("\tLog size capacity reached.\n")).toUtf8());
        m_file.flush();
        m_file.close();
    }
}

void DebugLogFile::setFailure(const QString &failure)
{
    // The warning queued below returns as a row; if that fails with the same text it ends here,
    // which stops an endless chain of warnings.
    if (m_failure == failure)
        return;
    m_failure = failure;
    emit failureChanged();
    if (failure.isEmpty())
        return;
    // Said after the row being written: the warning is itself a row of the model this file
    // listens to.
    QMetaObject::invokeMethod(
            this, [failure] { qWarning().noquote() << "[log]" << failure; },
            Qt::QueuedConnection);
}

} // namespace zel
