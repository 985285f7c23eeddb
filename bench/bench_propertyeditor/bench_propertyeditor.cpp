#include "manyproperties.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <qqml.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// An object of `count` double properties (a class of the program's kind), and a window in which a PropertyEditor over it, or
// the baseline of as many Label + TextField rows, is made and taken down again. HOME points
// into a temporary folder.
QByteArray scene(int count)
{
    return R"(
import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.propertyeditor
import propertyeditorbench
Window {
    id: window
    width: 900
    height: 700
    visible: true
    readonly property int count: )" + QByteArray::number(count) + R"(
    property QtObject target: )" + (count == 30 ? "ThirtyProperties" : "TwoHundredProperties")
           + R"( {}
    Component {
        id: editorComponent
        PropertyEditor { width: 800; target: window.target }
    }
    Component {
        id: baselineComponent
        ColumnLayout {
            width: 800
            Repeater {
                model: )" + QByteArray::number(count) + R"(
                RowLayout {
                    required property int index
                    Label { text: "Value " + parent.index; Layout.preferredWidth: 120 }
                    TextField { text: String(window.target["value" + parent.index]); Layout.preferredWidth: 200 }
                }
            }
        }
    }
    function make(editor) {
        const item = (editor ? editorComponent : baselineComponent).createObject(window.contentItem)
        item.forceLayout?.()
        // Every row made: the editor's loaders hold their text fields.
        let fields = 0
        for (let i = 0; i < item.children.length; ++i)
            fields += item.children[i].item?.isNumeric === true ? 1 : 0
        const ok = editor ? item.displayModel.propertyList.length === window.count
                            && fields === window.count
                          : item.children.length > window.count
        item.destroy()
        return ok
    }
}
)";
}

struct Scene
{
    explicit Scene(int count)
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        engine.addImportPath(QStringLiteral(ZEL_QML_IMPORT_DIR));
        qmlRegisterType<ThirtyProperties>("propertyeditorbench", 1, 0, "ThirtyProperties");
        qmlRegisterType<TwoHundredProperties>("propertyeditorbench", 1, 0, "TwoHundredProperties");
        QQmlComponent component(&engine);
        component.setData(scene(count), QUrl());
        window.reset(component.create());
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
    }

    bool make(bool editor)
    {
        QVariant ok;
        QMetaObject::invokeMethod(window.get(), "make", Q_RETURN_ARG(QVariant, ok),
                                  Q_ARG(QVariant, editor));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ok.toBool();
    }

    QTemporaryDir home;
    QQmlEngine engine;
    std::unique_ptr<QObject> window;
};

Scene &sceneOf(int count)
{
    static Scene thirty(30);
    static Scene twoHundred(200);
    return count == 30 ? thirty : twoHundred;
}

void BM_PropertyEditor(benchmark::State &state)
{
    Scene &s = sceneOf(int(state.range(0)));
    for (auto _ : state) {
        if (!s.make(true))
            state.SkipWithError("no editor");
    }
}
BENCHMARK(BM_PropertyEditor)->Arg(30)->Arg(200)->ArgName("properties")->Unit(benchmark::kMillisecond);

void BM_LabelAndTextFieldBaseline(benchmark::State &state)
{
    Scene &s = sceneOf(int(state.range(0)));
    for (auto _ : state) {
        if (!s.make(false))
            state.SkipWithError("no rows");
    }
}
BENCHMARK(BM_LabelAndTextFieldBaseline)->Arg(30)->Arg(200)->ArgName("properties")
        ->Unit(benchmark::kMillisecond);

} // namespace
