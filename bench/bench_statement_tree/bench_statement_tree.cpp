// The program editor's statement tree over long programs: a root SequenceDelegate in a clipping
// Flickable of 800 × 600 in one QQuickWindow on the software adaptation. N statements, every
// tenth a WHILE with a body of three. Measured: the time from creating the tree to its first
// frame, the editors alive then, the time per page scrolled (one frame each), and the heap that
// one row takes while no editor is loaded.

#include "../quickbenchscene.h"

#include <QImage>
#include <QQuickItem>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

const char *const kScene = R"(
import QtQuick
import app.automation.delegate
import zel.automation
Item {
    id: scene
    width: 800
    height: 600
    property var program: null
    property Item tree: null
    readonly property alias flick: flick

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: 800
        contentHeight: scene.tree ? scene.tree.implicitHeight + 20 : 0
    }

    Component {
        id: treeComponent
        SequenceDelegate {
            x: 10
            y: 10
            availableWidth: 780
            parentIsSelected: false
        }
    }

    function build(count) {
        // The WHILE editor comes with the block editors; the fallback shows its rows meanwhile.
        Statements.map["WHILE"] = "Basic"
        scene.program = Programs.newProgram()
        const root = scene.program.sequence
        for (let i = 0; i < count; ++i) {
            if (i % 10 === 0) {
                const block = CommandFactory.create("WHILE", root)
                const body = block.parameters.body
                for (let j = 0; j < 3; ++j)
                    body.append(CommandFactory.create("LOG STOP", body))
                root.append(block)
            } else {
                root.append(CommandFactory.create("LOG STOP", root))
            }
        }
    }

    function show() {
        scene.tree = treeComponent.createObject(flick.contentItem,
            { sequence: scene.program.sequence, program: scene.program })
    }

    function hide() {
        if (scene.tree)
            scene.tree.destroy()
        scene.tree = null
        flick.contentY = 0
    }

    function clear() {
        scene.hide()
        Programs.clear()
        scene.program = null
    }
}
)";

struct Scene : QuickBenchScene
{
    Scene() : QuickBenchScene(kScene) {}
};

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_StatementTreeFirstFrame(benchmark::State &state)
{
    const int count = int(state.range(0));
    Scene scene;
    scene.call("build", count);
    Scene::settle();
    int alive = 0;
    double perRow = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        scene.call("show");
        // Made, not yet placed in the viewport: every row is a placeholder.
        const size_t unloaded = heapInUse();
        Scene::settle();
        const QImage frame = scene.window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        alive = scene.editorsAlive();
        perRow = double(unloaded - before) / count;
        scene.call("hide");
        Scene::settle();
        state.ResumeTiming();
    }
    if (alive == 0)
        state.SkipWithError("no editor in view");
    state.counters["editors"] = alive;
    state.counters["bytes/unloaded row"] = perRow;
}
BENCHMARK(BM_StatementTreeFirstFrame)->Arg(100)->Arg(1000)->Arg(5000)
        ->Unit(benchmark::kMillisecond);

void BM_StatementTreeScrollPage(benchmark::State &state)
{
    const int count = int(state.range(0));
    Scene scene;
    scene.call("build", count);
    scene.call("show");
    Scene::settle();
    scene.window.grabWindow();
    auto *flick = scene.scene->property("flick").value<QQuickItem *>();
    const qreal last = flick->property("contentHeight").toReal() - 600;
    qreal y = 0;
    int alive = 0;
    for (auto _ : state) {
        y = y + 600 > last ? 0 : y + 600;
        flick->setProperty("contentY", y);
        Scene::settle();
        const QImage frame = scene.window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        alive = std::max(alive, scene.editorsAlive());
    }
    state.counters["max editors"] = alive;
}
BENCHMARK(BM_StatementTreeScrollPage)->Arg(100)->Arg(1000)->Arg(5000)
        ->Unit(benchmark::kMillisecond);

} // namespace
