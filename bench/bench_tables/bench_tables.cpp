// Costs of the table paths that grow with the data: splitting a large CSV text, writing log
// rows with a flush per row (as history logging does), exporting a large table, and finding a
// row by condition (the scripts' select) in a table of 10,000 rows.

#include "zel/core/param/context.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/tables/basictable.h"
#include "zel/core/tables/csvparser.h"
#include "zel/utils/csvwriter.h"
#include "zel/core/tables/tablecolumn.h"
#include "zel/core/units/units.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// A tmpfs folder when there is one: the figures are then the writer's, not the disk's.
QString scratchFile(const QString &name)
{
    const QString folder
        = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/zel-bench-%2-%3").arg(folder).arg(getpid()).arg(name);
}

struct Environment
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::Units units { nullptr };
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, &units, &persistence, &net };
};

// `rows` rows of `fields` columns: an int, then doubles, every fourth column a text.
std::unique_ptr<zel::BasicTable> makeTable(Environment &env, int rows, int fields)
{
    auto table = std::make_unique<zel::BasicTable>(nullptr, &env.context);
    table->setName(QStringLiteral("bench"));
    table->basicModel()->insertColumns(0, fields);
    for (int c = 0; c < fields; ++c)
        table->tableColumns().at(c)->setName(QStringLiteral("f%1").arg(c));
    for (int r = 0; r < rows; ++r) {
        QVariantList row { r };
        for (int c = 1; c < fields; ++c)
            row.append(c % 4 == 3 ? QVariant(QStringLiteral("text %1").arg(r))
                                  : QVariant(r * 0.001 + c));
        table->insert(row);
    }
    return table;
}

QString csvText(qsizetype bytes)
{
    QString text;
    text.reserve(bytes + 200);
    text += QStringLiteral("\"time [s]\",\"flow [l/min]\",\"note\",a,b,c,d,e,f,g\r\n");
    for (int r = 0; text.size() < bytes; ++r) {
        text += QStringLiteral("%1,%2,\"run %3, \"\"ok\"\"\",1.5,-2,3e-4, 4 ,5,6,7\r\n")
                    .arg(1714571130.0 + r * 0.5, 0, 'f', 1)
                    .arg(r * 0.37, 0, 'g', 6)
                    .arg(r);
    }
    return text;
}

void BM_ParseCsv(benchmark::State &state)
{
    const QString text = csvText(10 * 1024 * 1024);
    const qsizetype bytes = text.toUtf8().size();
    for (auto _ : state) {
        const QList<QStringList> rows = zel::parseCsv(text);
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_ParseCsv)->Unit(benchmark::kMillisecond);

void BM_CsvWriterFlushPerRow(benchmark::State &state)
{
    const QString path = scratchFile(QStringLiteral("writer.csv"));
    zel::CsvWriter writer;
    writer.setClear(true);
    writer.setFileName(QUrl::fromLocalFile(path));
    QVariantList row;
    for (int c = 0; c < 10; ++c)
        row.append(1714571130.123 + c * 0.25);
    qint64 rows = 0;
    for (auto _ : state) {
        row[0] = rows++;
        writer.writeRow(row);
        // Keep the tmpfs file small: start over every million rows.
        if (rows % 1000000 == 0) {
            state.PauseTiming();
            writer.close();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    writer.close();
    QFile::remove(path);
}
BENCHMARK(BM_CsvWriterFlushPerRow);

void BM_ExportCsv100k(benchmark::State &state)
{
    Environment env;
    auto table = makeTable(env, 100000, 10);
    const QString path = scratchFile(QStringLiteral("export.csv"));
    for (auto _ : state)
        table->exportCsv(path, {});
    state.SetItemsProcessed(state.iterations() * 100000);
    QFile::remove(path);
}
BENCHMARK(BM_ExportCsv100k)->Unit(benchmark::kMillisecond);

// The worst case: the condition matches only the last row, on two columns.
void BM_TableSelect10k(benchmark::State &state)
{
    Environment env;
    auto table = makeTable(env, 10000, 10);
    const QVariantMap cond { { QStringLiteral("f0"), 9999 },
                             { QStringLiteral("f1"), 9999 * 0.001 + 1 } };
    for (auto _ : state) {
        const QVariantMap row = table->select(cond);
        benchmark::DoNotOptimize(row.size());
    }
}
BENCHMARK(BM_TableSelect10k)->Unit(benchmark::kMicrosecond);

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

// "Opened log file" lines would mix into the benchmark's table.
const QtMessageHandler s_defaultHandler = qInstallMessageHandler(quiet);

} // namespace
