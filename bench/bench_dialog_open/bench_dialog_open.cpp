/*
 * Times opening and closing four kinds of dialog, first in a new QML engine per iteration, then
 * repeatedly in one kept scene. A kind from 0 to 3 travels from the benchmark's argument to the
 * label and on to the QML function that picks the dialog. The scene must be complete, with its
 * parameters registered, before its window is asked for a dialog.
 */
#include "../benchfixture.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A window over the build tree's modules that opens one dialog through ZelDialogs and closes
// it; the selector lists 1,000 parameters of the context. HOME points into a temporary folder.
const char *const kScene = R"(
import QtQuick
import app.dialogs
Window {
    width: 900
    height: 700
    visible: true
    function openAndClose(kind) {
        let dialog = null
        if (kind === 0)
            dialog = ZelDialogs.showOkCancelDialog(contentItem, "Delete", "Delete it?")
        else if (kind === 1)
            dialog = ZelDialogs.showMessageDialog(contentItem, "Note", "Saved")
        else if (kind === 2)
            dialog = ZelDialogs.showInputDialog(contentItem, "Name", "first")
        else
            dialog = ZelDialogs.selectParameter(contentItem, null)
        if (!dialog)
            return false
        dialog.close()
        return true
    }
}
)";

// Indexed by kind, in the order of the branches in kScene; a further kind needs a branch, a name
// here and a wider DenseRange.
const char *const kNames[] = { "OkCancelDialog", "MessageDialog", "InputDialog",
                               "NamedObjectSelectorDialog" };

struct Scene
{
    Scene()
    {
        // Set before the imports below, so that code they load finds the temporary folder; the
        // variables are process-wide, and each new Scene overwrites them.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        engine.addImportPath(QStringLiteral(ZEL_QML_IMPORT_DIR));
        // The object itself is thrown away: creating it loads zel.core before Context is looked up
        // by module and name.
        QQmlComponent importer(&engine);
        importer.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
        delete importer.create();
        zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(&engine);
        auto *context = stack->instance<zel::Context>("zel.core", "Context");
        stack->push(holder);
        // Gives 50 sections of 20 parameters: P0, P50 and so on up to P950 share Section 0.
        for (int i = 0; i < 1000; ++i) {
            auto *parameter = new zel::Parameter(holder, context);
            parameter->setName(QStringLiteral("P%1").arg(i));
            parameter->setSection(QStringLiteral("Section %1").arg(i % 50));
        }
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl());
        window.reset(component.create());
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
    }

    // False if the QML function got no dialog, and also if the call itself fails, as the QVariant
    // then stays invalid.
    bool openAndClose(int kind)
    {
        QVariant opened;
        QMetaObject::invokeMethod(window.get(), "openAndClose", Q_RETURN_ARG(QVariant, opened),
                                  Q_ARG(QVariant, kind));
        // The dialog goes by deferred deletion once closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Pending events run inside the measured call, so their cost counts for this dialog and
        // not the next.
        QCoreApplication::processEvents();
        return opened.toBool();
    }

    // Members are destroyed in reverse order: the window goes before its engine, and the folder
    // last.
    QTemporaryDir home;
    QQmlEngine engine;
    QObject *holder = new QObject;
    std::unique_ptr<QObject> window;
};

// The first dialog of its type in a new engine: the type is compiled, then made.
void BM_DialogOpenCold(benchmark::State &state)
{
    const int kind = int(state.range(0));
    state.SetLabel(kNames[kind]);
    for (auto _ : state) {
        state.PauseTiming();
        // Building the engine and the 1,000 parameters stays outside the timing, as does the
        // teardown below.
        auto scene = std::make_unique<Scene>();
        state.ResumeTiming();
        if (!scene->openAndClose(kind))
            state.SkipWithError("no dialog");
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
// The count is fixed because the library would choose it from timed work alone and repeat the
// costly untimed set-up far more often.
BENCHMARK(BM_DialogOpenCold)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(zel::bench::iterations(5));

// Later dialogs of the type: made from the kept component.
void BM_DialogOpenWarm(benchmark::State &state)
{
    const int kind = int(state.range(0));
    state.SetLabel(kNames[kind]);
    Scene scene;
    // Takes the compilation of the dialog's type out of the timed loop.
    scene.openAndClose(kind);
    for (auto _ : state) {
        if (!scene.openAndClose(kind))
            state.SkipWithError("no dialog");
    }
}
BENCHMARK(BM_DialogOpenWarm)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
