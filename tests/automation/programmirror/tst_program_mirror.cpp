// Programs mirrored between two instances: the serving instance runs in a child process (the
// object registry is process-wide) started from this same executable with "--serve"; the test is
// the client, which controls the server's programs and mirrors their state.

#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/core/param/context.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/history/historymanager.h"
#include "zel/net/net.h"
#include "zel/net/netconnection.h"
#include "zel/zelconfig/corefactories.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace zel;

namespace {

// One instance as the main program assembles it, reduced to what programs need.
struct Instance
{
    Instance()
    {
        QObject::connect(&net, &Net::modelRequest, &manager,
                         [this](NetConnection *connection, const QJsonObject &) {
                             JsonContext json(&factories, &names, &registry);
                             connection->sendCommand(NetCommand::ModelUpdate,
                                                     {{QStringLiteral("data"),
                                                       manager.toJson(&json)}});
                         });
        QObject::connect(&net, &Net::modelUpdate, &manager,
                         [this](NetConnection *, const QJsonObject &message) {
                             JsonContext json(&factories, &names, &registry);
                             manager.fromJson(message.value(QLatin1String("data")), &json);
                             ++modelsLoaded;
                         });
    }

    Program *addProgram(const QString &name, const QStringList &scripts)
    {
        Program *p = manager.newProgram();
        p->setName(name);
        p->setConcurrent(true);
        for (const QString &script : scripts) {
            auto *statement = new Statement(p->sequence(), p->history());
            statement->setCommand(QStringLiteral("EVAL"));
            statement->setParameter(QStringLiteral("script"), script);
            p->sequence()->append(statement);
        }
        registry.objectToId(p);
        return p;
    }

    NameRegistry names;
    JsonObjectRegistry registry {nullptr, &names};
    ObjectFactoryRegistry factories;
    PersistenceManager persistence;
    Net net {nullptr, &registry};
    Context context {nullptr, &names, &factories, nullptr, &persistence, &net};
    HistoryManager history {nullptr, &context};
    ProcessManager manager {nullptr, &context, &history, &names};
    // Programs are read from JSON as the program does.
    const bool factoriesRegistered = [this] {
        JsonContext json(&factories, &names);
        registerCoreObjectFactories(&json, &context, &manager, &names, nullptr);
        return true;
    }();
    int modelsLoaded = 0;
};

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The serving instance: "Dosing" runs until stopped, "Short" ends by itself with a result.
// Reports "port <n>" (its free port), "listening", "program <name> <running> <paused>",
// "stopped <name> <reason>" and "print <text>"; the end of stdin ends it.
int serve(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zel.net.debug=false\ndefault.info=false"));
    Instance server;
    const QStringList firstArgument {QStringLiteral("Automation.print('dosing ' + "
                                                    "(typeof amount === 'undefined' ? '-' : "
                                                    "amount))")};
    server.addProgram(QStringLiteral("Dosing"),
                      firstArgument + QStringList {QStringLiteral("for (;;) Automation.yield()")});
    server.addProgram(QStringLiteral("Short"), {QStringLiteral("Automation.print('short')"),
                                                QStringLiteral("return 7")});
    for (QObject *object : server.manager.programs()->objects()) {
        auto *p = qobject_cast<Program *>(object);
        auto report = [p] {
            say(QStringLiteral("program %1 %2 %3")
                        .arg(p->name())
                        .arg(int(p->running()))
                        .arg(int(p->paused())));
        };
        QObject::connect(p, &Program::runningChanged, p, report);
        QObject::connect(p, &Program::pausedChanged, p, report);
        QObject::connect(p, &Program::stopped, p, [p](const ProgramResult &result) {
            say(QStringLiteral("stopped %1 %2").arg(p->name(), result.exception));
        });
    }
    QObject::connect(&server.manager, &ProcessManager::lastMessageChanged, &app,
                     [&server] { say(QStringLiteral("print ") + server.manager.lastMessage()); });
    // A free port, never the instance port that a running program may hold.
    Net::setTestServerPort(0);
    server.net.startServer();
    if (!server.net.serverRunning())
        return 2;
    say(QStringLiteral("port %1").arg(server.net.serverPort()));
    say(QStringLiteral("listening"));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            app.quit();
        }
    });
    return app.exec();
}

class ServingProcess
{
public:
    ServingProcess()
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    }
    ~ServingProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // Waits for the line `text` among the server's reports (those seen before count as well).
    bool waitFor(const QString &text)
    {
        return QTest::qWaitFor(
                [&] {
                    m_output += m_process.readAllStandardOutput();
                    return m_output.split('\n').contains(text.toUtf8());
                },
                10000);
    }
    // The port the server took: its "port <n>" line, which comes before "listening".
    quint16 port() const
    {
        for (const QByteArray &line : m_output.split('\n')) {
            if (line.startsWith("port "))
                return quint16(line.mid(5).toUInt());
        }
        return 0;
    }
    QByteArray errors() { return m_process.readAllStandardError(); }
    void quit()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

class TestProgramMirror : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<ProgramResult>();
        QLoggingCategory::setFilterRules(QStringLiteral("zel.net.debug=false"));
    }
    void clientControlsTheServersPrograms();
};

void TestProgramMirror::clientControlsTheServersPrograms()
{
    ServingProcess server;
    QVERIFY2(server.waitFor("listening"), server.errors().constData());
    QVERIFY(server.port() != 0);

    Instance client;
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] Connected to: "));
    client.net.connectToHost(QUrl(QStringLiteral("zel://localhost:%1").arg(server.port())));
    QTRY_COMPARE_WITH_TIMEOUT(client.modelsLoaded, 1, 10000);
    QCOMPARE(client.net.role(), Net::Client);
    Program *dosing = client.manager.getProgram(QStringLiteral("Dosing"));
    Program *shortRun = client.manager.getProgram(QStringLiteral("Short"));
    QVERIFY(dosing && shortRun);
    QCOMPARE(dosing->sequence()->size(), 2);

    // Run control goes to the server; locally nothing runs, the state comes back.
    QSignalSpy started(dosing, &Program::started);
    dosing->start(0, {}, {});
    QVERIFY(!dosing->running());
    QVERIFY(server.waitFor("program Dosing 1 0"));
    QVERIFY(server.waitFor("print dosing -"));
    QTRY_VERIFY(dosing->running());
    QCOMPARE(started.count(), 0);
    QCOMPARE(client.manager.runningPrograms(), 0);

    dosing->pause();
    QVERIFY(server.waitFor("program Dosing 1 1"));
    QTRY_VERIFY(dosing->paused());
    dosing->unpause();
    QVERIFY(server.waitFor("program Dosing 1 0"));
    QTRY_VERIFY(!dosing->paused());
    dosing->stop(QStringLiteral("enough"));
    QVERIFY(server.waitFor("stopped Dosing enough"));
    QTRY_VERIFY(!dosing->running());

    // A program that ends by itself on the server is seen to start and end.
    QSignalSpy running(shortRun, &Program::runningChanged);
    shortRun->start();
    QVERIFY(server.waitFor("print short"));
    QVERIFY(server.waitFor("program Short 0 0"));
    QTRY_VERIFY(!running.isEmpty() && !shortRun->running());

    // The server going away leaves the mirrored programs in place.
    QTest::ignoreMessage(QtWarningMsg, "[remote-client] The remote host closed the connection");
    server.quit();
    QTRY_VERIFY(!client.net.connectedToHost());
    QCOMPARE(client.manager.getProgram(QStringLiteral("Dosing")), dosing);
    QVERIFY(!dosing->running());
}

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--serve") == 0)
        return serve(argc, argv);
    QCoreApplication app(argc, argv);
    TestProgramMirror test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program_mirror.moc"
