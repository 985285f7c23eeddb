// The CSV import (tokenizer and import into the histories) of a generated 50 MB history log
// of 20 parameters; bytes are the file's size per run.

#include "../benchfixture.h"
#include "../historybenchfixture.h"

#include "zel/history/historymanager.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/utils/csvwriter.h"
#include "zel/utils/timeutils.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

#include <benchmark/benchmark.h>

namespace {

constexpr int Columns = 20;
constexpr qint64 FileSize = 50 * 1024 * 1024;

QString makeLog(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QVariantList header { QStringLiteral("Time (Absolute)"), QStringLiteral("Time (Relative)") };
    // Names run from p0000 to p0019; with the two time columns a line has 22 cells, which every
    // row below must fill as well.
    for (int c = 0; c < Columns; ++c)
        header.append(QStringLiteral("p%1 [bar]").arg(c, 4, 10, QLatin1Char('0')));
    file.write((zel::CsvWriter::formatRow(header, QStringLiteral(",")) + '\n').toUtf8());
    const double start = 1.7e9;
    // The size is tested before each row, so the file ends on a complete row and passes FileSize
    // by less than one row.
    for (qint64 i = 0; file.size() < FileSize; ++i) {
        QVariantList row { zel::localDateTimeFromSeconds(start + i * 0.1), i * 0.1 };
        // The phase c, in radians, gives each column its own curve between -100 and 100.
        for (int c = 0; c < Columns; ++c)
            row.append(std::sin(i * 0.001 + c) * 100.0);
        file.write((zel::CsvWriter::formatRow(row, QStringLiteral(",")) + '\n').toUtf8());
    }
    return path;
}

void csvImport(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = makeLog(dir.filePath(QStringLiteral("log.csv")));
    HistoryBenchFixture f(Columns);
    zel::HistoryManager manager(nullptr, &f.context);
    zel::ObjectListModel deviceTree;
    deviceTree.setObjectOwnership(true);
    // Loading and importing are both timed; manager and tree are kept, so later runs import into
    // what the first left.
    for (auto _ : state)
        manager.importCsvData(zel::HistoryManager::loadCsv(path), &deviceTree);
    // The real size counts, as the last row may pass FileSize.
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(csvImport)->Unit(benchmark::kMillisecond)->Iterations(zel::bench::iterations(3));

} // namespace
