/*
 * Times making and taking down property editors in QML, with every scene built before the timed
 * loop starts. A Scene registers the bench types, loads the QML text and then calls JavaScript
 * functions of its window, which create the rows, check them and destroy them. The benchmarks
 * share these scenes, so each call has to leave the window as it found it; flushing the deferred
 * deletes inside the call sees to that and puts the teardown into the measured time. DevicePage
 * keeps a Scene of its own for its engine and window, but creates and deletes its page from C++.
 */
#include "manyproperties.h"

#include "../benchfixture.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/bronkhorst/bronkhorstdevice.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <qqml.h>

#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>

// One property of every kind that a row editor edits, for 30 rows of one kind at a time; outside
// the anonymous namespace, so that its enumeration is known by its plain name.
class EditorKinds : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER m_text NOTIFY changed)
    Q_PROPERTY(double number MEMBER m_number NOTIFY changed)
    Q_PROPERTY(bool flag MEMBER m_flag NOTIFY changed)
    Q_PROPERTY(QList<double> series MEMBER m_series NOTIFY changed)
    Q_PROPERTY(Mode mode MEMBER m_mode NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)

public:
    enum Mode { Manual, Automatic, Cascade };
    Q_ENUM(Mode)

    using QObject::QObject;

signals:
    // One signal serves all six properties, so a write that changes one of them also re-evaluates
    // bindings on the other five.
    void changed();

private:
    // Eight of the 13 editor kinds edit this one string; the other five each have a property of
    // their own type.
    QString m_text = QStringLiteral("Tank");
    double m_number = 1536;
    bool m_flag = false;
    QList<double> m_series { 0, 1.5, 2 };
    Mode m_mode = Automatic;
    QColor m_color = QColor(32, 192, 64);
};

namespace {

// The editor file of each kind and the property of EditorKinds it edits.
struct Kind
{
    // Bare name without folder or extension: "PropertyEditBool" becomes
    // qrc:/app/propertyeditor/PropertyEditBool.qml in the window's makeKind().
    const char *file;
    const char *property;
};
// The position in this table is the benchmark argument, so inserting an entry in the middle
// renumbers the results after it.
constexpr Kind kinds[] = {
    { "PropertyEditText", "text" },           { "PropertyEditTextArea", "text" },
    { "PropertyEditExpression", "text" },     { "PropertyEditQuantity", "number" },
    { "PropertyEditBool", "flag" },           { "PropertyEditArray", "series" },
    { "PropertyEditEnum", "mode" },           { "PropertyEditColor", "color" },
    { "PropertyEditProjectColor", "text" },   { "PropertyEditFont", "text" },
    { "PropertyEditFileName", "text" },       { "PropertyEditPath", "text" },
    { "PropertyEditPassword", "text" },
};

// An object of `count` double properties (a class of the program's kind), and a window in which a PropertyEditor over it, or
// the baseline of as many Label + TextField rows, is made and taken down again. HOME points
// into a temporary folder.
QByteArray scene(int count)
{
    // The count is spliced in as text and also picks the target type, so it has to be 30 or 200:
    // with another number the editor's row check would fail. The baseline check uses "greater
    // than" because the Repeater is itself a child of the layout: 30 rows give 31 children.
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
    property QtObject kinds: EditorKinds {}
    // 30 rows of the editor in `file` over the property `property` of `kinds`, made and taken
    // down; true when all 30 were made.
    function makeKind(file, property) {
        const component = Qt.createComponent("qrc:/app/propertyeditor/" + file + ".qml")
        const column = columnComponent.createObject(window.contentItem)
        let made = 0
        for (let i = 0; i < 30; ++i)
            made += component.createObject(column, { target: window.kinds, property: property })
                    ? 1 : 0
        column.forceLayout?.()
        column.destroy()
        return made === 30
    }
    Component {
        id: columnComponent
        ColumnLayout { width: 800 }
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
        // Set before the QML below is loaded, so that paths its modules take from these variables
        // fall into the temporary folder. The environment belongs to the process: each further
        // Scene points it at its own folder.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        // A fixed locale keeps number texts, and so the work of formatting them, the same on every
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        engine.addImportPath(QStringLiteral(ZEL_QML_IMPORT_DIR));
        // The scene text imports this module, so the types must be registered before setData().
        qmlRegisterType<ThirtyProperties>("propertyeditorbench", 1, 0, "ThirtyProperties");
        qmlRegisterType<TwoHundredProperties>("propertyeditorbench", 1, 0, "TwoHundredProperties");
        qmlRegisterType<EditorKinds>("propertyeditorbench", 1, 0, "EditorKinds");
        qRegisterMetaType<EditorKinds::Mode>();
        QQmlComponent component(&engine);
        component.setData(scene(count), QUrl());
        window.reset(component.create());
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
    }

    // Untyped QML functions take and return QVariant, hence the wrapped arguments. If the call
    // itself fails, the result stays an invalid QVariant, which reads as false.
    bool makeKind(const Kind &kind)
    {
        QVariant ok;
        QMetaObject::invokeMethod(window.get(), "makeKind", Q_RETURN_ARG(QVariant, ok),
                                  Q_ARG(QVariant, QString::fromLatin1(kind.file)),
                                  Q_ARG(QVariant, QString::fromLatin1(kind.property)));
        // destroy() in QML only posts a deferred delete, and no event loop runs here. Without this
        // line the old rows would pile up from one iteration to the next and their deletion would
        // go unmeasured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ok.toBool();
    }

    bool make(bool editor)
    {
        QVariant ok;
        QMetaObject::invokeMethod(window.get(), "make", Q_RETURN_ARG(QVariant, ok),
                                  Q_ARG(QVariant, editor));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ok.toBool();
    }

    // Members are destroyed in reverse order: the window goes before its engine, and the folder
    // last.
    QTemporaryDir home;
    QQmlEngine engine;
    std::unique_ptr<QObject> window;
};

// The first call sets up both scenes, whichever count is asked for; any count other than 30 gets
// the larger one.
Scene &sceneOf(int count)
{
    static Scene &thirty = zel::bench::fixture<Scene>(30);
    static Scene &twoHundred = zel::bench::fixture<Scene>(200);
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

// Differs from BM_PropertyEditor only in the flag passed to make(), so the gap between the two is
// the editor's cost over plain controls.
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

// 30 rows of one kind of editor, placed directly (the kind's index in `kinds`).
void BM_ThirtyRowsOfKind(benchmark::State &state)
{
    const Kind &kind = kinds[state.range(0)];
    // Shows the file name beside the bare index, for example PropertyEditBool for kind 4.
    state.SetLabel(kind.file);
    Scene &s = sceneOf(30);
    for (auto _ : state) {
        if (!s.makeKind(kind))
            state.SkipWithError("rows missing");
    }
}
// DenseRange includes both ends, hence the minus one: 13 kinds give the arguments 0 to 12.
BENCHMARK(BM_ThirtyRowsOfKind)->DenseRange(0, int(std::size(kinds)) - 1)->ArgName("kind")
        ->Unit(benchmark::kMillisecond);

// The page of a Bronkhorst controller (parameters built on demand from its table) with 50 of
// its keys added: the property rows of the device and one parameter row per named parameter.
struct DevicePage
{
    DevicePage()
    {
        // Creating and dropping an empty object makes the engine import zel.core before its
        // Context singleton is asked for.
        QQmlComponent importer(&scene.engine);
        importer.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
        delete importer.create();
        auto *context = zel::QmlSingletonStack::get(&scene.engine)
                                ->instance<zel::Context>("zel.core", "Context");
        device = std::make_unique<zel::BronkhorstDevice>(nullptr, context);
        device->setObjectName(QStringLiteral("MFC"));
        const QStringList keys = device->parmKeys();
        // Stops at 50 or when the keys run out; `named` holds the number really reached, and
        // make() compares against that.
        for (qsizetype i = 0; i < keys.size() && named < 50; ++i) {
            device->parm(keys.at(i), true)->setName(
                    context->makeUniqueParamName(QStringLiteral("MFC_") + keys.at(i)));
            ++named;
        }
        // Compiled once here, so make() measures creating the page and not compiling this text.
        page.setData("import QtQuick\nimport app.propertyeditor\nPropertyEditor { width: 1400 }",
                     QUrl());
        if (page.isError())
            qFatal("%s", qPrintable(page.errorString()));
    }

    // The page made and taken down; true when every named parameter had its row.
    bool make()
    {
        // Passing the target as an initial property sets it before the page's bindings are first
        // evaluated, so the page is not built once without a target.
        QObject *made = page.createWithInitialProperties(
                { { QStringLiteral("target"), QVariant::fromValue<QObject *>(device.get()) } });
        auto *item = qobject_cast<QQuickItem *>(made);
        if (!item)
            return false;
        // This sets only the visual parent; the page is still deleted by hand below.
        if (auto *window = qobject_cast<QQuickWindow *>(scene.window.get()))
            item->setParentItem(window->contentItem());
        // Starts at -1 so that a missing or unloaded list cannot pass for a match, even with no
        // named parameters.
        int rows = -1;
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() != QLatin1String("propertyEditorParameterList"))
                continue;
            if (auto *list = child->property("item").value<QObject *>())
                rows = list->property("visibleParms").toList().size();
        }
        // Deleted directly, unlike the rows in Scene; the flush then removes whatever was posted
        // for deferred deletion meanwhile.
        delete made;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return rows == named;
    }

    // Declared first because `page` is built on its engine; the device and the page are thus also
    // destroyed before the engine.
    Scene scene { 30 };
    std::unique_ptr<zel::BronkhorstDevice> device;
    QQmlComponent page { &scene.engine };
    int named = 0;
};

void BM_DevicePageWithNamedParameters(benchmark::State &state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static keeps the device setup to one run.
    static DevicePage &page = zel::bench::fixture<DevicePage>();
    state.SetLabel("device page with 50 named parameters");
    for (auto _ : state) {
        if (!page.make())
            state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_DevicePageWithNamedParameters)->Unit(benchmark::kMillisecond);

} // namespace

#include "bench_propertyeditor.moc"
