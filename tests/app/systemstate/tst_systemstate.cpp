/*
 * Builds a separate QML engine for each test and takes from it the singletons that decide the
 * plant state: programs, flowsheet mode and context readiness. The tests change one of these
 * sources and compare the provider's flags with the raw values of the SystemState parameters,
 * which must follow within the same call. They also check the way back, where a written status
 * parameter reaches the provider. Further tests cover the JSON form and a second object that
 * shares the provider. The context has to be ready before a state is read, so each test waits for
 * that first.
 */
#include "app/flowsheet/flowsheet.h"
#include "app/systemstate/systemstate.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/core/param/context.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using zel::Parameter;

namespace {

// A fixed time makes the exact comparison with valueUpdateTime possible; a whole number of this
// size has no rounding in a double.
constexpr double kNow = 1.7e9;

// The provider singleton of a private engine with its three sources, as the main program has
// them, and a SystemState read from (empty) project JSON so that its six parameters hold values.
struct Plant
{
    // The order matters: the import comes before the singletons are asked for, and the factory is
    // registered before readState builds anything.
    Plant()
    {
        // Only the import counts here, so the object created from this small document is deleted
        // at once.
        QQmlComponent importer(&engine);
        importer.setData("import QtQml\nimport app.systemstate\nQtObject {}", QUrl());
        delete importer.create();
        zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(&engine);
        provider = stack->instance<SystemStateProvider>("app.systemstate", "SystemStateProvider");
        flowSheet = stack->instance<FlowSheet>("app.flowsheet", "FlowSheet");
        manager = stack->instance<zel::ProcessManager>("zel.automation", "Programs");
        context = stack->instance<zel::Context>("zel.core", "Context");
        json = stack->instance<zel::JsonContext>("zel.serialize", "JsonContext");
        factories = json->factoryRegistry();
        // The provider and the context are handed to each SystemState the factory makes, so all
        // states read in one Plant share one provider.
        factories->registerDefaultFactory<SystemState, SystemStateProvider *, zel::Context *>(
                provider, context);
    }

    // Works on a copy and sets "@type" last, so a type in `stored` is replaced. The result is null
    // when the JSON yields no SystemState.
    SystemState *readState(const QJsonObject &stored = {})
    {
        QJsonObject value = stored;
        value.insert("@type", "SystemState");
        return qobject_cast<SystemState *>(json->constructFromJson(QString(), value, &tree));
    }

    // A listed program that runs until it is stopped.
    zel::Program *endlessProgram()
    {
        // Only builds the program; the caller starts it. The loop has no exit of its own, so the
        // program counts as running until stop() is called, and no test depends on how fast a
        // script finishes.
        zel::Program *program = manager->newProgram();
        program->setName(QStringLiteral("Endless"));
        auto *statement = new zel::Statement(program->sequence(), program->history());
        statement->setCommand(QStringLiteral("EVAL"));
        statement->setParameter(QStringLiteral("script"),
                                QStringLiteral("while (true) Automation.yield()"));
        program->sequence()->append(statement);
        return program;
    }

    // Declared before `tree` and so destroyed after it: objects that hang on `tree` go while the
    // engine still stands.
    QQmlEngine engine;
    QObject tree;
    SystemStateProvider *provider = nullptr;
    FlowSheet *flowSheet = nullptr;
    zel::ProcessManager *manager = nullptr;
    zel::Context *context = nullptr;
    zel::JsonContext *json = nullptr;
    zel::ObjectFactoryRegistry *factories = nullptr;
};

// The order automatic, manual, idle, error, connected is shared with raws() and the `expected`
// column; a change here must be made in all three.
QVariantList flags(const SystemStateProvider *p)
{
    return { p->automatic(), p->manual(), p->idle(), p->error(), p->connected() };
}

// A parameter that was never written gives an invalid QVariant, which differs from false, so
// comparing with flags() also finds a value that was not pushed.
QVariantList raws(SystemState *s)
{
    return { s->automatic()->raw(), s->manual()->raw(), s->idle()->raw(), s->error()->raw(),
             s->connected()->raw() };
}

} // namespace

// The plant state from programs, flowsheet mode and context readiness, and its parameters.
class tst_SystemState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void states_data();
    void states();
    void earlySignalsSeeOldFlags();
    void settersEmitOnChangeOnly();
    void printedMessages();
    void statusWrittenThroughParameter();
    void parameters();
    void json();
    void readFromProject();
};

void tst_SystemState::init()
{
    // The pattern matches a warning with any text. QtTest forgets it after each test function, so
    // it is set again here.
    QTest::failOnWarning(QRegularExpression("."));
    zel::TimeBase::setTestClock([] { return kNow; });
}

void tst_SystemState::cleanup()
{
    // The clock is static and outlives a test, so it is taken back here.
    zel::TimeBase::setTestClock(nullptr);
}

// The rows show the rules: a running program gives automatic, control mode gives manual, and idle
// holds only when both are false. Readiness stands apart: with the context not ready, error is
// true and connected false, while idle stays true.
void tst_SystemState::states_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<FlowSheet::FlowSheetMode>("mode");
    QTest::addColumn<bool>("ready");
    // automatic, manual, idle, error, connected
    QTest::addColumn<QVariantList>("expected");

    QTest::newRow("idle") << false << FlowSheet::Normal << true
                          << QVariantList { false, false, true, false, true };
    QTest::newRow("editing is not manual") << false << FlowSheet::Edit << true
                                           << QVariantList { false, false, true, false, true };
    QTest::newRow("control") << false << FlowSheet::Control << true
                             << QVariantList { false, true, false, false, true };
    QTest::newRow("program") << true << FlowSheet::Normal << true
                             << QVariantList { true, false, false, false, true };
    // Automatic and manual do not exclude each other; either alone would already end idle.
    QTest::newRow("program in control") << true << FlowSheet::Control << true
                                        << QVariantList { true, true, false, false, true };
    QTest::newRow("not ready") << false << FlowSheet::Normal << false
                               << QVariantList { false, false, true, true, false };
}

void tst_SystemState::states()
{
    QFETCH(bool, running);
    QFETCH(FlowSheet::FlowSheetMode, mode);
    QFETCH(bool, ready);
    QFETCH(QVariantList, expected);

    Plant plant;
    // The context becomes ready through the event loop. Reading the flags earlier could give
    // connected false, as in the "not ready" row.
    QTRY_VERIFY(plant.context->ready());
    SystemState *state = plant.readState();
    QVERIFY(state);
    QCOMPARE(flags(plant.provider), (QVariantList { false, false, true, false, true }));
    QCOMPARE(raws(state), flags(plant.provider));

    // Made in every row, so the rows without a running program also show that stop() on a program
    // never started leaves the flags as they were.
    zel::Program *program = plant.endlessProgram();
    if (running)
        program->start();
    plant.flowSheet->setCurrentMode(mode);
    plant.context->setReady(ready);
    // Compared without waiting: the sources must update provider and parameters before their calls
    // return.
    QCOMPARE(flags(plant.provider), expected);
    QCOMPARE(raws(state), expected);

    // Everything back: the state follows at once.
    program->stop(QStringLiteral("end"));
    plant.flowSheet->setCurrentMode(FlowSheet::Normal);
    plant.context->setReady(true);
    QCOMPARE(flags(plant.provider), (QVariantList { false, false, true, false, true }));
    QCOMPARE(raws(state), flags(plant.provider));
}

// Fixes the order within one update: automatic is announced before idle is recomputed. A slot on
// automaticChanged therefore sees automatic and idle both true, a pair that no finished update
// shows.
void tst_SystemState::earlySignalsSeeOldFlags()
{
    Plant plant;
    QTRY_VERIFY(plant.context->ready());
    SystemState *state = plant.readState();
    QVariantList seen;
    connect(plant.provider, &SystemStateProvider::automaticChanged, this, [&] {
        seen << plant.provider->automatic() << plant.provider->idle() << state->idle()->raw();
    });
    zel::Program *program = plant.endlessProgram();
    program->start();
    // Exactly three entries also prove that the signal came once during start().
    QCOMPARE(seen, (QVariantList { true, true, true }));
    QCOMPARE(plant.provider->idle(), false);
    // Stopped while `seen` still lives, since the lambda holds it by reference and runs again when
    // automatic falls back.
    program->stop(QStringLiteral("end"));
}

void tst_SystemState::settersEmitOnChangeOnly()
{
    Plant plant;
    QTRY_VERIFY(plant.context->ready());
    SystemStateProvider *p = plant.provider;
    QSignalSpy status(p, &SystemStateProvider::statusChanged);
    QSignalSpy connected(p, &SystemStateProvider::connectedChanged);

    p->setStatus(QStringLiteral("Filling"));
    p->setStatus(QStringLiteral("Filling"));
    // The context is ready, so connected is already true and this write changes nothing.
    p->setConnected(true);
    QCOMPARE(status.count(), 1);
    QCOMPARE(connected.count(), 0);

    // A written connected flag holds until the next update, which reads the context again.
    p->setConnected(false);
    QCOMPARE(connected.count(), 1);
    // Error is not derived from the connected flag: writing the flag alone leaves it false.
    QVERIFY(!p->error());
    // Edit mode changes no flag by itself but triggers an update. That reads the ready context,
    // sets connected back to true and gives the second signal.
    plant.flowSheet->setCurrentMode(FlowSheet::Edit);
    QVERIFY(p->connected());
    QCOMPARE(connected.count(), 2);
}

void tst_SystemState::printedMessages()
{
    Plant plant;
    QTRY_VERIFY(plant.context->ready());
    SystemState *state = plant.readState();
    SystemStateProvider *p = plant.provider;

    plant.manager->setLastMessage(QStringLiteral("Heating to 80 C"));
    QCOMPARE(p->status(), QString("Heating to 80 C"));
    QCOMPARE(state->status()->raw(), QVariant(QString("Heating to 80 C")));

    // With printing off the manager still keeps its last message; it just does not reach the
    // status.
    state->setPrintToStatus(false);
    plant.manager->setLastMessage(QStringLiteral("Cooling"));
    QCOMPARE(p->status(), QString("Heating to 80 C"));

    // Turning it back on shows the printed message only at the next trigger.
    state->setPrintToStatus(true);
    QCOMPARE(p->status(), QString("Heating to 80 C"));
    // Any source may be the trigger: the mode change makes the provider fetch "Cooling", which was
    // printed while the flag was off.
    plant.flowSheet->setCurrentMode(FlowSheet::Edit);
    QCOMPARE(p->status(), QString("Cooling"));
    QCOMPARE(state->status()->raw(), QVariant(QString("Cooling")));
}

// Follows a value in both directions. The parameter writes the provider, the provider pushes its
// status back, and the counts show that the exchange stops after one round.
void tst_SystemState::statusWrittenThroughParameter()
{
    Plant plant;
    QTRY_VERIFY(plant.context->ready());
    SystemState *state = plant.readState();
    SystemStateProvider *p = plant.provider;
    Parameter *status = state->status();
    QSignalSpy statusChanged(p, &SystemStateProvider::statusChanged);
    QSignalSpy rawChanged(status, &Parameter::rawChanged);

    status->assignRaw(QStringLiteral("Filling tank 2"));
    QCOMPARE(p->status(), QString("Filling tank 2"));
    QCOMPARE(statusChanged.count(), 1);
    QCOMPARE(rawChanged.count(), 1);

    // A number from a program becomes the status as text; the push back of that text equals
    // the number, so the exchange ends there.
    status->assignRaw(42);
    QCOMPARE(p->status(), QString("42"));
    // Compared as text because the raw value may still be the number 42.
    QCOMPARE(status->raw().toString(), QString("42"));
    QCOMPARE(rawChanged.count(), 2);
    QCOMPARE(statusChanged.count(), 2);

    // The next trigger shows the printed message again when it differs.
    plant.manager->setLastMessage(QStringLiteral("Done"));
    QCOMPARE(p->status(), QString("Done"));
    QCOMPARE(status->raw(), QVariant(QString("Done")));
}

void tst_SystemState::parameters()
{
    Plant plant;
    QTRY_VERIFY(plant.context->ready());
    QObject group;
    // Made by the factory and never read: no values until the state next changes.
    auto *state = qobject_cast<SystemState *>(
            plant.factories->findFactory(&SystemState::staticMetaObject)
                    ->create(&SystemState::staticMetaObject, &group));
    QVERIFY(state);
    const QList<std::pair<Parameter *, QString>> table {
        { state->automatic(), "SYS_AUTO" }, { state->connected(), "SYS_CONNECTED" },
        { state->error(), "SYS_ERROR" },    { state->idle(), "SYS_IDLE" },
        { state->manual(), "SYS_MANUAL" },  { state->status(), "SYS_STATUS" },
    };
    // Only the status can be written from outside; the five flags are results of the plant state.
    for (const auto &[parameter, name] : table) {
        QCOMPARE(parameter->name(), name);
        QCOMPARE(parameter->section(), QString("System State"));
        QCOMPARE(parameter->writable(), name == "SYS_STATUS");
        QVERIFY(!parameter->polled());
        QCOMPARE(parameter->device(), nullptr);
        QCOMPARE(parameter->paramId(), 0);
        QCOMPARE(parameter->groupId(), 0);
        QCOMPARE(parameter->parent(), state);
        QCOMPARE(parameter->getComponent(Parameter::CID_Gui), nullptr);
        QCOMPARE(plant.context->lookupByName(name), parameter);
        QVERIFY(!parameter->raw().isValid());
    }

    // Pushed with the default write flags at the time base's now: the value follows the raw.
    plant.context->setReady(false);
    QCOMPARE(state->error()->raw(), QVariant(true));
    QCOMPARE(state->error()->value(), QVariant(true));
    QCOMPARE(state->error()->valueUpdateTime(), kNow);
    QCOMPARE(state->connected()->raw(), QVariant(false));
    QVERIFY(!state->idle()->raw().isValid());

    delete state;
    // The parameters were children of the deleted state, so the pointers in `table` are dangling
    // now and the loop uses the names alone.
    for (const auto &entry : table)
        QCOMPARE(plant.context->lookupByName(entry.second), nullptr);
}

void tst_SystemState::json()
{
    Plant plant;
    QTRY_VERIFY(plant.context->ready());
    SystemState *state = plant.readState();
    state->setObjectName(QStringLiteral("Plant state"));
    const QJsonObject json = plant.json->toJson(state).toObject();

    QCOMPARE(json.value("@type").toString(), QString("SystemState"));
    QCOMPARE(plant.json->jsonType(state), QString("SystemState"));
    QVERIFY(state->inherits("zel::JsonSerializable"));
    QCOMPARE(json.value("objectName").toString(), QString("Plant state"));
    QCOMPARE(json.value("printToStatus"), QJsonValue(true));
    // Both lists run in the same order, as names[i] is expected under keys[i].
    const QStringList keys { "automatic", "connected", "error", "idle", "manual", "status" };
    const QStringList names { "SYS_AUTO", "SYS_CONNECTED", "SYS_ERROR",
                              "SYS_IDLE", "SYS_MANUAL", "SYS_STATUS" };
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QJsonObject parameter = json.value(keys[i]).toObject();
        QCOMPARE(parameter.value("@type").toString(), QString("zel::Parameter"));
        QCOMPARE(parameter.value("name").toString(), names[i]);
        QCOMPARE(parameter.value("section").toString(), QString("System State"));
    }
    // Six parameters plus "@type", "objectName" and "printToStatus" make nine, so an additional
    // key fails here.
    QCOMPARE(json.size(), 9);
}

void tst_SystemState::readFromProject()
{
    Plant plant;
    QTRY_VERIFY(plant.context->ready());
    // Printed before any state is read, while printing is still on, so the provider already holds
    // "Ready" when the flag goes off later.
    plant.manager->setLastMessage(QStringLiteral("Ready"));
    SystemState *first = plant.readState();
    QSignalSpy firstAnnounced(first, &SystemState::printToStatusChanged);

    // A second object from a project that stored other values and turned printing off.
    QJsonObject stored = plant.json->toJson(first).toObject();
    stored.remove("@type");
    // Another object of the same project has parameters of its own.
    for (const char *key : { "automatic", "connected", "error", "idle", "manual", "status" }) {
        // toObject() returns a copy, so the changed parameter has to be inserted again.
        QJsonObject parameter = stored.value(key).toObject();
        parameter.remove("@id");
        stored.insert(key, parameter);
    }
    stored.insert("printToStatus", false);
    stored.insert("objectName", "Hall B");
    QJsonObject status = stored.value("status").toObject();
    status.insert("name", "SYS_STATUS");
    stored.insert("status", status);
    QJsonObject manual = stored.value("manual").toObject();
    manual.insert("section", "Stored section");
    stored.insert("manual", manual);

    // Declared after `plant` and so destroyed first, before the provider that the second object
    // uses.
    QObject otherGroup;
    QJsonObject typed = stored;
    typed.insert("@type", "SystemState");
    auto *second = qobject_cast<SystemState *>(
            plant.json->constructFromJson(QString(), typed, &otherGroup));
    QVERIFY(second);
    QCOMPARE(second->objectName(), QString("Hall B"));
    // Unlike the flag values, a stored section is taken over from the project.
    QCOMPARE(second->manual()->section(), QString("Stored section"));
    // The shared flag went off for both objects, and both announced it.
    QVERIFY(!plant.provider->printToStatus());
    QVERIFY(!first->printToStatus());
    QCOMPARE(firstAnnounced.count(), 1);
    // The current state, not the stored one.
    QCOMPARE(raws(second), flags(plant.provider));
    QCOMPARE(second->status()->raw(), QVariant(QString("Ready")));

    // Without the two keys: the flag stays, the name goes.
    second->fromJson(QJsonObject {}, plant.json);
    QVERIFY(!plant.provider->printToStatus());
    QCOMPARE(second->objectName(), QString());
    QCOMPARE(firstAnnounced.count(), 1);
}

QTEST_GUILESS_MAIN(tst_SystemState)
#include "tst_systemstate.moc"
