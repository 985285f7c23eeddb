#include "../../support/netnamespace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One running main program with a home of its own; collects everything it logs.
class Instance
{
public:
    // `machineConfig`, where given, is the installation's configuration file.
    explicit Instance(const QStringList &arguments, const QByteArray &machineConfig = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        if (!machineConfig.isEmpty()) {
            const QString folder = m_home.filePath(QStringLiteral("etc/Orvane Tessel/ZEL"));
            QDir().mkpath(folder);
            QFile config(folder + QStringLiteral("/config.json"));
            if (!config.open(QIODevice::WriteOnly) || config.write(machineConfig) < 0)
                qFatal("Cannot write the configuration");
            environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_home.filePath("etc"));
        }
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(ZEL_PROGRAM), arguments);
    }

    ~Instance()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }

    bool logged(const QString &text)
    {
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log.contains(text);
    }

    // How often `text` was logged so far.
    qsizetype count(const QString &text)
    {
        logged(text);
        return m_log.count(text);
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    // Ends the program at once, as a crash or `kill -9` would: it closes nothing itself.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    const QString &log() const { return m_log; }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_log;
};

bool serverAccepts()
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, 11777);
    return probe.waitForConnected(1000);
}

} // namespace

// Two main programs on this machine: one serves, the other connects without naming a port and
// mirrors the served project without anybody asking: its window loads the mirrored entries.
class tst_TwoInstances : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clientMirrorsTheServedProject();
    void clientFindsAKilledServerAgain();
};

// The instance network's fixed port is this test's alone in a network namespace of its own.
void tst_TwoInstances::initTestCase()
{
    ZTEST_REQUIRE_OWN_NETWORK();
}

void tst_TwoInstances::clientMirrorsTheServedProject()
{
    Instance server({ QStringLiteral("--listen") });
    QTRY_VERIFY_WITH_TIMEOUT(server.logged(QStringLiteral("Orvane Tessel ZEL 1.14.21 / Qt")),
                             60000);
    QTRY_VERIFY_WITH_TIMEOUT(serverAccepts(), 30000);

    Instance client({ QStringLiteral("--connect"), QStringLiteral("zel://localhost") });
    QTRY_VERIFY2_WITH_TIMEOUT(client.logged(QStringLiteral("[net] Connected to:")),
                              qPrintable(client.log()), 60000);
    // The server answers the client's own request with its project; the client loads it.
    QTRY_VERIFY2_WITH_TIMEOUT(server.logged(QStringLiteral("{\"@c\":\"model_update\"")),
                              qPrintable(server.log()), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(client.logged(QStringLiteral("{\"@c\":\"model_update\"")),
                              qPrintable(client.log()), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(client.logged(QStringLiteral("[units] load project")),
                              qPrintable(client.log()), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(client.logged(QStringLiteral("[project] ...done")),
                              qPrintable(client.log()), 60000);
    QVERIFY2(!client.logged(QStringLiteral("model_update ignored")), qPrintable(client.log()));
    QVERIFY(server.running());
    QVERIFY(client.running());
}

// The server killed outright and started again: a client whose installation has the reconnect
// setting on tries again by itself, connects to the new server and mirrors its project.
void tst_TwoInstances::clientFindsAKilledServerAgain()
{
    auto server = std::make_unique<Instance>(QStringList { QStringLiteral("--listen") });
    QTRY_VERIFY_WITH_TIMEOUT(serverAccepts(), 60000);
    Instance client({ QStringLiteral("--connect"), QStringLiteral("zel://localhost") },
                    R"({"netReconnect": true})");
    const QString connected = QStringLiteral("[net] Connected to:");
    const QString mirrored = QStringLiteral("{\"@c\":\"model_update\"");
    QTRY_VERIFY2_WITH_TIMEOUT(client.count(mirrored) == 1, qPrintable(client.log()), 60000);
    QCOMPARE(client.count(connected), 1);

    server->kill();
    QTRY_VERIFY2_WITH_TIMEOUT(client.logged(QStringLiteral("[net] reconnecting to localhost")),
                              qPrintable(client.log()), 30000);
    QVERIFY(client.running());
    server = std::make_unique<Instance>(QStringList { QStringLiteral("--listen") });
    QTRY_VERIFY2_WITH_TIMEOUT(client.count(connected) == 2, qPrintable(client.log()), 90000);
    QTRY_VERIFY2_WITH_TIMEOUT(client.count(mirrored) == 2, qPrintable(client.log()), 60000);
    QVERIFY(server->running());
    QVERIFY(client.running());
}

QTEST_GUILESS_MAIN(tst_TwoInstances)
#include "tst_twoinstances.moc"
