/*
 * Runs socat as a child process and follows its log to learn when the pair is usable. start()
 * returns true only after the log announces the transfer loop and both links exist; stop() ends
 * the process, politely first.
 */
#include "ptypair/ptypair.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>

namespace ztest {

PtyPair::PtyPair() = default;

// The body runs before the members go, so socat can still remove its links while the temporary
// folder exists.
PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty();
}

const char *PtyPair::missingMessage()
{
    return "socat is not installed (scripts/setup-deps installs it)";
}

bool PtyPair::start(QString *error)
{
    const auto failed = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!m_dir.isValid())
        return failed(QStringLiteral("no temporary folder: %1").arg(m_dir.errorString()));
    if (isRunning())
        return true;
    // socat logs to stderr, so the channels are merged for readAll() to see the awaited line; that
    // line is a notice, which the two -d options enable.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("socat"),
                    { QStringLiteral("-d"), QStringLiteral("-d"),
                      QStringLiteral("pty,raw,echo=0,link=%1").arg(a()),
                      QStringLiteral("pty,raw,echo=0,link=%1").arg(b()) });
    if (!m_process.waitForStarted(10000))
        return failed(QStringLiteral("socat did not start: %1").arg(m_process.errorString()));
    // socat says so once both ends are set up and linked.
    QByteArray output;
    // One deadline covers the whole loop: if the first output takes 3 s, the next wait gets at
    // most 7 s.
    const QDeadlineTimer deadline(10000);
    while (!output.contains("starting data transfer loop")) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            return failed(QStringLiteral("socat did not set up the pair: %1")
                              .arg(QString::fromLocal8Bit(output)));
        // Appended rather than replaced, since the awaited text may arrive in pieces.
        output += m_process.readAll();
    }
    if (!QFileInfo::exists(a()) || !QFileInfo::exists(b()))
        return failed(
            QStringLiteral("socat made no links: %1").arg(QString::fromLocal8Bit(output)));
    return true;
}

void PtyPair::stop()
{
    if (!isRunning())
        return;
    // On SIGTERM socat removes its links before it exits.
    m_process.terminate();
    // A socat that ignores SIGTERM for 10 s is killed, so stop() can block for up to 20 s.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

} // namespace ztest
