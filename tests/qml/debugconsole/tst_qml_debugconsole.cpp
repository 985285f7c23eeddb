#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQuickTest>

// Gives every test engine a context with two parameters: Flow, holding 1.5,
// and Level, with no value yet. The parameters are children of a holder recorded on the engine's
// singleton stack after the context, so they go before it.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlComponent importer(engine);
        importer.setData("import zel.core\nimport QtQml\nQtObject {}", QUrl());
        delete importer.create();
        zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
        auto *context = stack->instance<zel::Context>("zel.core", "Context");
        auto *holder = new QObject;
        stack->push(holder);
        auto *flow = new zel::Parameter(holder, context);
        flow->setName("Flow");
        flow->setRaw(1.5);
        flow->updateValueFromRaw(1.0);
        auto *level = new zel::Parameter(holder, context);
        level->setName("Level");
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_debugconsole, Setup)
#include "tst_qml_debugconsole.moc"
