/*
 * Checks the script globals "Fluid", "Time", "Bubblepoint" and "Units" from inside real engines,
 * and the registration that puts them there. The extensions are registered once before the first
 * test, and each test then builds its own Scripts context and engines, looking at the globals
 * through evaluated script. Duplicate registration is meant to end the process, so it is tested in
 * a child run of this same executable. An environment variable tells the child which duplicate to
 * make during static initialization, and a command-line argument makes its main report that it was
 * reached.
 */
#include "../../core/scripttestsupport.h"

#include "app/bubblepoint/bubblepoint.h"
#include "zel/core/param/context.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/script/scriptextensions.h"
#include "zel/core/units/units.h"
#include "zel/physics/fluid.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/time/timesubr.h"

#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Does nothing on purpose: an engine set up through this function instead of the real one would
// have no Bubblepoint, which lateRegistrationIsRefused can detect.
void otherBubblepointExtension() { }

// Needs Q_OBJECT for a staticMetaObject of its own, so that registering it as "zel::Parameter"
// offers a different type under a taken name.
class Clash : public QObject
{
    Q_OBJECT
};

// In a child run of this executable, a second registration made by a namespace-scope static,
// as a second module would make it: start-up must stop before main.
const char *const childModeVariable = "ZEL_TEST_DUPLICATE_REGISTRATION";
// The initializer runs the lambda before main. In a normal run the variable is unset, getenv
// returns null and nothing is registered here.
const bool s_childRegistration = [] {
    const char *mode = std::getenv(childModeVariable);
    if (!mode)
        return false;
    if (!std::strcmp(mode, "bubblepoint-extension"))
        zel::registerBubblepointExtension(&otherBubblepointExtension);
    else if (!std::strcmp(mode, "type-name"))
        zel::JsonTypeMapper::instance()->registerType(QStringLiteral("zel::Parameter"),
                                                      &Clash::staticMetaObject, false);
    return true;
}();

using Scripts = stest::BareScripts;
using stest::eval;

} // namespace

// The four script globals every engine gets at start-up, with "Bubblepoint" coming from the
// application module that sits above the core.
class tst_BubblepointExtension : public QObject
{
    Q_OBJECT

private slots:
    // Has to come before any engine is created, and lateRegistrationIsRefused relies on it having
    // run.
    void initTestCase() { zel::registerScriptExtensions(); }
    // QTest drops this setting after each test function, so it is set again in init() rather than
    // once in initTestCase().
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void fourGlobalsInOrder();
    void globalsAreFixedAndHidden_data();
    void globalsAreFixedAndHidden();
    void bubblepointBelongsToItsEngine();
    void unitsIsTheContextsUnits();
    void lateRegistrationIsRefused();
    void duplicateRegistrationStopsStartup_data();
    void duplicateRegistrationStopsStartup();
};

void tst_BubblepointExtension::fourGlobalsInOrder()
{
    Scripts scripts;
    auto engine = scripts.newEngine();
    // Own property names list in definition order.
    const QStringList names = eval(*engine, QStringLiteral("Object.getOwnPropertyNames(this)"))
                                  .toVariant()
                                  .toStringList();
    const QStringList expected { "Fluid", "Time", "Bubblepoint", "Units" };
    QStringList found;
    // The global object also holds the built-in names of the language. Filtering keeps the order
    // of the rest, so a missing global and a swapped pair both make the comparison fail.
    for (const QString &name : names) {
        if (expected.contains(name))
            found.append(name);
    }
    QCOMPARE(found, expected);
    QVERIFY(qobject_cast<zel::Fluid *>(eval(*engine, "Fluid").toQObject()));
    QVERIFY(qobject_cast<zel::TimeSubr *>(eval(*engine, "Time").toQObject()));
    QVERIFY(qobject_cast<Bubblepoint *>(eval(*engine, "Bubblepoint").toQObject()));
}

void tst_BubblepointExtension::globalsAreFixedAndHidden_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Fluid") << "Fluid";
    QTest::newRow("Time") << "Time";
    QTest::newRow("Bubblepoint") << "Bubblepoint";
    QTest::newRow("Units") << "Units";
}

// Runs once per row, with a fresh engine each time, so the attempts to overwrite or delete one
// global can't affect the next row.
void tst_BubblepointExtension::globalsAreFixedAndHidden()
{
    QFETCH(QString, name);
    Scripts scripts;
    auto engine = scripts.newEngine();
    // Ends in a dot so that an attribute name can be appended: for "Time" and "writable" the
    // script is Object.getOwnPropertyDescriptor(this, 'Time').writable.
    const QString descriptor
        = QStringLiteral("Object.getOwnPropertyDescriptor(this, '%1').").arg(name);
    QCOMPARE(eval(*engine, descriptor + "writable").toBool(), false);
    QCOMPARE(eval(*engine, descriptor + "enumerable").toBool(), false);
    // Qt 6.4 has no `globalThis`; top-level `this` is the global object. The script's own
    // `seen` shows that both listings work.
    const QStringList keys
        = eval(*engine, "var seen = []; Object.keys(this)").toVariant().toStringList();
    QVERIFY(keys.contains(QStringLiteral("seen")));
    QVERIFY(!keys.contains(name));
    // Unlike Object.keys, for-in also walks the prototype chain, so the name must not turn up
    // there either.
    const QStringList enumerated
        = eval(*engine, "for (var key in this) seen.push(key); seen").toVariant().toStringList();
    QVERIFY(enumerated.contains(QStringLiteral("seen")));
    QVERIFY(!enumerated.contains(name));

    QObject *const before = eval(*engine, name).toQObject();
    QVERIFY(before);
    // Outside strict mode, assigning to a read-only property is ignored without an error, so the
    // proof is that the same object is still found afterwards.
    eval(*engine, name + " = 42");
    QCOMPARE(eval(*engine, name).toQObject(), before);
    // Not configurable: delete refuses and leaves it.
    QCOMPARE(eval(*engine, "delete " + name).toBool(), false);
    QCOMPARE(eval(*engine, name).toQObject(), before);
    QCOMPARE(eval(*engine, descriptor + "configurable").toBool(), false);
    // Strict code is told so.
    const QJSValue strict = eval(*engine, "(function() { 'use strict'; " + name + " = 42; })()");
    QVERIFY(strict.isError());
    QCOMPARE(strict.property("name").toString(), QStringLiteral("TypeError"));
    QCOMPARE(eval(*engine, name).toQObject(), before);
}

void tst_BubblepointExtension::bubblepointBelongsToItsEngine()
{
    Scripts scripts;
    auto first = scripts.newEngine();
    auto second = scripts.newEngine();
    // QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching a dangling pointer.
    QPointer<Bubblepoint> bubblepoint
        = qobject_cast<Bubblepoint *>(eval(*first, "Bubblepoint").toQObject());
    QVERIFY(bubblepoint);
    QCOMPARE(bubblepoint->parent(), first.get());
    QCOMPARE(first->findChildren<Bubblepoint *>().size(), 1);
    QVERIFY(eval(*second, "Bubblepoint").toQObject() != bubblepoint.data());

    // Destroying the engine deletes its QObject children. The second engine must keep its own
    // instance.
    first.reset();
    QVERIFY(!bubblepoint);
    QVERIFY(qobject_cast<Bubblepoint *>(eval(*second, "Bubblepoint").toQObject()));
}

void tst_BubblepointExtension::unitsIsTheContextsUnits()
{
    // Two contexts, each with its own units, show that a map set in one does not reach the engine
    // of the other.
    Scripts kilometres;
    Scripts hours;
    kilometres.units.setDisplayUnitMap(QStringLiteral("m : km"));
    hours.units.setDisplayUnitMap(QStringLiteral("s : h"));
    auto a = kilometres.newEngine();
    auto b = hours.newEngine();
    QCOMPARE(eval(*a, "Units.displayUnit('m')").toString(), QStringLiteral("km"));
    // A unit without an entry in the map is displayed as itself: "m : km" leaves "s" as "s".
    QCOMPARE(eval(*a, "Units.displayUnit('s')").toString(), QStringLiteral("s"));
    QCOMPARE(eval(*b, "Units.displayUnit('s')").toString(), QStringLiteral("h"));
    QCOMPARE(eval(*b, "Units.displayUnit('m')").toString(), QStringLiteral("m"));
    // Bound, not copied: later changes of the context's Units show through.
    kilometres.units.setDisplayUnitMap(QStringLiteral("m : mm"));
    QCOMPARE(eval(*a, "Units.displayUnit('m')").toString(), QStringLiteral("mm"));
}

void tst_BubblepointExtension::lateRegistrationIsRefused()
{
    // Must precede the call that warns. It also exempts this one message from failOnWarning, and
    // the test fails if the message does not appear.
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::registerBubblepointExtension Too late: the script extensions are "
                         "already installed");
    // The result is true even though the registration is refused, so the refusal has to be read
    // from the warning and from what a new engine contains.
    QVERIFY(zel::registerBubblepointExtension(&otherBubblepointExtension));
    Scripts scripts;
    auto engine = scripts.newEngine();
    QCOMPARE(engine->findChildren<Bubblepoint *>().size(), 1);
}

void tst_BubblepointExtension::duplicateRegistrationStopsStartup_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    // The mode strings must match those compared in s_childRegistration. With an unknown mode the
    // child registers nothing, reaches main and exits normally, which fails the test.
    QTest::newRow("bubblepoint-extension")
        << "bubblepoint-extension"
        << "zel::registerBubblepointExtension: the Bubblepoint extension is already registered";
    QTest::newRow("type-name") << "type-name"
                               << "type name \"zel::Parameter\" is already registered";
}

void tst_BubblepointExtension::duplicateRegistrationStopsStartup()
{
    QFETCH(QString, mode);
    QFETCH(QString, message);
    QProcess child;
    // setProcessEnvironment replaces the whole environment, so the variable is added to a copy of
    // the current one; the child may need the rest to load its libraries.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childModeVariable), mode);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--reached-main") });
    // Waits up to 60 seconds, and also returns false if the child could not be started.
    QVERIFY(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    // Requires abnormal termination; a child that merely returned a non-zero exit code would count
    // as NormalExit.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // A crash alone could have another cause, so the error output must also name the expected
    // duplicate.
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
    QVERIFY2(!out.contains("reached main"), out.constData());
}

int main(int argc, char **argv)
{
    // Comes before the application and QTest are set up, so a child whose start-up was not stopped
    // prints the marker and ends instead of running the tests again and starting further children.
    if (argc == 2 && !std::strcmp(argv[1], "--reached-main")) {
        std::puts("reached main");
        return 0;
    }
    QCoreApplication app(argc, argv);
    tst_BubblepointExtension test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bubblepointextension.moc"
