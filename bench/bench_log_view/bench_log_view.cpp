// The log tile's view in a real window (run it under Xvfb) over the real audit log on an SQLite
// file of 1,000,000 entries: the time from the view's completion until the newest entry is in
// sight, the time until the blank cells fill after a jump of 10,000 rows up, and the time and
// peak memory of an export of the whole log to CSV. The anchors: a bare TableView over the same
// table model (fetched at completion, sent to its end after the first page, one Text per
// cell), and for the export the log's own read of as many entries without the file.
// Figures in bench/README.md.

#include "../benchfixture.h"
#include "../dashboardbenchprogram.h"
#include "app/core/accounts/dbauditlogprovider.h"
#include "app/dashboard/tilelog.h"
#include "zel/core/param/systemidprovider.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSet>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kEntries = 1000000;
constexpr int kJumpRows = 10000;

// What the anchor's window holds: the bare table.
const char *const kAnchorItems = R"(
    // The least that reaches the end: the table takes in the reset's rows at a later layout and
    // estimates the heights below the laid-out rows, so lay out and seek the end again until
    // there are rows and the end stops moving.
    Timer {
        id: seek
        property real end: NaN
        interval: 0
        onTriggered: {
            table.forceLayout()
            const next = table.contentHeight - table.height
            table.contentY = next
            const done = next === seek.end && table.rows > 0
            seek.end = next
            if (!done)
                seek.start()
        }
    }
    Connections {
        target: window.tile.dataModel
        function onModelReset() { seek.end = NaN; seek.start() }
    }
    TableView {
        id: table
        objectName: "logTable"
        anchors.fill: parent
        clip: true
        model: window.tile.dataModel
        columnWidthProvider: column => column === 4 ? 600 : 140
        delegate: Text {
            required property var display
            text: display === undefined || display === null ? "" : String(display)
        }
        Component.onCompleted: model.fetchMore(model.parent(model.index(0, 0)))
    }
)";

struct SystemId : zel::SystemIdProvider
{
    QString systemId() const override { return QStringLiteral("SYS"); }
};

// Runs the event loop until `done` holds; false after `ms` without.
bool waitUntil(const std::function<bool()> &done, int ms = 120000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::atomic<bool> g_exportComplete { false };
QtMessageHandler g_previousHandler = nullptr;

void watchExport(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("[dashboard] Log exported to ")))
        g_exportComplete = true;
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM").
double statusKiB(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

struct Program : DashboardBenchProgram
{
    Program()
    {
        file = home.filePath(QStringLiteral("audit.sqlite"));
        log = std::make_unique<DbAuditLogProvider>(nullptr, &systemId, s.nameRegistry);
        log->db()->setType(QStringLiteral("QSQLITE"));
        log->db()->setDatabase(file);
        log->createTables();
        QFuture<zel::LogReadResult> read = log->browseLast(1);
        if (!waitUntil([&] { return read.isFinished() && log->db()->connected(); }))
            qFatal("the audit log did not open");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("fill"));
            db.setDatabaseName(file);
            db.open();
            QSqlQuery query(db);
            const QString statement
                    = QStringLiteral(
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < %1) INSERT INTO audit_log (ts_create_utc, ts_host_utc, "
                              "hostname, systemid, username, description) SELECT "
                              "'2026-01-01T00:00:00.000', '2026-01-01T00:00:00.000', 'host', "
                              "'SYS', 'user' || (i % 7), 'Entry ' || i || ', a description of "
                              "some length, \"quoted\" <b>and marked</b>' FROM n")
                              .arg(kEntries);
            if (!query.exec(statement))
                qFatal("filling the log failed: %s", qPrintable(query.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        views.emplace(*this, "TileLog",
                      TileViewBench::windowScene("app.dashboard", QStringLiteral("TileLog tile"),
                                                 QString::fromUtf8(kAnchorItems)));
    }

    // A new tile on the log, with a table model of its own (nothing cached yet).
    TileLog *newTile()
    {
        auto *tile = qobject_cast<TileLog *>(views->newTile());
        tile->setLogModel(log.get());
        return tile;
    }

    // The tile's view, or the anchor's bare table.
    QQuickWindow *createWindow(TileLog *tile, bool anchor = false)
    {
        return views->createWindow(anchor, QStringLiteral("tile"), tile);
    }

    void removeTile(TileLog *tile) { views->dashboard->removeTile(tile); }

    SystemId systemId;
    QString file;
    std::unique_ptr<DbAuditLogProvider> log;
    // Made once the log is filled.
    std::optional<TileViewBench> views;
};

Program &program()
{
    static Program &p = zel::bench::fixture<Program>();
    return p;
}

QQuickItem *logTable(QQuickWindow *window)
{
    return window->findChild<QQuickItem *>(QStringLiteral("logTable"));
}

// The cells of the table inside its viewport.
QList<QQuickItem *> cellsInSight(QQuickItem *table)
{
    QList<QQuickItem *> result;
    auto *content = table->property("contentItem").value<QQuickItem *>();
    if (!content)
        return result;
    const QRectF sight(0, 0, table->width(), table->height());
    for (QQuickItem *cell : content->childItems()) {
        if (!cell->isVisible())
            continue;
        const QRectF at = cell->mapRectToItem(table, QRectF(0, 0, cell->width(), cell->height()));
        if (at.intersects(sight))
            result.append(cell);
    }
    return result;
}

bool showsText(QQuickItem *table, const QString &prefix)
{
    for (QQuickItem *cell : cellsInSight(table)) {
        if (cell->property("text").toString().startsWith(prefix))
            return true;
    }
    return false;
}

// The texts of the cells in sight.
QSet<QString> textsInSight(QQuickItem *table)
{
    QSet<QString> texts;
    for (QQuickItem *cell : cellsInSight(table))
        texts.insert(cell->property("text").toString());
    return texts;
}

// Every cell in sight shows a value, none of them one of `before`'s descriptions (the rows
// in sight have changed).
bool allFilled(QQuickItem *table, const QSet<QString> &before = {})
{
    const QList<QQuickItem *> cells = cellsInSight(table);
    for (QQuickItem *cell : cells) {
        const QString text = cell->property("text").toString();
        if (text.isEmpty() || (text.startsWith(QLatin1String("Entry ")) && before.contains(text)))
            return false;
    }
    return !cells.isEmpty();
}

const QString kNewest = QStringLiteral("Entry %1, ").arg(kEntries);

// From the view's completion (the window made) until the newest entry is in sight.
void firstPage(benchmark::State &state, bool anchor)
{
    Program &p = program();
    for (auto _ : state) {
        TileLog *tile = p.newTile();
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QQuickWindow> window(p.createWindow(tile, anchor));
        QQuickItem *table = logTable(window.get());
        if (!waitUntil([&] { return showsText(table, kNewest); })) {
            state.SkipWithError("the newest entry never came into sight");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        window.reset();
        p.removeTile(tile);
    }
}
void BM_FirstPage(benchmark::State &state) { firstPage(state, false); }
void BM_FirstPageAnchor(benchmark::State &state) { firstPage(state, true); }
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(zel::bench::iterations(10));
BENCHMARK(BM_FirstPageAnchor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(zel::bench::iterations(10));

// A jump of 10,000 rows up, until every cell in sight shows its value; the GUI thread's CPU
// alongside.
void jumpFill(benchmark::State &state, bool anchor)
{
    Program &p = program();
    TileLog *tile = p.newTile();
    std::unique_ptr<QQuickWindow> window(p.createWindow(tile, anchor));
    QQuickItem *table = logTable(window.get());
    if (!waitUntil([&] { return showsText(table, kNewest) && allFilled(table); })) {
        state.SkipWithError("the first page never filled");
        return;
    }
    double gui = 0;
    for (auto _ : state) {
        const double pitch = table->property("contentHeight").toDouble()
                / table->property("rows").toDouble();
        double y = table->property("contentY").toDouble() - kJumpRows * pitch;
        if (y < 0)
            y = table->property("contentHeight").toDouble() - table->height();
        const QSet<QString> before = textsInSight(table);
        const double guiStart = threadSeconds();
        QElapsedTimer clock;
        clock.start();
        table->setProperty("contentY", y);
        if (!waitUntil([&] { return allFilled(table, before); })) {
            state.SkipWithError("the cells never filled");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        gui += threadSeconds() - guiStart;
    }
    state.counters["gui_cpu_ms"] = 1e3 * gui / double(state.iterations());
    window.reset();
    p.removeTile(tile);
}
void BM_JumpFill(benchmark::State &state) { jumpFill(state, false); }
void BM_JumpFillAnchor(benchmark::State &state) { jumpFill(state, true); }
BENCHMARK(BM_JumpFill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(zel::bench::iterations(10));
BENCHMARK(BM_JumpFillAnchor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(zel::bench::iterations(10));

// The whole log to a file, until "Log exported to"; the peak memory above the start and the
// file's size alongside.
void BM_Export(benchmark::State &state)
{
    Program &p = program();
    TileLog *tile = p.newTile();
    const QString path = p.home.filePath(QStringLiteral("export.csv"));
    g_previousHandler = qInstallMessageHandler(watchExport);
    double peak = 0;
    for (auto _ : state) {
        QFile::remove(path);
        g_exportComplete = false;
        // Resets the peak to what is resident now.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const double start = statusKiB("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        tile->exportAsCsv(path);
        if (!waitUntil([] { return g_exportComplete.load(); }, 600000)) {
            state.SkipWithError("the export never completed");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        peak = std::max(peak, statusKiB("VmHWM:") - start);
    }
    qInstallMessageHandler(g_previousHandler);
    state.counters["peak_above_start_MiB"] = peak / 1024;
    state.counters["file_MiB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    p.removeTile(tile);
}
BENCHMARK(BM_Export)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(zel::bench::iterations(2));

// Anchor: the log's read of as many entries as the export asks for, and nothing written.
void BM_ExportReadAnchor(benchmark::State &state)
{
    Program &p = program();
    double peak = 0;
    for (auto _ : state) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const double start = statusKiB("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        QFuture<zel::LogReadResult> read = p.log->browseLast(kEntries);
        if (!waitUntil([&] { return read.isFinished(); }, 600000)) {
            state.SkipWithError("the read never finished");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        const zel::LogReadResult result = read.result();
        const auto *rows = std::get_if<zel::LogRows>(&result);
        if (!rows || rows->size() != qsizetype(kEntries)) {
            state.SkipWithError("the read did not give every entry");
            break;
        }
        peak = std::max(peak, statusKiB("VmHWM:") - start);
    }
    state.counters["peak_above_start_MiB"] = peak / 1024;
}
BENCHMARK(BM_ExportReadAnchor)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(zel::bench::iterations(2));

} // namespace
