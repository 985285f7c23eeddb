/*
 * Tests System against a real PlatformLinux that is installed as the platform instance for the
 * whole run. Launches go through small shell scripts in a temporary directory, started either from
 * C++ or from a QML object that counts its callbacks. The tests share the platform, the directory
 * and the QML engine, so cleanup() puts the launcher, the bus address and the clock back after
 * each one. A crash cannot be tested in this process, so a helper program is started for it and
 * its exit status is examined.
 */
#include "zel/platform/platformlinux.h"
#include "zel/serialize/timebase.h"
#include "zel/utils/system.h"

#include <QDesktopServices>
#include <QFile>
#include <QHostAddress>
#include <QKeyEvent>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace zel;

namespace {

// Returns the path of an executable script, or an empty string if the file cannot be opened. A
// second call with the same name replaces the earlier script. The file is closed before it is used
// because Linux refuses to execute a file that is still open for writing.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Keeps the URLs it is handed, in order. QDesktopServices finds open() by its name, so it has to
// stay a slot that takes a QUrl.
class UrlReceiver : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class tst_System : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before every test function and data row. A warning that was not announced with
    // ignoreMessage() fails the test, so expected ones must be registered before the call that
    // prints them.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void cleanup();
    // The installed platform is a member of this object, so the pointer to it is dropped before
    // the object is destroyed.
    void cleanupTestCase() { Platform::setTestInstance(nullptr); }

    void globalIPv4Filter_data();
    void globalIPv4Filter();
    void ipAddressesOfThisMachine();
    void openUrlUsesTheDesktopHandler();
    void runToolAsAdminCallsBack_data();
    void runToolAsAdminCallsBack();
    void runToolAsAdminCallbackNotAFunction_data();
    void runToolAsAdminCallbackNotAFunction();
    void forwardsToThePlatform();
    void crashDiesBySigfpe();

private:
    std::unique_ptr<QObject> createLauncherItem();

    QTemporaryDir m_dir;
    PlatformLinux m_platform;
    QString m_program; // exits with 1
    QQmlEngine m_engine;
};

void tst_System::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_program = writeScript(m_dir, QStringLiteral("program"), "exit 1");
    QVERIFY(!m_program.isEmpty());
    Platform::setTestInstance(&m_platform);
}

void tst_System::cleanup()
{
    // cleanup() also runs after a failed test. The clock set in forwardsToThePlatform() refers to
    // a local variable there and must not outlive it.
    TimeBase::resetTestClock();
    m_platform.setAdminLauncher(QStringLiteral("pkexec"));
    m_platform.setBusAddress(QString());
}

void tst_System::globalIPv4Filter_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("private ranges stay")
        << QStringList { "192.168.10.20", "10.1.2.3", "172.16.0.9" }
        << QStringList { "192.168.10.20", "10.1.2.3", "172.16.0.9" };
    QTest::newRow("public stays") << QStringList { "8.8.4.4" } << QStringList { "8.8.4.4" };
    QTest::newRow("loopback, link-local, multicast, broadcast go")
        << QStringList { "127.0.0.1", "127.5.6.7", "169.254.3.4", "224.0.0.251", "255.255.255.255" }
        << QStringList {};
    QTest::newRow("IPv6 never, even global or IPv4-mapped")
        << QStringList { "::1", "fe80::1", "2a00:1450:4001:82b::200e", "::ffff:192.168.1.7" }
        << QStringList {};
    QTest::newRow("order of the interfaces")
        << QStringList { "127.0.0.1", "192.168.1.7", "fe80::1", "10.0.0.2", "169.254.0.1" }
        << QStringList { "192.168.1.7", "10.0.0.2" };
    QTest::newRow("none") << QStringList {} << QStringList {};
}

void tst_System::globalIPv4Filter()
{
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, kept);
    QList<QHostAddress> hostAddresses;
    for (const QString &text : std::as_const(addresses)) {
        // A mistyped address would become a null QHostAddress. It is caught here, since in a row
        // that expects nothing to be kept it could pass unnoticed.
        hostAddresses.append(QHostAddress(text));
        QVERIFY2(!hostAddresses.last().isNull(), qPrintable(text));
    }
    QCOMPARE(System::globalIPv4Addresses(hostAddresses), kept);
}

void tst_System::ipAddressesOfThisMachine()
{
    System system;
    const QStringList addresses = system.ipAddresses();
    // The list depends on the machine and may be empty, in which case nothing is checked.
    // Otherwise each entry must be IPv4, outside the excluded ranges and spelled as QHostAddress
    // itself would print it.
    for (const QString &text : addresses) {
        const QHostAddress address(text);
        QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY2(!address.isLoopback() && !address.isLinkLocal() && !address.isMulticast(),
                 qPrintable(text));
        QCOMPARE(address.toString(), text);
    }
}

void tst_System::openUrlUsesTheDesktopHandler()
{
    UrlReceiver receiver;
    QDesktopServices::setUrlHandler(QStringLiteral("zeltest"), &receiver, "open");
    // Declared after the receiver and so run before the receiver is destroyed, even when a failed
    // comparison leaves the function early.
    const auto unset
        = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("zeltest")); });
    System system;
    const QUrl url(QStringLiteral("zeltest:help/Parameter.html#units"));
    system.openUrl(url);
    QCOMPARE(receiver.opened, QList<QUrl> { url });
}

// Creates a QML object that the caller owns, or returns null after printing the QML errors.
// launch() counts its callbacks in "calls" and keeps the last argument in "last"; launchWith()
// passes on whatever callback it is given. throwing() counts its call before it throws, so the
// call can still be seen.
std::unique_ptr<QObject> tst_System::createLauncherItem()
{
    QQmlComponent component(&m_engine);
    component.setData("import QtQml\nimport zel.utils\nQtObject {\n"
                      "    property int calls: 0\n"
                      "    property var last\n"
                      "    function launch(path) {\n"
                      "        System.runToolAsAdmin(path, null, function(ran) {\n"
                      "            calls += 1\n"
                      "            last = ran\n"
                      "        })\n"
                      "    }\n"
                      "    function launchWith(path, callback) {\n"
                      "        System.runToolAsAdmin(path, null, callback)\n"
                      "    }\n"
                      "    function throwing(ran) { calls += 1; throw new Error('ignored') }\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> item(component.create());
    if (!item)
        qWarning().noquote() << component.errorString();
    return item;
}

void tst_System::runToolAsAdminCallsBack_data()
{
    QTest::addColumn<QString>("launcher"); // a program, or "script:" and a script body
    QTest::addColumn<bool>("missingProgram");
    QTest::addColumn<bool>("ran");
    // Whether the callback has already run when launch() returns, without the event loop.
    QTest::addColumn<bool>("atOnce");

    // env runs its argument directly, as pkexec does once the user is authorised.
    QTest::newRow("program exits with 1") << "env" << false << true << false;
    // The launcher itself exits with 126 and never starts the program, which must be reported as
    // not run. In the row above, the program's own exit code 1 still counts as run.
    QTest::newRow("prompt dismissed") << "script:exit 126" << false << false << false;
    // env exists here, yet the answer must be there at once, so it cannot come from waiting for
    // env to fail.
    QTest::newRow("missing program") << "env" << true << false << true;
    QTest::newRow("missing launcher") << "/nonexistent/pkexec" << false << false << true;
}

void tst_System::runToolAsAdminCallsBack()
{
    QFETCH(QString, launcher);
    QFETCH(bool, missingProgram);
    QFETCH(bool, ran);
    QFETCH(bool, atOnce);
    if (launcher.startsWith(QLatin1String("script:")))
        launcher = writeScript(m_dir, QStringLiteral("launcher"), launcher.mid(7).toUtf8());
    // The prefix "script:" has 7 characters, so "script:exit 126" has become the path of a script
    // with the body "exit 126".
    m_platform.setAdminLauncher(launcher);
    const QString program
        = missingProgram ? m_dir.filePath(QStringLiteral("no-such-program")) : m_program;
    // Each case that does not run the program must print this warning; ignoreMessage() also fails
    // the test if it never appears.
    if (!ran) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Failed to launch process: .+")));
    }

    std::unique_ptr<QObject> item = createLauncherItem();
    QVERIFY(item);
    QVERIFY(QMetaObject::invokeMethod(item.get(), "launch", Q_ARG(QVariant, program)));
    // Looked at before the event loop gets a chance to run. A launch that is still under way must
    // show 0 here and reach 1 in the next line, which processes events while it waits.
    QCOMPARE(item->property("calls").toInt(), atOnce ? 1 : 0);
    QTRY_COMPARE(item->property("calls").toInt(), 1);
    const QVariant last = item->property("last");
    // toBool() would also accept a number or a string, so the type is checked first.
    QCOMPARE(last.typeId(), QMetaType::Bool);
    QCOMPARE(last.toBool(), ran);
}

void tst_System::runToolAsAdminCallbackNotAFunction_data()
{
    QTest::addColumn<QString>("callback");
    QTest::newRow("number") << "42";
    QTest::newRow("undefined") << "undefined";
    QTest::newRow("object") << "({ ran: true })";
    QTest::newRow("throwing function") << "throwing";
}

// Passes values that are not functions, and one function that throws, as the callback. To show
// that nothing happens, the test needs a moment by which the callback would have run; the second
// launch provides it.
void tst_System::runToolAsAdminCallbackNotAFunction()
{
    QFETCH(QString, callback);
    // env replaces itself with the script, so the $$ that the script writes is the id of the
    // launched process itself.
    m_platform.setAdminLauncher(QStringLiteral("env"));
    const QString pidFile = m_dir.filePath(QStringLiteral("first.pid"));
    // Each row uses the same file. An id left over from the previous row would let the second
    // script finish too early.
    QFile::remove(pidFile);
    // The first program leaves its process id behind; the second ends only once the first has
    // been reaped, which is when its launch completes and its callback has had its turn.
    const QString first = writeScript(m_dir, QStringLiteral("first"),
                                      "echo $$ > \"" + pidFile.toUtf8() + "\"\nexit 1");
    // The first loop waits until the file has content. kill -0 sends no signal and only asks
    // whether the process exists; an ended process still exists until its parent has collected its
    // exit status, which is what the second loop waits for.
    const QString second = writeScript(m_dir, QStringLiteral("second"),
                                       "while [ ! -s \"" + pidFile.toUtf8()
                                           + "\" ]; do :; done\n"
                                             "pid=$(cat \""
                                           + pidFile.toUtf8()
                                           + "\")\n"
                                             "while kill -0 \"$pid\" 2>/dev/null; do :; done");
    std::unique_ptr<QObject> item = createLauncherItem();
    QVERIFY(item);
    // The item is the scope object, so launchWith and throwing are found as its members. For the
    // first row the text is launchWith("<path of first>", 42).
    QQmlExpression expression(m_engine.rootContext(), item.get(),
                              QStringLiteral("launchWith(\"%1\", %2)").arg(first, callback));
    expression.evaluate();
    // Neither an unsuitable callback nor one that throws later may turn into an error of the call
    // itself.
    QVERIFY(!expression.hasError());
    bool secondEnded = false;
    Platform::instance()->runToolAsAdmin(second, nullptr).then([&](bool) { secondEnded = true; });
    QTRY_VERIFY(secondEnded);
    // Nothing happened but a throwing function's one call.
    QCOMPARE(item->property("calls").toInt(), callback == QLatin1String("throwing") ? 1 : 0);
}

void tst_System::forwardsToThePlatform()
{
    System system;
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::PlatformLinux::displayBrightness Unsupported on this platform");
    QCOMPARE(system.displayBrightness(), 0.0);
    // The warnings for the three calls after the loop, each naming its operation, have to be
    // registered beforehand.
    for (const char *operation : { "shutdown", "reboot", "setDisplayBrightness" }) {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("zel::PlatformLinux::%1 Unsupported on "
                                                       "this platform")
                                            .arg(QLatin1String(operation))));
    }
    system.shutdown();
    system.reboot();
    system.setDisplayBrightness(0.8);
    QCOMPARE(system.isUserAdmin(), ::geteuid() == 0);

    // Keep-awake reaches the installed platform, whose bus is missing here.
    m_platform.setBusAddress(QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("none")));
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::PlatformLinux::disableSleep Unsupported on this platform");
    // One warning is expected for both calls, so enableSleep() must stay silent after a
    // disableSleep() that failed.
    system.disableSleep();
    system.enableSleep();

    double clock = 2.0e9;
    TimeBase::setTestClock([&clock] { return clock; });
    QObject receiver;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // sendEvent() delivers at once, so the key press falls at clock 2.0e9. The clock then moves by
    // 12.5 and the idle time must be exactly that, with no real waiting.
    QCoreApplication::sendEvent(&receiver, &key);
    clock += 12.5;
    QCOMPARE(system.idleTime(), 12.5);

    QVERIFY(System::attachConsole());
    QVERIFY(System::detachConsole());
    QString name;
    // Names a thread of its own, so the main thread keeps its name, and reads the result back from
    // the kernel by thread id. The kernel keeps at most 15 characters; this name has 14.
    std::thread worker([&name] {
        System::setThreadName(QStringLiteral("ScriptWatchdog"));
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(::gettid()));
        if (comm.open(QIODevice::ReadOnly))
            name = QString::fromUtf8(comm.readAll()).trimmed();
    });
    // Once the worker has ended, its write to name can be read here without a lock.
    worker.join();
    QCOMPARE(name, QStringLiteral("ScriptWatchdog"));
}

void tst_System::crashDiesBySigfpe()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Under the sanitizers the signal must reach the default action, not the sanitizer's report.
    for (const QString &variable :
         { QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS") }) {
        // Options that are already set are kept: "a=1" becomes "a=1:handle_sigfpe=0".
        const QString options = environment.value(variable);
        environment.insert(variable,
                           (options.isEmpty() ? QString() : options + u':')
                               + QStringLiteral("handle_sigfpe=0"));
    }
    // Runs in the child process before the program starts. The limit is inherited, so it also
    // covers the program that the shell starts, and the intended crash leaves no core file.
    const auto noCoreDump = [] {
        const rlimit none { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &none);
    };

    QProcess direct;
    direct.setProcessEnvironment(environment);
    direct.setChildProcessModifier(noCoreDump);
    direct.start(QStringLiteral(SYSTEM_CRASH), {});
    QVERIFY(direct.waitForFinished());
    QCOMPARE(direct.exitStatus(), QProcess::CrashExit);

    // The shell reports a death by signal n as 128 + n; SIGFPE is 8.
    QProcess viaShell;
    viaShell.setProcessEnvironment(environment);
    viaShell.setChildProcessModifier(noCoreDump);
    // The path is passed as $0, so it needs no quoting inside the script. The trailing exit keeps
    // the shell alive as the parent: it sees the child die and then exits normally itself, with
    // 128 + 8 = 136.
    viaShell.start(
        QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("\"$0\"; exit $?"), QStringLiteral(SYSTEM_CRASH) });
    QVERIFY(viaShell.waitForFinished());
    QCOMPARE(viaShell.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viaShell.exitCode(), 128 + SIGFPE);
}

QTEST_MAIN(tst_System)
#include "tst_system.moc"
