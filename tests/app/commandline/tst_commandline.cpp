/*
 * Checks three stages of startup: parseCommandLine() turning arguments into a CommandLine, the
 * built program run as a child process, and startNetworkRole() acting on a CommandLine. The
 * parsing and program cases are table driven, while the two network cases fill a CommandLine by
 * hand and so do not depend on the parser. Each network case builds its own QQmlEngine, registers
 * the modules on it and takes the Net singleton from that engine's stack. Those cases use real
 * sockets, which is why the network check in initTestCase() has to come first.
 */
#include "../../support/netnamespace.h"

#include "app/core/settings/config.h"
#include "app/main/startup.h"
#include "zel/net/net.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QCommandLineParser>
#include <QProcess>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>

// The main program's command line: what it asks for, what the program prints and how it ends
// for help, version and errors, and the network role it puts the instance in.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs these slots by name: parse_data() fills the table and parse() runs once per
    // row. Renaming one without the other leaves the case without its data.
    void parse_data();
    void parse();
    void program_data();
    void program();
    void listenWinsAndAllowedPeersComeFirst();
    void connectWithoutPortUsesInstancePort();
};

// The instance network's fixed port is this test's alone in a network namespace of its own.
void tst_CommandLine::initTestCase()
{
    // Qt Test runs initTestCase() before the other slots, and runs none of them if it fails or
    // skips.
    ZTEST_REQUIRE_OWN_NETWORK();
}

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("listen");
    QTest::addColumn<bool>("connect");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("positional");

    // The URL expected whenever --connect is absent, so connectUrl is filled in even when no
    // connection is asked for.
    const QString local = QStringLiteral("zel://localhost");
    QTest::newRow("nothing") << QStringList {} << false << false << local << QStringList {};
    QTest::newRow("-l") << QStringList { "-l" } << true << false << local << QStringList {};
    QTest::newRow("--listen") << QStringList { "--listen" } << true << false << local
                              << QStringList {};
    QTest::newRow("-c url") << QStringList { "-c", "zel://10.1.2.3:4000" } << false << true
                            << "zel://10.1.2.3:4000" << QStringList {};
    QTest::newRow("--connect=url") << QStringList { "--connect=zel://plant" } << false << true
                                   << "zel://plant" << QStringList {};
    // Parsing reports both flags and keeps the URL; which one wins is settled later, in
    // startNetworkRole().
    QTest::newRow("both") << QStringList { "--connect", "zel://plant", "--listen" } << true
                          << true << "zel://plant" << QStringList {};
    // The option between the two files is taken out, and the files keep the order typed rather
    // than being sorted.
    QTest::newRow("projects in order")
            << QStringList { "b.zelp", "-l", "a.zelp" } << true << false << local
            << QStringList { "b.zelp", "a.zelp" };
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, listen);
    QFETCH(bool, connect);
    QFETCH(QString, url);
    QFETCH(QStringList, positional);

    QCommandLineParser parser;
    // QCommandLineParser takes the first entry for the program's name and skips it. Without this,
    // the "-l" row would lose its only option.
    arguments.prepend(QStringLiteral("zel"));
    const CommandLine commandLine = parseCommandLine(parser, arguments);
    QCOMPARE(commandLine.listen, listen);
    QCOMPARE(commandLine.connect, connect);
    QCOMPARE(commandLine.connectUrl, QUrl(url));
    QCOMPARE(commandLine.positionalArguments, positional);
    QCOMPARE(parser.applicationDescription(), QStringLiteral("Orvane Tessel ZEL"));
}

void tst_CommandLine::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Pieces that must each occur somewhere in standard output; an empty list checks nothing.
    QTest::addColumn<QStringList>("out");
    // A piece of standard error; when empty, that stream is not checked at all.
    QTest::addColumn<QString>("err");

    QTest::newRow("help") << QStringList { "--help" } << 0
                          << QStringList { "Orvane Tessel ZEL", "--listen, -l",
                                           "Start a server", "--connect, -c <url>",
                                           "Connect to a server <url>", "project",
                                           "ZEL Project File to open", "-v, --version" }
                          << QString();
    // The version number is spelled out here, so this row has to follow when the program's version
    // changes.
    QTest::newRow("version") << QStringList { "--version" } << 0 << QStringList { "ZEL 1.14.21" }
                             << QString();
    QTest::newRow("unknown option") << QStringList { "--bogus" } << 1 << QStringList {}
                                    << QStringLiteral("Unknown option 'bogus'.");
    QTest::newRow("connect without value") << QStringList { "--connect" } << 1 << QStringList {}
                                           << QStringLiteral("Missing value after '--connect'.");
}

void tst_CommandLine::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);

    // These end before any engine exists: nothing else of the program runs, and no display is
    // needed (a terminal without X or Wayland, no platform named).
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
        environment.remove(QString::fromLatin1(name));
    // Has to precede start(), since a running child keeps the environment it was given.
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZEL_PROGRAM), arguments);
    // Also false when the program could not be started, so a wrong path fails here and not at the
    // output checks.
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    for (const QString &text : std::as_const(out))
        QVERIFY2(output.contains(text), qPrintable(text + QStringLiteral(" in:\n") + output));
    if (!err.isEmpty())
        QVERIFY2(errors.contains(err), qPrintable(errors));
}

void tst_CommandLine::listenWinsAndAllowedPeersComeFirst()
{
    QQmlEngine engine;
    registerQmlModules(engine);
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(&engine);
    auto *config = stack->instance<Config>("app.core", "Config");
    auto *net = stack->instance<zel::Net>("zel.net", "Net");
    const QStringList allowed { QStringLiteral("10.20.0.0/16") };
    config->setAllowedNetClients(allowed);
    // Reachable from other machines, the server makes its TLS certificate: here, not in the
    // account's own folder.
    QTemporaryDir tlsFolder;
    net->setTlsFolder(tlsFolder.path());

    // The server takes its allowed peers before it accepts anybody.
    QStringList allowedWhenServing;
    // Records the list at the moment the signal arrives. Were the peers set only after the server
    // started, the recorded list would still be the earlier one and the comparison below would
    // fail.
    connect(net, &zel::Net::serverRunningChanged, this,
            [&] { allowedWhenServing = net->allowedNetClients(); });

    CommandLine commandLine;
    commandLine.listen = true;
    commandLine.connect = true;
    commandLine.connectUrl = QUrl(QStringLiteral("zel://127.0.0.1:11778"));
    startNetworkRole(commandLine, net, config);

    QVERIFY(net->serverRunning());
    QVERIFY(!net->connectedToHost());
    QCOMPARE(net->role(), zel::Net::Server);
    QCOMPARE(allowedWhenServing, allowed);
    // A loopback peer is not among them now: the installation's list replaced the default.
    QVERIFY(!net->isPeerAllowed(QHostAddress::LocalHost));
    // Stopped here, while the list captured by the lambda above still exists for any signal this
    // sends.
    net->stopServer();
}

void tst_CommandLine::connectWithoutPortUsesInstancePort()
{
    QTcpServer server;
    // "localhost" may resolve to either loopback address.
    QVERIFY2(server.listen(QHostAddress::Any, 11777), qPrintable(server.errorString()));
    QQmlEngine engine;
    registerQmlModules(engine);
    auto *net = zel::QmlSingletonStack::get(&engine)->instance<zel::Net>("zel.net", "Net");

    CommandLine commandLine;
    commandLine.connect = true;
    commandLine.connectUrl = QUrl(QString::fromLatin1(kDefaultConnectUrl));
    // The client role is started with a null Config, so a change that makes connecting read it
    // must change this call too.
    startNetworkRole(commandLine, net, nullptr);

    // The host name is looked up on the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 30000);
    QTcpSocket *peer = server.nextPendingConnection();
    QVERIFY(peer);
    // The server can see the connection before the client side has noticed it, hence another wait.
    // The peer sends nothing back, so the state does not depend on a reply.
    QTRY_VERIFY(net->connectedToHost());
    QCOMPARE(net->role(), zel::Net::Client);
    net->disconnectFromHost();
}

// The class is declared in a source file, so the moc output is included below to supply its
// meta-object.
QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
