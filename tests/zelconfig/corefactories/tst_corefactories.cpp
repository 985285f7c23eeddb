/*
 * Checks that registering the core object factories gives each listed class a factory which hands
 * new objects the right collaborator, compared by address. A data-driven test builds one object
 * per row in a fresh set of hand-made singletons; other tests go through JSON by type name, or
 * take the singletons from a QML engine. Registration has to come before lookup or creation, and
 * in the engine form the QML modules must be imported before that. The fatal path ends the
 * process, so the program starts itself again as a child and reads its error output.
 */
#include "zel/zelconfig/corefactories.h"

#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/trigger.h"
#include "zel/core/devices/devicebase.h"
#include "zel/core/filters/filter.h"
#include "zel/core/filters/filtermovingaverage.h"
#include "zel/core/filters/pidcontroller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/contextgroup.h"
#include "zel/core/param/httppersistenceprovider.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/param/systemidprovider.h"
#include "zel/core/tables/basictable.h"
#include "zel/core/units/units.h"
#include "zel/drivers/db/dbconnection.h"
#include "zel/drivers/net/httpclient.h"
#include "zel/drivers/modbus/modbusbridge.h"
#include "zel/drivers/modbus/modbusclient.h"
#include "zel/drivers/modbus/modbusserver.h"
#include "zel/drivers/soft/modularcontroller.h"
#include "zel/history/historymanager.h"
#include "zel/history/reporttemplate.h"
#include "zel/net/net.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QTest>

#include <functional>
#include <memory>

using namespace zel;

namespace {

// Set only for the child process; main() reads it to choose between the tests and runChild().
// Unset or empty means a normal test run.
constexpr char kChildVariable[] = "ZEL_TST_COREFACTORIES_CHILD";

// The tests compare the address of this object, not the text it returns, so the id itself is
// arbitrary.
class FixedSystemId : public SystemIdProvider
{
public:
    QString systemId() const override { return QStringLiteral("lab-7"); }
};

} // namespace

// Subclasses of the classes that keep their collaborator to themselves: each remembers what its
// factory handed it. Being derived, they also show that a row serves the classes below its own.
class ProbeDbConnection : public DbConnection
{
    Q_OBJECT
public:
    // Q_INVOKABLE puts the constructor in the meta-object, so it can be called by code that holds
    // no more than a QMetaObject, which is what the tests pass to create(). The moc tool records
    // parameter types as written, so the zel:: prefix is part of the signature.
    Q_INVOKABLE ProbeDbConnection(QObject *parent, zel::NameRegistry *names)
        : DbConnection(parent, names), received(names)
    {
    }
    // Borrowed pointer, kept to compare its address with the registry that the test owns.
    NameRegistry *received;
};

class ProbeModbusBridge : public ModbusBridge
{
    Q_OBJECT
public:
    Q_INVOKABLE ProbeModbusBridge(QObject *parent, zel::NameRegistry *names)
        : ModbusBridge(parent, names), received(names)
    {
    }
    NameRegistry *received;
};

// Sits below ModbusTcpServer while the row is registered for ModbusServer, so the lookup has to
// climb past the direct base to find the factory.
class ProbeModbusTcpServer : public ModbusTcpServer
{
    Q_OBJECT
public:
    Q_INVOKABLE ProbeModbusTcpServer(QObject *parent, zel::NameRegistry *names)
        : ModbusTcpServer(parent, names), received(names)
    {
    }
    NameRegistry *received;
};

class ProbeTrigger : public Trigger
{
    Q_OBJECT
public:
    // Takes the process manager where most other probes take the name registry, so a factory that
    // passed the wrong collaborator could not match this signature.
    Q_INVOKABLE ProbeTrigger(QObject *parent, zel::ProcessManager *manager)
        : Trigger(parent, manager), received(manager)
    {
    }
    ProcessManager *received;
};

class ProbeHttpClient : public HttpClient
{
    Q_OBJECT
public:
    Q_INVOKABLE ProbeHttpClient(QObject *parent, zel::NameRegistry *names)
        : HttpClient(parent, names), received(names)
    {
    }
    NameRegistry *received;
};

class ProbeHttpPersistence : public HttpPersistenceProvider
{
    Q_OBJECT
public:
    Q_INVOKABLE ProbeHttpPersistence(QObject *parent, zel::SystemIdProvider *provider)
        : HttpPersistenceProvider(parent, provider), received(provider)
    {
    }
    // Typed as the interface, not as FixedSystemId; the expected address in rows() is cast to the
    // same type before it becomes a void pointer.
    SystemIdProvider *received;
};

class ProbeReportTemplate : public ReportTemplate
{
    Q_OBJECT
public:
    Q_INVOKABLE ProbeReportTemplate(QObject *parent, zel::NameRegistry *names)
        : ReportTemplate(parent, names), received(names)
    {
    }
    NameRegistry *received;
};

namespace {

// The core singletons as the start-up holds them. The context is built over a registry of its
// own, so that only what registerCoreObjectFactories installs is in `factories`.
struct Collaborators
{
    // Members are built in declaration order and destroyed in reverse, and later ones take the
    // addresses of earlier ones: json needs factories and names, context needs units, persistence
    // and net, history needs context, and manager needs both. Keep users below what they use.
    NameRegistry names;
    ObjectFactoryRegistry contextFactories;
    ObjectFactoryRegistry factories;
    JsonContext json { &factories, &names };
    PersistenceManager persistence;
    Net net;
    Units units { nullptr };
    Context context { nullptr, &names, &contextFactories, &units, &persistence, &net };
    HistoryManager history { nullptr, &context };
    ProcessManager manager { nullptr, &context, &history, &names };
    FixedSystemId systemId;

    // Kept apart from construction so that a test can look at the registry while it is still
    // empty. The factories registry is not an argument here; it is reached through json, which was
    // built with it.
    void registerAll()
    {
        registerCoreObjectFactories(&json, &context, &manager, &names, &systemId);
    }
};

using Received = std::function<const void *(QObject *)>;

// Wraps a const getter as a reader from QObject to an untyped address, so getters with different
// classes and return types fit in one test column. An object that is not a T gives null, which
// then differs from the address expected.
template<typename T, typename R> Received via(R *(T::*getter)() const)
{
    return [getter](QObject *object) -> const void * {
        T *typed = qobject_cast<T *>(object);
        return typed ? (typed->*getter)() : nullptr;
    };
}

// Same adapter for a public data member, used with the probes, which store the pointer in a field
// instead of offering a getter.
template<typename T, typename R> Received field(R *T::*member)
{
    return [member](QObject *object) -> const void * {
        T *typed = qobject_cast<T *>(object);
        return typed ? typed->*member : nullptr;
    };
}

// Loads the modules by creating a throwaway object whose source imports them. Returns an empty
// string on success and the component's error text otherwise. Each import must end with a newline,
// because the text is pasted straight in front of the object declaration.
QString importModules(QQmlEngine &engine, const QByteArray &imports)
{
    QQmlComponent component(&engine);
    component.setData("import QtQml\n" + imports + "QtObject {}\n", QUrl());
    // The caller owns what create() returns. It is null when the source cannot be loaded, for
    // example because a module is not found.
    std::unique_ptr<QObject> probe(component.create());
    return probe ? QString() : component.errorString();
}

// Both return codes are normal exits, while the parent process expects a crash exit. A failed
// import (2) or a registration that comes back (3) therefore fails the parent's test. Any name
// other than "no-context" imports nothing beyond QtQml.
int runChild(const QByteArray &name)
{
    QQmlEngine engine;
    FixedSystemId systemId;
    // Without zel.serialize nothing the registration needs exists; without zel.core the JSON
    // context and name registry do, but the parameter context does not.
    const QByteArray imports = name == "no-context" ? "import zel.serialize\n" : "";
    if (!importModules(engine, imports).isEmpty())
        return 2;
    registerCoreObjectFactoriesFromEngine(&engine, &systemId);
    return 3; // not reached when a missing singleton ends the program
}

} // namespace

// Lets QtTest store and fetch this type as a column value. The macro belongs at global scope, so
// it stands after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Received)

// The sixteen factories that give core classes read from JSON their collaborators.
class tst_CoreFactories : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs a slot with the one of the same name plus _data, and runs the test once for
    // each row that the latter adds.
    void rows_data();
    void rows();
    void onlyTheTable();
    void builtFromJson();
    void devicesFromJson_data();
    void devicesFromJson();
    void engineForm();
    void missingSingletonIsFatal_data();
    void missingSingletonIsFatal();
};

// The values of a row must follow the column order: the class the factory is registered for, the
// class to build, the key of the expected collaborator in rows(), and the reader that fetches what
// the object received. Where the collaborator cannot be read from the class itself, a probe
// subclass is built instead.
void tst_CoreFactories::rows_data()
{
    QTest::addColumn<const QMetaObject *>("registered");
    QTest::addColumn<const QMetaObject *>("built");
    QTest::addColumn<QString>("collaborator");
    QTest::addColumn<Received>("received");

    QTest::newRow("1 ContextGroup") << &ContextGroup::staticMetaObject
                                    << &ContextGroup::staticMetaObject << "names"
                                    << via(&ContextGroup::nameRegistry);
    // A group receives two collaborators, so the same registration is checked twice, each time
    // with a different reader.
    QTest::newRow("1 ContextGroup registry") << &ContextGroup::staticMetaObject
                                             << &ContextGroup::staticMetaObject << "factories"
                                             << via(&ContextGroup::factoryRegistry);
    QTest::newRow("2 DbConnection") << &DbConnection::staticMetaObject
                                    << &ProbeDbConnection::staticMetaObject << "names"
                                    << field(&ProbeDbConnection::received);
    QTest::newRow("3 DeviceBase") << &DeviceBase::staticMetaObject
                                  << &ModbusTcpClient::staticMetaObject << "context"
                                  << via(&DeviceBase::context);
    QTest::newRow("4 Filter") << &Filter::staticMetaObject
                              << &FilterMovingAverage::staticMetaObject << "context"
                              << via(&Filter::context);
    QTest::newRow("5 ModbusBridge") << &ModbusBridge::staticMetaObject
                                    << &ProbeModbusBridge::staticMetaObject << "names"
                                    << field(&ProbeModbusBridge::received);
    QTest::newRow("6 ModbusServer") << &ModbusServer::staticMetaObject
                                    << &ProbeModbusTcpServer::staticMetaObject << "names"
                                    << field(&ProbeModbusTcpServer::received);
    // The getter belongs to Controller, but the registration is for ModularController;
    // onlyTheTable() checks that Controller itself has no factory.
    QTest::newRow("7 ModularController") << &ModularController::staticMetaObject
                                         << &ModularController::staticMetaObject << "context"
                                         << via(&Controller::context);
    QTest::newRow("8 Parameter") << &Parameter::staticMetaObject << &Parameter::staticMetaObject
                                 << "context" << via(&Parameter::context);
    QTest::newRow("9 Program") << &Program::staticMetaObject << &Program::staticMetaObject
                               << "manager" << via(&Program::processManager);
    // The units object is not passed to the registration call; the context passed there was built
    // with it.
    QTest::newRow("10 ProgramArgument") << &ProgramArgument::staticMetaObject
                                        << &ProgramArgument::staticMetaObject << "units"
                                        << via(&ProgramArgument::units);
    QTest::newRow("11 Table") << &Table::staticMetaObject << &BasicTable::staticMetaObject
                              << "context" << via(&Table::context);
    QTest::newRow("12 Trigger") << &Trigger::staticMetaObject << &ProbeTrigger::staticMetaObject
                                << "manager" << field(&ProbeTrigger::received);
    QTest::newRow("13 HttpClient") << &HttpClient::staticMetaObject
                                   << &ProbeHttpClient::staticMetaObject << "names"
                                   << field(&ProbeHttpClient::received);
    QTest::newRow("14 PersistenceProvider") << &PersistenceProvider::staticMetaObject
                                            << &ProbeHttpPersistence::staticMetaObject
                                            << "systemId"
                                            << field(&ProbeHttpPersistence::received);
    QTest::newRow("15 ReportTemplate") << &ReportTemplate::staticMetaObject
                                       << &ProbeReportTemplate::staticMetaObject << "names"
                                       << field(&ProbeReportTemplate::received);
    QTest::newRow("16 PIDController") << &PIDController::staticMetaObject
                                      << &PIDController::staticMetaObject << "context"
                                      << via(&PIDController::context);
    // Shares number 16 because it is served by the PIDController factory: the 18 rows here cover
    // 16 registrations.
    QTest::newRow("16 ControlStagePID") << &PIDController::staticMetaObject
                                        << &ControlStagePID::staticMetaObject << "context"
                                        << via(&PIDController::context);
}

void tst_CoreFactories::rows()
{
    QFETCH(const QMetaObject *, registered);
    QFETCH(const QMetaObject *, built);
    QFETCH(QString, collaborator);
    QFETCH(Received, received);

    // Built anew for each row, so nothing registered for one row can satisfy the next.
    Collaborators c;
    // Shows the registry starts without this factory, so the one found later comes from the
    // registration.
    QVERIFY(!c.factories.findFactory(registered));
    c.registerAll();
    // The cast comes before the conversion to void pointer because a base subobject may have
    // another address than the whole object. A key absent from this table would yield null, so the
    // names used in rows_data() must match these exactly.
    const QHash<QString, const void *> values {
        { "names", &c.names },
        { "factories", &c.factories },
        { "context", &c.context },
        { "manager", &c.manager },
        { "units", &c.units },
        { "systemId", static_cast<SystemIdProvider *>(&c.systemId) },
    };

    // The row's factory is registered under its own class and serves the class built.
    ObjectFactory *factory = c.factories.findFactory(registered);
    // For ProbeModbusTcpServer, say, the lookup by ModbusServer and the lookup by the probe must
    // both give this same pointer.
    QVERIFY(factory);
    QCOMPARE(c.factories.findFactory(built), factory);
    // Declared after the collaborators, so it and the child it owns are destroyed first, while the
    // pointers that child holds are still valid.
    QObject parent;
    QObject *object = factory->create(built, &parent);
    QVERIFY(object);
    // Demands the exact class asked for; an object of the registered base class would not do.
    QCOMPARE(object->metaObject(), built);
    QCOMPARE(object->parent(), &parent);
    QCOMPARE(received(object), values.value(collaborator));
}

void tst_CoreFactories::onlyTheTable()
{
    Collaborators c;
    c.registerAll();
    const QList<const QMetaObject *> table {
        &ContextGroup::staticMetaObject,      &DbConnection::staticMetaObject,
        &DeviceBase::staticMetaObject,        &Filter::staticMetaObject,
        &ModbusBridge::staticMetaObject,      &ModbusServer::staticMetaObject,
        &ModularController::staticMetaObject, &Parameter::staticMetaObject,
        &Program::staticMetaObject,           &ProgramArgument::staticMetaObject,
        &Table::staticMetaObject,             &Trigger::staticMetaObject,
        &HttpClient::staticMetaObject,        &PersistenceProvider::staticMetaObject,
        &ReportTemplate::staticMetaObject,    &PIDController::staticMetaObject,
    };
    // A set merges equal pointers, so two rows sharing one factory would bring the size below 16.
    QSet<ObjectFactory *> factories;
    for (const QMetaObject *row : table)
        factories.insert(c.factories.findFactory(row));
    QCOMPARE(factories.size(), 16);
    // Needed beside the size check: with a single factory missing, 15 real pointers and one null
    // would still make 16.
    QVERIFY(!factories.contains(nullptr));
    // Nothing catches the classes outside the table: their base classes are not registered,
    // and the parameter context's own registry stays out of the chain.
    QCOMPARE(c.factories.findFactory(&QObject::staticMetaObject), nullptr);
    QCOMPARE(c.factories.findFactory(&ModbusBridgeParameter::staticMetaObject), nullptr);
    // Lookup climbs from a class to its bases and never down, so the ModularController row does
    // not serve its base.
    QCOMPARE(c.factories.findFactory(&Controller::staticMetaObject), nullptr);
}

void tst_CoreFactories::builtFromJson()
{
    Collaborators c;
    c.registerAll();
    QObject parent;

    // A driver four classes below DeviceBase, by its type name alone.
    auto *client = qobject_cast<ModbusTcpClient *>(c.json.constructFromJson(
            QString(), QJsonObject { { "@type", "zel::ModbusTcpClient" } }, &parent));
    QVERIFY(client);
    QCOMPARE(client->context(), &c.context);

    // A group read from JSON makes its own children through the registry being filled.
    auto *group = qobject_cast<ContextGroup *>(c.json.constructFromJson(
            QString(), QJsonObject { { "@type", "zel::ContextGroup" }, { "name", "Oven" } },
            &parent));
    QVERIFY(group);
    // The context was built with contextFactories, so this tells the two registries apart: the
    // group must hold the one that json uses.
    QCOMPARE(group->factoryRegistry(), &c.factories);
    QCOMPARE(group->objectName(), QString("Oven"));
}

// Each string serves as row name, JSON type and expected class name, so it must carry the
// namespace just as className() reports it.
void tst_CoreFactories::devicesFromJson_data()
{
    QTest::addColumn<QString>("type");
    // Drivers at every depth below DeviceBase, through Device and through SimpleDevice.
    for (const char *type : { "zel::ModbusDevice", "zel::SoftPwm", "zel::WagoFieldbus",
                              "zel::OhausPioneer", "zel::InficonMicroGC",
                              "zel::KernKcp" })
        QTest::newRow(type) << QString::fromLatin1(type);
}

void tst_CoreFactories::devicesFromJson()
{
    QFETCH(QString, type);
    Collaborators c;
    c.registerAll();
    QObject parent;
    auto *device = qobject_cast<DeviceBase *>(
            c.json.constructFromJson(QString(), QJsonObject { { "@type", type } }, &parent));
    QVERIFY(device);
    // Rules out a factory that answers with some other device class, which the cast to DeviceBase
    // alone would let through.
    QCOMPARE(QString::fromLatin1(device->metaObject()->className()), type);
    QCOMPARE(device->context(), &c.context);
    QCOMPARE(device->parent(), &parent);
}

// Here the registration gets just the engine and the system id, and has to find the other
// collaborators among the engine's singletons. The test fetches the same singletons itself, so
// that it can compare addresses.
void tst_CoreFactories::engineForm()
{
    QQmlEngine engine;
    const QString error = importModules(
            engine, "import zel.serialize\nimport zel.core\nimport zel.automation\n");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QmlSingletonStack *stack = QmlSingletonStack::get(&engine);
    auto *factories = stack->instance<ObjectFactoryRegistry>("zel.serialize",
                                                             "ObjectFactoryRegistry");
    auto *names = stack->instance<NameRegistry>("zel.serialize", "NameRegistry");
    auto *json = stack->instance<JsonContext>("zel.serialize", "JsonContext");
    // The process manager is looked up under its QML name, Programs, not its C++ class name.
    auto *manager = stack->instance<ProcessManager>("zel.automation", "Programs");
    // Registration must land in the registry examined below, so the JSON context has to share it.
    QCOMPARE(json->factoryRegistry(), factories);
    // Report templates are made by nothing else, so their factory shows the registration.
    QCOMPARE(factories->findFactory(&ReportTemplate::staticMetaObject), nullptr);

    FixedSystemId systemId;
    registerCoreObjectFactoriesFromEngine(&engine, &systemId);

    // Declared after the engine and the system id, so the objects built below are gone before the
    // things they point to.
    QObject parent;
    auto *report = qobject_cast<ProbeReportTemplate *>(
            factories->findFactory(&ReportTemplate::staticMetaObject)
                    ->create(&ProbeReportTemplate::staticMetaObject, &parent));
    QVERIFY(report);
    QCOMPARE(report->received, names);
    // Looked up by the probe class, where the report template above was looked up by its
    // registered class; both ways must lead to a factory.
    auto *trigger = qobject_cast<ProbeTrigger *>(
            factories->findFactory(&ProbeTrigger::staticMetaObject)
                    ->create(&ProbeTrigger::staticMetaObject, &parent));
    QVERIFY(trigger);
    QCOMPARE(trigger->received, manager);
    auto *provider = qobject_cast<ProbeHttpPersistence *>(
            factories->findFactory(&ProbeHttpPersistence::staticMetaObject)
                    ->create(&ProbeHttpPersistence::staticMetaObject, &parent));
    QVERIFY(provider);
    QCOMPARE(provider->received, &systemId);
}

void tst_CoreFactories::missingSingletonIsFatal_data()
{
    QTest::addColumn<QByteArray>("child");
    QTest::addColumn<QString>("message");

    // Ends with a space because the quoted module and type names follow it on the same line.
    const QString prefix
            = R"(zel::registerCoreObjectFactoriesFromEngine Could not load singleton )";
    // With no module loaded every singleton is missing, so this message also fixes NameRegistry as
    // the first one asked for. In the next row the serialize singletons are found and the search
    // stops at Context.
    QTest::newRow("no-modules") << QByteArray("no-modules")
                                << prefix + R"("zel.serialize" "NameRegistry")";
    QTest::newRow("no-context") << QByteArray("no-context") << prefix + R"("zel.core" "Context")";
}

// A fatal message would end the test run itself, so the call is made in a second process running
// this same executable.
void tst_CoreFactories::missingSingletonIsFatal()
{
    QFETCH(QByteArray, child);
    QFETCH(QString, message);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildVariable, QString::fromLatin1(child));
    // An inherited pattern could add text to each message, and the check below compares whole
    // lines.
    environment.remove("QT_MESSAGE_PATTERN");
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {});
    // Waits at most 60 seconds; a child that hangs or cannot be started fails here.
    QVERIFY(process.waitForFinished(60000));

    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // Aborting counts as a crash, whereas the codes 2 and 3 from runChild() count as normal exits.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // Other lines on the error stream are tolerated, but one must equal the message completely. On
    // failure the whole output is shown.
    QVERIFY2(errors.split(u'\n').contains(message), qPrintable(errors));
}

// Written by hand so that the child branch comes before QtTest starts; a child never runs the
// tests and so cannot start further children. The application object comes first because both the
// QML engine and applicationFilePath() need it.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray child = qgetenv(kChildVariable);
    if (!child.isEmpty())
        return runChild(child);

    tst_CoreFactories test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_corefactories.moc"
