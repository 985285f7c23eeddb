/*
 * Times QML work that depends on parameters: creating a text field bound to one, filtering a model
 * of them, and moving the cursor in an expression editor with its completion list open. Each
 * benchmark first builds an Engine, whose constructor fills the Context singleton with numbered
 * parameters, and then creates its QML against that engine. Setup stays outside the timed loops,
 * so parameter creation and QML compilation do not count.
 */
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QLocale>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// An engine over the build tree's modules with the Context singleton and `count` parameters
// named Temp0, Temp1, ... The account singletons may write settings, so HOME points into a
// temporary folder.
struct Engine
{
    // The order matters: the environment is set before any QML loads, and the import runs before
    // the singleton stack is asked for its Context.
    explicit Engine(int count)
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        engine.addImportPath(QStringLiteral(ZEL_QML_IMPORT_DIR));
        // The object is made only to have zel.core imported into this engine, and is deleted at
        // once.
        QQmlComponent importer(&engine);
        importer.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
        delete importer.create();
        zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(&engine);
        context = stack->instance<zel::Context>("zel.core", "Context");
        stack->push(holder);
        for (int i = 0; i < count; ++i) {
            auto *parameter = new zel::Parameter(holder, context);
            parameter->setName(QStringLiteral("Temp%1").arg(i));
            parameter->setRaw(double(i));
        }
    }

    // Ends the program if the QML does not load, so callers get a non-null object and own it.
    std::unique_ptr<QObject> make(const QByteArray &qml, const QVariantMap &properties = {})
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
        if (!object)
            qFatal("%s", qPrintable(component.errorString()));
        return object;
    }

    // Declared before the engine, so it is destroyed after it and the folder outlives the QML
    // objects.
    QTemporaryDir home;
    QQmlEngine engine;
    zel::Context *context = nullptr;
    QObject *holder = new QObject;
};

void createFields(benchmark::State &state, const QByteArray &qml, bool withParameter)
{
    Engine engine(1);
    QVariantMap properties;
    if (withParameter)
        properties.insert(QStringLiteral("param"),
                          QVariant::fromValue(engine.context->lookupByName("Temp0")));
    // Compiled once here; the loop then times instantiation alone, plus the destruction of the
    // field at the end of each pass.
    QQmlComponent component(&engine.engine);
    component.setData(qml, QUrl());
    for (auto _ : state) {
        std::unique_ptr<QObject> field(component.createWithInitialProperties(properties));
        benchmark::DoNotOptimize(field.get());
    }
}

void BM_CreateParameterTextField(benchmark::State &state)
{
    createFields(state, "import app.components\nParameterTextField {}", true);
}
BENCHMARK(BM_CreateParameterTextField)->Unit(benchmark::kMicrosecond);

void BM_CreateFusionTextField(benchmark::State &state)
{
    createFields(state, "import QtQuick.Controls.Fusion\nTextField {}", false);
}
BENCHMARK(BM_CreateFusionTextField)->Unit(benchmark::kMicrosecond);

// Alternates between two search strings that each keep about a tenth of the names.
void BM_SearchModelFilter(benchmark::State &state)
{
    Engine engine(int(state.range(0)));
    std::unique_ptr<QObject> model =
            engine.make("import app.components\nSearchableParameterModel {}");
    // Flipping the string gives the model a changed filter on each pass. Of the names Temp0 to
    // Temp999, 111 contain "p1": Temp1, Temp10 to Temp19 and Temp100 to Temp199.
    bool odd = false;
    for (auto _ : state) {
        model->setProperty("filterString", odd ? QStringLiteral("p1") : QStringLiteral("p2"));
        odd = !odd;
    }
}
BENCHMARK(BM_SearchModelFilter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One reseed of an open completion list: the cursor moves between the ends of two names, so
// the word before it alternates between "Temp1" and "Temp2".
void BM_CompletionReseed(benchmark::State &state)
{
    Engine engine(int(state.range(0)));
    QQuickWindow window;
    std::unique_ptr<QObject> editor = engine.make("import app.components\nExpressionEditor {}",
                                                  {{QStringLiteral("expression"),
                                                    QStringLiteral("x + Temp1 + Temp2")}});
    // Sets the visual parent only, which puts the editor in a window; the unique_ptr still owns it
    // and, declared later, destroys it before the window.
    qobject_cast<QQuickItem *>(editor.get())->setParentItem(window.contentItem());
    QMetaObject::invokeMethod(editor.get(), "openAutoComplete", Q_ARG(QVariant, QString()));
    if (!editor->property("autoCompletePopup").value<QObject *>())
        qFatal("no completion list");
    bool odd = false;
    for (auto _ : state) {
        // Counting from 0, Temp1 fills positions 4 to 8 and Temp2 12 to 16, so 9 and 17 are just
        // past each name. The first pass uses 17.
        editor->setProperty("cursorPosition", odd ? 9 : 17);
        odd = !odd;
    }
}
BENCHMARK(BM_CompletionReseed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
