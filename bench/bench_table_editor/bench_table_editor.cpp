/*
 * Times one full cycle of the table editor over a large table: creating it, laying out its grid
 * and deleting it. The constructor loads a QML window and has it build the table once; each open()
 * then calls the QML function of that name, which makes an editor on the table's model and reports
 * whether the grid has the expected size. The window, engine and table stay alive between passes,
 * so their setup is not in the figures.
 */
#include "../benchfixture.h"
#include "../../tests/app/shellenginesupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A window holding a table of `rows` × 10 numbers, in which the table editor is made, laid out
// until its grid has its cells, and taken down again. The engine is prepared as the program's.
struct Scene
{
    explicit Scene(int rows)
    {
        // Both variables are set before the engine is prepared, so that whatever looks up these
        // folders from then on lands in the temporary one.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        ztest::prepareEngineAsTheProgram(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import app.propertyeditor
import zel.serialize
Window {
    id: window
    width: 1100
    height: 500
    visible: true
    property QtObject table: null
    Component {
        id: editorComponent
        PropertyEditTable {}
    }
    function fill(rows) {
        const headers = []
        for (let c = 0; c < 10; ++c)
            headers.push({ "name": "C" + c, "type": 3 })
        const data = []
        for (let r = 0; r < rows; ++r) {
            const row = []
            for (let c = 0; c < 10; ++c)
                row.push(r * 10 + c)
            data.push(row)
        }
        window.table = JsonContext.newContext().constructFromJson("", {
            "@type": "zel::BasicTable", "model": { "headers": headers, "data": data } }, window)
    }
    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function open() {
        const editor = editorComponent.createObject(window.contentItem,
                                                    { target: window.table.model })
        const grid = find(editor, "tableGrid")
        grid.forceLayout()
        const ok = grid.rows === 10000 && grid.rows === window.table.model.rowCount()
                   && grid.columns === 10
        editor.destroy()
        return ok
    }
}
)",
                          QUrl());
        window.reset(component.create());
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
        // Cells hold r * 10 + c, so row 2, column 3 is 23. The QML open() compares the grid with a
        // literal 10000 rows, so it returns true only for a scene made with that count.
        QMetaObject::invokeMethod(window.get(), "fill", Q_ARG(QVariant, rows));
    }

    bool open()
    {
        // Stays invalid if the call fails, and then converts to false.
        QVariant ok;
        QMetaObject::invokeMethod(window.get(), "open", Q_RETURN_ARG(QVariant, ok));
        // destroy() in QML only schedules the deletion. Delivering it here puts the teardown into
        // the timed pass and keeps editors from piling up, as no event loop runs between passes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ok.toBool();
    }

    QTemporaryDir home;
    QQmlEngine engine;
    std::unique_ptr<QObject> window;
};

void BM_OpenTableEditor(benchmark::State &state)
{
    // The static reference is set on the first call only, so repeated runs of this function share
    // one filled table.
    static Scene &scene = zel::bench::fixture<Scene>(10000);
    for (auto _ : state) {
        if (!scene.open())
            state.SkipWithError("no grid");
    }
}
// 10,000 rows of 10 numbers.
BENCHMARK(BM_OpenTableEditor)->Unit(benchmark::kMillisecond);

} // namespace
