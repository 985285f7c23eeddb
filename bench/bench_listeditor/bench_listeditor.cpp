#include "../benchfixture.h"
#include "zel/core/param/contextgroup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A window in which a list editor over `groups` is opened in a scrolling view 600 px high, and
// taken down again. HOME points into a temporary folder.
constexpr char scene[] = R"(
import QtQuick
import QtQuick.Window
import app.components
import app.propertyeditor
Window {
    id: window
    width: 900
    height: 700
    visible: true
    ViewState.state: ViewStateStorage {}
    property Item view: null
    Component {
        id: viewComponent
        Flickable {
            width: 800
            height: 600
            clip: true
            contentHeight: editor.implicitHeight
            property alias editor: editor
            ListEditor {
                id: editor
                width: 780
                model: groups
                hints: ({ subclasses: ["zel::ContextGroup"] })
            }
        }
    }
    function open() {
        window.view = viewComponent.createObject(window.contentItem)
    }
    // The rows in view are built and have their heights: the view is usable.
    function rowsBuilt() {
        const children = window.view.editor.children
        let built = 0
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (child.objectName === "listEditorSlot" && child.item && child.heightCalculated)
                ++built
        }
        return built
    }
    function close() {
        window.view.destroy()
        window.view = null
    }
}
)";

struct Scene
{
    explicit Scene(int count)
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        engine.addImportPath(QStringLiteral(ZEL_QML_IMPORT_DIR));
        groups.setObjectOwnership(true);
        for (int i = 0; i < count; ++i) {
            auto *group = new zel::ContextGroup(&groups, nullptr, nullptr);
            group->setObjectName(QStringLiteral("Group %1").arg(i));
            groups.append(group);
        }
        engine.rootContext()->setContextProperty(QStringLiteral("groups"), &groups);
        QQmlComponent component(&engine);
        component.setData(scene, QUrl());
        window.reset(component.create());
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
    }

    // Opens the view and runs the event loop until the rows in view are built: their number.
    int open()
    {
        QMetaObject::invokeMethod(window.get(), "open");
        QElapsedTimer timer;
        timer.start();
        int built = 0;
        while (timer.elapsed() < 10000) {
            QCoreApplication::processEvents();
            QVariant result;
            QMetaObject::invokeMethod(window.get(), "rowsBuilt", Q_RETURN_ARG(QVariant, result));
            built = result.toInt();
            // A 600 px view holds some 18 rows of 29 px and their spacing.
            if (built >= 15)
                break;
        }
        return built;
    }

    void close()
    {
        QMetaObject::invokeMethod(window.get(), "close");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir home;
    QQmlEngine engine;
    zel::ObjectListModel groups;
    std::unique_ptr<QObject> window;
};

// Opening a list of `count` groups in a 600 px view, until the rows in view are built, and
// closing it again.
void BM_OpenListEditor(benchmark::State &state)
{
    static Scene &s = zel::bench::fixture<Scene>(1000);
    int built = 0;
    for (auto _ : state) {
        built = s.open();
        state.PauseTiming();
        s.close();
        state.ResumeTiming();
    }
    if (built < 15)
        state.SkipWithError("rows in view not built");
    state.counters["rows built"] = built;
}
BENCHMARK(BM_OpenListEditor)->Unit(benchmark::kMillisecond);

} // namespace
