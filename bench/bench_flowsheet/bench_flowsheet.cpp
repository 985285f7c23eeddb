// The flowsheet model's hot paths: routing one line of 2, 10 and 50 points, re-routing every
// line of a page of 1,000 after each moved a point (one turn of the event loop), and writing
// and reading a document of 20 pages with 100 lines each.

#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/line.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspace.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Sheet
{
    Sheet()
        : flowSheet(std::make_unique<FlowSheet>(nullptr, &factories))
    {
        flowSheet->createNewSheet(QStringLiteral("Sheet 1"));
        page = flowSheet->activeSheetSpace();
    }

    zel::ObjectFactoryRegistry factories;
    std::unique_ptr<FlowSheet> flowSheet;
    SheetSpace *page = nullptr;
};

RoutePoint *ownPoint(Line *line, QPoint at, Angles::Angle direction = Angles::Unknown)
{
    auto *point = new RoutePoint(line, line->objectHistory());
    point->setLocation(at);
    point->setDirection(direction);
    return point;
}

// Two lines that end on each other's points (so both are valid), zig-zagging through
// `bends` free points each.
void addLinePair(SheetSpace *page, int bends, int row)
{
    zel::ZelHistory *history = page->history();
    auto *x = new Line(page, history);
    auto *y = new Line(page, history);
    page->allLines()->append(x);
    page->allLines()->append(y);
    const int top = row * 200;
    RoutePoint *ya = ownPoint(y, { 0, top }, Angles::Right);
    RoutePoint *yb = ownPoint(y, { 3000, top + 100 }, Angles::Left);
    RoutePoint *xc = ownPoint(x, { 0, top + 100 }, Angles::Right);
    RoutePoint *xd = ownPoint(x, { 3000, top }, Angles::Left);
    // A line writes only the points it owns and holds, so each holds both of its own.
    x->routePoints()->append(ya);
    x->routePoints()->append(xc);
    y->routePoints()->append(xc);
    y->routePoints()->append(ya);
    for (int i = 0; i < bends; ++i) {
        x->routePoints()->append(ownPoint(x, { 100 + i * 50, top + (i % 2) * 60 + 20 }));
        y->routePoints()->append(ownPoint(y, { 100 + i * 50, top + (i % 2) * 40 + 30 }));
    }
    x->routePoints()->append(xd);
    x->routePoints()->append(yb);
    y->routePoints()->append(yb);
    y->routePoints()->append(xd);
}

void BM_RouteLine(benchmark::State &state)
{
    Sheet sheet;
    const int points = int(state.range(0));
    auto *line = new Line(sheet.page, sheet.page->history());
    sheet.page->allLines()->append(line);
    for (int i = 0; i < points; ++i) {
        const Angles::Angle direction = i == 0 ? Angles::Right
            : i == points - 1                  ? Angles::Up
                                               : Angles::Unknown;
        line->routePoints()->append(ownPoint(line, { i * 70, (i % 3) * 45 }, direction));
    }
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // The route as the zero-delay single shot runs it.
        QMetaObject::invokeMethod(line, "findRouteImpl", Qt::DirectConnection);
        benchmark::DoNotOptimize(line->renderPointCache().size());
    }
    state.counters["renderPoints"] = double(line->renderPointCache().size());
}
BENCHMARK(BM_RouteLine)->Arg(2)->Arg(10)->Arg(50)->Unit(benchmark::kNanosecond);

void BM_RerouteAllLines(benchmark::State &state)
{
    Sheet sheet;
    for (int row = 0; row < 500; ++row)
        addLinePair(sheet.page, 2, row);
    QCoreApplication::processEvents();
    QList<RoutePoint *> moved;
    for (QObject *object : sheet.page->allLines()->objects())
        moved.append(
            qobject_cast<RoutePoint *>(qobject_cast<Line *>(object)->routePoints()->get(2)));
    int step = 0;
    for (auto _ : state) {
        ++step;
        for (RoutePoint *point : std::as_const(moved))
            point->setLocation(point->location() + QPoint(step % 2 ? 10 : -10, 0));
        // One turn: every line routes once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    state.counters["lines"] = double(sheet.page->allLines()->size());
}
BENCHMARK(BM_RerouteAllLines)->Unit(benchmark::kMillisecond);

QByteArray documentOf20Pages()
{
    Sheet sheet;
    sheet.flowSheet->clearAllSheets();
    for (int p = 0; p < 20; ++p) {
        sheet.flowSheet->createNewSheet(QStringLiteral("Sheet %1").arg(p + 1));
        for (int row = 0; row < 50; ++row)
            addLinePair(sheet.flowSheet->activeSheetSpace(), 3, row);
    }
    QCoreApplication::processEvents();
    zel::JsonContext context(&sheet.factories);
    return context.toIndentedJson(sheet.flowSheet.get());
}

void BM_WriteDocument(benchmark::State &state)
{
    Sheet sheet;
    zel::JsonContext reader(&sheet.factories);
    reader.fromJson(sheet.flowSheet.get(), QJsonDocument::fromJson(documentOf20Pages()).object());
    QCoreApplication::processEvents();
    int lines = 0;
    for (SheetSpace *page : sheet.flowSheet->sheetSpaces())
        lines += page->allLines()->size();
    state.counters["lines"] = lines;
    for (auto _ : state) {
        zel::JsonContext context(&sheet.factories);
        benchmark::DoNotOptimize(context.toIndentedJson(sheet.flowSheet.get()).size());
    }
}
BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond);

void BM_ReadDocument(benchmark::State &state)
{
    Sheet sheet;
    const QByteArray text = documentOf20Pages();
    state.counters["bytes"] = double(text.size());
    for (auto _ : state) {
        const QJsonObject json = QJsonDocument::fromJson(text).object();
        zel::JsonContext context(&sheet.factories);
        context.fromJson(sheet.flowSheet.get(), json);
        // The routes of what was read, as the next turn computes them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        benchmark::DoNotOptimize(sheet.flowSheet->allSheetSpaces()->length());
    }
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

} // namespace
