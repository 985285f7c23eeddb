#include "zel/platform/platformlinux.h"
#include "zel/serialize/timebase.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zel;

namespace {

// Plays logind's Manager on the private bus: records each Inhibit call and answers with the
// write end of a fresh pipe, keeping the read end, so the test sees when the caller lets go of
// the descriptor. Lives on a thread of its own, because the platform's call blocks its caller.
class Login1Standin : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~Login1Standin() override
    {
        for (int fd : std::as_const(m_readEnds))
            ::close(fd);
    }

    void setRefuse(bool refuse)
    {
        QMutexLocker lock(&m_mutex);
        m_refuse = refuse;
    }
    QStringList lastCall() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lastCall;
    }
    int calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // The read end of the pipe handed out by the n-th answered call.
    int readEnd(int n) const
    {
        QMutexLocker lock(&m_mutex);
        // Counts from zero and yields -1 for a pipe that was never handed out. Refused calls raise
        // calls() but add no pipe, so calls() serves as an index here only while nothing has been
        // refused; the tests that use it that way are declared before keepAwakeRefusedByLogind().
        return m_readEnds.value(n, -1);
    }

public slots:
    // Name and parameter types of the slot form the D-Bus method: four strings in, one file
    // descriptor out, under the interface given in Q_CLASSINFO. Renaming it would make the
    // platform's call fail.
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        QMutexLocker lock(&m_mutex);
        // Counted before the refusal, so a test can tell a refused call from one that never
        // arrived.
        ++m_calls;
        m_lastCall = { what, who, why, mode };
        if (m_refuse) {
            // After an explicit error reply Qt sends no ordinary one, so the empty descriptor
            // returned below never reaches the caller.
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied"));
            return {};
        }
        int ends[2];
        // Close-on-exec keeps the pipe out of programs started by this process. A write end
        // surviving in one of them would hide that the platform has let go.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        m_readEnds.append(ends[0]);
        // Once the original is closed below and this object and the reply are gone, the caller
        // holds the last write end, and closing that one hangs up the pipe.
        QDBusUnixFileDescriptor handedOut(ends[1]); // keeps a copy of its own
        ::close(ends[1]);
        return handedOut;
    }

private:
    mutable QMutex m_mutex;
    bool m_refuse = false;
    int m_calls = 0;
    QStringList m_lastCall;
    QList<int> m_readEnds;
};

// Whether every write end of the pipe is closed.
bool writersGone(int readEnd)
{
    // poll() reports POLLHUP whether or not it was asked for. The timeout of 0 makes this a single
    // look without waiting, which is why tests that expect a release repeat it with QTRY_VERIFY. A
    // negative descriptor is skipped by poll() and gives false.
    pollfd p { readEnd, POLLIN, 0 };
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

QString threadNameOf(pid_t tid)
{
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
    if (!comm.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    // The kernel ends the name with a newline, which is cut off here; an unnamed thread gives an
    // empty string.
    return QString::fromUtf8(comm.readAll()).chopped(1);
}

// Returns the path of the finished script, or an empty string if the file could not be opened. An
// existing script of that name is overwritten.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body + "\n");
    // Closed before anyone runs it, because Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class tst_PlatformLinux : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test drops this setting after each test function, so it is made anew before every one.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    // The idle time test installs clocks that refer to its local variables. Resetting here also
    // covers a test that returned early from a failed check.
    void cleanup() { TimeBase::resetTestClock(); }
    void cleanupTestCase();

    void instanceAndTestSeam();
    void unsupportedOperations_data();
    void unsupportedOperations();
    void threadNames_data();
    void threadNames();
    void adminIsEffectiveRoot();
    void invokingUserFolders_data();
    void invokingUserFolders();
    void consoleStreams_data();
    void consoleStreams();
    void detachReportsFailedFlush();
    void idleTimeCountsFromLastInput_data();
    void idleTimeCountsFromLastInput();
    void runToolAsAdmin_data();
    void runToolAsAdmin();
    void runToolAsAdminCompletesOnCallingThread();
    void keepAwakeHoldsInhibitorUntilRelease();
    void keepAwakeReplacesPreviousInhibitor();
    void keepAwakeRefusedByLogind();
    void keepAwakeWithoutBus();

private:
    QString m_busAddress;
    // Has to be stopped before m_standin is deleted, as the object lives on this thread.
    QThread m_standinThread;
    Login1Standin *m_standin = nullptr;
    // Shared by the launcher tests for scripts, the "ran" marker and files that must not work;
    // deleted with its contents at the end.
    QTemporaryDir m_dir;
    QString m_program; // writes its argument count to "ran" in m_dir and exits with 1
};

void tst_PlatformLinux::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The marker is placed next to the script through $0, so the working directory of the launched
    // process does not matter. Exit code 1 lets the tests show that a program's own failure still
    // counts as having been run.
    m_program = writeScript(m_dir, QStringLiteral("program"),
                            "echo \"$#\" > \"$(dirname \"$0\")/ran\"\nexit 1");
    QVERIFY(!m_program.isEmpty());

    m_busAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY2(!m_busAddress.isEmpty(), "runs under dbus-run-session");
    // Created without a parent, since moveToThread() refuses objects that have one.
    m_standin = new Login1Standin;
    m_standin->moveToThread(&m_standinThread);
    m_standinThread.start();
    QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("standin"));
    QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/login1"), m_standin,
                               QDBusConnection::ExportAllSlots));
    // The name is claimed after the object is in place, so whoever finds the service also finds
    // the object.
    QVERIFY2(bus.registerService(QStringLiteral("org.freedesktop.login1")),
             qPrintable(bus.lastError().message()));
}

void tst_PlatformLinux::cleanupTestCase()
{
    // The order matters: first no new calls can come in, then the thread finishes, and only then
    // is it right to delete its object from this thread.
    QDBusConnection::disconnectFromBus(QStringLiteral("standin"));
    m_standinThread.quit();
    m_standinThread.wait();
    delete m_standin;
}

void tst_PlatformLinux::instanceAndTestSeam()
{
    Platform *platform = Platform::instance();
    QVERIFY(dynamic_cast<PlatformLinux *>(platform));
    QCOMPARE(Platform::instance(), platform);

    PlatformLinux test;
    Platform::setTestInstance(&test);
    QCOMPARE(Platform::instance(), &test);
    // Passing null brings back the regular instance. This must happen before the local object goes
    // out of scope, or instance() would keep pointing at it.
    Platform::setTestInstance(nullptr);
    QCOMPARE(Platform::instance(), platform);
}

void tst_PlatformLinux::unsupportedOperations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("shutdown") << "shutdown";
    QTest::newRow("reboot") << "reboot";
    QTest::newRow("setDisplayBrightness") << "setDisplayBrightness";
    QTest::newRow("displayBrightness") << "displayBrightness";
}

void tst_PlatformLinux::unsupportedOperations()
{
    QFETCH(QString, operation);
    PlatformLinux platform;
    // The operation has to report its own name: another text would count as an unexpected warning,
    // and silence would fail as well.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("zel::PlatformLinux::%1 Unsupported on this "
                                                   "platform")
                                        .arg(operation)));
    if (operation == QLatin1String("shutdown"))
        platform.shutdown();
    else if (operation == QLatin1String("reboot"))
        platform.reboot();
    else if (operation == QLatin1String("setDisplayBrightness"))
        platform.setDisplayBrightness(0.5);
    else
        QCOMPARE(platform.displayBrightness(), 0.0);
}

void tst_PlatformLinux::threadNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short") << "Main"
                           << "Main";
    // The kernel stores 16 bytes including the terminating zero, which leaves 15 bytes of UTF-8,
    // not 15 characters. The next row is cut from 20 to 15; the one after it stops at 14, because
    // a whole character has to go.
    QTest::newRow("exactly 15 bytes") << "dbconnection-01"
                                      << "dbconnection-01";
    QTest::newRow("long") << "ScriptWatchdogThread"
                          << "ScriptWatchdogT";
    // "ö" takes two bytes and would straddle the limit.
    QTest::newRow("multibyte at the cut")
        << QString::fromUtf8("abcdefghijklmnöp") << "abcdefghijklmn";
    // Eleven characters but twelve bytes, still within the limit.
    QTest::newRow("multibyte inside")
        << QString::fromUtf8("Überwachung") << QString::fromUtf8("Überwachung");
    QTest::newRow("empty") << ""
                           << "";
}

void tst_PlatformLinux::threadNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    PlatformLinux platform;
    QString seen;
    // A fresh thread per row: the name belongs to the thread that sets it.
    std::thread worker([&] {
        platform.setThreadName(name);
        // Read inside the worker, because the thread's /proc entry disappears when it ends. The
        // comparison waits until after join(), as a failing QCOMPARE in the lambda would only
        // leave the lambda.
        seen = threadNameOf(::gettid());
    });
    worker.join();
    QCOMPARE(seen, expected);
}

void tst_PlatformLinux::adminIsEffectiveRoot()
{
    PlatformLinux platform;
    // Covers whichever user runs the test; only root can go on to check the opposite answer below.
    QCOMPARE(platform.isUserAdmin(), ::geteuid() == 0);
    if (::geteuid() != 0)
        return;
    // The same question asked by a process that gave up root.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The child is a copy of the test process, so it reports through its exit code and leaves
        // by _exit(), without flushing copied buffers or running exit handlers. Code 2 means root
        // could not be given up, 1 that the platform still claims admin rights, 0 that the answer
        // is right.
        if (::seteuid(65534) != 0)
            ::_exit(2);
        ::_exit(platform.isUserAdmin() ? 1 : 0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void tst_PlatformLinux::invokingUserFolders_data()
{
    QTest::addColumn<QByteArray>("pkexecUid");
    QTest::addColumn<bool>("adopted");
    // A null array stands for an unset variable, as opposed to an empty one.
    QTest::newRow("not under pkexec") << QByteArray() << false;
    QTest::newRow("not a number") << QByteArray("nobody") << false;
    QTest::newRow("root itself") << QByteArray("0") << false;
    // The number fits an unsigned 32-bit user id, so it is the lookup of the user that is meant to
    // fail.
    QTest::newRow("no such user") << QByteArray("3999999999") << false;
    QTest::newRow("nobody") << QByteArray("65534") << true;
}

void tst_PlatformLinux::invokingUserFolders()
{
    QFETCH(QByteArray, pkexecUid);
    QFETCH(bool, adopted);
    const QByteArray home = qgetenv("HOME");
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    // Set up before the first change, so the environment is restored even when a check returns
    // early. Later tests and the processes they start would otherwise inherit the altered folders.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        if (configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        qunsetenv("PKEXEC_UID");
    });
    if (pkexecUid.isNull())
        qunsetenv("PKEXEC_UID");
    else
        qputenv("PKEXEC_UID", pkexecUid);
    // A known value makes both outcomes visible: adoption has to remove it, a refusal has to leave
    // it as it is.
    qputenv("XDG_CONFIG_HOME", "/root/.config");

    const bool root = ::geteuid() == 0;
    // Adoption takes both a usable PKEXEC_UID and effective root. Run by an ordinary user, even
    // the "nobody" row expects false and an untouched environment.
    QCOMPARE(PlatformLinux::adoptInvokingUserFolders(), adopted && root);
    if (adopted && root) {
        const passwd *user = ::getpwuid(65534);
        QVERIFY(user);
        QCOMPARE(qgetenv("HOME"), QByteArray(user->pw_dir));
        QVERIFY(!qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
        // Qt prefers XDG_CONFIG_HOME and falls back to .config under HOME, so this proves that the
        // two variables work together.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                 QString::fromLocal8Bit(user->pw_dir) + QStringLiteral("/.config"));
    } else {
        QCOMPARE(qgetenv("HOME"), home);
        QCOMPARE(qgetenv("XDG_CONFIG_HOME"), QByteArray("/root/.config"));
    }
}

void tst_PlatformLinux::consoleStreams_data()
{
    QTest::addColumn<QString>("stdoutBinding");
    QTest::addColumn<bool>("usable");
    QTest::newRow("inherited") << "inherited" << true;
    QTest::newRow("closed") << "closed" << false;
    QTest::newRow("read-only") << "read-only" << false;
}

void tst_PlatformLinux::consoleStreams()
{
    QFETCH(QString, stdoutBinding);
    QFETCH(bool, usable);
    PlatformLinux platform;
    // Pushes out buffered test output while descriptor 1 is still the real one; otherwise it would
    // go to the replacement and be lost.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    QVERIFY(saved >= 0);
    if (stdoutBinding == QLatin1String("closed")) {
        ::close(STDOUT_FILENO);
    } else if (stdoutBinding == QLatin1String("read-only")) {
        const int readOnly = ::open("/dev/null", O_RDONLY);
        ::dup2(readOnly, STDOUT_FILENO);
        ::close(readOnly);
    }
    // Results are kept and compared only after descriptor 1 is restored, because a failing check
    // reports on stdout.
    const bool attached = platform.attachConsole();
    const bool detached = platform.detachConsole();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // Swapping the descriptor back does not clear an error flag that a failed write left on the
    // stream.
    std::clearerr(stdout);
    QCOMPARE(attached, usable);
    QCOMPARE(detached, usable);
}

void tst_PlatformLinux::detachReportsFailedFlush()
{
    PlatformLinux platform;
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    // /dev/full can be opened for writing, but every write to it fails with "no space left".
    const int full = ::open("/dev/full", O_WRONLY);
    QVERIFY(saved >= 0 && full >= 0);
    ::dup2(full, STDOUT_FILENO);
    ::close(full);
    // Full buffering holds the 14 bytes below in memory, so the failure comes up when the stream
    // is flushed and not in fputs().
    std::setvbuf(stdout, nullptr, _IOFBF, 1024);
    std::fputs("pending output", stdout);
    const bool attached = platform.attachConsole();
    const bool detached = platform.detachConsole();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::clearerr(stdout);
    QVERIFY(attached); // the stream is bound to something writable...
    QVERIFY(!detached); // ...but what was written never arrived
}

void tst_PlatformLinux::idleTimeCountsFromLastInput_data()
{
    QTest::addColumn<int>("input");
    QTest::newRow("key press") << int(QEvent::KeyPress);
    QTest::newRow("key release") << int(QEvent::KeyRelease);
    QTest::newRow("mouse press") << int(QEvent::MouseButtonPress);
    QTest::newRow("mouse move") << int(QEvent::MouseMove);
    QTest::newRow("wheel") << int(QEvent::Wheel);
}

void tst_PlatformLinux::idleTimeCountsFromLastInput()
{
    QFETCH(int, input);
    PlatformLinux platform;
    double clock = 1.7e9;
    // The lambda refers to the local variable, so adding to clock moves time forward without any
    // waiting.
    TimeBase::setTestClock([&clock] { return clock; });
    // A plain object unrelated to the platform: input has to be noticed wherever in the
    // application it is delivered.
    QObject receiver;
    // Builds a real event of the matching class for each input type, since handlers may cast by
    // type. sendEvent() delivers before it returns, so idle time can be checked on the next line.
    const auto deliver = [&](QEvent::Type type) {
        const QPointF at(3, 4);
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            QKeyEvent event(type, Qt::Key_A, Qt::NoModifier);
            QCoreApplication::sendEvent(&receiver, &event);
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove: {
            QMouseEvent event(type, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&receiver, &event);
            break;
        }
        case QEvent::Wheel: {
            QWheelEvent event(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&receiver, &event);
            break;
        }
        default: {
            QEvent event(type);
            QCoreApplication::sendEvent(&receiver, &event);
        }
        }
    };

    deliver(QEvent::KeyPress);
    QCOMPARE(platform.idleTime(), 0.0);
    clock += 42.5;
    QCOMPARE(platform.idleTime(), 42.5);
    // Events that are not the user's input do not count.
    deliver(QEvent::User);
    deliver(QEvent::Timer);
    QCOMPARE(platform.idleTime(), 42.5);
    clock += 600.0;
    // 42.5 + 600: neither asking for the idle time nor the two ignored events moved its starting
    // point.
    QCOMPARE(platform.idleTime(), 642.5);
    deliver(QEvent::Type(input));
    QCOMPARE(platform.idleTime(), 0.0);
    clock += 1.25;
    QCOMPARE(platform.idleTime(), 1.25);
    // A clock that steps back reads as "just used", never as negative idle time.
    clock -= 3600.0;
    // The plain difference would be 1.25 - 3600 = -3598.75 seconds.
    QCOMPARE(platform.idleTime(), 0.0);

    // Idle time runs on the monotonic clock: the wall clock set forward a day and back an hour
    // changes nothing.
    double wall = clock;
    // The first function is the wall clock, the second the monotonic one. Up to here a single
    // function had driven the idle time.
    TimeBase::setTestClock([&wall] { return wall; }, [&clock] { return clock; });
    // Fresh input is needed to start from the current monotonic time, as the clock has just been
    // set back.
    deliver(QEvent::Type(input));
    wall += 86400.0;
    clock += 2.0;
    QCOMPARE(platform.idleTime(), 2.0);
    wall -= 3600.0;
    clock += 3.0;
    // 2 + 3 seconds of monotonic time; the wall clock stands 82800 seconds ahead by now.
    QCOMPARE(platform.idleTime(), 5.0);
}

void tst_PlatformLinux::runToolAsAdmin_data()
{
    QTest::addColumn<QString>("launcher"); // a script body, or a program name
    QTest::addColumn<QString>("binary"); // "program", "missing" or "not executable"
    QTest::addColumn<bool>("result");
    // Whether the future is already finished when runToolAsAdmin() returns, before any event loop
    // has run.
    QTest::addColumn<bool>("atOnce");
    QTest::addColumn<bool>("programRuns");

    // env runs its argument directly, as pkexec does once the user is authorised.
    QTest::newRow("program ends with exit code 1") << "env"
                                                   << "program" << true << false << true;
    // The launcher succeeds without running anything: the result rests on its exit code, not on
    // proof that the program ran.
    QTest::newRow("launcher true") << "true"
                                   << "program" << true << false << false;
    // Exit code 1 might just as well be the program's own, so it counts as run. Only 126, 127 and
    // a crash are taken as "not started".
    QTest::newRow("launcher false") << "false"
                                    << "program" << true << false << false;
    QTest::newRow("prompt dismissed (126)") << "script:exit 126"
                                            << "program" << false << false << false;
    QTest::newRow("not authorised (127)") << "script:exit 127"
                                          << "program" << false << false << false;
    // Killed before it could tell whether it started anything.
    QTest::newRow("launcher killed") << "script:kill -9 $$"
                                     << "program" << false << false << false;
    QTest::newRow("missing launcher") << "/nonexistent/zel-launcher"
                                      << "program" << false << true << false;
    // env itself would answer with 127, but only later. Finishing at once shows that the path is
    // examined before the launcher starts.
    QTest::newRow("missing program") << "env"
                                     << "missing" << false << true << false;
    QTest::newRow("program not executable") << "env"
                                            << "not executable" << false << true << false;
}

void tst_PlatformLinux::runToolAsAdmin()
{
    QFETCH(QString, launcher);
    QFETCH(QString, binary);
    QFETCH(bool, result);
    QFETCH(bool, atOnce);
    QFETCH(bool, programRuns);
    // The folder is shared by all rows, so a marker from an earlier row would pass for a run in
    // this one.
    QFile::remove(m_dir.filePath(QStringLiteral("ran")));

    PlatformLinux platform;
    QCOMPARE(platform.adminLauncher(), QStringLiteral("pkexec"));
    if (launcher.startsWith(QLatin1String("script:"))) {
        // Drops the seven characters of "script:" and stores the rest as the body of a launcher.
        launcher = writeScript(m_dir, QStringLiteral("launcher"), launcher.mid(7).toUtf8());
        QVERIFY(!launcher.isEmpty());
    }
    platform.setAdminLauncher(launcher);
    QString path = m_program;
    if (binary == QLatin1String("missing")) {
        path = m_dir.filePath(QStringLiteral("no-such-program"));
    } else if (binary == QLatin1String("not executable")) {
        // Opening for writing creates the file without execute permission, which is all this row
        // needs.
        path = m_dir.filePath(QStringLiteral("plain-file"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Every false result has to come with a logged reason; a true one must stay silent, or
    // init()'s rule fails the test.
    if (!result) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Failed to launch process: .+")));
    }

    QThread *completedOn = nullptr;
    QFuture<bool> future = platform.runToolAsAdmin(path, nullptr);
    QCOMPARE(future.isFinished(), atOnce);
    // Attached without a context, the continuation runs on whichever thread finishes the future,
    // or right here if it is finished already. That makes it a probe for the completing thread.
    future.then([&completedOn](bool) { completedOn = QThread::currentThread(); });
    QTRY_VERIFY(future.isFinished());
    QCOMPARE(future.result(), result);
    QCOMPARE(completedOn, QThread::currentThread());

    QFile ran(m_dir.filePath(QStringLiteral("ran")));
    QCOMPARE(ran.exists(), programRuns);
    if (programRuns) {
        // The program is the launcher's one and only argument, and gets none itself.
        QVERIFY(ran.open(QIODevice::ReadOnly));
        QCOMPARE(ran.readAll(), QByteArray("0\n"));
    }
}

void tst_PlatformLinux::runToolAsAdminCompletesOnCallingThread()
{
    PlatformLinux platform;
    platform.setAdminLauncher(QStringLiteral("env"));
    QThread worker;
    worker.start();
    // Lives on the worker thread, so the lambda given to invokeMethod() is queued and runs there,
    // while the platform object stays on the main thread.
    QObject context;
    context.moveToThread(&worker);
    std::atomic<QThread *> completedOn { nullptr };
    std::atomic<int> result { -1 };
    QMetaObject::invokeMethod(&context, [&] {
        platform.runToolAsAdmin(m_program, nullptr).then([&](bool ran) {
            // Stored before completedOn, on which the main thread waits; in the other order it
            // could still read -1.
            result = ran ? 1 : 0;
            completedOn = QThread::currentThread();
        });
    });
    QTRY_VERIFY(completedOn.load());
    QCOMPARE(completedOn.load(), &worker);
    QCOMPARE(result.load(), 1);
    // The thread is ended before the locals go, since its lambdas refer to them and context
    // belongs to it.
    worker.quit();
    worker.wait();
}

void tst_PlatformLinux::keepAwakeHoldsInhibitorUntilRelease()
{
    PlatformLinux platform;
    platform.setBusAddress(m_busAddress);
    // Earlier tests have made calls too, so this number serves both as the base for counting and
    // as the index of the next pipe.
    const int before = m_standin->calls();
    platform.disableSleep();
    // disableSleep() waits for the reply, so the count is already up to date.
    QCOMPARE(m_standin->calls(), before + 1);
    QCOMPARE(m_standin->lastCall(),
             QStringList({ QStringLiteral("sleep"), QCoreApplication::applicationName(),
                           PlatformLinux::keepAwakeReason(), QStringLiteral("block") }));
    const int readEnd = m_standin->readEnd(before);
    QVERIFY(readEnd >= 0);
    // The stand-in has let go of its own copies; the platform's copy keeps the inhibitor alive.
    QVERIFY(!writersGone(readEnd));

    platform.enableSleep();
    QTRY_VERIFY(writersGone(readEnd));
    // Releasing twice is harmless.
    platform.enableSleep();
}

void tst_PlatformLinux::keepAwakeReplacesPreviousInhibitor()
{
    // Held by pointer so that its end can be brought about in the middle of the test.
    auto platform = std::make_unique<PlatformLinux>();
    platform->setBusAddress(m_busAddress);
    const int first = m_standin->calls();
    platform->disableSleep();
    platform->disableSleep();
    const int firstEnd = m_standin->readEnd(first);
    const int secondEnd = m_standin->readEnd(first + 1);
    QVERIFY(firstEnd >= 0 && secondEnd >= 0);
    // The second request takes a new inhibitor and gives up the old one, so repeated calls do not
    // pile up descriptors.
    QTRY_VERIFY(writersGone(firstEnd));
    QVERIFY(!writersGone(secondEnd));

    // Another platform object's end leaves this one's inhibitor alone; its own end releases it.
    {
        PlatformLinux other;
    }
    QVERIFY(!writersGone(secondEnd));
    // Destroyed without enableSleep(): the destructor has to release the inhibitor.
    platform.reset();
    QTRY_VERIFY(writersGone(secondEnd));
}

void tst_PlatformLinux::keepAwakeRefusedByLogind()
{
    PlatformLinux platform;
    platform.setBusAddress(m_busAddress);
    m_standin->setRefuse(true);
    const auto accept = qScopeGuard([this] { m_standin->setRefuse(false); });
    const int before = m_standin->calls();
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::PlatformLinux::disableSleep Unsupported on this platform");
    platform.disableSleep();
    // The call did reach logind, with the real request.
    QCOMPARE(m_standin->calls(), before + 1);
    QCOMPARE(m_standin->lastCall().first(), QStringLiteral("sleep"));
    // Nothing is held at this point, and a warning would fail the test, so releasing has to be
    // silent.
    platform.enableSleep();

    // Once logind accepts again, so does the platform.
    m_standin->setRefuse(false);
    platform.disableSleep();
    // Exactly one more call: a refusal is not remembered, and the earlier attempt was not repeated
    // in the meantime.
    QCOMPARE(m_standin->calls(), before + 2);
    platform.enableSleep();
}

void tst_PlatformLinux::keepAwakeWithoutBus()
{
    PlatformLinux platform;
    // No socket exists at this path, so connecting fails before any request can be sent.
    platform.setBusAddress(QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::PlatformLinux::disableSleep Unsupported on this platform");
    platform.disableSleep();
    // Each announcement covers one message, so the second attempt has to warn again and not fail
    // silently.
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::PlatformLinux::disableSleep Unsupported on this platform");
    platform.disableSleep();
    platform.enableSleep();
}

// Creates the application object before the first slot runs; delivering the input events depends
// on it.
QTEST_MAIN(tst_PlatformLinux)
#include "tst_platform_linux.moc"
