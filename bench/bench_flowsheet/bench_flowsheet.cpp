// The flowsheet model's hot paths: routing one line of 2, 10 and 50 points, re-routing every
// line of a page of 1,000 after each moved a point (one turn of the event loop), and writing
// and reading a document of 20 pages with 100 lines each; one flow-path pass over 1,000
// symbols and 2,000 lines, the point update of a sub-sheet listing 50 symbols, and the paste of
// a copied selection of 500 elements; the import of an oldest-form document of 2,000 elements.
// Then the page view of 2,000 symbols in a window, panned, zoomed, switched to and left idle,
// beside a plain Qt Quick page of as many items (below).

#include "../benchfixture.h"
#include "../flowsheetbenchpage.h"

#include "app/flowsheet/componentsettings.h"
#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/legacyflowsheetimporter.h"
#include "app/flowsheet/line.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheet.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/symbol.h"

#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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

// ---- The page view in a window ----------------------------------------------------------------
//
// A page of N valves with their labels (2,000: 50 to a row, 80 apart, and 2,000 lines joining
// each to the next) in the flowsheet tab's container, in a shown window of 1600 x 1000, at scale
// 0.4 (the whole page in view) and at 1 (a new page's scale: about a tenth of it); each valve is
// driven by a parameter of its own whose value its label shows. Beside it a plain Qt Quick page
// of as many items (an outlined square, its name and a value each) with a wheel and a
// right-button drag handler of its own, panned and zoomed the same way in the same run. Run
// under Xvfb (xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb
// bench/bench_flowsheet --benchmark_filter=View) so that Qt Quick draws with OpenGL (llvmpipe).
// A pan step is one mouse move of the held right button and the frame it shows; the counters
// give the median and the longest step, the GUI thread's longest block and its blocks over
// 100 ms (a 1 ms timer that did not fire), and the children of the page drawn.

// False when no frame came within five seconds.
bool nextFrame(QQuickWindow *window)
{
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
    window->requestUpdate();
    return loop.exec() == 0;
}

const char *const kContainerScene = R"(
import QtQuick
import app.flowsheet
Item {
    clip: true
    SheetSpaceContainer {
        objectName: "container"
        anchors.fill: parent
        sheetSpace: FlowSheet.activeSheetSpace
    }
}
)";

const char *const kAnchorScene = R"(
import QtQuick
Item {
    id: root
    required property int count
    clip: true
    Item {
        id: page
        objectName: "page"
        width: 4000
        height: 4000
        Repeater {
            model: root.count
            Item {
                required property int index
                x: 20 + 80 * (index % 50)
                y: 20 + 80 * Math.floor(index / 50)
                width: 40
                height: 40
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: "black"
                    border.width: 2
                }
                Text {
                    y: 50
                    text: "V-" + index
                    font.pixelSize: 12
                    renderType: Text.QtRendering
                }
                Text {
                    y: 66
                    text: index + ".0 bar"
                    font.pixelSize: 12
                    renderType: Text.QtRendering
                }
            }
        }
        WheelHandler {
            target: page
            property: "scale"
            rotationScale: 1
            targetScaleMultiplier: Math.pow(2, 1 / 6)
        }
        DragHandler {
            target: page
            acceptedButtons: Qt.RightButton
        }
    }
}
)";

// The longest gap between the turns of a 1 ms timer, and the gaps over 100 ms.
struct BlockWatch
{
    BlockWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { beat(); });
    }
    void start()
    {
        longest = 0;
        blocks = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    void stop()
    {
        beat();
        timer.stop();
    }
    void beat()
    {
        const double now = double(clock.nsecsElapsed()) * 1e-6;
        const double gap = now - last;
        last = now;
        longest = std::max(longest, gap);
        if (gap > 100.0)
            ++blocks;
    }

    QTimer timer;
    QElapsedTimer clock;
    double last = 0;
    double longest = 0;
    int blocks = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One of the two pages in the window: the program's container or the anchor.
struct ViewRig
{
    // At `percent` of the page's scale: 40 shows the whole page, 100 (a new page's scale) about
    // a tenth of it.
    ViewRig(int count, bool anchor, int percent = 40)
        : s(QStringLiteral("Pan"), count, 50, QPoint(20, 20), QSize(80, 80), true)
        , anchor(anchor)
    {
        s.page->selectAll(false);
        // Each valve named and driven by a parameter of its own, its value in the label.
        for (int i = 0; i < count; ++i) {
            auto *symbol = qobject_cast<Symbol *>(s.page->allSymbols()->get(i));
            symbol->setComponentName(QStringLiteral("V-%1").arg(i));
            auto *parameter = new zel::Parameter(&holder, s.singletons.context);
            parameter->setName(QStringLiteral("Valve%1").arg(i));
            auto *gui = qobject_cast<zel::ParamGuiData *>(
                    parameter->createComponent(zel::Parameter::CID_Gui));
            gui->setUnit(QStringLiteral("bar"));
            gui->setDisplayDecimals(1);
            parameter->assignValue(double(i));
            symbol->setControlParameter(parameter);
        }
        const double scale = percent / 100.0;
        // Scaled about the page's centre: below 1 the page's top left corner at the window's.
        const int corner = -int(2000 * (1 - scale));
        const QPoint location = scale < 1 ? QPoint(corner, corner) : QPoint(-1000, -1000);
        s.page->setLocation(location);
        s.page->setScale(scale);
        // As the program's window does for its engine: asynchronous loaders (the label boxes)
        // then incubate between frames instead of at once.
        s.engine.setIncubationController(s.window.incubationController());
        QQmlComponent component(&s.engine);
        component.setData(anchor ? kAnchorScene : kContainerScene, QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                { { QStringLiteral("count"), count } })));
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        s.window.resize(1600, 1000);
        root->setParentItem(s.window.contentItem());
        root->setSize(s.window.size());
        QObject::connect(&s.window, &QWindow::widthChanged, root.get(),
                         [this](int w) { root->setWidth(w); });
        QObject::connect(&s.window, &QWindow::heightChanged, root.get(),
                         [this](int h) { root->setHeight(h); });
        if (anchor) {
            page = root->findChild<QQuickItem *>(QStringLiteral("page"));
            page->setScale(scale);
            page->setPosition(location);
        } else {
            page = root->findChild<QQuickItem *>(QStringLiteral("sheetEditor"));
        }
        if (!page)
            qFatal("no page item");
        s.window.show();
        nextFrame(&s.window);
        nextFrame(&s.window);
        // The views near the window come over some frames: a pan or zoom measured from here
        // starts, as it would in the program, on a page that shows them all.
        for (int i = 0; i < 1000 && !anchor && !filled(); ++i)
            nextFrame(&s.window);
        if (!anchor && symbolViews() != count)
            qFatal("the page has %d symbol views", symbolViews());
    }
    // Frames until the label boxes of the views are made too (on a smoke run, one frame).
    void settle()
    {
        QQmlIncubationController *incubation = s.engine.incubationController();
        const int frames = zel::bench::iterations(2000);
        for (int i = 0; i < frames && incubation && incubation->incubatingObjectCount(); ++i)
            nextFrame(&s.window);
    }
    int symbolViews() const
    {
        auto *views = root->findChild<QQuickItem *>(QStringLiteral("symbolViews"));
        return views ? views->property("count").toInt() : 0;
    }
    // Views of a page left that are still to be deleted (out of the scene, not gone yet).
    int viewsLetGo() const
    {
        int count = 0;
        for (const char *name : { "symbolViews", "lineViews" }) {
            auto *views = root->findChild<QQuickItem *>(QLatin1String(name));
            if (!views)
                continue;
            const QList<QQuickItem *> children = views->findChildren<QQuickItem *>(
                    QString(), Qt::FindDirectChildrenOnly);
            for (const QQuickItem *child : children)
                count += child->parentItem() ? 0 : 1;
        }
        return count;
    }
    // Whether every symbol and line near the window has its view (they come over some frames).
    bool filled() const
    {
        auto *viewport = root->findChild<QQuickItem *>(QStringLiteral("viewport"));
        const QVariant filled = viewport ? viewport->property("filled") : QVariant();
        return !filled.isValid() || filled.toBool();
    }

    ~ViewRig()
    {
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Through the window system interface, as the platform hands in the mouse.
    void mouse(QEvent::Type type, QPointF at)
    {
        const QPoint point = at.toPoint();
        if (type == QEvent::MouseButtonPress)
            QTest::mousePress(&s.window, Qt::RightButton, Qt::NoModifier, point);
        else if (type == QEvent::MouseButtonRelease)
            QTest::mouseRelease(&s.window, Qt::RightButton, Qt::NoModifier, point);
        else
            QTest::mouseMove(&s.window, point);
    }

    void wheel(QPointF at, int degrees)
    {
        QWheelEvent event(at, s.window.mapToGlobal(at), QPoint(), QPoint(0, degrees * 8),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false,
                          Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(&s.window, &event);
    }

    FlowsheetBenchPage s;
    QObject holder;
    const bool anchor;
    std::unique_ptr<QQuickItem> root;
    QQuickItem *page = nullptr;
};

// Pan steps of 6 pixels, back and forth over 240; with `resize`, the window changes its width
// by 40 every tenth step.
void panSteps(benchmark::State &state, ViewRig &rig, bool resize)
{
    const QPointF centre(800, 500);
    rig.mouse(QEvent::MouseButtonPress, centre);
    QPointF at = centre;
    // Past the drag threshold, so that the pan handler holds the pointer.
    for (int i = 0; i < 4; ++i) {
        at += QPointF(6, 0);
        rig.mouse(QEvent::MouseMove, at);
        nextFrame(&rig.s.window);
    }
    const QPointF startPosition = rig.page->position();
    const QPointF startPointer = at;
    std::vector<double> steps;
    BlockWatch watch;
    watch.start();
    int step = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        ++step;
        const int phase = step % 80;
        at += QPointF(phase < 40 ? 6 : -6, phase < 40 ? 3 : -3);
        if (resize && step % 10 == 0)
            rig.s.window.resize(step % 20 ? 1560 : 1600, 1000);
        rig.mouse(QEvent::MouseMove, at);
        if (!nextFrame(&rig.s.window))
            state.SkipWithError("no frame");
        const double seconds = double(clock.nsecsElapsed()) * 1e-9;
        steps.push_back(seconds * 1e3);
        state.SetIterationTime(seconds);
    }
    watch.stop();
    const QPointF moved = rig.page->position() - startPosition;
    rig.mouse(QEvent::MouseButtonRelease, at);
    nextFrame(&rig.s.window);
    const QPointF pointer = at - startPointer;
    if (std::abs(moved.x() - pointer.x()) > 0.5 || std::abs(moved.y() - pointer.y()) > 0.5) {
        qWarning("moved by (%g, %g), the pointer by (%g, %g)", moved.x(), moved.y(), pointer.x(),
                 pointer.y());
        state.SkipWithError("the page did not follow the pointer");
    }
    // The page's own items, and the symbol and line views, which lie in items of their own.
    int drawn = 0;
    const QList<QQuickItem *> children = rig.page->childItems();
    for (QQuickItem *child : children) {
        drawn += child->isVisible() ? 1 : 0;
        if (child->objectName().endsWith(QLatin1String("Views"))) {
            for (QQuickItem *view : child->childItems())
                drawn += view->isVisible() ? 1 : 0;
        }
    }
    state.counters["drawn"] = drawn;
    state.counters["median_ms"] = median(steps);
    state.counters["longest_ms"] =
            steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end());
    state.counters["block_ms"] = watch.longest;
    state.counters["blocks100"] = watch.blocks;
}

void BM_ViewPan(benchmark::State &state)
{
    ViewRig rig(int(state.range(0)), state.range(2) != 0, int(state.range(1)));
    panSteps(state, rig, false);
}
BENCHMARK(BM_ViewPan)
    ->ArgsProduct({ { 2000, 5000 }, { 40, 100 }, { 0, 1 } })
    ->ArgNames({ "symbols", "scale", "anchor" })
    ->UseManualTime()
    ->Iterations(zel::bench::iterations(80))
    ->Unit(benchmark::kMillisecond);

// The same pan on a page left to settle first, its label boxes all made: what panning a page
// costs once it has come, not while it is still coming.
void BM_ViewPanSettled(benchmark::State &state)
{
    ViewRig rig(int(state.range(0)), false, int(state.range(1)));
    rig.settle();
    panSteps(state, rig, false);
}
BENCHMARK(BM_ViewPanSettled)
    ->ArgsProduct({ { 2000 }, { 40, 100 } })
    ->ArgNames({ "symbols", "scale" })
    ->UseManualTime()
    ->Iterations(zel::bench::iterations(80))
    ->Unit(benchmark::kMillisecond);

// Panning while the window changes its size.
void BM_ViewPanResize(benchmark::State &state)
{
    ViewRig rig(2000, state.range(0) != 0);
    panSteps(state, rig, true);
}
BENCHMARK(BM_ViewPanResize)
    ->ArgNames({ "anchor" })
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(zel::bench::iterations(60))
    ->Unit(benchmark::kMillisecond);

// One wheel notch at the window's centre and its frame, in and out in turn.
void BM_ViewZoom(benchmark::State &state)
{
    ViewRig rig(2000, state.range(1) != 0, int(state.range(0)));
    const QPointF centre(800, 500);
    std::vector<double> steps;
    BlockWatch watch;
    watch.start();
    int step = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        rig.wheel(centre, ++step % 2 ? 15 : -15);
        if (!nextFrame(&rig.s.window))
            state.SkipWithError("no frame");
        const double seconds = double(clock.nsecsElapsed()) * 1e-9;
        steps.push_back(seconds * 1e3);
        state.SetIterationTime(seconds);
    }
    watch.stop();
    state.counters["median_ms"] = median(steps);
    state.counters["block_ms"] = watch.longest;
    state.counters["blocks100"] = watch.blocks;
}
BENCHMARK(BM_ViewZoom)
    ->ArgsProduct({ { 40, 100 }, { 0, 1 } })
    ->ArgNames({ "scale", "anchor" })
    ->UseManualTime()
    ->Iterations(zel::bench::iterations(60))
    ->Unit(benchmark::kMillisecond);

// The pointer moved over a settled page with no button held, as a person moves it to look at
// something, then the frame: the time is the move's delivery on the GUI thread alone (finding
// what lies under the pointer and telling its handlers), which nothing grabs here.
void BM_ViewHover(benchmark::State &state)
{
    ViewRig rig(2000, state.range(1) != 0, int(state.range(0)));
    rig.settle();
    QPointF at(700, 450);
    std::vector<double> steps;
    int step = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        const int phase = ++step % 80;
        at += QPointF(phase < 40 ? 5 : -5, phase < 40 ? 2 : -2);
        clock.start();
        rig.mouse(QEvent::MouseMove, at);
        const double seconds = double(clock.nsecsElapsed()) * 1e-9;
        steps.push_back(seconds * 1e3);
        state.SetIterationTime(seconds);
        if (!nextFrame(&rig.s.window))
            state.SkipWithError("no frame");
    }
    state.counters["median_ms"] = median(steps);
}
BENCHMARK(BM_ViewHover)
    ->ArgsProduct({ { 40, 100 }, { 0, 1 } })
    ->ArgNames({ "scale", "anchor" })
    ->UseManualTime()
    ->Iterations(zel::bench::iterations(80))
    ->Unit(benchmark::kMillisecond);

// From an empty page to the page of 2,000 in the container: the switch and its first frame;
// and back, until the views of the page left are deleted.
void BM_ViewPageSwitch(benchmark::State &state)
{
    ViewRig rig(2000, false, int(state.range(0)));
    SheetSpace *big = rig.s.page;
    rig.s.singletons.flowSheet->createNewSheet(QStringLiteral("Empty"));
    SheetSpace *empty = rig.s.singletons.flowSheet->activeSheetSpace();
    nextFrame(&rig.s.window);
    BlockWatch watch;
    double longest = 0;
    int blocks = 0;
    std::vector<double> settled;
    // Leaving the large page: the switch with its first frame, and until its views are deleted.
    std::vector<double> left;
    std::vector<double> released;
    BlockWatch leaving;
    double longestLeaving = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        leaving.start();
        clock.start();
        rig.s.singletons.flowSheet->setActiveSheetSpace(empty);
        nextFrame(&rig.s.window);
        left.push_back(double(clock.nsecsElapsed()) * 1e-6);
        for (int i = 0; i < zel::bench::iterations(1000) && rig.viewsLetGo() > 0; ++i)
            nextFrame(&rig.s.window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        released.push_back(double(clock.nsecsElapsed()) * 1e-6);
        // And the turn after, where what the views held on the script heap may be collected.
        nextFrame(&rig.s.window);
        leaving.stop();
        longestLeaving = std::max(longestLeaving, leaving.longest);
        watch.start();
        clock.start();
        rig.s.singletons.flowSheet->setActiveSheetSpace(big);
        if (!nextFrame(&rig.s.window))
            state.SkipWithError("no frame");
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        // The rest of what the switch makes, until the views and their label boxes are all
        // there (on a smoke run, one frame more).
        QQmlIncubationController *incubation = rig.s.engine.incubationController();
        const int frames = zel::bench::iterations(1000);
        for (int i = 0; i < frames
             && (rig.symbolViews() != 2000 || !rig.filled()
                 || (incubation && incubation->incubatingObjectCount()));
             ++i)
            nextFrame(&rig.s.window);
        settled.push_back(double(clock.nsecsElapsed()) * 1e-6);
        watch.stop();
        longest = std::max(longest, watch.longest);
        blocks += watch.blocks;
    }
    state.counters["blocks100"] = blocks;
    state.counters["settled_ms"] = median(settled);
    state.counters["leave_ms"] = median(left);
    state.counters["released_ms"] = median(released);
    state.counters["leave_block_ms"] = longestLeaving;
    if (rig.symbolViews() != 2000)
        state.SkipWithError("the page did not get all its symbols");
    state.counters["block_ms"] = longest;
}
BENCHMARK(BM_ViewPageSwitch)
    ->ArgNames({ "scale" })
    ->Arg(40)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(zel::bench::iterations(5))
    ->Unit(benchmark::kMillisecond);

// The page shown and left alone for six seconds.
void BM_ViewIdle(benchmark::State &state)
{
    ViewRig rig(2000, state.range(0) != 0, 100);
    for (auto _ : state) {
        BlockWatch watch;
        watch.start();
        QEventLoop loop;
        // A millisecond on a smoke run.
        QTimer::singleShot(zel::bench::iterations(6000), &loop, &QEventLoop::quit);
        loop.exec();
        watch.stop();
        state.counters["block_ms"] = watch.longest;
        state.counters["blocks100"] = watch.blocks;
    }
}
BENCHMARK(BM_ViewIdle)
    ->ArgNames({ "anchor" })
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
