// History logging into a real file, one row per call as the log timer writes it (formatting,
// one unbuffered write per row, the sync at most once a second), for 10, 100 and 1,000
// columns; against the same rows written raw: QFile, buffered, one write() per row, no flush.
// Items are rows, bytes are the bytes the file grew by.

#include "../historybenchfixture.h"

#include "zel/history/historymanager.h"
#include "zel/utils/csvwriter.h"
#include "zel/utils/timeutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

// One tick of the manager's log timer as the event loop delivers it: the timer event of the
// running timer, then the rest of the event-loop pass, which ends the time base's pass (the
// next row gets a new time).
class LogTimerTick
{
public:
    explicit LogTimerTick(QTimer *timer)
        : m_timer(timer)
    {
        Q_ASSERT(m_timer && m_timer->isActive());
    }
    void operator()()
    {
        QTimerEvent event(m_timer->timerId());
        QCoreApplication::sendEvent(m_timer, &event);
        QCoreApplication::processEvents();
    }

private:
    QTimer *m_timer;
};

// Starts logging every parameter of `f` into `dir`, with a sync interval of an hour (the
// rows' own writes are timed, not the sync).
void startLog(zel::HistoryManager &manager, const HistoryBenchFixture &f, const QTemporaryDir &dir)
{
    manager.setLoggingPath(dir.path());
    QList<zel::ParamHandle> handles;
    for (const auto &p : f.parameters)
        handles.append(p->handle());
    manager.startLogging(false, handles, QStringLiteral("bench"), 3600.0);
}

void historyLogging(benchmark::State &state)
{
    const int columns = int(state.range(0));
    HistoryBenchFixture f(columns);
    QTemporaryDir dir;
    zel::HistoryManager manager(nullptr, &f.context);
    startLog(manager, f, dir);
    const qint64 before = QFileInfo(manager.logFile()).size();
    LogTimerTick tick(manager.findChild<QTimer *>(QStringLiteral("logTimer")));
    for (auto _ : state)
        tick();
    manager.stopLogging();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(QFileInfo(manager.logFile()).size() - before);
}
BENCHMARK(historyLogging)->Arg(10)->Arg(100)->Arg(1000);

// historyLogging's rows at 10 columns, fired by the running log timer itself through the
// event loop (the timer restarted at 0 ms so that every pass is due a row): the loop's timer
// bookkeeping is in the time as well. Items are the rows the file gained.
void historyLoggingByTimer(benchmark::State &state)
{
    HistoryBenchFixture f(10);
    QTemporaryDir dir;
    zel::HistoryManager manager(nullptr, &f.context);
    startLog(manager, f, dir);
    const QString path = manager.logFile();
    const qint64 before = QFileInfo(path).size();
    manager.findChild<QTimer *>(QStringLiteral("logTimer"))->start(0);
    for (auto _ : state)
        QCoreApplication::processEvents();
    manager.stopLogging();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    file.seek(before);
    const qint64 rows = file.readAll().count('\n');
    state.SetItemsProcessed(rows);
    state.SetBytesProcessed(file.size() - before);
    state.counters["rows_per_pass"] = double(rows) / double(state.iterations());
}
BENCHMARK(historyLoggingByTimer);

// The row's own work: historyLogging's rows at 10 columns, all in one event-loop pass, so that
// neither the pass nor the time base's clearing call of each pass is in the time (every row
// carries the same time).
void historyRowOnly(benchmark::State &state)
{
    HistoryBenchFixture f(10);
    QTemporaryDir dir;
    zel::HistoryManager manager(nullptr, &f.context);
    startLog(manager, f, dir);
    QTimer *timer = manager.findChild<QTimer *>(QStringLiteral("logTimer"));
    for (auto _ : state) {
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
    }
    manager.stopLogging();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(historyRowOnly);

// What historyLogging spends around a row: the same timer event and event-loop pass with
// logging stopped, so that the handler returns at once.
void historyLoggingPassOnly(benchmark::State &state)
{
    HistoryBenchFixture f(10);
    zel::HistoryManager manager(nullptr, &f.context);
    // A stopped log has no running timer: a timer of its own, tied to the same slot.
    QTimer timer;
    QObject::connect(&timer, SIGNAL(timeout()), &manager, SLOT(pollCompleteHandler()));
    timer.start(3600 * 1000);
    LogTimerTick tick(&timer);
    for (auto _ : state)
        tick();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(historyLoggingPassOnly);

void rawBufferedWrite(benchmark::State &state)
{
    const int columns = int(state.range(0));
    HistoryBenchFixture f(columns);
    QVariantList row { zel::localDateTimeFromSeconds(zel::now()), 1.5 };
    for (const auto &p : f.parameters)
        row.append(p->value());
    const QByteArray line =
            (zel::CsvWriter::formatRow(row, QStringLiteral(",")) + QLatin1Char('\n')).toUtf8();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("raw.csv")));
    file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    for (auto _ : state)
        file.write(line);
    file.close();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(file.size());
}
BENCHMARK(rawBufferedWrite)->Arg(10)->Arg(100)->Arg(1000);

// Anchor: the same rows formatted by plain C++ (gmtime_r and to_chars into one buffer) and
// written with one fwrite and fflush per row: what a row's bytes cost at the least.
void formattedFlushedFwrite(benchmark::State &state)
{
    const int columns = int(state.range(0));
    HistoryBenchFixture f(columns);
    std::vector<double> values;
    for (const auto &p : f.parameters)
        values.push_back(p->value().toDouble());
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("anchor.csv")).toLocal8Bit();
    std::FILE *file = std::fopen(path.constData(), "ab");
    std::vector<char> row(size_t(columns) * 32 + 64);
    qint64 ms = 1766150000123;
    qint64 bytes = 0;
    for (auto _ : state) {
        ms += 1000;
        char *out = row.data();
        const std::time_t seconds = std::time_t(ms / 1000);
        std::tm tm;
        localtime_r(&seconds, &tm);
        out += std::snprintf(out, 32, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900,
                             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                             int(ms % 1000));
        *out++ = ',';
        out = std::to_chars(out, out + 32, double(ms - 1766150000123) / 1000.0).ptr;
        for (const double v : values) {
            *out++ = ',';
            out = std::to_chars(out, out + 32, v).ptr;
        }
        *out++ = '\n';
        std::fwrite(row.data(), 1, size_t(out - row.data()), file);
        std::fflush(file);
        bytes += out - row.data();
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(formattedFlushedFwrite)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
