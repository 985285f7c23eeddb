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

#include <benchmark/benchmark.h>

namespace {

void historyLogging(benchmark::State &state)
{
    const int columns = int(state.range(0));
    HistoryBenchFixture f(columns);
    QTemporaryDir dir;
    zel::HistoryManager manager(nullptr, &f.context);
    manager.setLoggingPath(dir.path());
    QList<zel::ParamHandle> handles;
    for (const auto &p : f.parameters)
        handles.append(p->handle());
    manager.startLogging(false, handles, QStringLiteral("bench"), 3600.0);
    const qint64 before = QFileInfo(manager.logFile()).size();
    for (auto _ : state) {
        QMetaObject::invokeMethod(&manager, "pollCompleteHandler");
        // A new event-loop pass, as between two timer events: the time base moves on.
        QCoreApplication::processEvents();
    }
    manager.stopLogging();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(QFileInfo(manager.logFile()).size() - before);
}
BENCHMARK(historyLogging)->Arg(10)->Arg(100)->Arg(1000);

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

} // namespace
