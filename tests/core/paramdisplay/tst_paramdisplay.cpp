#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include <QObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

// Reaches QObject::receivers of any object (declared protected in QObject).
struct ReceiversAccess : QObject
{
    using QObject::receivers;
};

} // namespace

// What the QML tests cannot see by themselves: the listener count of a display data object,
// the connections of a parameter's pollChanged, and the test clock.
class Probe : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE int listeners(QObject *gui) const
    {
        auto *data = qobject_cast<zel::ParamGuiData *>(gui);
        return data ? data->displayListeners() : -1;
    }
    Q_INVOKABLE int pollReceivers(QObject *parameter) const
    {
        return (parameter->*(&ReceiversAccess::receivers))(SIGNAL(pollChanged()));
    }
    Q_INVOKABLE void setTime(double seconds) const
    {
        zel::TimeBase::setTestClock([seconds] { return seconds; });
    }
};

// Every test engine gets a context with the parameter Flow (owned by a holder recorded after
// the context, so it goes first) and the probe.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlComponent importer(engine);
        importer.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
        delete importer.create();
        zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
        auto *context = stack->instance<zel::Context>("zel.core", "Context");
        auto *holder = new QObject;
        stack->push(holder);
        auto *flow = new zel::Parameter(holder, context);
        flow->setName("Flow");
        auto *probe = new Probe;
        probe->setParent(engine);
        engine->rootContext()->setContextProperty("probe", probe);
        zel::TimeBase::setTestClock([] { return 1000.0; });
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_paramdisplay, Setup)
#include "tst_paramdisplay.moc"
