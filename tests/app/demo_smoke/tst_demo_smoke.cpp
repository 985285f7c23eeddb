#include "../demosupport.h"
#include "../inprogramtest.h"
#include "../pixelsupport.h"

#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Every message the program logs, in order; handed on to the handler before.
QMutex s_logMutex;
QStringList s_log;
QtMessageHandler s_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&s_logMutex);
        s_log.append(message);
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

bool logged(const QString &line)
{
    QMutexLocker lock(&s_logMutex);
    return s_log.contains(line);
}

bool loggedContaining(const QString &text)
{
    QMutexLocker lock(&s_logMutex);
    return std::any_of(s_log.cbegin(), s_log.cend(),
                       [&text](const QString &line) { return line.contains(text); });
}

// The Modbus instrument simulator as scripts/run starts it, but on a free port: its own process,
// ready once it has printed its first line.
class Simulator
{
public:
    bool start(QString *error)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            *error = QStringLiteral("pipe failed");
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        char program[] = ZEL_MODBUSSIM;
        char imageOption[] = "--image";
        char image[] = ZEL_DEMO_DIR "/simulator.json";
        char portOption[] = "--port";
        char anyPort[] = "0";
        char *arguments[] = { program, imageOption, image, portOption, anyPort, nullptr };
        const int spawned = posix_spawn(&m_pid, program, &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (spawned != 0) {
            close(pipeEnds[0]);
            *error = QStringLiteral("cannot start %1").arg(QLatin1String(program));
            return false;
        }
        // Blocks until the simulator serves, or has ended (end of file).
        QByteArray line;
        char c = 0;
        while (read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            line.append(c);
        m_output = pipeEnds[0];
        m_port = demotest::simulatorPort(line);
        if (m_port == 0) {
            *error = QStringLiteral("the simulator said \"%1\"").arg(QString::fromUtf8(line));
            return false;
        }
        return true;
    }

    // True when it ended on SIGTERM with status 0.
    bool stop()
    {
        if (m_pid <= 0)
            return false;
        kill(m_pid, SIGTERM);
        int status = 0;
        const bool waited = waitpid(m_pid, &status, 0) == m_pid;
        m_pid = 0;
        close(m_output);
        return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    quint16 port() const { return m_port; }

private:
    pid_t m_pid = 0;
    int m_output = -1;
    quint16 m_port = 0;
};

QQuickItem *findByText(QQuickItem *item, const QString &text)
{
    if (item->property("text").toString() == text)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findByText(child, text))
            return found;
    }
    return nullptr;
}

// QTest types whole texts into widgets only; a window takes them key by key.
void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

QQuickItem *findByName(QQuickItem *item, const char *name)
{
    if (item->objectName() == QLatin1String(name))
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findByName(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// The demo as a person runs it: the main program started in the build's demo folder with the demo's
// configuration folders, next to the Modbus simulator. It opens the demo project by itself,
// shows it in the title, lets the README's user log in, reads the instrument through the driver,
// draws its header, and closes without a question (the demo has no unsaved changes and nothing
// running).
class tst_DemoSmoke : public QObject
{
    Q_OBJECT

public:
    QQmlApplicationEngine *engine = nullptr;

    QQuickWindow *window() const
    {
        const QList<QObject *> roots = engine->rootObjects();
        return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    }

private slots:
    void opensTheDemoProject();
    void logsInWithTheReadmeLogin();
    void modbusValueMoves();
    void headerOnScreen();
    void closesWithoutAsking();
};

void tst_DemoSmoke::opensTheDemoProject()
{
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("[project] ...done")), 10000);
    QVERIFY(window());
    QTRY_COMPARE(window()->title(), QStringLiteral("Demo () - Orvane Tessel ZEL 1.14.21"));
}

// The login popup waits at start; the README's login (admin, zel-demo) gets in.
void tst_DemoSmoke::logsInWithTheReadmeLogin()
{
    QQuickWindow *w = window();
    QQuickItem *password = nullptr;
    QTRY_VERIFY((password = findByName(w->contentItem(), "loginPasswordField")));
    QQuickItem *user = findByName(w->contentItem(), "loginUserField");
    QVERIFY(user);
    // The demo logs nobody in by itself, so nothing was refused.
    QVERIFY(!findByName(w->contentItem(), "invalidPasswordMessage")->isVisible());
    QVERIFY(!loggedContaining(QStringLiteral("Login FAILED")));
    QCOMPARE(user->property("text").toString(), QStringLiteral("admin"));
    w->requestActivate();
    QTRY_VERIFY(password->hasActiveFocus());
    typeText(w, QStringLiteral("zel-demo"));
    QTest::keyClick(w, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(w->title(), QStringLiteral("Demo (admin) - Orvane Tessel ZEL 1.14.21"),
                              15000);
    QTRY_VERIFY(!findByName(w->contentItem(), "loginPasswordField"));
}

void tst_DemoSmoke::modbusValueMoves()
{
    auto *context = zel::QmlSingletonStack::get(engine)->instance<zel::Context>("zel.core",
                                                                                 "Context");
    zel::Parameter *ramp = context->lookupByName(QStringLiteral("Ramp"));
    QVERIFY(ramp);
    QTRY_VERIFY_WITH_TIMEOUT(ramp->value().isValid(), 10000);
    const double first = ramp->value().toDouble();
    QTRY_VERIFY_WITH_TIMEOUT(ramp->value().toDouble() != first, 10000);
}

void tst_DemoSmoke::headerOnScreen()
{
    QQuickWindow *w = window();
    QTRY_VERIFY(w->isExposed());
    QQuickItem *stop = findByText(w->contentItem(), QStringLiteral("STOP [F4]"));
    QVERIFY(stop);
    QTRY_VERIFY(stop->isVisible() && stop->width() > 0);
    const QImage image = w->grabWindow();
    QVERIFY(!image.isNull());
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/demo.png")));

    // The STOP button's face, beside its text: orange.
    const QRect face = ptest::sceneRect(stop);
    const QColor pixel = image.pixelColor(face.left() + 3, face.center().y());
    QVERIFY2(pixel.hslHue() >= 20 && pixel.hslHue() <= 45 && pixel.hslSaturation() > 150
                     && pixel.lightness() > 90,
             qPrintable(pixel.name()));
}

void tst_DemoSmoke::closesWithoutAsking()
{
    QQuickWindow *w = window();
    w->close();
    // No confirmation: the window goes at once and the program ends its event loop.
    QTRY_VERIFY(!w->isVisible());
}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // As scripts/run: the demo's machine folder and a user folder of its own; here the user
    // folders are private to the run.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_DIRS", ZEL_DEMO_DIR "/xdg/machine");

    Simulator simulator;
    QString error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "FAIL!  : %s\n", qPrintable(error));
        return 1;
    }
    // The program runs in a folder of its own, on a copy of the demo project that names the
    // simulator's port.
    QTemporaryDir demo;
    if (!demo.isValid())
        return 1;
    const QString copied = demotest::copyDemoProject(QStringLiteral(ZEL_DEMO_DIR "/Demo"),
                                                     demo.filePath(QStringLiteral("Demo")),
                                                     simulator.port());
    if (!copied.isEmpty()) {
        std::fprintf(stderr, "FAIL!  : %s\n", qPrintable(copied));
        simulator.stop();
        return 1;
    }
    if (!QDir::setCurrent(demo.path()))
        return 1;

    s_previousHandler = qInstallMessageHandler(captureMessage);
    tst_DemoSmoke tests;
    int testStatus = 1;
    StartupOptions options;
    options.afterLoad = [&](QQmlApplicationEngine &engine) {
        tests.engine = &engine;
        ztest::afterFirstProject(engine, [&tests, &testStatus, argc, argv] {
            testStatus = QTest::qExec(&tests, argc, argv);
            // A failed case may leave the window open: end the run all the same.
            if (testStatus != 0)
                QCoreApplication::exit(testStatus);
        });
    };
    char program[] = "zel";
    char *programArguments[] = { program, nullptr };
    int programArgumentCount = 1;
    const int exitCode = runMainProgram(programArgumentCount, programArguments, options);
    qInstallMessageHandler(s_previousHandler);
    const bool simulatorStopped = simulator.stop();

    if (exitCode != 0)
        std::fprintf(stderr, "FAIL!  : the program ended with exit status %d\n", exitCode);
    if (!simulatorStopped)
        std::fprintf(stderr, "FAIL!  : the simulator did not end cleanly on SIGTERM\n");
    return testStatus != 0 || exitCode != 0 || !simulatorStopped ? 1 : 0;
}

#include "tst_demo_smoke.moc"
