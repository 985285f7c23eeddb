#include "../paramtestsupport.h"

#include "zel/core/param/httppersistenceprovider.h"
#include "zel/serialize/jsoncontext.h"

#include <QHash>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace zel;

namespace {

// A small HTTP/1.1 service on 127.0.0.1 with a free port. It records every request (request
// line, headers, body) and answers from a table keyed by path; unknown paths get 200 with "{}".
// It also counts the connections that are still open, so a test can see a client hang up.
class LoopbackServer : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body = "{}";
        QByteArray extraHeaders;
        bool hold = false;        // answer only when released
        bool silent = false;      // accept and never answer
        qint64 declaredLength = -1; // announce another length than sent, then close
    };
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray requestLine;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    LoopbackServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                m_open.insert(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, this,
                                 [this, socket] { m_open.remove(socket); });
            }
        });
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    }

    QUrl baseUrl() const { return QUrl(QString("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    quint16 port() const { return m_server.serverPort(); }
    qsizetype openConnections() const { return m_open.size(); }
    void close() { m_server.close(); }

    void answer(const QByteArray &path, const Answer &answer) { m_answers.insert(path, answer); }
    void releaseHeld()
    {
        const auto held = std::exchange(m_held, {});
        for (const auto &[socket, answer] : held)
            respond(socket, answer);
    }

    QList<Request> requests;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        request.requestLine = lines.first().trimmed();
        const QList<QByteArray> parts = request.requestLine.split(' ');
        request.method = parts.value(0);
        request.path = parts.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.clear();
        requests.append(request);
        const Answer answer = m_answers.value(request.path, Answer());
        if (answer.silent)
            return;
        if (answer.hold)
            m_held.append({socket, answer});
        else
            respond(socket, answer);
    }

    void respond(QTcpSocket *socket, const Answer &answer)
    {
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        const qint64 length = answer.declaredLength >= 0 ? answer.declaredLength : answer.body.size();
        response += "Content-Length: " + QByteArray::number(length) + "\r\n";
        response += answer.extraHeaders;
        response += "Connection: close\r\n\r\n";
        response += answer.body;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_open;
    QList<std::pair<QTcpSocket *, Answer>> m_held;
};

QVariant waitFor(const QFuture<QVariant> &future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 10000))
        return QStringLiteral("<timeout>");
    return future.resultCount() ? future.result() : QStringLiteral("<no result>");
}

// The requests the provider has under way: its network replies live until their answer has been
// handled, so none left means every request has ended and nothing else is on its way.
qsizetype inFlight(const HttpPersistenceProvider &provider)
{
    return provider.findChildren<QNetworkReply *>().size();
}

// Waits until the provider has no request under way; false when that does not happen.
bool settles(const HttpPersistenceProvider &provider)
{
    return QTest::qWaitFor([&] { return inFlight(provider) == 0; }, 10000);
}

} // namespace

class tst_HttpPersistence : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void store_data();
    void store();
    void nameIsOneSegment_data();
    void nameIsOneSegment();
    void load_data();
    void load();
    void loadWithoutListener();
    void storeFailuresLoggedPerEpisode();
    void serverThatNeverAnswers();
    void onePutPerNameInFlight();
    void redirectsAreNotFollowed();
    void hugeAnswerIsRefused();
    void loadsCancelledOnDestruction();
    void persistedParameterEndToEnd();
};

void tst_HttpPersistence::store_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("double") << QVariant(12.5) << QByteArray(R"({"raw":12.5})");
    QTest::newRow("invalid") << QVariant() << QByteArray(R"({"raw":null})");
    QTest::newRow("text") << QVariant("on") << QByteArray(R"({"raw":"on"})");
    QTest::newRow("bool") << QVariant(true) << QByteArray(R"({"raw":true})");
    QTest::newRow("list") << QVariant(QVariantList {1, "a"}) << QByteArray(R"({"raw":[1,"a"]})");
    QTest::newRow("map") << QVariant(QVariantMap {{"k", 2}}) << QByteArray(R"({"raw":{"k":2}})");
}

void tst_HttpPersistence::store()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, body);
    LoopbackServer server;
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    provider.storeParameter("Flow", value);
    QTRY_COMPARE(server.requests.count(), 1);
    const auto &request = server.requests.first();
    QCOMPARE(request.requestLine, QByteArray("PUT /parameter/Flow HTTP/1.1"));
    QCOMPARE(request.body, body);
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("host"), QString("127.0.0.1:%1").arg(server.port()).toLatin1());
}

void tst_HttpPersistence::nameIsOneSegment_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("space") << "a b" << QByteArray("/parameter/a%20b");
    QTest::newRow("slash") << "a/b" << QByteArray("/parameter/a%2Fb");
    QTest::newRow("question mark") << "a?b" << QByteArray("/parameter/a%3Fb");
    QTest::newRow("hash and percent") << "#1%" << QByteArray("/parameter/%231%25");
    QTest::newRow("dot dot") << ".." << QByteArray("/parameter/..");
    QTest::newRow("umlaut") << QString::fromUtf8("Füll") << QByteArray("/parameter/F%C3%BCll");
}

void tst_HttpPersistence::nameIsOneSegment()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    LoopbackServer server;
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    QCOMPARE(provider.parameterUrl(name).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), path);
    if (name == "..")
        return; // the network layer normalises such paths; the URL itself keeps the segment
    waitFor(provider.loadParameter(name));
    QCOMPARE(server.requests.count(), 1);
    QCOMPARE(server.requests.first().requestLine, "GET " + path + " HTTP/1.1");
    QVERIFY(server.requests.first().body.isEmpty());
}

void tst_HttpPersistence::load_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("declaredLength");
    QTest::addColumn<QVariant>("result");
    const QVariant invalid;
    QTest::newRow("string") << 200 << QByteArray(R"({"raw": "text"})") << -1ll << QVariant("text");
    QTest::newRow("number") << 200 << QByteArray(R"({"raw": 4.25, "other": 1})") << -1ll << QVariant(4.25);
    QTest::newRow("null is a valid null") << 200 << QByteArray(R"({"raw": null})") << -1ll
                                          << QVariant::fromValue(nullptr);
    QTest::newRow("object") << 200 << QByteArray(R"({"raw": {"a": [1]}})") << -1ll
                            << QVariant(QVariantMap {{"a", QVariantList {1}}});
    QTest::newRow("no raw") << 200 << QByteArray("{}") << -1ll << invalid;
    QTest::newRow("empty body") << 200 << QByteArray() << -1ll << invalid;
    QTest::newRow("not JSON") << 200 << QByteArray("raw=5") << -1ll << invalid;
    QTest::newRow("array") << 200 << QByteArray("[1, 2]") << -1ll << invalid;
    QTest::newRow("500 with HTML") << 500 << QByteArray("<html><body>Internal error</body></html>") << -1ll
                                   << invalid;
    QTest::newRow("404 with JSON: status not examined") << 404 << QByteArray(R"({"raw": 1})") << -1ll
                                                        << QVariant(1);
    QTest::newRow("not UTF-8") << 200 << QByteArray("{\"raw\": \"\xff\xfe\"}") << -1ll << invalid;
    QTest::newRow("truncated JSON") << 200 << QByteArray(R"({"raw": [1, 2)") << -1ll << invalid;
    QTest::newRow("connection closed early") << 200 << QByteArray(R"({"raw": 1})") << 500ll << invalid;
}

void tst_HttpPersistence::load()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, declaredLength);
    QFETCH(QVariant, result);
    LoopbackServer server;
    LoopbackServer::Answer answer;
    answer.status = status;
    answer.body = body;
    answer.declaredLength = declaredLength;
    server.answer("/parameter/Flow", answer);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    const QVariant loaded = waitFor(provider.loadParameter("Flow"));
    QCOMPARE(loaded.isValid(), result.isValid());
    QCOMPARE(loaded, result);
}

void tst_HttpPersistence::loadWithoutListener()
{
    QUrl unused;
    {
        LoopbackServer server;
        unused = server.baseUrl();
    }
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(unused);
    QVERIFY(!waitFor(provider.loadParameter("Flow")).isValid());
}

void tst_HttpPersistence::storeFailuresLoggedPerEpisode()
{
    LoopbackServer server;
    LoopbackServer::Answer failing;
    failing.status = 500;
    failing.body = "<html/>";
    server.answer("/parameter/A", failing);
    server.answer("/parameter/B", failing);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::HttpPersistenceProvider::storeParameter Storing parameter values failed, first for \"A\""));
    // Each answer is handled (and logged or not) before the next store is made.
    provider.storeParameter("A", 1);
    QVERIFY(settles(provider));
    provider.storeParameter("B", 2); // same episode: silent
    QVERIFY(settles(provider));

    QTest::ignoreMessage(QtInfoMsg, "zel::HttpPersistenceProvider::storeParameter Storing parameter values works again");
    provider.storeParameter("C", 3);
    QVERIFY(settles(provider));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed, first for \"B\""));
    provider.storeParameter("B", 4); // a new episode
    QVERIFY(settles(provider));
    QCOMPARE(server.requests.count(), 4);
}

void tst_HttpPersistence::serverThatNeverAnswers()
{
    LoopbackServer server;
    LoopbackServer::Answer silent;
    silent.silent = true;
    server.answer("/parameter/Flow", silent);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    provider.setTransferTimeout(150);
    const QFuture<QVariant> future = provider.loadParameter("Flow");
    QVERIFY(!waitFor(future).isValid());
    QCOMPARE(server.requests.count(), 1);
}

void tst_HttpPersistence::onePutPerNameInFlight()
{
    LoopbackServer server;
    LoopbackServer::Answer held;
    held.hold = true;
    server.answer("/parameter/A", held);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    provider.storeParameter("A", 1);
    provider.storeParameter("A", 2);
    provider.storeParameter("B", 9); // other names are not held back
    provider.storeParameter("A", 3);
    QCOMPARE(inFlight(provider), 2); // the second A waits in the provider, not on the wire
    QTRY_COMPARE(server.requests.count(), 2);
    QCOMPARE(server.requests.at(0).body, QByteArray(R"({"raw":1})"));
    QCOMPARE(server.requests.at(1).body, QByteArray(R"({"raw":9})"));
    QTRY_COMPARE(inFlight(provider), 1); // B is answered, A is held
    QCOMPARE(server.requests.count(), 2);

    server.releaseHeld();
    QTRY_COMPARE(server.requests.count(), 3);
    QCOMPARE(server.requests.at(2).path, QByteArray("/parameter/A"));
    QCOMPARE(server.requests.at(2).body, QByteArray(R"({"raw":3})")); // the newest; 2 was never sent
    server.releaseHeld();
    QVERIFY(settles(provider));
    QCOMPARE(server.requests.count(), 3);
}

void tst_HttpPersistence::redirectsAreNotFollowed()
{
    LoopbackServer server;
    LoopbackServer::Answer redirect;
    redirect.status = 302;
    redirect.body.clear();
    redirect.extraHeaders = "Location: " + server.baseUrl().toEncoded() + "/parameter/Other\r\n";
    server.answer("/parameter/Flow", redirect);
    LoopbackServer::Answer other;
    other.body = R"({"raw": 5})";
    server.answer("/parameter/Other", other);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    QVERIFY(!waitFor(provider.loadParameter("Flow")).isValid());
    QVERIFY(settles(provider));
    QCOMPARE(server.requests.count(), 1);
}

void tst_HttpPersistence::hugeAnswerIsRefused()
{
    LoopbackServer server;
    LoopbackServer::Answer huge;
    huge.body = R"({"raw": ")" + QByteArray(HttpPersistenceProvider::MaxAnswerSize + 1024, 'x') + R"("})";
    server.answer("/parameter/Flow", huge);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^zel::HttpPersistenceProvider::loadParameter Answer too large, ignored:"));
    QVERIFY(!waitFor(provider.loadParameter("Flow")).isValid());
}

void tst_HttpPersistence::loadsCancelledOnDestruction()
{
    LoopbackServer server;
    LoopbackServer::Answer held;
    held.hold = true;
    server.answer("/parameter/Flow", held);
    auto provider = std::make_unique<HttpPersistenceProvider>(nullptr, nullptr);
    provider->setBaseUrl(server.baseUrl());
    const QFuture<QVariant> future = provider->loadParameter("Flow");
    provider->storeParameter("Flow", 1);
    QTRY_COMPARE(server.requests.count(), 2);
    QCOMPARE(server.openConnections(), 2);
    provider.reset();
    QVERIFY(future.isFinished());
    QVERIFY(future.isCanceled());
    // Nothing of the provider lives on to take a late answer: it hung up on both requests.
    QTRY_COMPARE(server.openConnections(), 0);
    QCOMPARE(server.requests.count(), 2);
    QCOMPARE(future.resultCount(), 0);
}

void tst_HttpPersistence::persistedParameterEndToEnd()
{
    LoopbackServer server;
    LoopbackServer::Answer stored;
    stored.body = R"({"raw": 33.5})";
    server.answer("/parameter/Level", stored);
    ztest::CoreFixture f;
    auto *provider = new HttpPersistenceProvider(&f.persistence, nullptr);
    provider->setBaseUrl(server.baseUrl());
    f.persistence.setPersistenceProvider(provider);

    JsonContext context(&f.factories);
    Parameter p(&f.context);
    context.fromJson(&p, QJsonDocument::fromJson(R"({"name": "Level", "persisted": true, "raw": 1})").object());
    QTRY_COMPARE(p.value(), QVariant(33.5));
    QCOMPARE(p.raw(), QVariant(33.5));

    p.assignValue(40.0);
    QTRY_COMPARE(server.requests.count(), 2);
    QCOMPARE(server.requests.at(1).requestLine, QByteArray("PUT /parameter/Level HTTP/1.1"));
    QCOMPARE(server.requests.at(1).body, QByteArray(R"({"raw":40})"));
}

QTEST_GUILESS_MAIN(tst_HttpPersistence)
#include "tst_httppersistence.moc"
