// The program editor over long programs: one ProgramEditor of 800 × 600 in a QQuickWindow on
// the software adaptation, over a program of N statements, every tenth a WHILE with a body of
// three. Measured: the time from creating the editor (tool bar, surface, tree) to its first
// frame, the statement editors alive then, and the time per page scrolled in the editor's own
// view (one frame each).

#include "../quickbenchscene.h"

#include <QImage>
#include <QQuickItem>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const char *const kScene = R"(
import QtQuick
import app.automation
import app.automation.delegate
import zel.automation
Item {
    id: scene
    width: 800
    height: 600
    property var program: null
    property Item editor: null

    Component {
        id: editorComponent
        ProgramEditor {
            width: 800
            height: 600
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
        scene.editor = editorComponent.createObject(scene, { program: scene.program })
    }

    function hide() {
        if (scene.editor)
            scene.editor.destroy()
        scene.editor = null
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

    // The editor's scroll view, found by its name through the item tree.
    static QQuickItem *find(QQuickItem *item, QLatin1String name)
    {
        if (item->objectName() == name)
            return item;
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
};

void BM_ProgramEditorFirstFrame(benchmark::State &state)
{
    const int count = int(state.range(0));
    Scene scene;
    scene.call("build", count);
    Scene::settle();
    int alive = 0;
    for (auto _ : state) {
        scene.call("show");
        Scene::settle();
        const QImage frame = scene.window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        alive = scene.editorsAlive();
        scene.call("hide");
        Scene::settle();
        state.ResumeTiming();
    }
    if (alive == 0)
        state.SkipWithError("no statement editor in view");
    state.counters["editors"] = alive;
}
BENCHMARK(BM_ProgramEditorFirstFrame)->Arg(100)->Arg(1000)->Arg(5000)
        ->Unit(benchmark::kMillisecond);

void BM_ProgramEditorScrollPage(benchmark::State &state)
{
    const int count = int(state.range(0));
    Scene scene;
    scene.call("build", count);
    scene.call("show");
    Scene::settle();
    scene.window.grabWindow();
    QQuickItem *flick = Scene::find(scene.scene.get(), QLatin1String("flickable"));
    if (!flick) {
        state.SkipWithError("no scroll view");
        return;
    }
    const qreal page = flick->height();
    const qreal last = flick->property("contentHeight").toReal() - page;
    qreal y = 0;
    int alive = 0;
    for (auto _ : state) {
        y = y + page > last ? 0 : y + page;
        flick->setProperty("contentY", y);
        Scene::settle();
        const QImage frame = scene.window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        alive = std::max(alive, scene.editorsAlive());
    }
    state.counters["max editors"] = alive;
}
BENCHMARK(BM_ProgramEditorScrollPage)->Arg(100)->Arg(1000)->Arg(5000)
        ->Unit(benchmark::kMillisecond);

} // namespace
