/*
 * Checks that each QML engine has one QmlSingletonStack, which fetches or records singletons,
 * keeps them owned by C++ and deletes them in reverse order when the engine goes. Tests hold the
 * engine in a smart pointer where they need to choose that moment, then read the order from the
 * log shared by all FixtureObjects. A lookup that fails ends the whole process, so for those cases
 * the program starts itself again as a child with an environment variable naming the case. The
 * main function looks at that variable before it runs any test.
 */
#include "singletonfixtures.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QJSEngine>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

using zel::QmlSingletonStack;

namespace {

// The QML snippets below spell the module name out again, so both have to change together.
constexpr char kUri[] = "zel.tests.singletonstack";
// Set only for child processes, where it holds the name of the fatal case to run.
constexpr char kChildVariable[] = "ZEL_SINGLETONSTACK_CHILD";

// The way callers make a module's types known before fetching its singletons from C++.
bool importFixtures(QQmlEngine &engine)
{
    // Compiling the component resolves its imports, which registers the module's types. Nothing is
    // created from it, so no singleton comes into being here.
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport zel.tests.singletonstack\nQtObject {}", QUrl());
    if (!component.errors().isEmpty())
        qWarning() << component.errors();
    return component.isReady();
}

// Runs in a child process: each case must end the program with the fatal message.
int runFatalCase(const QByteArray &name)
{
    QQmlEngine engine;
    // Both return codes in this function are normal exits, which the parent tells apart from the
    // crash it expects. Thus neither a failed import nor a lookup that returns can pass for a
    // fatal message.
    if (!importFixtures(engine))
        return 2;
    auto *stack = QmlSingletonStack::get(&engine);
    // The names must match the rows of missingSingletonIsFatal_data(); an unknown one falls
    // through to the last return. The cases also pass the type name as a plain literal, a UTF-16
    // literal and a QLatin1String, so these forms are compiled and run too.
    if (name == "unknown-type")
        stack->instance<QObject>(kUri, "MissingSingleton");
    else if (name == "unknown-module")
        stack->instance<QObject>("zel.tests.nowhere", "BaseSingleton");
    else if (name == "wrong-class")
        stack->instance<DependentSingleton>(kUri, u"BaseSingleton");
    else if (name == "not-a-singleton")
        stack->instance<QObject>(kUri, QLatin1String("NotASingleton"));
    return 3; // not reached when the stack does its job
}

} // namespace

class tst_QmlSingletonStack : public QObject
{
    Q_OBJECT

private slots:
    // The log is shared by the whole process, so deletions from an earlier test would otherwise
    // show up in the next one.
    void init() { FixtureObject::destructionLog().clear(); }

    // Has to stay first: it expects the types to be unknown, but they stay registered for the
    // whole process once any engine has imported the module.
    void importRegistersModuleTypes();
    void getReturnsOneStackPerEngine();
    void pushRecordsOnceAndTakesOwnership();
    void deletesInReversePushOrder();
    void instanceRecordsDependenciesFirst();
    void instanceAcceptsSubclass();
    void instanceSharesSingletonsWithQml();
    void engineMadeSingletonTakenOverOnFetch();
    void survivesEngineTeardownAndIgnoresLatePushes();
    void missingSingletonIsFatal_data();
    void missingSingletonIsFatal();
};

void tst_QmlSingletonStack::importRegistersModuleTypes()
{
    // Linking the module's library is not enough: its types appear when an engine imports it.
    QCOMPARE(qmlTypeId(kUri, 1, 0, "BaseSingleton"), -1);
    QQmlEngine engine;
    QVERIFY(importFixtures(engine));
    const int typeId = qmlTypeId(kUri, 1, 0, "BaseSingleton");
    QVERIFY(typeId >= 0);

    // A second engine importing it does not register the types again.
    QQmlEngine other;
    QVERIFY(importFixtures(other));
    // The same id means that the registration belongs to the process and not to the engine.
    QCOMPARE(qmlTypeId(kUri, 1, 0, "BaseSingleton"), typeId);
}

void tst_QmlSingletonStack::getReturnsOneStackPerEngine()
{
    QQmlEngine first;
    QQmlEngine second;
    auto *stack = QmlSingletonStack::get(&first);
    QVERIFY(stack);
    QCOMPARE(QmlSingletonStack::get(&first), stack);
    // As a child of the engine the stack is deleted with it, so callers never delete it
    // themselves.
    QCOMPARE(stack->parent(), &first);
    // The engine carries its stack in a property of this name, so renaming the property breaks
    // this check.
    QCOMPARE(first.property("zel-singletons").value<QmlSingletonStack *>(), stack);

    auto *otherStack = QmlSingletonStack::get(&second);
    QVERIFY(otherStack);
    QVERIFY(otherStack != stack);
    QCOMPARE(QmlSingletonStack::get(&second), otherStack);
    // No engine gives no stack, so a caller that may pass null has to check the result.
    QCOMPARE(QmlSingletonStack::get(nullptr), nullptr);
}

void tst_QmlSingletonStack::pushRecordsOnceAndTakesOwnership()
{
    auto engine = std::make_unique<QQmlEngine>();
    auto *stack = QmlSingletonStack::get(engine.get());
    auto *object = new FixtureObject("object");
    // As if handed out to QML before: the stack must take it back for C++.
    QJSEngine::setObjectOwnership(object, QJSEngine::JavaScriptOwnership);

    // Three pushes leave one entry: the null is skipped and the repeat is recognised.
    stack->push(object);
    stack->push(nullptr);
    stack->push(object);
    QCOMPARE(QJSEngine::objectOwnership(object), QJSEngine::CppOwnership);

    engine.reset();
    // Deleted once (a second delete would crash or log twice), and by the stack.
    QCOMPARE(FixtureObject::destructionLog(), QStringList { "object" });
}

// Reverse order lets a later object rely on an earlier one until its own end. The pushes first,
// second, first, third are recorded as first, second, third and deleted as third, second, first.
void tst_QmlSingletonStack::deletesInReversePushOrder()
{
    auto engine = std::make_unique<QQmlEngine>();
    auto *stack = QmlSingletonStack::get(engine.get());
    auto *first = new FixtureObject("first");
    stack->push(first);
    stack->push(new FixtureObject("second"));
    stack->push(first); // already recorded: keeps its place
    stack->push(new FixtureObject("third"));

    engine.reset();
    QCOMPARE(FixtureObject::destructionLog(), (QStringList { "third", "second", "first" }));
}

void tst_QmlSingletonStack::instanceRecordsDependenciesFirst()
{
    auto engine = std::make_unique<QQmlEngine>();
    QVERIFY(importFixtures(*engine));
    auto *stack = QmlSingletonStack::get(engine.get());

    // The dependent is fetched before anyone asks for its base, so the base has to be made and
    // recorded along the way.
    auto *dependent = stack->instance<DependentSingleton>(kUri, "DependentSingleton");
    QVERIFY(dependent);
    auto *base = stack->instance<BaseSingleton>(kUri, "BaseSingleton");
    QVERIFY(base);
    QCOMPARE(dependent->base(), base);
    // A repeated fetch gives the same object and does not change its place in the order.
    QCOMPARE(stack->instance<DependentSingleton>(kUri, "DependentSingleton"), dependent);
    QCOMPARE(QJSEngine::objectOwnership(base), QJSEngine::CppOwnership);
    QCOMPARE(QJSEngine::objectOwnership(dependent), QJSEngine::CppOwnership);

    engine.reset();
    // Had the base been recorded only by its own fetch above, it would stand last and be deleted
    // first, while the dependent still pointed at it.
    QCOMPARE(FixtureObject::destructionLog(),
             (QStringList { "DependentSingleton", "BaseSingleton" }));
}

// The requested class may be a base of the singleton's real class. An unrelated class is fatal, as
// the "wrong-class" case shows.
void tst_QmlSingletonStack::instanceAcceptsSubclass()
{
    QQmlEngine engine;
    QVERIFY(importFixtures(engine));
    auto *stack = QmlSingletonStack::get(&engine);
    FixtureObject *asBase = stack->instance<FixtureObject>(kUri, "BaseSingleton");
    QVERIFY(asBase);
    QCOMPARE(asBase, stack->instance<BaseSingleton>(kUri, "BaseSingleton"));
}

void tst_QmlSingletonStack::instanceSharesSingletonsWithQml()
{
    auto engine = std::make_unique<QQmlEngine>();
    QVERIFY(importFixtures(*engine));
    auto *stack = QmlSingletonStack::get(engine.get());
    auto *dependent = stack->instance<DependentSingleton>(kUri, "DependentSingleton");

    QQmlComponent component(engine.get());
    component.setData("import QtQml\nimport zel.tests.singletonstack\n"
                      "QtObject {\n"
                      "    property QtObject dependent: DependentSingleton\n"
                      "    property QtObject base: BaseSingleton\n"
                      "}",
                      QUrl());
    std::unique_ptr<QObject> item(component.create());
    QVERIFY2(item, qPrintable(component.errorString()));
    // QML must see the very objects that C++ fetched, not a second set made by the engine.
    QCOMPARE(item->property("dependent").value<QObject *>(), dependent);
    QCOMPARE(item->property("base").value<QObject *>(), dependent->base());

    item.reset();
    // With the item gone, no QML object refers to the singletons any more. The collector would be
    // free to delete them if they belonged to JavaScript, so the empty log shows that C++
    // ownership holds.
    engine->collectGarbage();
    QVERIFY(FixtureObject::destructionLog().isEmpty());
    engine.reset();
    QCOMPARE(FixtureObject::destructionLog(),
             (QStringList { "DependentSingleton", "BaseSingleton" }));
}

void tst_QmlSingletonStack::engineMadeSingletonTakenOverOnFetch()
{
    const QByteArray qml = "import QtQml\nimport zel.tests.singletonstack\n"
                           "QtObject { property QtObject plain: PlainSingleton }";

    // Made by the engine and never fetched through the stack: stays the engine's.
    {
        auto engine = std::make_unique<QQmlEngine>();
        // The stack exists but is never asked for the singleton; its mere presence must not change
        // who owns what the engine makes.
        QmlSingletonStack::get(engine.get());
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl());
        std::unique_ptr<QObject> item(component.create());
        QVERIFY2(item, qPrintable(component.errorString()));
        auto *plain = item->property("plain").value<QObject *>();
        QVERIFY(plain);
        QCOMPARE(QJSEngine::objectOwnership(plain), QJSEngine::JavaScriptOwnership);
        // The item goes before the engine that created it, since QML objects should not outlive
        // their engine.
        item.reset();
        engine.reset();
        QCOMPARE(FixtureObject::destructionLog(), QStringList { "PlainSingleton" });
    }
    // init() runs once per test function, so the second half has to clear the log itself.
    FixtureObject::destructionLog().clear();

    // Fetched through the stack after QML made it: recorded and taken over.
    {
        auto engine = std::make_unique<QQmlEngine>();
        auto *stack = QmlSingletonStack::get(engine.get());
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl());
        std::unique_ptr<QObject> item(component.create());
        QVERIFY2(item, qPrintable(component.errorString()));
        auto *plain = item->property("plain").value<QObject *>();
        // The fetch finds the object QML already made and returns it instead of creating another.
        QCOMPARE(stack->instance<PlainSingleton>(kUri, "PlainSingleton"), plain);
        QCOMPARE(QJSEngine::objectOwnership(plain), QJSEngine::CppOwnership);
        item.reset();
        engine.reset();
        // A single entry shows that the object was deleted once, although the engine made it and
        // the stack took it over.
        QCOMPARE(FixtureObject::destructionLog(), QStringList { "PlainSingleton" });
    }
}

void tst_QmlSingletonStack::survivesEngineTeardownAndIgnoresLatePushes()
{
    auto engine = std::make_unique<QQmlEngine>();
    QVERIFY(importFixtures(*engine));
    // A child of the engine made before the stack is deleted after the engine's own QML and
    // script teardown but before the stack: the point where "the engine is being destroyed".
    auto *sentinel = new QObject(engine.get());
    auto *stack = QmlSingletonStack::get(engine.get());
    QPointer<BaseSingleton> base = stack->instance<BaseSingleton>(kUri, "BaseSingleton");
    QVERIFY(base);

    bool sentinelRan = false;
    bool baseAliveAtTeardown = false;
    // Starts out non-null, so that finding null later proves that the late fetch ran and returned
    // null.
    QObject *lateInstance = sentinel;
    auto late = std::make_unique<FixtureObject>("late");
    // The lambda captures local variables by reference, which works because the engine is
    // destroyed while this function is still running. The stack pointer is also still valid then,
    // as the stack is deleted after the sentinel.
    connect(sentinel, &QObject::destroyed, [&] {
        sentinelRan = true;
        baseAliveAtTeardown = !base.isNull();
        stack->push(late.get());
        // While the engine is being torn down, a fetch returns null instead of ending the program,
        // and it makes no new singleton.
        lateInstance = stack->instance<DependentSingleton>(kUri, "DependentSingleton");
    });

    engine.reset();
    QVERIFY(sentinelRan);
    // The base is still there after the QML teardown, so code that runs late can use singletons
    // fetched earlier.
    QVERIFY(baseAliveAtTeardown);
    QCOMPARE(lateInstance, nullptr);
    QVERIFY(base.isNull());
    // The late push was ignored: the object is still ours.
    QCOMPARE(FixtureObject::destructionLog(), QStringList { "BaseSingleton" });
    late.reset();
    QCOMPARE(FixtureObject::destructionLog(), (QStringList { "BaseSingleton", "late" }));
}

void tst_QmlSingletonStack::missingSingletonIsFatal_data()
{
    QTest::addColumn<QByteArray>("fatalCase");
    QTest::addColumn<QString>("message");

    // Raw strings keep the quotes as they appear in the output. The test compares whole lines, so
    // the spacing has to match as well.
    const QString prefix = R"(zel::QmlSingletonStack::instance Could not load singleton )";
    QTest::newRow("unknown-type") << QByteArray("unknown-type")
                                  << prefix + R"("zel.tests.singletonstack" "MissingSingleton")";
    QTest::newRow("unknown-module")
        << QByteArray("unknown-module") << prefix + R"("zel.tests.nowhere" "BaseSingleton")";
    QTest::newRow("wrong-class") << QByteArray("wrong-class")
                                 << prefix + R"("zel.tests.singletonstack" "BaseSingleton")";
    QTest::newRow("not-a-singleton") << QByteArray("not-a-singleton")
                                     << prefix + R"("zel.tests.singletonstack" "NotASingleton")";
}

// A fatal message ends the process, so each case runs in a child and the parent judges it by its
// exit status and error output.
void tst_QmlSingletonStack::missingSingletonIsFatal()
{
    QFETCH(QByteArray, fatalCase);
    QFETCH(QString, message);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildVariable, QString::fromLatin1(fatalCase));
    // A message pattern from the caller's environment would add text to the line and the
    // comparison would fail.
    environment.remove("QT_MESSAGE_PATTERN");
    child.setProcessEnvironment(environment);
    // Starts this same program without arguments; the environment variable alone makes it take the
    // other path in main().
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));

    const QString errors = QString::fromUtf8(child.readAllStandardError());
    // A fatal message aborts the process, which counts as a crash. Return codes 2 and 3 from
    // runFatalCase() would be normal exits and fail here.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QStringList lines = errors.split(u'\n');
    // Looks for the message among all lines, since the child may print others; on failure the full
    // output is shown.
    QVERIFY2(lines.contains(message), qPrintable(errors));
}

// Written out instead of using a test macro, because the child has to branch off before any test
// runs.
int main(int argc, char *argv[])
{
    // Must exist before either path, as both create QML engines.
    QCoreApplication app(argc, argv);
    const QByteArray fatalCase = qgetenv(kChildVariable);
    if (!fatalCase.isEmpty())
        return runFatalCase(fatalCase);

    tst_QmlSingletonStack test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qmlsingletonstack.moc"
