#include "../nettestsupport.h"

#include "nethost/nethost.h"

#include "zel/net/netserver.h"
#include "zel/net/nettls.h"
#include "zel/serialize/timebase.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace zel;
using ztest::NetHost;
using ztest::TestClock;
using ztest::RawPeer;

namespace {

// What openssl prints for `arguments`; `ok` tells whether it ended well.
QByteArray openssl(const QStringList &arguments, bool *ok = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    const bool ended = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    if (ok)
        *ok = ended;
    if (!ended) {
        qWarning().noquote() << "openssl" << arguments.join(' ') << "failed:"
                             << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

// "AB:CD:…" as openssl reads it from the PEM certificate file.
QString opensslFingerprint(const QString &certificateFile)
{
    const QByteArray out = openssl({"x509", "-in", certificateFile, "-noout", "-fingerprint",
                                    "-sha256"});
    return QString::fromLatin1(out.trimmed()).section('=', 1);
}

// A self-signed RSA pair made by openssl, PEM files in `folder`, named `name`.crt and .key.
bool makePair(const QString &folder, const QString &name)
{
    bool ok = false;
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             "/CN=" + name, "-keyout", folder + "/" + name + ".key", "-out",
             folder + "/" + name + ".crt"},
            &ok);
    return ok;
}

int modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// A serving NetHost on a free loopback port that runs TLS, its pair in a folder of its own.
struct TlsServer
{
    explicit TlsServer(bool tls = true)
    {
        host.net.setTlsFolder(folder.path());
        host.net.setTlsOnLoopback(tls);
    }
    bool start(quint16 port = 0)
    {
        Net::setTestServerPort(port);
        host.net.startServer();
        Net::resetTestServerPort();
        return host.net.serverRunning();
    }
    QString url() const { return QStringLiteral("zel://127.0.0.1:%1").arg(host.net.serverPort()); }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(host.net.serverPort()); }

    QTemporaryDir folder;
    NetHost host;
};

// A station: a client NetHost with its accepted fingerprints in a folder of its own.
struct Station
{
    explicit Station(bool tls = true)
    {
        host.net.setTlsFolder(folder.path());
        host.net.setTlsOnLoopback(tls);
    }
    QString store() const { return NetTls::knownServersPath(folder.path()); }

    QTemporaryDir folder;
    NetHost host;
};

} // namespace

class tst_NetTls : public QObject
{
    Q_OBJECT

private slots:
    void serverTransportFollowsAllowList_data();
    void serverTransportFollowsAllowList();
    void generatedCertificate();
    void certificateFiles_data();
    void certificateFiles();
    void fingerprintAcceptedThenChangedRefused();
    void refusedFingerprintKeepsNothing();
    void plainPeerRefused();
    void opensslClient();
    void tlsClientAgainstPlainServer();
    void silentServerEndsTheAttempt();
    void undecidedCertificateOutlastsTheDeadline();
};

void tst_NetTls::serverTransportFollowsAllowList_data()
{
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<bool>("tlsOnLoopback");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("stationHost");
    QTest::addColumn<bool>("stationTls");

    QTest::newRow("loopback") << NetAllowList::defaultEntries() << false << false << "127.0.0.1"
                              << false;
    QTest::newRow("loopback, tls asked") << NetAllowList::defaultEntries() << true << true
                                         << "localhost" << true;
    QTest::newRow("lan") << QStringList {"127.0.0.1", "198.51.100.0/24"} << false << true
                         << "127.0.0.1" << true;
    QTest::newRow("remote host") << NetAllowList::defaultEntries() << false << false
                                 << "plant.example" << true;
    QTest::newRow("remote address") << NetAllowList::defaultEntries() << false << false
                                    << "192.0.2.20" << true;
    QTest::newRow("localhost") << NetAllowList::defaultEntries() << false << false << "LocalHost"
                               << false;
    QTest::newRow("ipv6 loopback") << NetAllowList::defaultEntries() << false << false << "::1"
                                   << false;
}

// The allow-list decides: a server that admits anybody beyond loopback runs TLS, and so does a
// client of that installation; to another machine a client always asks for TLS.
void tst_NetTls::serverTransportFollowsAllowList()
{
    QFETCH(QStringList, allowed);
    QFETCH(bool, tlsOnLoopback);
    QFETCH(bool, tls);
    QFETCH(QString, stationHost);
    QFETCH(bool, stationTls);

    TlsServer server(tlsOnLoopback);
    server.host.net.setAllowedNetClients(allowed);
    QVERIFY(server.start());
    QCOMPARE(server.host.net.server()->usesTls(), tls);
    QCOMPARE(server.host.net.serverFingerprint().isEmpty(), !tls);
    QCOMPARE(server.host.net.clientNeedsTls(stationHost), stationTls);
    QCOMPARE(QFile::exists(NetTls::generatedKeyPath(server.folder.path())), tls);
}

// The first TLS listen makes a self-signed pair: the key for its owner alone, a fingerprint as
// openssl reads it from the file, logged; the next listen takes the same pair.
void tst_NetTls::generatedCertificate()
{
    TlsServer server;
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] listening on .*\\(TLS\\)$"));
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression("^\\[net\\] TLS certificate SHA-256 fingerprint: "
                                            "([0-9A-F]{2}:){31}[0-9A-F]{2}$"));
    QVERIFY(server.start());
    const QString certificate = NetTls::generatedCertificatePath(server.folder.path());
    const QString key = NetTls::generatedKeyPath(server.folder.path());
    QCOMPARE(modeOf(key), 0600);
    QCOMPARE(modeOf(certificate), 0644);
    const QString fingerprint = server.host.net.serverFingerprint();
    QCOMPARE(fingerprint, opensslFingerprint(certificate));
    bool keyRead = false;
    openssl({"pkey", "-in", key, "-noout"}, &keyRead);
    QVERIFY(keyRead);
    QVERIFY(QString::fromLatin1(openssl({"x509", "-in", certificate, "-noout", "-subject"}))
                    .contains("ZEL instance network"));

    const QByteArray keyBytes = contents(key);
    server.host.net.stopServer();
    QVERIFY(server.host.net.serverFingerprint().isEmpty());
    QVERIFY(server.start());
    QCOMPARE(server.host.net.serverFingerprint(), fingerprint);
    QCOMPARE(contents(key), keyBytes);
}

void tst_NetTls::certificateFiles_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("problem");

    QTest::newRow("installation pair") << "a.crt" << "a.key" << "";
    QTest::newRow("certificate alone") << "a.crt" << "" << "named together; only the certificate";
    QTest::newRow("key alone") << "" << "a.key" << "named together; only the key";
    QTest::newRow("key missing") << "a.crt" << "none.key" << "none.key: No such file";
    QTest::newRow("foreign key") << "a.crt" << "b.key" << "b.key is not the key of the certificate";
    QTest::newRow("not a certificate") << "a.key" << "a.key" << "a.key: not a PEM certificate";
    QTest::newRow("not a key") << "a.crt" << "a.crt" << "a.crt: not a PEM private key";
    QTest::newRow("generated pair without key") << "-" << "" << "instance-network-certificate.pem "
                                                                "is there without";
}

// The installation's pair is used as it is; a pair that cannot serve stops the listen with a
// line that says why, and no file changes.
void tst_NetTls::certificateFiles()
{
    QFETCH(QString, certificate);
    QFETCH(QString, key);
    QFETCH(QString, problem);

    QTemporaryDir files;
    QVERIFY(makePair(files.path(), "a"));
    QVERIFY(makePair(files.path(), "b"));
    TlsServer server;
    auto path = [&](const QString &name) {
        return name.isEmpty() ? QString() : files.filePath(name);
    };
    if (certificate == "-") {
        // A pair made here before, whose key went.
        QVERIFY(server.start());
        server.host.net.stopServer();
        QVERIFY(QFile::remove(NetTls::generatedKeyPath(server.folder.path())));
    } else {
        server.host.net.setTlsFiles(path(certificate), path(key));
    }
    const QStringList names {"a.crt", "a.key", "b.crt", "b.key"};
    QList<QByteArray> before;
    for (const QString &name : names)
        before.append(contents(files.filePath(name)));
    const QByteArray generatedBefore =
            contents(NetTls::generatedCertificatePath(server.folder.path()));

    if (!problem.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[net\\] listen failed: .*"
                                                + QRegularExpression::escape(problem)));
    }
    QCOMPARE(server.start(), problem.isEmpty());
    if (problem.isEmpty())
        QCOMPARE(server.host.net.serverFingerprint(), opensslFingerprint(files.filePath("a.crt")));
    else
        QVERIFY(server.host.net.serverFingerprint().isEmpty());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(contents(files.filePath(names.at(i))), before.at(i));
    QCOMPARE(contents(NetTls::generatedCertificatePath(server.folder.path())), generatedBefore);
    QCOMPARE(QFile::exists(NetTls::generatedKeyPath(server.folder.path())), false);
}

// A station shows a new server's fingerprint and goes on only once it is accepted, then knows
// it; a server whose certificate changed is refused, naming both fingerprints, and the store
// keeps the accepted one.
void tst_NetTls::fingerprintAcceptedThenChangedRefused()
{
    TlsServer server;
    QVERIFY(server.start());
    const QString first = server.host.net.serverFingerprint();
    Station station;
    QSignalSpy pending(&station.host.net, &Net::pendingFingerprintChanged);
    QSignalSpy refused(&station.host.net, &Net::connectionRefused);

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("not accepted here yet, SHA-256 "
                                                       "fingerprint " + first));
    station.host.net.connectToHost(QUrl(server.url()));
    QTRY_COMPARE(station.host.net.pendingFingerprint(), first);
    QCOMPARE(station.host.net.pendingServer(), server.server());
    // Nothing of the plant moves while the person decides: no client connection asks for it.
    QVERIFY(!station.host.net.connectedToHost());
    QVERIFY(!station.host.net.client());
    QCOMPARE(station.host.net.role(), Net::Standalone);
    QTRY_COMPARE(server.host.net.server()->connections().size(), 1);
    QVERIFY(!QFile::exists(station.store()));

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] accepted the certificate"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] Connected to: "));
    station.host.net.acceptFingerprint();
    QVERIFY(station.host.net.connectedToHost());
    QVERIFY(station.host.net.pendingFingerprint().isEmpty());
    QCOMPARE(modeOf(station.store()), 0600);
    QCOMPARE(NetTls::knownFingerprint(station.store(), server.server()), first);
    // The protocol runs inside as it does over plain TCP.
    QSignalSpy loaded(&station.host, &NetHost::modelLoaded);
    QVERIFY(loaded.wait(5000));

    // Known from now on: no question.
    station.host.net.disconnectFromHost();
    pending.clear();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] Connected to: "));
    station.host.net.connectToHost(QUrl(server.url()));
    QTRY_VERIFY(station.host.net.connectedToHost());
    QCOMPARE(pending.count(), 0);
    station.host.net.disconnectFromHost();

    // The server gets a new pair on the same port.
    const quint16 port = server.host.net.serverPort();
    server.host.net.stopServer();
    QVERIFY(QFile::remove(NetTls::generatedKeyPath(server.folder.path())));
    QVERIFY(QFile::remove(NetTls::generatedCertificatePath(server.folder.path())));
    QVERIFY(server.start(port));
    const QString second = server.host.net.serverFingerprint();
    QVERIFY(second != first);
    const QByteArray store = contents(station.store());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[net\\] Refused the server "
                                            + QRegularExpression::escape(server.server())
                                            + ": its certificate's SHA-256 fingerprint is "
                                            + second + ", but the one accepted for it is "
                                            + first));
    station.host.net.connectToHost(QUrl(server.url()));
    QTRY_COMPARE(refused.count(), 1);
    QVERIFY(refused.at(0).at(0).toString().contains(first));
    QVERIFY(refused.at(0).at(0).toString().contains(second));
    QVERIFY(!station.host.net.connectedToHost());
    QCOMPARE(pending.count(), 0);
    QCOMPARE(contents(station.store()), store);
    QTRY_COMPARE(server.host.net.server()->connections().size(), 0);
}

void tst_NetTls::refusedFingerprintKeepsNothing()
{
    TlsServer server;
    QVERIFY(server.start());
    Station station;
    station.host.net.connectToHost(QUrl(server.url()));
    QTRY_VERIFY(!station.host.net.pendingFingerprint().isEmpty());
    QTRY_COMPARE(server.host.net.server()->connections().size(), 1);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] refused the certificate of "));
    station.host.net.refuseFingerprint();
    QVERIFY(station.host.net.pendingFingerprint().isEmpty());
    QVERIFY(!station.host.net.connectedToHost());
    QCOMPARE(station.host.net.role(), Net::Standalone);
    QVERIFY(!QFile::exists(station.store()));
    QTRY_COMPARE(server.host.net.server()->connections().size(), 0);

    // The server going away while the question is open ends it as well.
    station.host.net.connectToHost(QUrl(server.url()));
    QTRY_VERIFY(!station.host.net.pendingFingerprint().isEmpty());
    server.host.net.stopServer();
    QTRY_VERIFY(station.host.net.pendingFingerprint().isEmpty());
    QVERIFY(!station.host.net.connectedToHost());
}

// A plain peer of a TLS server gets one line that names TLS and is closed; a station that asks
// in plain TCP says why it was refused.
void tst_NetTls::plainPeerRefused()
{
    TlsServer server;
    QVERIFY(server.start());
    RawPeer peer;
    QTest::ignoreMessage(QtWarningMsg, "[net] refused peer 127.0.0.1: it speaks plain TCP, this "
                                       "server takes TLS only");
    QVERIFY(peer.connectTo(server.host.net.serverPort()));
    peer.send({{"@c", "identify"}});
    const QJsonObject refusal = peer.next();
    QCOMPARE(refusal.value("@c").toString(), QStringLiteral("tls_required"));
    QVERIFY(refusal.value("reason").toString().contains("TLS"));
    QTRY_COMPARE(peer.socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(peer.lines.size(), 1);
    QTRY_COMPARE(server.host.net.server()->connections().size(), 0);

    Station station(false);
    QSignalSpy refused(&station.host.net, &Net::connectionRefused);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] Connected to: "));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[net\\] The server 127.0.0.1:\\d+ "
                                                          "takes TLS connections only"));
    station.host.net.connectToHost(QUrl(server.url()));
    QTRY_COMPARE(refused.count(), 1);
    QTRY_VERIFY(!station.host.net.connectedToHost());
}

// openssl's own client as the station: it sees the server's certificate, and the protocol
// answers inside.
void tst_NetTls::opensslClient()
{
    TlsServer server;
    QVERIFY(server.start());
    QProcess client;
    QByteArray out;
    connect(&client, &QProcess::readyReadStandardOutput, this,
            [&] { out += client.readAllStandardOutput(); });
    client.start("openssl", {"s_client", "-connect", server.server(), "-showcerts"});
    QVERIFY(client.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(out.contains("Verify return code"), 10000);
    const qsizetype begin = out.indexOf("-----BEGIN CERTIFICATE-----");
    const qsizetype end = out.indexOf("-----END CERTIFICATE-----");
    QVERIFY(begin >= 0 && end > begin);
    const QSslCertificate seen(out.mid(begin, end + 25 - begin), QSsl::Pem);
    QCOMPARE(NetTls::fingerprint(seen), server.host.net.serverFingerprint());
    QCOMPARE(NetTls::fingerprint(seen),
             opensslFingerprint(NetTls::generatedCertificatePath(server.folder.path())));
    QTRY_COMPARE(server.host.net.server()->connections().size(), 1);

    client.write("{\"@c\":\"identify\"}\n");
    QTRY_VERIFY_WITH_TIMEOUT(out.contains("\"protocol_version\":1"), 10000);
    client.closeWriteChannel();
    QTRY_COMPARE(server.host.net.server()->connections().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 10000);
}

// A station that asks a plain server for TLS says so; the server closes it with a warning.
void tst_NetTls::tlsClientAgainstPlainServer()
{
    TlsServer server(false);
    QVERIFY(server.start());
    QVERIFY(!server.host.net.server()->usesTls());
    Station station;
    QSignalSpy refused(&station.host.net, &Net::connectionRefused);
    QTest::ignoreMessage(QtWarningMsg, "[net] refused peer 127.0.0.1: it opens TLS, this server "
                                       "runs plain TCP");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[net\\] The server 127.0.0.1:\\d+ did not answer "
                                            "in TLS \\(.+\\): it runs plain TCP"));
    station.host.net.connectToHost(QUrl(server.url()));
    QTRY_COMPARE(refused.count(), 1);
    QVERIFY(refused.at(0).at(0).toString().contains("stations and server are upgraded together"));
    QVERIFY(!station.host.net.connectedToHost());
    QVERIFY(station.host.net.pendingFingerprint().isEmpty());
    QTRY_COMPARE(server.host.net.server()->connections().size(), 0);
}

// A peer that takes the connection and never answers the handshake: the attempt ends after ten
// seconds of the monotonic clock, not a moment before; an attempt to connect again then waits
// its turn of the back-off.
void tst_NetTls::silentServerEndsTheAttempt()
{
    TestClock clock;
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> taken;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            taken.append(socket);
    });
    Station station;
    station.host.net.setAutoReconnect(true);
    const QString server = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    const QString failure = "[net] Connection failure: " + server + " did not answer within 10 s";

    station.host.net.connectToHost(QUrl("zel://" + server));
    QTRY_COMPARE(taken.size(), 1);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    clock.advance(Net::ConnectDeadline - 0.25);
    station.host.net.checkLinks();
    QTRY_COMPARE(taken.at(0)->state(), QAbstractSocket::ConnectedState);
    QVERIFY(!station.host.net.connectedToHost());

    QTest::ignoreMessage(QtWarningMsg, qPrintable(failure));
    clock.advance(0.25);
    station.host.net.checkLinks();
    QTRY_COMPARE(taken.at(0)->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!station.host.net.connectedToHost());
    // The person's own connection is not tried again by itself.
    QCOMPARE(station.host.net.reconnectDue(), -1.0);
    QVERIFY(!station.host.net.reconnecting());

    QVERIFY(station.host.net.reconnect());
    QTRY_COMPARE(taken.size(), 2);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(failure));
    clock.advance(Net::ConnectDeadline);
    station.host.net.checkLinks();
    QCOMPARE(station.host.net.reconnectDue(), clock.seconds + Net::FirstReconnectDelay);
    QVERIFY(station.host.net.reconnecting());
    station.host.net.setAutoReconnect(false);
    qDeleteAll(taken);
}

// The certificate's question waits for the person however long they take.
void tst_NetTls::undecidedCertificateOutlastsTheDeadline()
{
    TestClock clock;
    TlsServer server;
    QVERIFY(server.start());
    Station station;
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("not accepted here yet"));
    station.host.net.connectToHost(QUrl(server.url()));
    QTRY_VERIFY(!station.host.net.pendingFingerprint().isEmpty());
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    clock.advance(10 * Net::ConnectDeadline);
    station.host.net.checkLinks();
    QVERIFY(!station.host.net.pendingFingerprint().isEmpty());

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] accepted the certificate"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] Connected to: "));
    station.host.net.acceptFingerprint();
    QVERIFY(station.host.net.connectedToHost());
    QSignalSpy loaded(&station.host, &NetHost::modelLoaded);
    QVERIFY(loaded.wait(5000));
    station.host.net.disconnectFromHost();
}

QTEST_GUILESS_MAIN(tst_NetTls)
#include "tst_net_tls.moc"
