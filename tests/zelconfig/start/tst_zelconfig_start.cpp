/*
 * Runs the configuration program's start-up in a process of its own for each row, and checks how
 * that process ends and what it prints. The executable serves as both sides: main() reads a
 * scenario name from the environment and, if there is one, hands it to runChild(), which turns it
 * into start-up options. ends() starts the same executable again with that name set, then compares
 * exit status, exit code and output with the row. The separate process lets a row expect a crash
 * without losing the test itself.
 */
#include "tests/app/temporaryhome.h"
#include "zelconfig/configstartup.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Holds the scenario's name and not just a flag; empty or unset means the test side.
constexpr char kChildVariable[] = "ZEL_TST_ZELCONFIG_START_CHILD";

// The child's side: the configuration program's start-up, told by `name` what to change.
int runChild(const QByteArray &name, int argc, char **argv)
{
    // A name that matches no branch leaves the options at their defaults.
    ConfigStartupOptions options;
    if (name == "window") {
        options.afterLoad = [](QQmlApplicationEngine &engine) {
            const auto roots = engine.rootObjects();
            auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
            if (window) {
                // The quotes make the title's trailing space visible to the comparison in the
                // "window" row.
                std::printf("root %dx%d \"%s\"\n", window->width(), window->height(),
                            qPrintable(window->title()));
                // Standard output is a pipe here and therefore buffered, so the line is pushed out
                // at once.
                std::fflush(stdout);
            }
            // QCoreApplication::exit() has no effect before the event loop runs, so the call is
            // queued and fires once the loop has started. The 7 differs from the codes of the
            // other rows, so it can only pass if the loop's result is returned.
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(7); });
        };
    } else if (name == "broken") {
        options.mainUrl = QUrl::fromLocalFile(QStringLiteral(STARTUP_TEST_DIR "/Broken.qml"));
    } else if (name == "missing-singleton") {
        options.accountManagerType = QStringLiteral("NoSuchAccountManager");
    }
    return runConfigProgram(argc, argv, options);
}

} // namespace

class tst_ZelConfigStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ends_data();
    void ends();

private:
    // One home serves all rows; it is not renewed between them.
    QTemporaryDir m_home;
};

void tst_ZelConfigStart::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("the elevated start-up runs as root");
    QVERIFY(m_home.isValid());
    ztest::useTemporaryHome(m_home.path());
}

void tst_ZelConfigStart::ends_data()
{
    QTest::addColumn<QByteArray>("child");
    QTest::addColumn<bool>("withDisplay");
    QTest::addColumn<bool>("crashes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // The window's root exists (its size and title with the trailing space), the factories
    // are registered, and the loop's own exit code comes back.
    QTest::newRow("window") << QByteArray("window") << true << false << 7
                            << QStringList { "User is admin!", "Provider factories registered",
                                             "root 640x480 \"ZEL Configuration \"" }
                            << QStringList();
    // -1 from the loop is 255 at the process level.
    QTest::newRow("broken document") << QByteArray("broken") << true << false << 255
                                     << QStringList { "NoSuchWindowType" } << QStringList();
    // Nothing after the missing singleton runs: no factory, no window.
    QTest::newRow("missing singleton")
            << QByteArray("missing-singleton") << true << true << 0
            << QStringList { "zel::QmlSingletonStack::instance", "Could not load singleton",
                             "app.core", "NoSuchAccountManager" }
            << QStringList { "Provider factories registered", "root " };
    // Uses the ordinary "window" scenario without a display. The start-up must stop before it
    // reports the admin user, and end with 1 and not with a crash.
    QTest::newRow("no display") << QByteArray("window") << false << false << 1
                                << QStringList { "no display" }
                                << QStringList { "User is admin!", "root " };
}

void tst_ZelConfigStart::ends()
{
    QFETCH(QByteArray, child);
    QFETCH(bool, withDisplay);
    QFETCH(bool, crashes);
    QFETCH(int, exitCode);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(child));
    // Switches debug output on for the child, so that expected texts logged at that level appear.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
    // The platform variable has to go along with the two display variables: a value such as
    // offscreen, inherited from the test's own environment, would let the child start without a
    // display.
    if (!withDisplay) {
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QCOMPARE(process.exitStatus(), crashes ? QProcess::CrashExit : QProcess::NormalExit);
    // Qt gives no valid exit code for a crashed process, so the 0 in the "missing singleton" row
    // is only a filler.
    if (!crashes)
        QCOMPARE(process.exitCode(), exitCode);
    // Each text is searched for separately, so their order in the output does not matter. A
    // failure shows the whole output of the child.
    for (const QString &text : std::as_const(present))
        QVERIFY2(output.contains(text), qPrintable(text + QStringLiteral(" missing in:\n") + output));
    for (const QString &text : std::as_const(absent))
        QVERIFY2(!output.contains(text), qPrintable(text + QStringLiteral(" found in:\n") + output));
}

int main(int argc, char **argv)
{
    // Read before an application object is made, because the start-up in the child needs to create
    // its own and a process may have only one.
    const QByteArray child = qgetenv(kChildVariable);
    if (!child.isEmpty())
        return runChild(child, argc, argv);
    QCoreApplication app(argc, argv);
    tst_ZelConfigStart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zelconfig_start.moc"
