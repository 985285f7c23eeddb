/*
 * Checks how JsonTypeMapper turns written names into meta objects and objects back into names,
 * both on mappers filled by hand and on the process-wide one that static registrations fill. The
 * code first records what the process-wide mapper holds, then either acts as a child selected by
 * "--child" or runs the Qt tests. Tests about a stopped program or about the time after exit start
 * this same executable again and judge its exit status and output. The mode strings in runChild
 * and those given to runSelf therefore have to match.
 */
#include "zel/serialize/jsontypemapper.h"

#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using zel::JsonTypeMapper;

namespace zeltest {

class Widget : public QObject
{
    Q_OBJECT
};

// Left out of every registration, so that a lookup for it shows whether the mapper climbs to the
// registered base class. It must not.
class SubWidget : public Widget
{
    Q_OBJECT
};

// The second class: known only by an alias in fillMapper, and the rival claimant of a name in
// several child modes.
class Gadget : public QObject
{
    Q_OBJECT
};

// Registered only through the two statics below, so finding it proves that a JsonTypeRegistration
// object reaches the process-wide mapper.
class Registered : public QObject
{
    Q_OBJECT
};

} // namespace zeltest

using namespace zeltest;

// Registrations made by this executable's own statics, as a module makes them.
static const zel::JsonTypeRegistration<Registered>
    s_registeredType(QStringLiteral("zeltest::Registered"));
// The long form passes the meta object and an alias flag. With the flag true the name can be read
// but is not the one written, which is why the same class may have both rows.
static const zel::JsonTypeRegistration<Registered>
    s_registeredAlias(QStringLiteral("zeltest::OldRegistered"), &Registered::staticMetaObject,
                      true);

// What the library's own registrations looked like when main was entered. The test names these
// classes only as strings, so nothing but the library's statics can have put them there.
struct SeenAtMain
{
    bool mapperExists = false;
    // Class names are kept as text and stay empty when the lookup gave null, so a missing row
    // shows up as a failed comparison.
    QByteArray objectListModelClass;
    QByteArray propertyMapClass;
    bool objectListModelPointerType = false;
    bool propertyMapPointerType = false;
};
static SeenAtMain s_seenAtMain;

// Has to be the first call in main, before any other code there could cause a registration. It
// only stores what it sees; libraryRegistrationsPresentAtMain judges it later, when QtTest can
// report a failure.
static void recordLibraryRegistrations()
{
    JsonTypeMapper *mapper = JsonTypeMapper::instance();
    s_seenAtMain.mapperExists = mapper;
    // Without a mapper the other fields keep their defaults, and the test fails on mapperExists
    // instead of this function dereferencing null.
    if (!mapper)
        return;
    if (const QMetaObject *mo = mapper->typeMetaObject(QStringLiteral("zel::ObjectListModel")))
        s_seenAtMain.objectListModelClass = mo->className();
    if (const QMetaObject *mo = mapper->typeMetaObject(QStringLiteral("QQmlPropertyMap")))
        s_seenAtMain.propertyMapClass = mo->className();
    // fromName searches by text among types already registered and does not register one itself,
    // so a valid result means that something else did it earlier.
    s_seenAtMain.objectListModelPointerType
        = QMetaType::fromName("zel::ObjectListModel*").isValid();
    s_seenAtMain.propertyMapPointerType = QMetaType::fromName("QQmlPropertyMap*").isValid();
}

// The mapper is destroyed with the other statics at exit. To look at it afterwards this
// executable registers an exit handler from .preinit_array, which runs before any shared
// library's initialisers. Exit handlers run in reverse order; on_exit (unlike atexit) ties the
// handler to no shared object, so the loader's finalisers do not take it early and it runs last.
static bool s_reportAfterExit = false;

// The signature is the one on_exit wants: exit status and user pointer, neither of which is needed
// here.
static void reportMapperAfterExit(int, void *)
{
    // The handler is installed in every run of this executable, so it stays silent unless the
    // "after-exit" mode asked for the line.
    if (!s_reportAfterExit)
        return;
    std::fputs(JsonTypeMapper::instance() ? "mapper after exit: alive\n"
                                          : "mapper after exit: null\n",
               stdout);
    // In a child, stdout is a pipe and so fully buffered; the line is pushed out at once because
    // little else runs after this handler.
    std::fflush(stdout);
}

static void registerLastExitHandler(int, char **, char **)
{
    on_exit(reportMapperAfterExit, nullptr);
}

// The loader reads this section as an array of function pointers, so the variable has to be a
// plain pointer with a constant initialiser. Nothing refers to it by name, and "used" keeps the
// compiler from dropping it. The section works only in an executable, not in a shared library.
__attribute__((section(".preinit_array"), used)) static void (*const s_preinit)(int, char **,
                                                                                char **)
    = registerLastExitHandler;

// Bad registration tables stop the program; each case runs in a child process of this executable.
static int runChild(const char *mode)
{
    // A fresh, empty mapper, so the rows below can clash only with each other. Only
    // "clash-with-library-row" goes to the process-wide mapper.
    JsonTypeMapper mapper;
    // The control case: a primary name, an alias of the same class and a second class are all
    // accepted, and the child ends with 0.
    if (!std::strcmp(mode, "valid")) {
        mapper.registerType(QStringLiteral("zeltest::Widget"), &Widget::staticMetaObject, false);
        mapper.registerType(QStringLiteral("OldWidget"), &Widget::staticMetaObject, true);
        mapper.registerType(QStringLiteral("zeltest::Gadget"), &Gadget::staticMetaObject, false);
        std::puts("registered");
        return 0;
    }
    // In each failing mode the last registration is expected to end the process, so control should
    // not come back to the line that prints "survived".
    if (!std::strcmp(mode, "duplicate-name")) {
        mapper.registerType(QStringLiteral("zeltest::Widget"), &Widget::staticMetaObject, false);
        mapper.registerType(QStringLiteral("zeltest::Widget"), &Gadget::staticMetaObject, false);
    } else if (!std::strcmp(mode, "alias-clashes-with-name")) {
        // Primary names and aliases share one set of names: the alias flag does not let a second
        // class take a name in use.
        mapper.registerType(QStringLiteral("zeltest::Widget"), &Widget::staticMetaObject, false);
        mapper.registerType(QStringLiteral("zeltest::Widget"), &Gadget::staticMetaObject, true);
    } else if (!std::strcmp(mode, "same-alias-twice")) {
        // Even an exact repeat, with the same name, class and flag, is refused; registering is not
        // idempotent.
        mapper.registerType(QStringLiteral("Old"), &Widget::staticMetaObject, true);
        mapper.registerType(QStringLiteral("Old"), &Widget::staticMetaObject, true);
    } else if (!std::strcmp(mode, "second-primary")) {
        // Here the new name is free, but the class already has a primary name. A second one would
        // leave it open which name to write.
        mapper.registerType(QStringLiteral("zeltest::Widget"), &Widget::staticMetaObject, false);
        mapper.registerType(QStringLiteral("Widget"), &Widget::staticMetaObject, false);
    } else if (!std::strcmp(mode, "clash-with-library-row")) {
        const zel::JsonTypeRegistration<Gadget> clash(QStringLiteral("QQmlPropertyMap"));
    } else if (!std::strcmp(mode, "after-exit")) {
        // Returns before the "survived" line, so that the exit handler's text is the child's whole
        // output.
        s_reportAfterExit = true;
        return 0;
    } else {
        // A mistyped mode ends normally with code 2, which satisfies neither the tests that expect
        // a crash nor those that expect 0.
        std::fprintf(stderr, "unknown child mode %s\n", mode);
        return 2;
    }
    std::puts("survived");
    return 0;
}

struct ChildResult
{
    // With these defaults a child that timed out passes no test: the status is not a crash and the
    // code is not 0.
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Needs a live QCoreApplication, which supplies the path of this executable. The child gets
// exactly two arguments, the form main tests for.
static ChildResult runSelf(const QString &mode)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), mode });
    ChildResult result;
    // False is returned after 60 seconds, but also when the child could not be started; both cases
    // are reported with the same text.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed child to be gone, so that the QProcess is not destroyed while it
        // still runs.
        process.waitForFinished();
        result.err = "child did not finish";
        return result;
    }
    result.exitStatus = process.exitStatus();
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Expects an empty mapper: since repeats stop the program, calling this twice on one mapper would
// end the test run.
static void fillMapper(JsonTypeMapper &mapper)
{
    mapper.registerType(QStringLiteral("zeltest::Widget"), &Widget::staticMetaObject, false);
    mapper.registerType(QStringLiteral("OldWidget"), &Widget::staticMetaObject, true);
    mapper.registerType(QStringLiteral("zeltest::Gizmo"), &Widget::staticMetaObject, true);
    // A class known only by an alias has no written name.
    mapper.registerType(QStringLiteral("Gadget"), &Gadget::staticMetaObject, true);
}

// Builds the full warning text, because ignoreMessage with a plain string matches the whole
// message and not a part of it.
static QByteArray missingTypeWarning(const QString &name)
{
    // Only the name is quoted, as the debug stream quotes strings.
    return QStringLiteral("zel::JsonTypeMapper::typeMetaObject Missing type for \"%1\"")
        .arg(name)
        .toUtf8();
}

class tst_JsonTypeMapper : public QObject
{
    Q_OBJECT

private slots:
    void typeMetaObjectByName_data();
    void typeMetaObjectByName();
    void typeNameOfExactClassOnly_data();
    void typeNameOfExactClassOnly();
    void processWideInstance();
    void staticRegistrationRegistersPointerTypeAndName();
    void libraryRegistrationsPresentAtMain();
    void badRegistrationStopsTheProgram_data();
    void badRegistrationStopsTheProgram();
    void instanceIsNullAfterExit();
};

void tst_JsonTypeMapper::typeMetaObjectByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<const QMetaObject *>("expected");
    QTest::addColumn<bool>("warns");

    // The variable gives null the column's exact type; a bare nullptr has a type of its own and
    // would not match the column.
    const QMetaObject *none = nullptr;

    QTest::newRow("primary") << "zeltest::Widget" << &Widget::staticMetaObject << false;
    QTest::newRow("alias") << "OldWidget" << &Widget::staticMetaObject << false;
    QTest::newRow("second-alias") << "zeltest::Gizmo" << &Widget::staticMetaObject << false;
    QTest::newRow("alias-only-class") << "Gadget" << &Gadget::staticMetaObject << false;
    // Names are compared exactly: neither letter case, a left-out namespace nor a leading blank is
    // forgiven, and each such miss warns.
    QTest::newRow("other-letter-case") << "zeltest::widget" << none << true;
    QTest::newRow("alias-other-case") << "oldwidget" << none << true;
    QTest::newRow("class-name-without-namespace") << "Widget" << none << true;
    QTest::newRow("surrounding-blank") << " zeltest::Widget" << none << true;
    QTest::newRow("unknown") << "zel::NoSuchThing" << none << true;
    // An empty name also gives null, but unlike the other misses it must do so without a warning.
    QTest::newRow("empty") << "" << none << false;
}

void tst_JsonTypeMapper::typeMetaObjectByName()
{
    QFETCH(QString, name);
    QFETCH(const QMetaObject *, expected);
    QFETCH(bool, warns);

    JsonTypeMapper mapper;
    fillMapper(mapper);
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, missingTypeWarning(name).constData());
    // Any warning not announced above fails the test, and an announced one that does not arrive
    // fails it too. Together the two calls check both the presence and the absence of the warning.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QCOMPARE(mapper.typeMetaObject(name), expected);
}

void tst_JsonTypeMapper::typeNameOfExactClassOnly_data()
{
    QTest::addColumn<const QMetaObject *>("objectClass");
    QTest::addColumn<QString>("expected");

    QTest::newRow("primary-class") << &Widget::staticMetaObject << "zeltest::Widget";
    // An empty name is expected, not "zeltest::Widget": writing the base class's name would lose
    // the real class when the text is read back.
    QTest::newRow("subclass-of-registered") << &SubWidget::staticMetaObject << "";
    QTest::newRow("alias-only-class") << &Gadget::staticMetaObject << "";
    QTest::newRow("unregistered") << &QObject::staticMetaObject << "";
}

void tst_JsonTypeMapper::typeNameOfExactClassOnly()
{
    QFETCH(const QMetaObject *, objectClass);
    QFETCH(QString, expected);

    JsonTypeMapper mapper;
    fillMapper(mapper);
    Widget widget;
    SubWidget subWidget;
    Gadget gadget;
    QObject plain;
    const QList<QObject *> objects { &widget, &subWidget, &gadget, &plain };
    for (QObject *object : objects) {
        // Rows carry a meta object, so the matching instance is picked here and both overloads of
        // typeName, by object and by class, have to agree.
        if (object->metaObject() == objectClass) {
            QCOMPARE(mapper.typeName(object), expected);
            QCOMPARE(mapper.typeName(objectClass), expected);
            return;
        }
    }
    // Reached when a new row names a class that has no instance in the list; without this the row
    // would pass with nothing checked.
    QFAIL("no object of that class");
}

void tst_JsonTypeMapper::processWideInstance()
{
    JsonTypeMapper *mapper = JsonTypeMapper::instance();
    QVERIFY(mapper);
    QCOMPARE(JsonTypeMapper::instance(), mapper);
    // A mapper made elsewhere (as these tests do) does not touch the process's one.
    JsonTypeMapper local;
    fillMapper(local);
    // The name was registered only in the local mapper, so the process-wide one must miss it, and
    // that miss warns.
    QTest::ignoreMessage(QtWarningMsg, missingTypeWarning(QStringLiteral("OldWidget")).constData());
    QCOMPARE(mapper->typeMetaObject(QStringLiteral("OldWidget")), nullptr);
}

void tst_JsonTypeMapper::staticRegistrationRegistersPointerTypeAndName()
{
    JsonTypeMapper *mapper = JsonTypeMapper::instance();
    QVERIFY(mapper);
    QCOMPARE(mapper->typeMetaObject(QStringLiteral("zeltest::Registered")),
             &Registered::staticMetaObject);
    QCOMPARE(mapper->typeMetaObject(QStringLiteral("zeltest::OldRegistered")),
             &Registered::staticMetaObject);
    Registered object;
    // The class has two names, and the primary one is written although the alias was registered
    // after it.
    QCOMPARE(mapper->typeName(&object), QStringLiteral("zeltest::Registered"));

    // Looked up by text before the variant below uses the pointer type, so the registration itself
    // must have made the name known.
    const QMetaType pointerType = QMetaType::fromName("zeltest::Registered*");
    QVERIFY(pointerType.isValid());
    QCOMPARE(pointerType.metaObject(), &Registered::staticMetaObject);
    // Variants can carry such pointers under that id.
    QVariant value = QVariant::fromValue(&object);
    QCOMPARE(value.metaType(), pointerType);
}

void tst_JsonTypeMapper::libraryRegistrationsPresentAtMain()
{
    QVERIFY(s_seenAtMain.mapperExists);
    QCOMPARE(s_seenAtMain.objectListModelClass, QByteArray("zel::ObjectListModel"));
    QCOMPARE(s_seenAtMain.propertyMapClass, QByteArray("QQmlPropertyMap"));
    QVERIFY(s_seenAtMain.objectListModelPointerType);
    QVERIFY(s_seenAtMain.propertyMapPointerType);
}

void tst_JsonTypeMapper::badRegistrationStopsTheProgram_data()
{
    // The message column holds a part of the expected error output, not all of it.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");

    QTest::newRow("duplicate-name")
        << "duplicate-name"
        << "type name \"zeltest::Widget\" is already registered for zeltest::Widget";
    QTest::newRow("alias-clashes-with-name")
        << "alias-clashes-with-name"
        << "type name \"zeltest::Widget\" is already registered";
    QTest::newRow("same-alias-twice") << "same-alias-twice"
                                      << "type name \"Old\" is already registered";
    QTest::newRow("second-primary") << "second-primary"
                                    << "zeltest::Widget already has the primary name "
                                       "\"zeltest::Widget\", cannot add \"Widget\"";
    QTest::newRow("clash-with-library-row")
        << "clash-with-library-row"
        << "type name \"QQmlPropertyMap\" is already registered";
}

void tst_JsonTypeMapper::badRegistrationStopsTheProgram()
{
    QFETCH(QString, mode);
    QFETCH(QString, message);

    const ChildResult result = runSelf(mode);
    // A crash exit means that the child was ended by a signal, as an abort does; an ordinary
    // return with an error code would not satisfy this.
    QVERIFY2(result.exitStatus == QProcess::CrashExit, result.out.constData());
    QVERIFY2(!result.out.contains("survived"), result.out.constData());
    QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
}

void tst_JsonTypeMapper::instanceIsNullAfterExit()
{
    // The harness itself: a sound table runs to the end.
    const ChildResult valid = runSelf(QStringLiteral("valid"));
    QCOMPARE(valid.exitStatus, QProcess::NormalExit);
    QCOMPARE(valid.exitCode, 0);
    QVERIFY(valid.out.contains("registered"));

    const ChildResult result = runSelf(QStringLiteral("after-exit"));
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);
    // The whole output is compared, so the line has to appear exactly once and with nothing around
    // it.
    QCOMPARE(result.out, QByteArray("mapper after exit: null\n"));
}

int main(int argc, char *argv[])
{
    recordLibraryRegistrations();
    // Child modes run without a QCoreApplication and before QtTest sees the arguments, since it
    // would reject "--child" as an unknown option.
    if (argc == 3 && !std::strcmp(argv[1], "--child"))
        return runChild(argv[2]);

    QCoreApplication app(argc, argv);
    tst_JsonTypeMapper test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_jsontypemapper.moc"
