// The flowsheet model's hot paths: routing one line of 2, 10 and 50 points, re-routing every
// line of a page of 1,000 after each moved a point (one turn of the event loop), and writing
// and reading a document of 20 pages with 100 lines each; one flow-path pass over 1,000
// symbols and 2,000 lines, the point update of a sub-sheet listing 50 symbols, and the paste of
// a copied selection of 500 elements; the import of an oldest-form document of 2,000 elements.

#include "app/flowsheet/componentsettings.h"
#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/legacyflowsheetimporter.h"
#include "app/flowsheet/line.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheet.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/symbol.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Document
{
    Document()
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
    Document sheet;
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
    Document sheet;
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
    Document sheet;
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
    Document sheet;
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
    Document sheet;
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

Symbol *placeSymbol(SheetSpace *page, const char *kind, QPoint at)
{
    auto *symbol = new Symbol(page, page->history(), QString::fromLatin1(kind), at,
                              SheetSpaceElement::TopLeft);
    page->allSymbols()->append(symbol);
    // Free and on: an unbound symbol is open from threshold 0.
    symbol->setThreshold(0);
    return symbol;
}

RoutePoint *symbolPoint(Symbol *symbol, int index)
{
    return qobject_cast<RoutePoint *>(symbol->symbolPoints()->get(index));
}

Line *joinPoints(SheetSpace *page, RoutePoint *from, RoutePoint *to)
{
    auto *line = new Line(page, page->history(), from);
    page->allLines()->append(line);
    if (to)
        line->replaceRoutePoint(1, to);
    return line;
}

// 200 chains of source, valve, filter, pump and sink (1,000 symbols), each joined by two lines
// per step and two more from the filter's side points to free ends (2,000 lines); then one
// pass from every source to every sink, as the preview runs it.
void BM_FlowPass(benchmark::State &state)
{
    Document sheet;
    SheetSpace *page = sheet.page;
    for (int chain = 0; chain < 200; ++chain) {
        const int y = chain * 100;
        Symbol *source = placeSymbol(page, "Source", { 0, y });
        Symbol *valve = placeSymbol(page, "Valve", { 100, y });
        Symbol *filter = placeSymbol(page, "Filter", { 200, y });
        Symbol *pump = placeSymbol(page, "Pump", { 300, y });
        Symbol *sink = placeSymbol(page, "Sink", { 400, y });
        const std::pair<RoutePoint *, RoutePoint *> steps[] = {
            { symbolPoint(source, 0), symbolPoint(valve, 0) },
            { symbolPoint(valve, 1), symbolPoint(filter, 0) },
            { symbolPoint(filter, 1), symbolPoint(pump, 0) },
            { symbolPoint(pump, 1), symbolPoint(sink, 0) },
        };
        for (const auto &[from, to] : steps) {
            joinPoints(page, from, to);
            joinPoints(page, from, to);
        }
        joinPoints(page, symbolPoint(filter, 2), nullptr);
        joinPoints(page, symbolPoint(filter, 3), nullptr);
    }
    QCoreApplication::processEvents();
    state.counters["symbols"] = double(page->allSymbols()->size());
    state.counters["lines"] = double(page->allLines()->size());
    for (auto _ : state) {
        sheet.flowSheet->redrawFlow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    benchmark::DoNotOptimize(
        qobject_cast<Line *>(page->allLines()->get(page->allLines()->size() - 3))->active());
}
BENCHMARK(BM_FlowPass)->Unit(benchmark::kMicrosecond);

// A sheet whose linked page holds 50 free sources and sinks facing all four ways, at
// scattered places: the update that lays out their points on the sheet's outline.
void BM_SheetUpdateSymbolPoints(benchmark::State &state)
{
    Document sheet;
    sheet.flowSheet->createNewSheet(QStringLiteral("Inner"));
    SheetSpace *inner = sheet.flowSheet->activeSheetSpace();
    for (int i = 0; i < 50; ++i) {
        Symbol *symbol = placeSymbol(inner, i % 2 ? "Sink" : "Source",
                                     { (i * 37) % 500, (i * 53) % 700 });
        symbol->setRotation(Angles::Angle((i / 2) % 4));
    }
    auto *sheetSymbol = new Symbol(sheet.page, sheet.page->history(), QStringLiteral("Sheet"),
                                   { 1000, 1000 }, SheetSpaceElement::TopLeft);
    sheet.page->allSymbols()->append(sheetSymbol);
    auto *component = qobject_cast<Sheet *>(sheetSymbol->component());
    component->setSheetSpace(inner);
    state.counters["listed"] = double(component->components().length());
    for (auto _ : state)
        component->updateSymbolPoints();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_SheetUpdateSymbolPoints)->Unit(benchmark::kMicrosecond);

// A selection of 250 valves in a ring of 250 lines, copied once; each iteration pastes it into
// an empty page and routes the pasted lines.
void BM_Paste(benchmark::State &state)
{
    Document source;
    SheetSpace *page = source.page;
    QList<Symbol *> valves;
    for (int i = 0; i < 250; ++i)
        valves.append(placeSymbol(page, "Valve", { (i % 25) * 100, (i / 25) * 100 }));
    for (int i = 0; i < 250; ++i)
        joinPoints(page, symbolPoint(valves.at(i), 1), symbolPoint(valves.at((i + 1) % 250), 0));
    QCoreApplication::processEvents();
    page->selectAll(true);
    const QJsonValue clipboard = page->copy(nullptr);
    qsizetype pasted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Document>();
        state.ResumeTiming();
        target->page->paste(nullptr, clipboard);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        state.PauseTiming();
        pasted = target->page->allSymbols()->size() + target->page->allLines()->size();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["elements"] = double(pasted);
}
BENCHMARK(BM_Paste)->Unit(benchmark::kMillisecond);

// An oldest-form document of 4 pages, each a ring of 250 valves joined by 250 numbered lines
// with one bend each: 2,000 elements.
QByteArray legacyDocumentOf4Pages()
{
    constexpr int valves = 250;
    QJsonArray pages;
    for (int p = 0; p < 4; ++p) {
        const auto number = [p](int i) { return p * 1000 + (i + valves) % valves; };
        QJsonArray symbols;
        QJsonArray lines;
        for (int i = 0; i < valves; ++i) {
            const int x = (i % 25) * 120;
            const int y = (i / 25) * 120;
            symbols.append(QJsonObject {
                { QStringLiteral("source"), QStringLiteral("valve.qml") },
                { QStringLiteral("x"), x },
                { QStringLiteral("y"), y },
                { QStringLiteral("rotation"), 0 },
                { QStringLiteral("clearScale"), 1 },
                { QStringLiteral("componentName"), QStringLiteral("V%1").arg(i) },
                { QStringLiteral("symbolPoints"),
                  QJsonArray { QJsonObject { { QStringLiteral("attachedLineNums"),
                                               QJsonArray { number(i - 1) } } },
                               QJsonObject { { QStringLiteral("attachedLineNums"),
                                               QJsonArray { number(i) } } } } },
                { QStringLiteral("labelProperties"),
                  QJsonObject { { QStringLiteral("width"), 60 },
                                { QStringLiteral("labelLocation"), QStringLiteral("Right") } } },
            });
            lines.append(QJsonObject {
                { QStringLiteral("lineNumberId"), number(i) },
                { QStringLiteral("routePoints"),
                  QJsonArray { QJsonObject(),
                               QJsonObject { { QStringLiteral("x"), x + 70 },
                                             { QStringLiteral("y"), y + 60 },
                                             { QStringLiteral("attachedLineNums"), QJsonArray() } },
                               QJsonObject() } },
                { QStringLiteral("lineWidth"), 2 },
            });
        }
        pages.append(QJsonObject {
            { QStringLiteral("name"), QStringLiteral("Sheet %1").arg(p + 1) },
            { QStringLiteral("sheetLocation"),
              QJsonObject { { QStringLiteral("x"), 0 }, { QStringLiteral("y"), 0 } } },
            { QStringLiteral("allSymbols"), symbols },
            { QStringLiteral("allLines"), lines } });
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("allSheets"), pages } })
        .toJson(QJsonDocument::Compact);
}

void BM_LegacyImport(benchmark::State &state)
{
    Document sheet;
    const QByteArray text = legacyDocumentOf4Pages();
    LegacyFlowsheetImporter importer;
    int elements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sheet.flowSheet->clearAllSheets();
        state.ResumeTiming();
        const QJsonObject json = QJsonDocument::fromJson(text).object();
        zel::JsonContext context(&sheet.factories);
        importer.importDocument(sheet.flowSheet.get(), json, &context);
        // The routes of what was read, as the next turn computes them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        elements = 0;
        for (SheetSpace *page : sheet.flowSheet->sheetSpaces())
            elements += page->allSymbols()->size() + page->allLines()->size();
    }
    state.counters["bytes"] = double(text.size());
    state.counters["elements"] = elements;
}
BENCHMARK(BM_LegacyImport)->Unit(benchmark::kMillisecond);

} // namespace
