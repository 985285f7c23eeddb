// The program editor's statement tree over long programs: a root SequenceDelegate in a clipping
// Flickable of 800 × 600 in one QQuickWindow on the software adaptation. N statements, every
// tenth a WHILE with a body of three. Measured: the time from creating the tree to its first
// frame, the editors alive then, the time per page scrolled (one frame each), and the heap that
// one row takes while no editor is loaded.

#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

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

struct Scene
{
    Scene()
    {
        static const bool software = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(software)
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        engine.addImportPath(QStringLiteral(ZEL_QML_IMPORT_DIR));
        window.resize(800, 600);
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl());
        scene.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!scene)
            qFatal("%s", qPrintable(component.errorString()));
        scene->setParentItem(window.contentItem());
        // The viewport observers see a viewport only in a shown window.
        window.show();
        settle();
    }

    ~Scene()
    {
        QMetaObject::invokeMethod(scene.get(), "clear");
        settle();
        scene.reset();
    }

    void call(const char *method, const QVariant &argument = {})
    {
        if (argument.isValid())
            QMetaObject::invokeMethod(scene.get(), method, Q_ARG(QVariant, argument));
        else
            QMetaObject::invokeMethod(scene.get(), method);
    }

    // The viewport observers recompute at the next pass of the event loop; the editors they
    // ask for are made inside that pass.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Loaders holding an editor, found through the item tree (the tree's rows are not QObject
    // children of the scene).
    static int editorsIn(QQuickItem *item)
    {
        int alive = 0;
        if (item->objectName() == QLatin1String("contentsLoader"))
            alive += item->property("item").value<QObject *>() ? 1 : 0;
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            alive += editorsIn(child);
        return alive;
    }

    int editorsAlive() const { return editorsIn(scene.get()); }

    QTemporaryDir home;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> scene;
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
