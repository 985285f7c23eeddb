#pragma once
// Shared by the fuzz programs: the run's temporary home, the check that aborts on a broken
// promise, a collector that counts completions, and a reader of the input as a program of small
// steps.

#include "zel/core/io/iocollector.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// A temporary HOME, in memory where the machine has /dev/shm (per-user folders and the
// configuration never reach the real ones), no messages printed (most inputs are refused with a
// warning; printing them slows a run to a crawl) and the application object. Called once, from
// LLVMFuzzerInitialize.
inline void initialise(int *argc, char ***argv)
{
    // Files the readers save are synced to disk; in memory that costs nothing, on a busy disk it
    // would cost most of a run.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    static QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_DIRS");
    qputenv("TZ", "UTC");
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// Aborts the run, which leaves the input in build-fuzz/crashes/, when a promise is broken.
inline void check(bool condition, const char *program, const char *promise)
{
    if (condition)
        return;
    std::fprintf(stderr, "%s: broken promise: %s\n", program, promise);
    std::abort();
}

// Counts the completions of the requests issued on it; the last error text.
struct Collector : zel::IoCollector
{
    void complete(const zel::IoResult &result) override
    {
        ++count;
        error = result.error;
    }
    int count = 0;
    QString error;
};

// The input read front to back as small numbers and byte runs; zero once used up.
class Steps
{
public:
    Steps(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    uint16_t word() { return uint16_t(byte() << 8 | byte()); }
    // Up to `length` bytes, fewer at the end of the input.
    QByteArray bytes(size_t length)
    {
        const size_t n = std::min(length, m_size - std::min(m_pos, m_size));
        QByteArray result(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return result;
    }
    QByteArray rest() { return bytes(m_size); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace fuzz
