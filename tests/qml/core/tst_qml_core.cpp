#include "zel/core/context.h"
#include "zel/core/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

void qml_register_types_zel_core();

// Gives every test engine a context with two parameters, Flow and Level. The parameters are
// children of a holder recorded on the engine's singleton stack after the context, so they go
// before it.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        qml_register_types_zel_core();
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

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_core, Setup)
#include "tst_qml_core.moc"
