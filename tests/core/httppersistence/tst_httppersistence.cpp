/*
 * Drives an HttpPersistenceProvider against an HTTP server running in the same process and checks
 * both ends: what arrived on the wire and what the caller got back. Most tests follow one path:
 * register an answer for a request path, point the provider at the server's base URL, store or
 * load a parameter, wait in the event loop, then compare server.requests. Stores hand nothing
 * back, so they are judged by the recorded requests and the log, while loads are judged by their
 * future. Many tests run once for an ordinary name and once for "..", with the same expectations
 * for both.
 */
#include "../paramtestsupport.h"

#include "zel/core/param/httppersistenceprovider.h"
#include "zel/serialize/jsoncontext.h"

#include "httpresponder/httpresponder.h"

#include <QHash>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;

namespace {

using LoopbackServer = HttpResponder;

// Failures come back as valid strings on purpose. Many tests expect an invalid QVariant, and
// returning one for a load that never ended would let them pass.
QVariant waitFor(const QFuture<QVariant> &future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 10000))
        return QStringLiteral("<timeout>");
    // A future can finish without holding a result, for instance after being cancelled, and
    // result() may only be called when there is one.
    return future.resultCount() ? future.result() : QStringLiteral("<no result>");
}

// The requests the provider has under way: its network replies live until their answer has been
// handled, so none left means every request has ended and nothing else is on its way.
qsizetype inFlight(const HttpPersistenceProvider &provider)
{
    // findChildren() searches recursively, so replies parented to a child object of the provider
    // count as well as its direct children.
    return provider.findChildren<QNetworkReply *>().size();
}

// Waits until the provider has no request under way; false when that does not happen.
bool settles(const HttpPersistenceProvider &provider)
{
    // The condition is tested before any waiting, so this returns at once when nothing is under
    // way. A test must therefore have started its request before calling it.
    return QTest::qWaitFor([&] { return inFlight(provider) == 0; }, 10000);
}

// An ordinary name, and one that Qt's URL handling would resolve away: the provider sends the
// second on its own connection, and both must behave alike.
void addNameColumns()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("path");
}

// Pairs each name with the path expected on the request line: ".." has to arrive as %2E%2E. The
// list is static, so the reference handed out stays valid for the loops over it.
const QList<std::pair<QString, QByteArray>> &namesAndPaths()
{
    static const QList<std::pair<QString, QByteArray>> names {
        { "Flow", "/parameter/Flow" }, { "..", "/parameter/%2E%2E" } };
    return names;
}

// Serves as the whole data function of the tests that need no further columns. They fetch "name",
// and "path" where they register an answer or check the request.
void addNameRows()
{
    addNameColumns();
    for (const auto &[name, path] : namesAndPaths())
        QTest::newRow(qPrintable(name)) << name << path;
}

} // namespace

// Qt Test calls the private slots in the order declared here and runs X once for each row that
// X_data adds. Each test builds its own server and provider, so no state passes from one row to
// the next.
class tst_HttpPersistence : public QObject
{
    Q_OBJECT

private slots:
    // init() runs before each row, which renews the pattern for every run. From then on a warning
    // fails the test unless ignoreMessage() announced it, so tests without such a call also check
    // that the provider stays quiet.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void store_data();
    void store();
    void nameIsOneSegment_data();
    void nameIsOneSegment();
    void load_data();
    void load();
    void brokenAnswer_data();
    void brokenAnswer();
    void loadWithoutListener_data() { addNameRows(); }
    void loadWithoutListener();
    void storeFailuresLoggedPerEpisode_data();
    void storeFailuresLoggedPerEpisode();
    void serverThatNeverAnswers_data() { addNameRows(); }
    void serverThatNeverAnswers();
    void onePutPerNameInFlight();
    void redirectsAreNotFollowed_data() { addNameRows(); }
    void redirectsAreNotFollowed();
    void hugeAnswerIsRefused_data() { addNameRows(); }
    void hugeAnswerIsRefused();
    void loadsCancelledOnDestruction_data() { addNameRows(); }
    void loadsCancelledOnDestruction();
    void persistedParameterEndToEnd();
};

// Pairs a value with the exact bytes of the PUT body: compact JSON with the value under "raw", so
// a change in spacing shows up too.
void tst_HttpPersistence::store_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("double") << QVariant(12.5) << QByteArray(R"({"raw":12.5})");
    // An invalid QVariant is still stored, as JSON null, and not skipped.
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
    // storeParameter() returns before the request has reached the server, so the count is polled
    // while the event loop runs. The reference taken next is good only as long as no further
    // request is recorded.
    QTRY_COMPARE(server.requests.count(), 1);
    const auto &request = server.requests.first();
    QCOMPARE(request.requestLine, QByteArray("PUT /parameter/Flow HTTP/1.1"));
    QCOMPARE(request.body, body);
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("host"), QString("127.0.0.1:%1").arg(server.port()).toLatin1());
}

// Each row gives a name, the text appended to the server's address, and the exact path expected on
// the request line. Whatever the name contains, it must stay a single segment after "parameter/".
void tst_HttpPersistence::nameIsOneSegment_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("plain") << "Flow" << "" << QByteArray("/parameter/Flow");
    QTest::newRow("space") << "a b" << "" << QByteArray("/parameter/a%20b");
    // Left bare, the slash would split the name into two segments and the question mark would
    // begin the query, so both have to be percent-encoded.
    QTest::newRow("slash") << "a/b" << "" << QByteArray("/parameter/a%2Fb");
    QTest::newRow("question mark") << "a?b" << "" << QByteArray("/parameter/a%3Fb");
    QTest::newRow("hash and percent") << "#1%" << "" << QByteArray("/parameter/%231%25");
    QTest::newRow("umlaut") << QString::fromUtf8("Füll") << "" << QByteArray("/parameter/F%C3%BCll");
    QTest::newRow("empty") << "" << "" << QByteArray("/parameter/");
    // URL normalisation removes the segments "." and "..", so these two are sent with encoded
    // dots. The following rows show that other names with dots are left as they are.
    QTest::newRow("dot") << "." << "" << QByteArray("/parameter/%2E");
    QTest::newRow("dot dot") << ".." << "" << QByteArray("/parameter/%2E%2E");
    QTest::newRow("three dots") << "..." << "" << QByteArray("/parameter/...");
    QTest::newRow("leading dot") << ".a" << "" << QByteArray("/parameter/.a");
    QTest::newRow("dot dot slash") << "../x" << "" << QByteArray("/parameter/..%2Fx");
    // A percent sign in a name is plain text and becomes %25, so "%2e" travels as "%252e". That
    // keeps it distinct from the name ".", which travels as "%2E".
    QTest::newRow("encoded dot") << "%2e" << "" << QByteArray("/parameter/%252e");
    QTest::newRow("encoded dot dot") << "%2E%2E" << "" << QByteArray("/parameter/%252E%252E");
    QTest::newRow("plain under a base path") << "Flow" << "/svc/" << QByteArray("/svc/parameter/Flow");
    QTest::newRow("dot dot under a base path") << ".." << "/svc/" << QByteArray("/svc/parameter/%2E%2E");
    // The base path is itself resolved, "/a/../svc" to "/svc", while the encoded dot of the name
    // survives. The missing slash at the end of the base makes no difference.
    QTest::newRow("dot under a base path") << "." << "/a/../svc" << QByteArray("/svc/parameter/%2E");
    // A query of the base stays the query, after the name.
    QTest::newRow("query on the host")
            << "Note" << "?apikey=k1" << QByteArray("/parameter/Note?apikey=k1");
    // Escapes in the base's query must pass through untouched: a decoded %2B would be a bare plus
    // sign, which many servers read as a space.
    QTest::newRow("query under a base path")
            << "Note" << "/base/?apikey=a%2Bb&x=%3F%2F"
            << QByteArray("/base/parameter/Note?apikey=a%2Bb&x=%3F%2F");
    QTest::newRow("name with a question mark, query")
            << "a?b" << "/base?k=1" << QByteArray("/base/parameter/a%3Fb?k=1");
    QTest::newRow("dot dot, query")
            << ".." << "/base?apikey=k1" << QByteArray("/base/parameter/%2E%2E?apikey=k1");
    // A fragment is never part of an HTTP request, so "#top" is dropped while "?k=1" stays.
    QTest::newRow("query and fragment")
            << "Note" << "/base?k=1#top" << QByteArray("/base/parameter/Note?k=1");
}

// Sends a PUT and then a GET for the same name and requires the same path in both, so that a
// stored value can be found again by a load.
void tst_HttpPersistence::nameIsOneSegment()
{
    QFETCH(QString, name);
    QFETCH(QString, basePath);
    QFETCH(QByteArray, path);
    LoopbackServer server;
    // Only this path answers with the name: a load that returns it reached that resource.
    LoopbackServer::Answer stored;
    // The answer holds the name itself, so the loaded value differs from row to row and cannot be
    // mistaken for the stored 1.
    stored.body = QJsonDocument(QJsonObject {{"raw", name}}).toJson(QJsonDocument::Compact);
    server.answer(path, stored);
    HttpPersistenceProvider provider(nullptr, nullptr);
    // The base path is joined as text and parsed afterwards, so a query or fragment in it becomes
    // that part of the base URL and not a piece of its path.
    provider.setBaseUrl(QUrl(server.baseUrl().toString() + basePath));
    // With scheme and authority removed, the path and the query remain. The fragment is not
    // removed here, so parameterUrl() has to leave it out itself.
    if (name != "." && name != "..") // a QUrl cannot hold these as encoded dots
        QCOMPARE(provider.parameterUrl(name).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority
                                                       | QUrl::NormalizePathSegments),
                 path);

    provider.storeParameter(name, 1);
    // The PUT has to be finished before the load starts. Otherwise the two could arrive in either
    // order, and the positions 0 and 1 used below would not be fixed.
    QVERIFY(settles(provider));
    QCOMPARE(waitFor(provider.loadParameter(name)), QVariant(name));
    QVERIFY(settles(provider));
    QCOMPARE(server.requests.count(), 2);
    const auto &put = server.requests.at(0);
    QCOMPARE(put.requestLine, "PUT " + path + " HTTP/1.1");
    QCOMPARE(put.body, QByteArray(R"({"raw":1})"));
    QCOMPARE(put.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(put.headers.value("host"), QString("127.0.0.1:%1").arg(server.port()).toLatin1());
    const auto &get = server.requests.at(1);
    QCOMPARE(get.requestLine, "GET " + path + " HTTP/1.1");
    QVERIFY(get.body.isEmpty());
    QCOMPARE(get.headers.value("host"), QString("127.0.0.1:%1").arg(server.port()).toLatin1());
}

// Crosses 15 answers with the two names, giving 30 rows. A load yields the value under "raw" if
// the body is a complete JSON object holding that key, and an invalid QVariant otherwise.
void tst_HttpPersistence::load_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("declaredLength");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QVariant>("result");
    struct Case
    {
        const char *tag;
        int status;
        QByteArray body;
        qint64 declaredLength;
        bool chunked;
        QVariant result;
    };
    // Stands for "nothing loaded". It differs from QVariant::fromValue(nullptr), a valid value
    // that stands for a JSON null the service really sent.
    const QVariant invalid;
    // The status plays no part: the 500 row yields nothing because HTML is not JSON, while the 404
    // row yields its 1. In "connection closed early" the 10-byte body is good JSON, but 500 bytes
    // were declared, so it must be refused as incomplete.
    const QList<Case> cases {
        { "string", 200, R"({"raw": "text"})", -1, false, QVariant("text") },
        { "number", 200, R"({"raw": 4.25, "other": 1})", -1, false, QVariant(4.25) },
        { "null is a valid null", 200, R"({"raw": null})", -1, false, QVariant::fromValue(nullptr) },
        { "object", 200, R"({"raw": {"a": [1]}})", -1, false,
          QVariant(QVariantMap {{"a", QVariantList {1}}}) },
        { "no raw", 200, "{}", -1, false, invalid },
        { "empty body", 200, QByteArray(), -1, false, invalid },
        { "not JSON", 200, "raw=5", -1, false, invalid },
        { "array", 200, "[1, 2]", -1, false, invalid },
        { "500 with HTML", 500, "<html><body>Internal error</body></html>", -1, false, invalid },
        { "404 with JSON: status not examined", 404, R"({"raw": 1})", -1, false, QVariant(1) },
        { "not UTF-8", 200, "{\"raw\": \"\xff\xfe\"}", -1, false, invalid },
        { "truncated JSON", 200, R"({"raw": [1, 2)", -1, false, invalid },
        { "connection closed early", 200, R"({"raw": 1})", 500, false, invalid },
        { "chunked", 200, R"({"raw": 2.5})", -1, true, QVariant(2.5) },
        { "chunked and empty", 200, QByteArray(), -1, true, invalid },
    };
    for (const auto &[name, path] : namesAndPaths()) {
        for (const Case &c : cases) {
            QTest::addRow("%s: %s", qPrintable(name), c.tag)
                    << name << path << c.status << c.body << c.declaredLength << c.chunked
                    << c.result;
        }
    }
}

void tst_HttpPersistence::load()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, declaredLength);
    QFETCH(bool, chunked);
    QFETCH(QVariant, result);
    LoopbackServer server;
    LoopbackServer::Answer answer;
    answer.status = status;
    answer.body = body;
    answer.declaredLength = declaredLength;
    answer.chunked = chunked;
    server.answer(path, answer);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    const QVariant loaded = waitFor(provider.loadParameter(name));
    // Checks validity by itself, so that "nothing loaded" and a loaded null are told apart
    // whatever the comparison of the two values makes of them.
    QCOMPARE(loaded.isValid(), result.isValid());
    QCOMPARE(loaded, result);
    // Exactly one request, so an unusable answer does not make the provider ask again.
    QCOMPARE(server.requests.count(), 1);
    QCOMPARE(server.requests.first().path, path);
}

// Holds answers written out byte by byte, for breakage that the status, body and length fields of
// a normal answer cannot express.
void tst_HttpPersistence::brokenAnswer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QVariant>("result");
    // Begins with a header, so it has to follow a status line or other headers. The 10 matches the
    // length of the body {"raw": 1}.
    const QByteArray ok = "Content-Length: 10\r\n\r\n{\"raw\": 1}";
    // The oversized chunk length has 18 hex digits, or 72 bits, more than a 64-bit integer holds.
    // The endless cases never send the empty line that closes the headers: one is a single line of
    // over 100 KiB, the other 20000 short lines, 120000 bytes in all.
    const QList<std::pair<const char *, QByteArray>> answers {
        { "not HTTP", "SSH-2.0-OpenSSH\r\n\r\n" },
        { "no status code", "HTTP/1.1 OK\r\n" + ok },
        { "chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" },
        { "chunk size too large",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\nx" },
        { "endless header", "HTTP/1.1 200 OK\r\nX: " + QByteArray(100 * 1024, 'x') },
        { "endless headers", "HTTP/1.1 200 OK\r\n" + QByteArray("X: 1\r\n").repeated(20000) },
    };
    // What Qt makes of these is its own affair; the provider's own reading must end the load.
    for (const auto &[tag, raw] : answers)
        QTest::addRow("..: %s", tag) << QString("..") << QByteArray("/parameter/%2E%2E") << raw
                                     << QVariant();
    // These answers are odd but readable, so unlike the rows above they run for both names and
    // must yield the 1 they carry.
    for (const auto &[name, path] : namesAndPaths()) {
        // Read as Qt reads them: a line without a name is skipped, a length that is no number
        // leaves the answer to end with the connection.
        QTest::addRow("%s: interim answer first", qPrintable(name))
                << name << path << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" + ok)
                << QVariant(1);
        QTest::addRow("%s: header without colon", qPrintable(name))
                << name << path << QByteArray("HTTP/1.1 200 OK\r\nBroken\r\n" + ok) << QVariant(1);
        QTest::addRow("%s: negative length", qPrintable(name))
                << name << path
                << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n{\"raw\": 1}")
                << QVariant(1);
    }
}

// Whatever the service sends, the load ends, with nothing or with what a valid answer held.
void tst_HttpPersistence::brokenAnswer()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, raw);
    QFETCH(QVariant, result);
    LoopbackServer server;
    LoopbackServer::Answer answer;
    answer.raw = raw;
    server.answer(path, answer);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    // Has to stay below the 10000 that waitFor() allows. An answer that never completes is then
    // ended by the provider, with an invalid value, before waitFor() gives up and returns its
    // "<timeout>" text.
    provider.setTransferTimeout(2000);
    QCOMPARE(waitFor(provider.loadParameter(name)), result);
    // The load's future being finished is not enough: the reply behind it has to be gone as well.
    QVERIFY(settles(provider));
}

void tst_HttpPersistence::loadWithoutListener()
{
    QUrl unused;
    {
        // The server lives just long enough to be given a port. Once the block ends nobody listens
        // there, so the connection attempt fails.
        LoopbackServer server;
        unused = server.baseUrl();
    }
    QFETCH(QString, name);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(unused);
    // No message is announced in this test, so a load that finds no server has to fail without a
    // warning.
    QVERIFY(!waitFor(provider.loadParameter(name)).isValid());
}

void tst_HttpPersistence::storeFailuresLoggedPerEpisode_data()
{
    addNameColumns();
    QTest::newRow("A") << "A" << QByteArray("/parameter/A");
    QTest::newRow("..") << ".." << QByteArray("/parameter/%2E%2E");
}

// An episode runs from the first failed store to the next one that succeeds, whatever the names.
// Four stores walk through it: a failure that warns, a silent failure, a success that reports
// recovery, and a failure that warns again.
void tst_HttpPersistence::storeFailuresLoggedPerEpisode()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    LoopbackServer server;
    LoopbackServer::Answer failing;
    failing.status = 500;
    failing.body = "<html/>";
    server.answer(path, failing);
    server.answer("/parameter/B", failing);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());

    // Has to be set up before the store that triggers it, and the test fails if the message never
    // comes. The name is escaped because the dots of ".." would otherwise match any two
    // characters; the logged URL shows them unencoded.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::HttpPersistenceProvider::storeParameter Storing parameter values failed, first for \"" + QRegularExpression::escape(name)
                                            + "\" Error: \"Error transferring http://127.0.0.1:\\d+/parameter/" + QRegularExpression::escape(name)
                                            + " - server replied: Status\"$"));
    // Each answer is handled (and logged or not) before the next store is made.
    provider.storeParameter(name, 1);
    QVERIFY(settles(provider));
    // Nothing is announced here, so a second warning would fail the test through the pattern set
    // in init().
    provider.storeParameter("B", 2); // same episode: silent
    QVERIFY(settles(provider));

    QTest::ignoreMessage(QtInfoMsg, "zel::HttpPersistenceProvider::storeParameter Storing parameter values works again");
    // No failing answer is registered for "C", so this store succeeds and ends the episode.
    provider.storeParameter("C", 3);
    QVERIFY(settles(provider));

    // "B" failed silently before and is now named as the first, which shows that the success
    // started the bookkeeping afresh.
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
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    server.answer(path, silent);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    // Short enough that the provider's own limit ends the load long before the 10000 of waitFor(),
    // whose text would count as a valid value.
    provider.setTransferTimeout(150);
    const QFuture<QVariant> future = provider.loadParameter(name);
    QVERIFY(!waitFor(future).isValid());
    // Running into the timeout does not lead to a second attempt.
    QCOMPARE(server.requests.count(), 1);
}

// While a PUT for a name is unanswered, further values for that name wait in the provider, and a
// newer one replaces an older one. The server holds back its answers for "A" so the test can look
// at the state in between.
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
    // The event loop has not run since the first store, so storeParameter() itself starts the
    // requests: one reply for "A" and one for "B".
    QCOMPARE(inFlight(provider), 2); // the second A waits in the provider, not on the wire
    QTRY_COMPARE(server.requests.count(), 2);
    QCOMPARE(server.requests.at(0).body, QByteArray(R"({"raw":1})"));
    QCOMPARE(server.requests.at(1).body, QByteArray(R"({"raw":9})"));
    QTRY_COMPARE(inFlight(provider), 1); // B is answered, A is held
    QCOMPARE(server.requests.count(), 2);

    // Answering the first PUT is what sends the waiting value. The path is still registered as
    // held, so this next answer is held too and needs a second release below.
    server.releaseHeld();
    QTRY_COMPARE(server.requests.count(), 3);
    QCOMPARE(server.requests.at(2).path, QByteArray("/parameter/A"));
    QCOMPARE(server.requests.at(2).body, QByteArray(R"({"raw":3})")); // the newest; 2 was never sent
    server.releaseHeld();
    QVERIFY(settles(provider));
    // Nothing was left waiting after the 3, so the last answer brings no further request.
    QCOMPARE(server.requests.count(), 3);
}

// The target of the redirect would answer with a good value. Following it would therefore show
// twice, as a valid result and as a second request.
void tst_HttpPersistence::redirectsAreNotFollowed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    LoopbackServer server;
    LoopbackServer::Answer redirect;
    redirect.status = 302;
    redirect.body.clear();
    // The line carries its own line break. The host and port are those of the running server, so
    // the target really exists.
    redirect.extraHeaders = "Location: " + server.baseUrl().toEncoded() + "/parameter/Other\r\n";
    server.answer(path, redirect);
    LoopbackServer::Answer other;
    other.body = R"({"raw": 5})";
    server.answer("/parameter/Other", other);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    QVERIFY(!waitFor(provider.loadParameter(name)).isValid());
    QVERIFY(settles(provider));
    QCOMPARE(server.requests.count(), 1);
}

void tst_HttpPersistence::hugeAnswerIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    LoopbackServer server;
    LoopbackServer::Answer huge;
    // The body is well-formed JSON, one long string that takes it just past MaxAnswerSize, so its
    // size is the only ground for refusing it.
    huge.body = R"({"raw": ")" + QByteArray(HttpPersistenceProvider::MaxAnswerSize + 1024, 'x') + R"("})";
    server.answer(path, huge);
    HttpPersistenceProvider provider(nullptr, nullptr);
    provider.setBaseUrl(server.baseUrl());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^zel::HttpPersistenceProvider::loadParameter Answer too large, ignored:"));
    QVERIFY(!waitFor(provider.loadParameter(name)).isValid());
}

// Destroys the provider while a load and a store are both unanswered. A caller holding the future
// must see it end, and not wait for a provider that is gone.
void tst_HttpPersistence::loadsCancelledOnDestruction()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    LoopbackServer server;
    LoopbackServer::Answer held;
    held.hold = true;
    server.answer(path, held);
    auto provider = std::make_unique<HttpPersistenceProvider>(nullptr, nullptr);
    provider->setBaseUrl(server.baseUrl());
    const QFuture<QVariant> future = provider->loadParameter(name);
    provider->storeParameter(name, 1);
    // Both requests must have reached the server before the provider goes. A load and a store for
    // the same name do not wait for each other, hence two connections.
    QTRY_COMPARE(server.requests.count(), 2);
    QCOMPARE(server.openConnections(), 2);
    provider.reset();
    // Checked without running the event loop in between, so the destruction itself has to cancel
    // and finish the future.
    QVERIFY(future.isFinished());
    QVERIFY(future.isCanceled());
    // Nothing of the provider lives on to take a late answer: it hung up on both requests.
    QTRY_COMPARE(server.openConnections(), 0);
    QCOMPARE(server.requests.count(), 2);
    QCOMPARE(future.resultCount(), 0);
}

// Runs a Parameter through the persistence layer: the stored value replaces the one from the
// configuration, and a later assignment is written back.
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
    // The configuration says 1 and the service holds 33.5. The stored value arrives later and
    // wins, which is why the comparison has to poll.
    context.fromJson(&p, QJsonDocument::fromJson(R"({"name": "Level", "persisted": true, "raw": 1})").object());
    QTRY_COMPARE(p.value(), QVariant(33.5));
    QCOMPARE(p.raw(), QVariant(33.5));

    p.assignValue(40.0);
    // The load was request 0, and request 1 has to be the PUT of 40. Had taking over 33.5 been
    // stored back, that PUT would stand here instead.
    QTRY_COMPARE(server.requests.count(), 2);
    QCOMPARE(server.requests.at(1).requestLine, QByteArray("PUT /parameter/Level HTTP/1.1"));
    // JSON has no separate type for floating point numbers, so 40.0 is written as 40.
    QCOMPARE(server.requests.at(1).body, QByteArray(R"({"raw":40})"));
}

QTEST_GUILESS_MAIN(tst_HttpPersistence)
#include "tst_httppersistence.moc"
