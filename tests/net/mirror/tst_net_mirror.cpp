#include "../nettestsupport.h"

#include "nethost/nethost.h"

#include "zel/net/netclient.h"

#include <QProcess>

using namespace zel;
using ztest::NetHost;
using ztest::RawPeer;

namespace {

// The serving instance in a process of its own, reporting what happens to its model.
class ServingProcess
{
public:
    ServingProcess()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(NETHOST_PATH), {QStringLiteral("--listen")});
    }
    ~ServingProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits for the line `text` among the host's reports (those seen before count as well).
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
    void command(const QByteArray &line) { m_process.write(line + '\n'); }
    void quit()
    {
        command("quit");
        m_process.waitForFinished(5000);
    }
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

class tst_NetMirror : public QObject
{
    Q_OBJECT

private slots:
    void clientMirrorsServer();
};

void tst_NetMirror::clientMirrorsServer()
{
    ServingProcess server;
    QVERIFY2(server.waitFor("listening"), server.errors().constData());
    const quint16 port = server.port();
    QVERIFY(port != 0);

    // This process is the client: it loads the served model and mirrors its states.
    NetHost client;
    QSignalSpy loaded(&client, &NetHost::modelLoaded);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] Connected to: "));
    client.net.connectToHost(QUrl(QStringLiteral("zel://localhost:%1").arg(port)));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    QCOMPARE(client.net.role(), Net::Client);
    Parameter *flow = client.parameter("Flow");
    Parameter *mode = client.parameter("Mode");
    Program *dosing = client.program("Dosing");
    QVERIFY(flow && mode && dosing);
    QTRY_COMPARE(mode->value(), QVariant(QVariantList {1.0, 2.0}));

    // A write on the client takes effect on the server and comes back in an "update"; locally
    // nothing changes before that.
    QSignalSpy flowValues(flow, &Parameter::valueChanged);
    flow->assignValue(3.5);
    QCOMPARE(flow->value(), QVariant(1.5));
    QVERIFY(server.waitFor("value Flow 3.5"));
    QTRY_COMPARE(flow->value(), QVariant(3.5));
    QCOMPARE(flowValues.count(), 1);

    // Changes made on the server arrive too.
    server.command("set Level 7");
    QVERIFY(server.waitFor("value Level 7"));
    QTRY_COMPARE(client.parameter("Level")->value(), QVariant(7.0));

    // Program commands travel the same way, and the state comes back.
    dosing->start(0, {}, {2, 3});
    QVERIFY(!dosing->running());
    QVERIFY(server.waitFor("program Dosing 1 0"));
    QTRY_VERIFY(dosing->running());
    dosing->pause();
    QTRY_VERIFY(dosing->paused());
    QVERIFY(server.waitFor("program Dosing 1 1"));

    // A second client sees the same states; its pushes do not reach the server's model.
    RawPeer peer;
    QVERIFY(peer.connectTo(port, QHostAddress::LocalHost));
    peer.send({{"@c", "poll"}});
    const QJsonArray states = peer.next().value("data").toArray();
    QCOMPARE(states.size(), 5);
    QCOMPARE(states.at(0)["v"], QJsonValue(3.5));

    // The server going away ends the connection; the mirrored model stays.
    QTest::ignoreMessage(QtWarningMsg, "[remote-client] The remote host closed the connection");
    server.quit();
    QTRY_VERIFY(!client.net.connectedToHost());
    QCOMPARE(client.net.role(), Net::Standalone);
    QCOMPARE(client.parameter("Flow")->value(), QVariant(3.5));
}

QTEST_GUILESS_MAIN(tst_NetMirror)
#include "tst_net_mirror.moc"
