/*
 * Runs the program's real start-up and tests it from the inside: main() calls runMainProgram with
 * a test document, and a callback after loading runs the QTest slots on the live engine.
 * initTestCase fetches the start-up's singletons into m_s, which later tests share, and records
 * their destruction for main() to check once runMainProgram has returned. Cases that must end a
 * process run this same executable again, with an environment variable that sends main() to
 * runChild instead of the tests. The network tests talk over real local sockets, reading replies
 * with LineReader and writing with sendLine.
 */
#include "app/core/accounts/accountmanager.h"
#include "app/core/settings/config.h"
#include "app/core/accounts/dbauditlogprovider.h"
#include "app/core/accounts/dbloginprovider.h"
#include "app/core/settings/dbpersistenceprovider.h"
#include "app/core/accounts/memoryloginprovider.h"
#include "app/core/project/memorystorage.h"
#include "app/core/project/project.h"
#include "app/core/project/projectimageprovider.h"
#include "app/core/project/projectmanager.h"
#include "app/flowsheet/flowsheet.h"
#include "app/icons/iconimageprovider.h"
#include "app/main/apparguments.h"
#include "app/main/startup.h"
#include "app/systemstate/systemstate.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/history/historymanager.h"
#include "zel/net/net.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/debuglogmodel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPalette>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Qt exports this function but declares it in no public header, so it is declared by hand; the
// signature has to match for the link to succeed.
QPalette qt_fusionPalette();

namespace {

// Names the environment variable that turns a run of this executable into a child case. The
// process tests set it, main() reads it, and unset or empty means a normal test run.
constexpr char kChildVariable[] = "ZEL_TST_STARTUP_CHILD";

// STARTUP_TEST_DIR must be a string literal supplied by the build, since it is joined to the slash
// at compile time.
QUrl testDocument(const char *name)
{
    return QUrl::fromLocalFile(QStringLiteral(STARTUP_TEST_DIR "/") + QLatin1String(name));
}

// Names of the start-up's singletons in the order they are destroyed, filled while the program
// shuts down and checked after runMainProgram has returned.
QStringList destructionOrder;

// Lines of JSON read from a raw peer of the instance network.
class LineReader
{
public:
    // The socket is borrowed and must outlive the reader.
    explicit LineReader(QTcpSocket *socket) : m_socket(socket) { }

    // The next message whose command is `command`, skipping others; empty when none came.
    QJsonObject next(const QString &command)
    {
        // The lambda below fills this in by reference; it stays empty if the wait runs out.
        QJsonObject found;
        // qWaitFor keeps the event loop turning between tries, which the sockets need to move
        // data: the peer and the program's own network object live in this one process.
        const bool arrived = QTest::qWaitFor(
                [&] {
                    m_buffer += m_socket->readAll();
                    while (true) {
                        // A line may arrive in pieces. Without a newline the rest stays in
                        // m_buffer for the next try, or for the next call.
                        const qsizetype end = m_buffer.indexOf('\n');
                        if (end < 0)
                            return false;
                        // A line that is not a JSON object parses to an empty one, so it is
                        // recorded with an empty command and skipped.
                        const QJsonObject message
                                = QJsonDocument::fromJson(m_buffer.left(end)).object();
                        // Takes the line and its newline out before the comparison, so a later
                        // call goes on after the match. With {"@c":"a"} and a newline followed by
                        // {"@c" in the buffer, end is 10, 11 bytes go and the 5 bytes of the
                        // unfinished line remain.
                        m_buffer.remove(0, end + 1);
                        m_seen.append(message.value(QStringLiteral("@c")).toString());
                        if (message.value(QStringLiteral("@c")).toString() == command) {
                            found = message;
                            return true;
                        }
                    }
                },
                30000);
        return arrived ? found : QJsonObject();
    }

    // Commands in order of arrival since the reader was made, skipped and matched alike. Tests use
    // it to show that a message did not come, and as the text of a failure.
    const QStringList &seen() const { return m_seen; }

private:
    QTcpSocket *m_socket;
    QByteArray m_buffer;
    QStringList m_seen;
};

// Compact JSON contains no raw newline, so the one added here marks the end of the message, as
// LineReader expects. The flush starts the write without waiting for the event loop.
void sendLine(QTcpSocket *socket, const QJsonObject &message)
{
    socket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    socket->flush();
}

} // namespace

// The start-up as the program runs it: this test runs inside runMainProgram, with a document of
// its own in place of the main window, and checks the process settings, the singletons, the
// factories, categories and image providers, and the project mirroring between instances.
class tst_Startup : public QObject
{
    Q_OBJECT

public:
    // The engine belongs to runMainProgram; the test object borrows it and is gone before the
    // program shuts down.
    explicit tst_Startup(QQmlApplicationEngine *engine) : m_engine(engine) { }

private slots:
    // QTest calls initTestCase before the other slots and then runs them in the order declared
    // here; a slot ending in _data supplies the rows for the one it is named after.
    void initTestCase();
    void processSettings();
    void paletteFollowsTheme();
    void scriptStringsDoNotSetOffTheCollector();
    void shortLivedObjectsWaitForTheHeapFloor();
    void logLines();
    void singletonsAndArguments();
    void modulesRegistered();
    void applicationFactories_data();
    void applicationFactories();
    void coreFactoriesUseConfig();
    void nameCategories();
    void imageProviders();
    void modelRequestSendsTheProjectInMemory();
    void modelUpdateOnlyFromTheOwnServer_data();
    void modelUpdateOnlyFromTheOwnServer();
    void childExitStatus_data();
    void childExitStatus();
    void missingSingletonIsFatal();
    void programWithoutItsModules();

private:
    // An object only a dropped script value holds: the next collection deletes it (in the
    // event loop's turn after, see deleteCollected).
    QPointer<QObject> droppedScriptObject()
    {
        // The object has no parent and the script value is thrown away at once, so nothing but the
        // engine's wrapper refers to it. QPointer turns null on deletion, which is how callers
        // notice a collection.
        QPointer<QObject> dropped = new QObject;
        m_engine->newQObject(dropped.data());
        return dropped;
    }
    static void deleteCollected()
    {
        // A null receiver means pending deletions of any object in this thread. Without this call
        // a collected object would still look alive when a test checks its pointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs `script`, which makes short-lived garbage, and gives what it returned.
    int runGarbageScript(const QString &script)
    {
        // A script error gives -1, which no caller accepts, so a broken script cannot pass for one
        // that made its garbage.
        const QJSValue made = m_engine->evaluate(script);
        if (made.isError())
            qWarning("%s", qPrintable(made.toString()));
        return made.isError() ? -1 : made.toInt();
    }

    template<typename T> T *singleton(const char *uri, const char *type)
    {
        // Asks the engine's own stack, so the test gets the instances the start-up uses and not
        // fresh ones.
        return zel::QmlSingletonStack::get(m_engine)->instance<T>(uri, type);
    }

    QQmlApplicationEngine *m_engine;
    // Filled by initTestCase and read by the other tests. The pointers are borrowed: the
    // singletons are destroyed during shutdown, after this object.
    StartupSingletons m_s;
};

// Besides filling m_s, this hooks up the destruction record. The list below holds 15 objects, the
// number main() checks for, so a singleton added here needs that number changed too.
void tst_Startup::initTestCase()
{
    m_s.appArguments = singleton<AppArguments>("app", "AppArguments");
    m_s.config = singleton<Config>("app.core", "Config");
    m_s.objectFactoryRegistry
            = singleton<zel::ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    m_s.nameRegistry = singleton<zel::NameRegistry>("zel.serialize", "NameRegistry");
    m_s.jsonObjectRegistry
            = singleton<zel::JsonObjectRegistry>("zel.serialize", "JsonObjectRegistry");
    m_s.jsonContext = singleton<zel::JsonContext>("zel.serialize", "JsonContext");
    m_s.flowSheet = singleton<FlowSheet>("app.flowsheet", "FlowSheet");
    m_s.context = singleton<zel::Context>("zel.core", "Context");
    m_s.processManager = singleton<zel::ProcessManager>("zel.automation", "Programs");
    m_s.historyManager = singleton<zel::HistoryManager>("zel.history", "HistoryManager");
    m_s.systemStateProvider
            = singleton<SystemStateProvider>("app.systemstate", "SystemStateProvider");
    m_s.accountManager = singleton<AccountManager>("app.core", "AccountManager");
    m_s.projectManager = singleton<ProjectManager>("app.core", "ProjectManager");
    m_s.net = singleton<zel::Net>("zel.net", "Net");
    m_s.project = singleton<Project>("app.core", "Project");

    const QList<QObject *> all {
        m_s.appArguments,   m_s.config,         m_s.objectFactoryRegistry, m_s.nameRegistry,
        m_s.jsonObjectRegistry, m_s.jsonContext, m_s.flowSheet,           m_s.context,
        m_s.processManager, m_s.historyManager, m_s.systemStateProvider,   m_s.accountManager,
        m_s.projectManager, m_s.net,            m_s.project,
    };
    for (QObject *object : all) {
        // The name is copied now because by the time destroyed is emitted the object has been torn
        // down to a plain QObject and would report that class.
        const QString name = QString::fromLatin1(object->metaObject()->className());
        // There is deliberately no context object: with `this` as context the connection would end
        // with the test object, before the singletons are destroyed, and destructionOrder would
        // stay empty.
        connect(object, &QObject::destroyed, [name] { destructionOrder.append(name); });
    }
}

void tst_Startup::processSettings()
{
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Orvane Tessel"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("ZEL"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.14.21"));
    QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
    // Read back from the environment, where Qt Quick looks for these settings.
    QCOMPARE(qgetenv("QT_QUICK_FLICKABLE_WHEEL_DECELERATION"), QByteArray("10000"));
    QCOMPARE(qgetenv("QSG_ATLAS_WIDTH"), QByteArray("512"));
    QCOMPARE(qgetenv("QSG_ATLAS_HEIGHT"), QByteArray("512"));
    QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
    QCOMPARE(QQuickWindow::textRenderType(), QQuickWindow::NativeTextRendering);
    QCOMPARE(QQuickStyle::name(), QStringLiteral("FusionTweaks"));
    QVERIFY2(m_engine->importPathList().contains(QStringLiteral("qrc:/")),
             qPrintable(m_engine->importPathList().join(u',')));

    // Linux gives the main thread's name here, followed by a newline, hence the trimming.
    QFile comm(QStringLiteral("/proc/self/comm"));
    QVERIFY(comm.open(QIODevice::ReadOnly));
    QCOMPARE(comm.readAll().trimmed(), QByteArray("Main"));

    // The log pattern: process time, one letter for the kind, file and line, the text.
    const QMessageLogContext context("pump.cpp", 42, "run", "default");
    // Formats a message with the pattern in force without printing it. The hand-made context fixes
    // file and line, so only the time varies: "[   12.345 W] pump.cpp:42 - dry run" would match.
    const QString line = qFormatLogMessage(QtWarningMsg, context, QStringLiteral("dry run"));
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\[ *\d+\.\d+ W\] pump\.cpp:42 - dry run$)"))
                     .match(line)
                     .hasMatch(),
             qPrintable(line));
}

void tst_Startup::paletteFollowsTheme()
{
    // The palette is right before anything disturbs it, so the later check is about restoring it.
    QCOMPARE(QGuiApplication::palette(), qt_fusionPalette());
    QPalette odd;
    // A colour unlike the Fusion one is set and read back first; otherwise the last comparison
    // could pass without the palette having changed.
    odd.setColor(QPalette::Window, QColor(12, 34, 56));
    QGuiApplication::setPalette(odd);
    QCOMPARE(QGuiApplication::palette().color(QPalette::Window), QColor(12, 34, 56));
    QEvent themeChange(QEvent::ThemeChange);
    // sendEvent delivers at once, so the result can be checked on the next line without waiting.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &themeChange);
    QCOMPARE(QGuiApplication::palette(), qt_fusionPalette());
    QCOMPARE(QQuickStyle::name(), QStringLiteral("FusionTweaks"));
}

void tst_Startup::scriptStringsDoNotSetOffTheCollector()
{
    // Starts from a freshly collected heap, so garbage left by earlier tests does not count
    // towards a collection here.
    m_engine->collectGarbage();
    const QPointer<QObject> dropped = droppedScriptObject();
    // If C++ owned the object the collector would leave it alone, and its survival below would
    // prove nothing.
    QCOMPARE(QQmlEngine::objectOwnership(dropped.data()), QQmlEngine::JavaScriptOwnership);
    // 1 MB of short-lived strings, as bindings make them: at the collector's floor this is
    // some thirty collections of the whole heap.
    QVERIFY(runGarbageScript(QStringLiteral(
                    "(function() { let n = 0;"
                    " for (let i = 0; i < 64; ++i) n += String(i).padStart(8192, 'x').length;"
                    " return n; })()"))
            > 500000);
    // The script adds up 64 strings of 8192 characters, 524288 in all, so passing the 500000 mark
    // shows that it built them. Pending deletions are then carried out, or a collection during the
    // script would go unnoticed.
    deleteCollected();
    QVERIFY2(dropped, "the strings set off a collection");
    // The counter-check: a collection asked for does delete the object, so it survived above
    // because none had run.
    m_engine->collectGarbage();
    deleteCollected();
    QVERIFY(!dropped);
}

void tst_Startup::shortLivedObjectsWaitForTheHeapFloor()
{
    // A collection, and the event loop's turn after it, where the floor is held again.
    m_engine->collectGarbage();
    // Deletions left by the collection go first, then the queued calls, which is where the floor
    // is set again. The order of this block matters: the dropped object is made only afterwards,
    // or this collection would take it.
    deleteCollected();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    const QPointer<QObject> dropped = droppedScriptObject();
    // Some 25 MB of short-lived objects, as a large page's views make them while they come:
    // several times what this program keeps alive, so that the heap's growth alone would set off
    // collections.
    QCOMPARE(runGarbageScript(QStringLiteral(
                     "(function() { let n = 0;"
                     " for (let i = 0; i < 200000; ++i) {"
                     "   const o = { a: i, b: [i, i + 1] }; n += o.b.length; }"
                     " return n; })()")),
             400000);
    // Each of the 200000 rounds adds an array length of 2, giving the 400000 expected. As in the
    // string test, pending deletions must be carried out before the pointer says anything.
    deleteCollected();
    QVERIFY2(dropped, "the heap's growth set off a collection below the floor");
    // Shows again that the object was collectable all along.
    m_engine->collectGarbage();
    deleteCollected();
    QVERIFY(!dropped);
}

void tst_Startup::logLines()
{
    // The debug log model captured what the start-up wrote (it hands lines over queued).
    zel::DebugLogModel *log = zel::DebugLogModel::instance();
    // Searches all rows, since other messages may lie around the one wanted, and compares only the
    // beginning, which leaves the varying rest of a line open.
    const auto has = [log](const QString &prefix) {
        for (int row = 0; row < log->rowCount(); ++row) {
            if (log->data(log->index(row), Qt::DisplayRole).toString().startsWith(prefix))
                return true;
        }
        return false;
    };
    // Lines reach the model through the event loop, so the check is repeated while the loop runs;
    // a single look could come too early.
    QTRY_VERIFY(has(QStringLiteral("[main] Primary ObjectRegistry zel::JsonObjectRegistry(")));
    // qVersion() gives the version of the Qt library loaded at run time, so the test does not tie
    // itself to one release.
    QTRY_VERIFY(has(QStringLiteral("Orvane Tessel ZEL 1.14.21 / Qt ") + QLatin1String(qVersion())));
}

void tst_Startup::singletonsAndArguments()
{
    // These are the two files main() passes on the made-up command line; the program name in front
    // of them is not among the positional arguments.
    QCOMPARE(m_s.appArguments->positionalArguments(),
             (QStringList { "first.zelp", "second.zelp" }));
    QCOMPARE(m_s.appArguments->productName(), QStringLiteral("Orvane Tessel ZEL"));
    QCOMPARE(m_s.appArguments->productVersion(), QStringLiteral("1.14.21"));
    QCOMPARE(m_s.jsonContext->factoryRegistry(), m_s.objectFactoryRegistry);

    // QML reads the same instance, and the properties never change.
    QQmlComponent component(m_engine);
    // The document imports the module by name, so it gets its singleton through QML's own lookup
    // rather than through m_s.
    component.setData("import QtQml\nimport app\nQtObject {\n"
                      "    property var args: AppArguments\n"
                      "    property string title: AppArguments.productName + ' '"
                      " + AppArguments.productVersion\n"
                      "    property var positional: AppArguments.positionalArguments\n}\n",
                      QUrl());
    // create() gives null if the document has errors, which the next check reports. The caller
    // owns the result, hence the unique_ptr.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("args").value<QObject *>(), m_s.appArguments);
    QCOMPARE(object->property("title").toString(), QStringLiteral("Orvane Tessel ZEL 1.14.21"));
    QCOMPARE(object->property("positional").toStringList(),
             (QStringList { "first.zelp", "second.zelp" }));
    const QMetaObject *meta = m_s.appArguments->metaObject();
    for (const char *name : { "productName", "productVersion", "positionalArguments" }) {
        // A misspelt name gives index -1 and an invalid property, which is not constant, so it
        // fails the first check.
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        QVERIFY(property.isConstant());
        QVERIFY(!property.isWritable());
    }

    // A separate object, so the program's own arguments stay as they are. Setting an equal list
    // again is allowed, and the same entries in another order must count as a different list.
    AppArguments arguments;
    QVERIFY(arguments.positionalArguments().isEmpty());
    arguments.setPositionalArguments({ "a", "b" });
    arguments.setPositionalArguments({ "a", "b" });
    QCOMPARE(arguments.positionalArguments(), (QStringList { "a", "b" }));
    arguments.setPositionalArguments({ "b", "a" });
    QCOMPARE(arguments.positionalArguments(), (QStringList { "b", "a" }));
}

void tst_Startup::modulesRegistered()
{
    // The program's own module and those whose singletons the start-up fetches, in the
    // program's order, and the style; no module that only views import.
    const QStringList expected { "app", "zel.automation", "zel.core", "zel.history", "zel.net",
                                 "zel.serialize", "app.core", "app.flowsheet", "app.systemstate",
                                 "FusionTweaks" };
    // An engine of its own keeps this registration away from the one the program is running on.
    QQmlEngine engine;
    QCOMPARE(registerQmlModules(engine), expected);
    // qmlTypeId gives a negative number for an unknown type, so 0 is already a success.
    QVERIFY(qmlTypeId("app.systemstate", 1, 0, "SystemStateProvider") >= 0);
    QVERIFY(qmlTypeId("zel.net", 1, 0, "Net") >= 0);
}

void tst_Startup::applicationFactories_data()
{
    // "registered" is the class the factory is looked up by, "built" the class it is asked to
    // make. They differ for the providers: both LoginProvider rows name one base class and two
    // concrete ones.
    QTest::addColumn<const QMetaObject *>("registered");
    QTest::addColumn<const QMetaObject *>("built");

    QTest::newRow("SystemState") << &SystemState::staticMetaObject
                                 << &SystemState::staticMetaObject;
    QTest::newRow("FlowSheet") << &FlowSheet::staticMetaObject << &FlowSheet::staticMetaObject;
    QTest::newRow("LoginProvider memory") << &LoginProvider::staticMetaObject
                                          << &MemoryLoginProvider::staticMetaObject;
    QTest::newRow("LoginProvider database") << &LoginProvider::staticMetaObject
                                            << &DbLoginProvider::staticMetaObject;
    QTest::newRow("AuditLogProvider database") << &AuditLogProvider::staticMetaObject
                                               << &DbAuditLogProvider::staticMetaObject;
}

void tst_Startup::applicationFactories()
{
    QFETCH(const QMetaObject *, registered);
    QFETCH(const QMetaObject *, built);

    // Looking up the concrete class and the registered base must lead to the same factory. For
    // MemoryLoginProvider that is the one found under LoginProvider.
    zel::ObjectFactory *factory = m_s.objectFactoryRegistry->findFactory(built);
    QVERIFY(factory);
    QCOMPARE(factory, m_s.objectFactoryRegistry->findFactory(registered));
    // Owns the created object, so it is deleted on leaving the function, also when a check returns
    // early.
    QObject parent;
    QObject *object = factory->create(built, &parent);
    QVERIFY(object);
    // Comparing meta-object pointers demands the exact class; a factory that made another subclass
    // of the same base would fail.
    QCOMPARE(object->metaObject(), built);
    QCOMPARE(object->parent(), &parent);

    // Each branch checks the singleton its class depends on, to show that the factory passed on
    // the start-up's instance.
    if (auto *state = qobject_cast<SystemState *>(object)) {
        // It follows the provider the start-up fetched.
        m_s.systemStateProvider->setStatus(QStringLiteral("Filling tank"));
        // The status was set on the provider after the object was built, so this shows a live link
        // and not a value copied at creation.
        QCOMPARE(state->status()->value().toString(), QStringLiteral("Filling tank"));
    } else if (auto *sheet = qobject_cast<FlowSheet *>(object)) {
        QCOMPARE(sheet->factoryRegistry(), m_s.objectFactoryRegistry);
    } else if (auto *login = qobject_cast<LoginProvider *>(object)) {
        QCOMPARE(login->accountManager(), m_s.accountManager);
    } else if (auto *audit = qobject_cast<AuditLogProvider *>(object)) {
        // QCOMPARE needs both sides to have one type, so Config is converted to the interface the
        // provider hands back.
        QCOMPARE(audit->systemIdProvider(), static_cast<zel::SystemIdProvider *>(m_s.config));
    } else {
        // A new data row for another class has to bring a branch of its own; without one it ends
        // here instead of passing unchecked.
        QFAIL("unexpected class");
    }
}

void tst_Startup::coreFactoriesUseConfig()
{
    // The core table is in place, with the singletons the start-up fetched.
    QObject parent;
    // Asks for the class itself, so the cast succeeds only if the factory made a
    // DBPersistenceProvider; a null from it fails the next check.
    auto *persistence = qobject_cast<DBPersistenceProvider *>(
            m_s.objectFactoryRegistry->findFactory(&DBPersistenceProvider::staticMetaObject)
                    ->create(&DBPersistenceProvider::staticMetaObject, &parent));
    QVERIFY(persistence);
    QCOMPARE(persistence->systemIdProvider(), static_cast<zel::SystemIdProvider *>(m_s.config));

    // Takes the route a loaded project takes: the "@type" entry names the class to build, and the
    // context must find its factory by that name.
    auto *program = qobject_cast<zel::Program *>(m_s.jsonContext->constructFromJson(
            QString(), QJsonObject { { "@type", "zel::Program" } }, &parent));
    QVERIFY(program);
    QCOMPARE(program->processManager(), m_s.processManager);
}

void tst_Startup::nameCategories()
{
    // The category's entry is the context object that resolves names of that kind; the lookup
    // below goes through it.
    QCOMPARE(m_s.nameRegistry->map()->value(QStringLiteral("zel::Parameter")).value<QObject *>(),
             m_s.context);
    // A parameter is found by its name through the registry.
    QObject parent;
    // Building a SystemState brings the SYS_STATUS parameter with it. The object lives until the
    // end of the function, so it is there for the lookup.
    auto *state = qobject_cast<SystemState *>(
            m_s.objectFactoryRegistry->findFactory(&SystemState::staticMetaObject)
                    ->create(&SystemState::staticMetaObject, &parent));
    QVERIFY(state);
    // Compares pointers: the registry has to return this state's own parameter, not one that
    // merely has the same name.
    QCOMPARE(m_s.nameRegistry->lookup(QStringLiteral("zel::Parameter"),
                                      QStringLiteral("SYS_STATUS")),
             state->status());
}

void tst_Startup::imageProviders()
{
    // imageProvider() returns a base class pointer, so the cast is null both for an id nobody
    // registered and for a provider of the wrong class.
    auto *images = dynamic_cast<ProjectImageProvider *>(
            m_engine->imageProvider(QStringLiteral("images")));
    QVERIFY(images);
    QVERIFY(dynamic_cast<IconImageProvider *>(m_engine->imageProvider(QStringLiteral("icons"))));
    // The window icon is read from the module's resources; a missing file gives a null icon.
    QVERIFY(!QGuiApplication::windowIcon().availableSizes().isEmpty());
}

void tst_Startup::modelRequestSendsTheProjectInMemory()
{
    zel::Net *net = m_s.net;
    // A free port: the instance port may be held by a running program or another test.
    zel::Net::setTestServerPort(0);
    // The guards in this function run in reverse order: the writer is disconnected, then the
    // server stopped, then the port setting reset. They also run when a check fails, so later
    // tests find the shared objects as they were.
    auto resetPort = qScopeGuard([] { zel::Net::resetTestServerPort(); });
    net->startServer();
    QVERIFY(net->serverRunning());
    auto stop = qScopeGuard([net] { net->stopServer(); });

    // A project that came with an entry no handler reads: the project served carries it too.
    const QByteArray future("\x00future\xff", 8);
    {
        // The storage is destroyed at the end of this block, before any request is made, so the
        // entry found in the reply must come from what the project manager kept.
        MemoryStorage loaded;
        loaded.write(QStringLiteral("future.json"), future);
        m_s.projectManager->loadFromStorage(&loaded);
    }

    // One owner of project state, with a change not saved to any file.
    int written = 0;
    // Stands in for a part of the program that writes its state when the project is saved. The
    // counter shows how many times the request made the project be written out.
    QMetaObject::Connection writer = connect(m_s.projectManager, &ProjectManager::saveToZip, this,
                                             [&written](ProjectStorage *storage) {
                                                 storage->write(QStringLiteral("probe.json"),
                                                                "{\"unsaved\":true}");
                                                 ++written;
                                             });
    auto disconnectWriter = qScopeGuard([writer] { disconnect(writer); });
    // Sending the project must not be reported as saving it, since no file was written; this spy
    // has to stay empty.
    QSignalSpy saved(m_s.projectManager, &ProjectManager::projectSaved);
    QSignalSpy cleared(m_s.projectManager, &ProjectManager::clear);

    QTcpSocket peer;
    // With port 0 asked for, the system picks one, and the real number has to be read back before
    // connecting.
    QVERIFY(net->serverPort() != 0);
    peer.connectToHost(QHostAddress::LocalHost, net->serverPort());
    // This blocks without running the event loop. It still succeeds, because the system completes
    // connections to a listening socket by itself; the server picks up the connection once the
    // reader waits below.
    QVERIFY(peer.waitForConnected(30000));
    LineReader reader(&peer);
    sendLine(&peer, { { "@c", "model_req" } });
    const QJsonObject reply = reader.next(QStringLiteral("model_update"));
    QVERIFY2(!reply.isEmpty(), qPrintable(reader.seen().join(u',')));
    QCOMPARE(written, 1);
    MemoryStorage received;
    // Turns the reply's JSON back into entries, so the checks compare decoded content rather than
    // its encoding.
    received.setData(reply.value(QStringLiteral("data")).toObject());
    QCOMPARE(received.read(QStringLiteral("probe.json")), QByteArray("{\"unsaved\":true}"));
    QCOMPARE(received.read(QStringLiteral("future.json")), future);
    QCOMPARE(saved.size(), 0);

    // A push from a client never reaches the serving instance's project; the answer to the
    // next request shows the push has been handled.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("model_update")));
    sendLine(&peer, { { "@c", "model_update" }, { "data", QJsonObject {} } });
    // Both messages go down one connection in order, so the reply to this request comes after the
    // push. Without it, a zero count of clears could just mean the push had not been read yet.
    sendLine(&peer, { { "@c", "model_req" } });
    QVERIFY(!reader.next(QStringLiteral("model_update")).isEmpty());
    QCOMPARE(cleared.size(), 0);

    // The handler itself refuses it too, whatever reached it.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("model_update ignored")));
    // Called directly, past the network's own filter. The net object is still a server here, which
    // is the case the handler must turn down before touching the project.
    handleModelUpdate(net, m_s.projectManager, nullptr, { { "data", QJsonObject {} } });
    QCOMPARE(cleared.size(), 0);
}

void tst_Startup::modelUpdateOnlyFromTheOwnServer_data()
{
    // An empty probe means the row only checks that a load takes place, not what it contains.
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QByteArray>("probe");

    MemoryStorage storage;
    storage.write(QStringLiteral("probe.json"), "{\"from\":\"server\"}");
    // The last three rows are damaged on purpose: no "data" at all, an array in place of an
    // object, and an entry that is not base64. Each still has to count as one load.
    QTest::newRow("entries") << QJsonValue(storage.data()) << QByteArray("{\"from\":\"server\"}");
    QTest::newRow("no data") << QJsonValue(QJsonValue::Undefined) << QByteArray();
    QTest::newRow("array") << QJsonValue(QJsonArray { 1, 2 }) << QByteArray();
    QTest::newRow("not base64") << QJsonValue(QJsonObject { { "probe.json", "@@@" } })
                                << QByteArray();
}

void tst_Startup::modelUpdateOnlyFromTheOwnServer()
{
    QFETCH(QJsonValue, data);
    QFETCH(QByteArray, probe);

    zel::Net *net = m_s.net;
    // A plain socket server plays the serving instance, so the test decides exactly which messages
    // the client receives.
    QTcpServer server;
    // Without a port argument the system chooses a free one, which goes into the address below.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    net->connectToHost(QUrl(QStringLiteral("zel://127.0.0.1:%1").arg(server.serverPort())));
    auto disconnectNet = qScopeGuard([net] { net->disconnectFromHost(); });
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 30000);
    // Declared after the server and so destroyed before it. That order matters because the server
    // is also the socket's parent and would otherwise delete it a second time.
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    // The role has to be settled first, since the handlers decide by it whether to act or to
    // refuse.
    QTRY_COMPARE(net->role(), zel::Net::Client);
    LineReader reader(peer.get());
    // A connecting instance asks for the project by itself.
    QVERIFY(!reader.next(QStringLiteral("model_req")).isEmpty());

    QList<QByteArray> loaded;
    // The entry is read while the signal is being handled, and only its bytes are kept, not the
    // storage pointer. The list gains one item per load, an empty one if the entry is not there.
    QMetaObject::Connection loader = connect(m_s.projectManager, &ProjectManager::loadFromZip,
                                             this, [&loaded](ProjectStorage *storage) {
                                                 loaded.append(storage->read(
                                                         QStringLiteral("probe.json")));
                                             });
    auto disconnectLoader = qScopeGuard([loader] { disconnect(loader); });
    QSignalSpy cleared(m_s.projectManager, &ProjectManager::clear);

    // A client serves nobody: a request reaching it goes unanswered.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("model_req ignored")));
    sendLine(peer.get(), { { "@c", "model_req" } });

    QJsonObject update { { "@c", "model_update" } };
    // The "no data" row leaves the key out altogether, so the message holds nothing but the
    // command.
    if (!data.isUndefined())
        update.insert(QStringLiteral("data"), data);
    sendLine(peer.get(), update);
    // Waits for the load to happen. One clear must have come with it, for the damaged rows too.
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(cleared.size(), 1);
    if (!probe.isEmpty())
        QCOMPARE(loaded.at(0), probe);
    // Each update is a load of its own, starting with clear.
    sendLine(peer.get(), update);
    // The same message again must not be skipped as a duplicate.
    QTRY_COMPARE(loaded.size(), 2);
    QCOMPARE(cleared.size(), 2);
    // Whatever the client answered came before what it sends now.
    net->poll();
    QVERIFY(!reader.next(QStringLiteral("poll")).isEmpty());
    // seen() goes back to the start of the connection, so this also covers the time right after
    // the ignored request.
    QVERIFY2(!reader.seen().contains(QStringLiteral("model_update")),
             qPrintable(reader.seen().join(u',')));
}

void tst_Startup::childExitStatus_data()
{
    // A process passes on only the low eight bits of its exit code on Unix, so -1 arrives as 255.
    // The 7 is the code runChild sets for its second document.
    QTest::addColumn<QByteArray>("child");
    QTest::addColumn<int>("exitCode");

    // The main document yields no root object: the loop ends at once with -1.
    QTest::newRow("main document broken") << QByteArray("broken-main") << 255;
    // Another document failing through the same engine does not end the program.
    QTest::newRow("other document broken") << QByteArray("broken-other") << 7;
}

void tst_Startup::childExitStatus()
{
    QFETCH(QByteArray, child);
    QFETCH(int, exitCode);

    // A fresh home directory keeps the child's settings apart from the user's and is removed with
    // this object.
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(child));
    environment.insert(QStringLiteral("HOME"), home.path());
    // If set, this variable takes precedence over .config under HOME and would lead the child back
    // to the real settings.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    process.setProcessEnvironment(environment);
    // Starts this same executable; the variable set above makes main() branch off before any test
    // runs.
    process.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(process.waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
}

void tst_Startup::missingSingletonIsFatal()
{
    // Fetching before the modules are registered: Qt knows no type id yet, and the first
    // singleton ends the program, with the crash text.
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("missing-singleton"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    // An inherited pattern takes precedence over the one the program sets and could change the
    // text searched for below.
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(process.waitForFinished(60000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // Qt aborts the process after a fatal message, which QProcess reports as a crash. Had runChild
    // come back from the fetch, it would have returned 0 and failed here.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    const QString fatal = QStringLiteral(
            R"(zel::QmlSingletonStack::instance Could not load singleton "app" "AppArguments")");
    QVERIFY2(errors.contains(fatal), qPrintable(errors));
    // The path follows from the temporary HOME and the organization and application names, so it
    // changes if either name does.
    QFile crash(home.filePath(QStringLiteral(".config/Orvane Tessel/ZEL/crash.txt")));
    QVERIFY(crash.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(crash.readAll()).contains(fatal));
}

void tst_Startup::programWithoutItsModules()
{
    // The real program, copied away from the modules it loads as plugins: its main window
    // cannot load, so it ends with -1 at once instead of running without a window.
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("bin")));
    const QString program = home.filePath(QStringLiteral("bin/zel"));
    // QFile::copy carries the permissions over, so the copy can be executed.
    QVERIFY(QFile::copy(QStringLiteral(ZEL_PROGRAM), program));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Either variable could lead the copied program back to the modules it is meant to be without.
    environment.remove(QStringLiteral("QML_IMPORT_PATH"));
    environment.remove(QStringLiteral("QML2_IMPORT_PATH"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.insert(QStringLiteral("HOME"), home.path());
    process.setProcessEnvironment(environment);
    process.start(program, {});
    QVERIFY(process.waitForFinished(60000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Again -1 cut down to eight bits. NormalExit above makes sure the program ended by itself and
    // did not crash.
    QCOMPARE(process.exitCode(), 255);
    QVERIFY2(errors.contains(QStringLiteral("[main] Could not register module FusionTweaks")),
             qPrintable(errors));
}

namespace {

// Plays the part of the program in a child process and returns its exit code; `child` is the value
// of the environment variable.
int runChild(const QByteArray &child, char *program)
{
    // Ends with a null pointer, as the argument array of a real main() does.
    char *arguments[] = { program, nullptr };
    int argc = 1;
    StartupOptions options;
    if (child == "broken-main") {
        options.mainUrl = testDocument("Broken.qml");
    } else if (child == "broken-other") {
        options.mainUrl = testDocument("Good.qml");
        // The timer fires once the event loop runs; calling exit directly would have no effect
        // before that. Reaching code 7 therefore shows that the loop started in spite of the
        // broken document.
        options.afterLoad = [](QQmlApplicationEngine &engine) {
            engine.load(testDocument("Broken.qml"));
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(7); });
        };
    } else if (child == "missing-singleton") {
        // Builds the minimum by hand, in the start-up's order but without registering modules. The
        // fetch is expected to end the process, so the return after it marks a failure.
        setUpProcess();
        QGuiApplication application(argc, arguments);
        QQmlApplicationEngine engine;
        fetchStartupSingletons(engine, {});
        return 0;
    } else {
        // An unknown name gets a code that no test expects, so a misspelling shows up as a
        // failure.
        return 99;
    }
    return runMainProgram(1, arguments, options);
}

} // namespace

int main(int argc, char **argv)
{
    // Comes first, since a child must neither run the tests nor start further children.
    const QByteArray child = qgetenv(kChildVariable);
    if (!child.isEmpty())
        return runChild(child, argv[0]);

    // QTest reads the test's own arguments; the program gets two project files.
    QStringList testArguments;
    for (int i = 0; i < argc; ++i)
        testArguments.append(QString::fromLocal8Bit(argv[i]));
    // The argument array holds pointers to modifiable characters, which a string literal is not,
    // hence the local arrays.
    char first[] = "first.zelp";
    char second[] = "second.zelp";
    char *programArguments[] = { argv[0], first, second, nullptr };

    // Stays 1 if the tests never get to run, so a start-up that ends early cannot count as a pass.
    // The callbacks write to it by reference, which works because it outlives runMainProgram.
    int result = 1;
    StartupOptions options;
    options.mainUrl = testDocument("Good.qml");
    options.afterLoad = [&](QQmlApplicationEngine &engine) {
        // Puts the tests off until the event loop runs, since they wait on it and the exit below
        // needs it.
        QTimer::singleShot(0, qApp, [&] {
            tst_Startup test(&engine);
            QTEST_SET_MAIN_SOURCE_PATH
            result = QTest::qExec(&test, testArguments);
            // Ends the program's loop with the tests' result, which runMainProgram should then
            // return.
            QCoreApplication::exit(result);
        });
    };
    // Three arguments: the program name and the two project files, without the final null.
    const int exitCode = runMainProgram(3, programArguments, options);
    // A different code means the program did not end through the tests' own exit, or its shutdown
    // changed the result.
    if (exitCode != result)
        return 1;

    // Shutdown released the singletons in the reverse order of their first push: the Project
    // (fetched last) first, the application arguments (fetched first) last.
    if (destructionOrder.size() != 15 || destructionOrder.first() != QLatin1String("Project")
        || destructionOrder.last() != QLatin1String("AppArguments")) {
        fprintf(stderr, "FAIL! singletons destroyed as: %s\n",
                qPrintable(destructionOrder.join(QLatin1String(", "))));
        return 1;
    }
    return result;
}

#include "tst_startup.moc"
