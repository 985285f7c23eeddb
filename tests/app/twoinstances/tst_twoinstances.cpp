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
    explicit Instance(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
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

    bool running() const { return m_process.state() == QProcess::Running; }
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
    void clientMirrorsTheServedProject();
};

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

QTEST_GUILESS_MAIN(tst_TwoInstances)
#include "tst_twoinstances.moc"
