/*
 * Runs scripts and stored HTTP statements through an HttpClient against local servers and checks
 * results, requests on the wire, log messages and what reaches the project file. Each test gets
 * new programs, a client registered as "web", two responders and a Sink, the object to which
 * scripts hand their values. A program is started, given the Sink before its first slice, and then
 * run by the event loop until it stops; a request suspends its program, not the thread of the
 * test. Every warning has to be announced beforehand, or the test fails. Tests on secrets replace
 * the message handler for a while, to search everything logged.
 */
#include "../../automation/programtestsupport.h"

#include "httpresponder/httpresponder.h"
#include "zel/automation/userthread.h"
#include "zel/core/io/iodeadline.h"
#include "zel/core/param/httppersistenceprovider.h"
#include "zel/core/param/context.h"
#include "zel/core/script/propertybinding.h"
#include "zel/core/script/scriptengine.h"
#include "zel/crypto/scrambler.h"
#include "zel/drivers/db/dbconnection.h"
#include "zel/drivers/net/httpclient.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/secretproperties.h"
#include "zel/serialize/timebase.h"
#include "zel/utils/debuglogfile.h"
#include "zel/utils/debuglogmodel.h"

#include <QDir>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

using namespace zel;

namespace {

// Collects what a program's script hands it.
class Sink : public QObject
{
    Q_OBJECT

public:
    // Values are kept in call order, so the list also shows how far a script got: a trailing
    // 'after' means that the call before it returned and the script went on.
    Q_INVOKABLE void put(const QByteArray &value) { values.append(value); }
    QList<QByteArray> values;
};

using Check = std::function<void(const HttpResponder &main, const HttpResponder &other)>;

// One row of requests(): what the server answers at a path, the script call that asks for it, and
// what must come out in result, log and requests.
struct Case
{
    // Also selects the special set-ups in requests(), which tests for paths such as "/ab" and
    // "/exact".
    QByteArray path;
    HttpResponder::Answer answer;
    QString call;          // a call on the script's client "web"
    QByteArray expected;   // the call's result
    QList<std::pair<QtMsgType, QString>> messages; // patterns, in the order they come
    // May be empty; otherwise it runs after the program ended and sees the requests of both
    // servers.
    Check check;
};

// Test rows carry an index into this list instead of the Case itself, which is no type known to
// Qt's meta-object system. It points at a static list, so it stays valid after requests_data()
// returns.
const QList<std::pair<const char *, Case>> *s_cases = nullptr;

// An answer that asks for no credentials.
HttpResponder::Answer status(int code, const QByteArray &body = "{}")
{
    HttpResponder::Answer answer;
    answer.status = code;
    answer.body = body;
    return answer;
}

// An answer that is given only to this user and password; other requests are challenged for the
// realm "lab", the name the log pattern looks for.
HttpResponder::Answer basic(const QByteArray &user, const QByteArray &password)
{
    HttpResponder::Answer answer;
    answer.user = user;
    answer.password = password;
    answer.realm = "lab";
    answer.body = "secret data";
    return answer;
}

// Every message while set, instead of the test's own handler.
QStringList *s_captured = nullptr;
// The handler that was in place before capturingHandler; messages are passed on to it while no
// list is set.
QtMessageHandler s_testHandler = nullptr;

// Writes a line as "type category: text" with the type as a number, so that a test can tell a
// debug line from a warning by its first characters. Captured messages do not reach the test's
// handler, so warnings among them do not fail the test.
void capturingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (s_captured)
        s_captured->append(QStringLiteral("%1 %2: %3")
                                   .arg(QString::number(int(type)),
                                        QString::fromLatin1(context.category), text));
    else if (s_testHandler)
        s_testHandler(type, context, text);
}

} // namespace

// The members are rebuilt around every test and data row, so no request, connection or registered
// name carries over to the next.
class tst_HttpClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void otherSchemesAreRefused_data();
    void otherSchemesAreRefused();
    void stoppedWhileWaiting();
    void clientDeletedWhileWaiting();
    void programsWaitSideBySide();
    void statementsOfOtherMethodsSendNothing();
    void responseScriptSeesStatusAndError_data();
    void responseScriptSeesStatusAndError();
    void json();
    void scriptsReadNoStoredPassword();
    void secretsStayOutOfTheLog();
    void bindingSecretsStayOutOfTheLog();
    void plainHttpCredentials_data();
    void plainHttpCredentials();
    void plainHttpSettingOfStoredClients_data();
    void plainHttpSettingOfStoredClients();
    void serviceThatNeverAnswers_data();
    void serviceThatNeverAnswers();
    void requestTimeoutOfStoredClients_data();
    void requestTimeoutOfStoredClients();

private:
    // Starts a program with one EVAL of `script`; "Sink" is there before its first slice.
    Program *start(const QString &script);
    // Starts `program` with "Sink" in its engine before its first slice; false when it did not
    // start.
    bool startWithSink(Program *program);
    // Starts the script and waits up to ten seconds for the program to stop; false when it did not
    // start or did not stop in time.
    bool runToEnd(const QString &script);

    std::unique_ptr<programtest::Programs> m_programs;
    std::unique_ptr<HttpResponder> m_server;
    std::unique_ptr<HttpResponder> m_other;
    // A guarded pointer, since one test deletes the client itself; it then turns null and
    // cleanup() deletes nothing.
    QPointer<HttpClient> m_client;
    // Owned by the test and not by the script engines that see it.
    Sink *m_sink = nullptr;
    // Numbers the programs, so that two started in one test get different names.
    int m_programCount = 0;
};

void tst_HttpClient::init()
{
    // The pattern matches any text: an expected warning must be announced with ignoreMessage
    // before it comes, and one that is not announced fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    m_programs = std::make_unique<programtest::Programs>();
    m_server = std::make_unique<HttpResponder>();
    m_other = std::make_unique<HttpResponder>();
    QVERIFY(m_server->listening());
    QVERIFY(m_other->listening());
    // Uses the name registry of the programs' manager, through which Core.wrap('zel::HttpClient',
    // 'web') finds the client by its object name.
    m_client = new HttpClient(nullptr, m_programs->manager->nameRegistry());
    m_client->setObjectName(QStringLiteral("web"));
    m_client->setHost(m_server->baseUrl().toString());
    m_sink = new Sink;
}

void tst_HttpClient::cleanup()
{
    // The order follows who uses whom: the client goes before the manager whose registry it was
    // given, the programs go before the Sink their engines refer to, and the servers go last, when
    // nobody can send to them any more.
    delete m_client;
    m_programs.reset();
    delete m_sink;
    m_server.reset();
    m_other.reset();
}

Program *tst_HttpClient::start(const QString &script)
{
    Program *program = m_programs->program(QStringLiteral("p%1").arg(++m_programCount),
                                           { script });
    // Null tells the caller that the program did not start.
    return startWithSink(program) ? program : nullptr;
}

bool tst_HttpClient::startWithSink(Program *program)
{
    // This creates the program's thread and engine, but the script runs only from a later pass of
    // the event loop. That gap is what allows the global "Sink" to be set before the script needs
    // it.
    program->start(0);
    UserThread *thread = program->userThread();
    if (!thread)
        return false;
    QJSEngine *js = thread->engine()->jsEngine();
    js->globalObject().setProperty(QStringLiteral("Sink"), js->newQObject(m_sink));
    // newQObject() hands an object without a parent to the JavaScript garbage collector. Taking
    // the ownership back keeps an engine from deleting the Sink, which the test reads afterwards
    // and several programs may share.
    QJSEngine::setObjectOwnership(m_sink, QJSEngine::CppOwnership);
    return true;
}

bool tst_HttpClient::runToEnd(const QString &script)
{
    Program *program = start(script);
    if (!program)
        return false;
    // Watching for the signal only after the start is early enough, because the program does not
    // run until wait() turns the event loop.
    QSignalSpy stopped(program, &Program::stopped);
    return stopped.wait(10000);
}

void tst_HttpClient::requests_data()
{
    QTest::addColumn<int>("index");
    // Static, because requests() reads the cases long after this function has returned; cleared so
    // that a second call does not append them twice.
    static QList<std::pair<const char *, Case>> cases;
    cases.clear();
    // Patterns for the log lines a request produces. A case lists as many as it expects, and each
    // entry accounts for one message.
    const auto succeeded = std::pair { QtInfoMsg, QStringLiteral("^Request succeeded: ") };
    const auto failed = std::pair { QtWarningMsg, QStringLiteral("^Request failed: ") };
    const auto challenged = std::pair { QtWarningMsg, QStringLiteral("^Authentication required \"lab\"$") };
    const auto plainSent = std::pair { QtWarningMsg, QStringLiteral("^HTTP client web: Sends its "
                                                                    "password unencrypted ") };

    // The whole header is one text with U+001C between the lines. A line counts only if it has
    // exactly one colon: "X-One:1" is sent, "X-Time:12:00" with two colons and "NoColon" with none
    // are dropped. The blank in "X-Two: two" stays part of the value. The doubled backslash leaves
    // the escape for JavaScript to resolve.
    cases.append({ "full header, get",
                   { "/a", status(200, "hello"),
                     "get('/a', 'X-One:1\\u001cX-Two: two\\u001cX-Time:12:00\\u001cNoColon\\u001c', '')",
                     "hello", { succeeded },
                     [](const HttpResponder &s, const HttpResponder &) {
                         const auto &r = s.requests.constFirst();
                         QCOMPARE(r.method, QByteArray("GET"));
                         QCOMPARE(r.rawHeaders.value("x-one"), QByteArray("1"));
                         QCOMPARE(r.rawHeaders.value("x-two"), QByteArray(" two"));
                         QVERIFY(!r.headers.contains("x-time"));
                         QVERIFY(!r.headers.contains("nocolon"));
                         QVERIFY(r.body.isEmpty());
                     } } });
    // With name and value as separate arguments nothing is split, so the colon in "v:1" survives,
    // unlike in the joined form above. A GET may carry a body too.
    cases.append({ "one header, get with a body",
                   { "/b", status(200, "ok"), "get('/b', 'X-Key', 'v:1', 'payload')", "ok",
                     { succeeded },
                     [](const HttpResponder &s, const HttpResponder &) {
                         const auto &r = s.requests.constFirst();
                         QCOMPARE(r.method, QByteArray("GET"));
                         QCOMPARE(r.rawHeaders.value("x-key"), QByteArray("v:1"));
                         QCOMPARE(r.body, QByteArray("payload"));
                     } } });
    // The single-header form also sets Content-Type, which the request then carries unchanged.
    cases.append({ "one header, post",
                   { "/p", status(200, "done"),
                     "post('/p', 'Content-Type', 'text/plain', 'data')", "done", { succeeded },
                     [](const HttpResponder &s, const HttpResponder &) {
                         const auto &r = s.requests.constFirst();
                         QCOMPARE(r.method, QByteArray("POST"));
                         QCOMPARE(r.headers.value("content-type"), QByteArray("text/plain"));
                         QCOMPARE(r.body, QByteArray("data"));
                     } } });
    // Nothing is added on the script's behalf: without a content type in the header text, none is
    // sent, although the body looks like JSON.
    cases.append({ "full header, post without a content type",
                   { "/q", status(200, "done"), "post('/q', 'Accept:*/*', '{\"a\":1}')", "done",
                     { succeeded },
                     [](const HttpResponder &s, const HttpResponder &) {
                         const auto &r = s.requests.constFirst();
                         QCOMPARE(r.method, QByteArray("POST"));
                         QVERIFY(!r.headers.contains("content-type"));
                         QCOMPARE(r.rawHeaders.value("accept"), QByteArray("*/*"));
                         QCOMPARE(r.body, QByteArray("{\"a\":1}"));
                     } } });
    // requests() sets the host to the server's address plus "/a"; joined with "b" this gives
    // "/ab", so the two parts are put together as they stand.
    cases.append({ "url joined without a slash",
                   { "/ab", status(200, "joined"), "get('b', '', '')", "joined", { succeeded },
                     {} } });
    // On a failure the script gets an empty result and not the body "nope" that came with the
    // status.
    cases.append({ "404", { "/missing", status(404, "nope"), "get('/missing', '', '')", "",
                            { failed }, {} } });
    // The result is empty here too, but the request counts as a success; only the log tells the
    // two apart.
    cases.append({ "empty body", { "/empty", status(200, ""), "get('/empty', '', '')", "",
                                   { succeeded }, {} } });
    // The first request goes out without credentials and the second answers the challenge, hence
    // two requests, of which the last must carry the authorization.
    cases.append({ "credentials accepted",
                   { "/auth", basic("ann", "s3cret"), "get('/auth', '', '')", "secret data",
                     { challenged, plainSent, succeeded },
                     [](const HttpResponder &s, const HttpResponder &) {
                         QCOMPARE(s.requests.size(), 2);
                         QVERIFY(s.requests.last().headers.contains("authorization"));
                     } } });
    // The password is offered once; the second challenge ends the request instead of starting
    // another round. The note on the unencrypted password comes only once.
    cases.append({ "credentials refused",
                   { "/auth", basic("ann", "other"), "get('/auth', '', '')", "",
                     { challenged, plainSent, challenged, failed }, {} } });
    // The empty answer is a placeholder: requests() registers the redirect for "/away". No line
    // about a password being sent is expected, because the client must not hand its credentials to
    // a different port.
    cases.append({ "redirect to another port that challenges",
                   { "/away", {}, "get('/away', '', '')", "", { challenged, failed },
                     [](const HttpResponder &, const HttpResponder &o) {
                         QVERIFY(!o.requests.isEmpty());
                         for (const auto &r : o.requests)
                             QVERIFY(!r.headers.contains("authorization"));
                     } } });
    // The log shows where a request went, never the credentials in its address.
    cases.append({ "address with user info and a query",
                   { "/p?token=abc", status(404, "nope"), "get('/p?token=abc', '', '')", "",
                     { { QtWarningMsg,
                         QStringLiteral("^Request failed: Error transferring "
                                        "http://…@127\\.0\\.0\\.1:\\d+/p\\?… - server "
                                        "replied: [^?@]*$") } },
                     [](const HttpResponder &s, const HttpResponder &) {
                         // Only the log is shortened; the server still receives the complete
                         // query.
                         QCOMPARE(s.requests.constFirst().path, QByteArray("/p?token=abc"));
                     } } });
    // The server drops the connection instead of answering.
    HttpResponder::Answer reset;
    reset.reset = true;
    cases.append({ "connection reset", { "/reset", reset, "get('/reset', '', '')", "",
                                         { failed }, {} } });
    // One byte over the limit must already fail; the next case, with exactly the limit, must
    // succeed. Together they pin down the comparison at the boundary.
    HttpResponder::Answer huge;
    huge.hugeBody = HttpClient::DefaultMaxReplySize + 1;
    cases.append({ "body past the cap", { "/huge", huge, "get('/huge', '', '')", "",
                                          { failed }, {} } });
    HttpResponder::Answer exact;
    exact.hugeBody = HttpClient::DefaultMaxReplySize;
    // The script passes on only the length of the body, not the megabytes themselves. The expected
    // text is left empty, for requests() compares this path by number.
    cases.append({ "body at the cap", { "/exact", exact, "get('/exact', '', '').byteLength", "",
                                        { succeeded }, {} } });

    // The row keeps only the position, which requests() looks up again through s_cases.
    for (qsizetype i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].first) << int(i);
    s_cases = &cases;
}

void tst_HttpClient::requests()
{
    QFETCH(int, index);
    const Case &c = s_cases->at(index).second;
    m_server->answer(c.path, c.answer);
    m_client->authentication()->setUsername(QStringLiteral("ann"));
    m_client->authentication()->setPassword(QStringLiteral("s3cret"));
    // The servers here speak plain HTTP, where a client sends its password only with this setting
    // on.
    m_client->setAllowPlainHttpCredentials(true);
    // The redirect leads to a service that asks for the same credentials.
    HttpResponder::Answer redirect;
    // The second server would accept exactly the client's user and password. The redirect case can
    // therefore fail only because the client keeps them back, not because they are wrong.
    redirect.redirect = m_other->baseUrl().toString().toUtf8() + "/secret";
    m_server->answer("/away", redirect);
    m_other->answer("/secret", basic("ann", "s3cret"));
    if (c.path == "/ab")
        m_client->setHost(m_server->baseUrl().toString() + QStringLiteral("/a"));
    // Puts user info into the address, so that the log pattern has something to hide.
    if (c.path == "/p?token=abc")
        m_client->setHost(QStringLiteral("http://user:pw@127.0.0.1:%1").arg(m_server->port()));

    // Announced before the run: an announced message that does not come fails the test just as an
    // unannounced warning does.
    for (const auto &[type, pattern] : c.messages)
        QTest::ignoreMessage(type, QRegularExpression(pattern));
    // The call is inserted into a script that looks up the client by name and hands the result to
    // the Sink.
    QVERIFY(runToEnd(QStringLiteral("Sink.put(Core.wrap('zel::HttpClient', 'web').%1)")
                             .arg(c.call)));
    QCOMPARE(m_sink->values.size(), 1);
    // The Sink holds the length as decimal text, so it is compared as a number.
    if (c.path == "/exact")
        QCOMPARE(m_sink->values.constFirst().toInt(), int(HttpClient::DefaultMaxReplySize));
    else
        QCOMPARE(m_sink->values.constFirst(), c.expected);
    if (c.check)
        c.check(*m_server, *m_other);
}

// "<dir>" is a folder holding "secret.txt"; "<ftp>" a loopback server that counts connections.
void tst_HttpClient::otherSchemesAreRefused_data()
{
    // The placeholders in host and url are filled in by the test, since directory and port are
    // known only at run time.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("scheme");

    QTest::newRow("file host") << "file://<dir>/" << "secret.txt" << "file";
    QTest::newRow("file host, upper case") << "FILE://<dir>/" << "secret.txt" << "file";
    // Here the host is harmless and the refusal has to come from the address given to the call. So
    // setHost() logs nothing in this row, and only the request is refused.
    QTest::newRow("file address on an empty host") << "" << "file://<dir>/secret.txt" << "file";
    QTest::newRow("ftp host") << "ftp://<ftp>/" << "secret.txt" << "ftp";
}

// A project reads no local file and reaches no other kind of service through a client: the
// request is not made, the log and the client's row say why, and the program goes on.
void tst_HttpClient::otherSchemesAreRefused()
{
    QFETCH(QString, host);
    QFETCH(QString, url);
    QFETCH(QString, scheme);

    // The file exists and is readable, so an empty result can only come from the refusal and not
    // from a missing file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("local secret");
    secret.close();
    // Listens for real: an attempt to reach it would show up as a pending connection.
    QTcpServer ftp;
    QVERIFY(ftp.listen(QHostAddress::LocalHost, 0));
    for (QString *text : { &host, &url }) {
        text->replace(QStringLiteral("<dir>"), dir.path());
        text->replace(QStringLiteral("<ftp>"),
                      QStringLiteral("127.0.0.1:%1").arg(ftp.serverPort()));
    }

    // Setting such a host already warns once, before any request is made.
    if (!host.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                     "^HTTP client \"web\" sends no requests: the host's "
                                     "scheme \"%1\" is not http or https$")
                                                        .arg(scheme)));
    }
    m_client->setHost(host);
    // The refusal describes the host setting alone, so it stays empty in the row that has the
    // scheme in its url argument.
    QCOMPARE(m_client->refusal().isEmpty(), host.isEmpty());
    if (!host.isEmpty())
        QVERIFY(m_client->refusal().contains(QLatin1Char('"') + scheme + QLatin1Char('"')));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                                 "^Request refused: HTTP client \"web\" requests only http "
                                 "and https addresses, not \"%1\"$")
                                                    .arg(scheme)));
    // The second put shows that a refused request returns like a failed one and does not end the
    // script.
    QVERIFY(runToEnd(QStringLiteral("var web = Core.wrap('zel::HttpClient', 'web');"
                                    "Sink.put(web.get('%1', '', '')); Sink.put('after')")
                             .arg(url)));
    QCOMPARE(m_sink->values, QList<QByteArray>({ "", "after" }));
    // Gives an incoming connection the chance to be noticed before its absence is checked.
    QCoreApplication::processEvents();
    QVERIFY(!ftp.hasPendingConnections());

    // Back on an http address the client works again, and its row is clear.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Request succeeded: ")));
    m_server->answer("/ok", status(200, "ok"));
    m_client->setHost(m_server->baseUrl().toString());
    QCOMPARE(m_client->refusal(), QString());
    // Drops the values of the refused run, so that only the new result is compared.
    m_sink->values.clear();
    QVERIFY(runToEnd(
            QStringLiteral("Sink.put(Core.wrap('zel::HttpClient', 'web').get('/ok', '', ''))")));
    QCOMPARE(m_sink->values, QList<QByteArray>({ "ok" }));
}

void tst_HttpClient::stoppedWhileWaiting()
{
    HttpResponder::Answer stall;
    // The server takes the request and sends nothing back, which leaves the script suspended in
    // get().
    stall.silent = true;
    m_server->answer("/stall", stall);
    Program *program = start(QStringLiteral(
            "Sink.put(Core.wrap('zel::HttpClient', 'web').get('/stall', '', '')); Sink.put('after')"));
    QVERIFY(program);
    // Waits until the request has arrived; stopping earlier would not cover a program in the
    // middle of a request.
    QTRY_COMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_server->openConnections(), 1);
    QVERIFY(program->userThread()->waiting());

    QSignalSpy stopped(program, &Program::stopped);
    program->stop(QStringLiteral("enough"));
    // The signal may already have come during stop(). The spy's wait() looks only for a new one,
    // so the count has to be checked first.
    QVERIFY(stopped.count() == 1 || stopped.wait(10000));
    // The run unwound without taking a result, and the request was dropped on the wire.
    QVERIFY(m_sink->values.isEmpty());
    QTRY_COMPARE(m_server->openConnections(), 0);
    // Retried because the reply may be removed only in a later event-loop pass; none may stay
    // behind under the client.
    QTRY_VERIFY(m_client->findChildren<QNetworkReply *>(QString(), Qt::FindChildrenRecursively)
                        .isEmpty());
}

void tst_HttpClient::clientDeletedWhileWaiting()
{
    HttpResponder::Answer stall;
    stall.silent = true;
    m_server->answer("/stall", stall);
    // The script keeps its wrapper in a variable and uses it again after the client is gone: get()
    // is cut off while waiting, post() is called on a wrapper without a client, and both give an
    // empty result.
    Program *program = start(QStringLiteral(
            "var web = Core.wrap('zel::HttpClient', 'web');"
            "Sink.put(web.get('/stall', '', '')); Sink.put(web.post('/stall', '', 'x'));"
            "Sink.put('after')"));
    QVERIFY(program);
    QTRY_COMPARE(m_server->requests.size(), 1);

    QSignalSpy stopped(program, &Program::stopped);
    // One warning for two failed calls: the post on the dead wrapper logs none, as a second one
    // would fail the test.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Request failed: .*deleted")));
    delete m_client;
    // A suspended script must be woken by the deletion; otherwise it would wait for a reply that
    // can no longer come.
    QVERIFY(stopped.wait(10000));
    QCOMPARE(m_sink->values, QList<QByteArray>({ "", "", "after" }));
    // The wrapper that outlived its client sent nothing more.
    QCOMPARE(m_server->requests.size(), 1);
    QTRY_COMPARE(m_server->openConnections(), 0);
}

void tst_HttpClient::programsWaitSideBySide()
{
    HttpResponder::Answer held;
    // Both requests are kept unanswered until releaseHeld(), so the two programs are certain to be
    // waiting at the same time.
    held.hold = true;
    held.body = "late";
    m_server->answer("/held", held);
    // Announced twice, because each announcement covers a single message and two requests succeed.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Request succeeded: ")));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Request succeeded: ")));
    Program *first = start(QStringLiteral(
            "Sink.put(Core.wrap('zel::HttpClient', 'web').get('/held', '', ''))"));
    Program *second = start(QStringLiteral(
            "Sink.put(Core.wrap('zel::HttpClient', 'web').post('/held', '', 'b'))"));
    QVERIFY(first && second);
    QSignalSpy firstStopped(first, &Program::stopped);
    QSignalSpy secondStopped(second, &Program::stopped);
    // Both requests arrive before either is answered, so the first program's wait did not hold up
    // the second one.
    QTRY_COMPARE(m_server->requests.size(), 2);
    QVERIFY(first->userThread()->waiting());
    QVERIFY(second->userThread()->waiting());
    QVERIFY(m_sink->values.isEmpty());

    m_server->releaseHeld();
    // The programs may end in either order; only the sum matters, and the two results are the same
    // text for that reason.
    QTRY_COMPARE(firstStopped.count() + secondStopped.count(), 2);
    QCOMPARE(m_sink->values, QList<QByteArray>({ "late", "late" }));
}

// A program of HTTP statements as a file holds them: the GET and the POST reach the server,
// the PUT between them is left out with its warning, and the program runs on to its end.
void tst_HttpClient::statementsOfOtherMethodsSendNothing()
{
    m_server->answer("/g", status(200, "got"));
    // An answer is ready for the PUT as well. If it were sent, its "put" would appear among the
    // values and the request count would be 3.
    m_server->answer("/put", status(200, "put"));
    m_server->answer("/p", status(200, "posted"));
    Program *program = m_programs->program(QStringLiteral("statements"));
    // The url, body and header fields hold JavaScript expressions, hence the quotes within the
    // quotes. An empty headerType means that no header is set.
    program->sequenceFromJson(QJsonDocument::fromJson(R"j([
        {"command": "HTTP", "parameters": {"client": "web", "httpmethod": "GET",
         "url": "'/g'", "headerType": "", "response": "Sink.put(response)"}},
        {"command": "HTTP", "parameters": {"client": "web", "httpmethod": "PUT",
         "url": "'/put'", "headerType": "", "body": "'x'", "response": "Sink.put(response)"}},
        {"command": "HTTP", "parameters": {"client": "web", "httpmethod": "POST",
         "url": "'/p'", "headerType": "Content-Type", "headerContent": "'text/plain'",
         "body": "'data'", "response": "Sink.put(response)"}},
        {"command": "EVAL", "parameters": {"script": "Sink.put('end')"}}])j")
                                      .array());
    // Announced before the start, since the warning comes from compiling the statements and not
    // from running them.
    QTest::ignoreMessage(QtWarningMsg, "HTTP statement of client \"web\" with unknown method "
                                       "\"PUT\" compiled to nothing");
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Request succeeded: ")));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Request succeeded: ")));
    QSignalSpy stopped(program, &Program::stopped);
    QVERIFY(startWithSink(program));
    QVERIFY(stopped.wait(10000));
    QCOMPARE(m_sink->values, QList<QByteArray>({ "got", "posted", "end" }));
    QCOMPARE(m_server->requests.size(), 2);
    QCOMPARE(m_server->requests.at(0).method, QByteArray("GET"));
    QCOMPARE(m_server->requests.at(1).method, QByteArray("POST"));
    QCOMPARE(m_server->requests.at(1).body, QByteArray("data"));
}

// The response script reads the status and the failure beside the body, whatever the request
// came to; a script that reads only `response` goes on as before.
void tst_HttpClient::responseScriptSeesStatusAndError_data()
{
    // The body column is what the script must see: empty for a failure, even where the server did
    // send one.
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("answer"); // the status the server answers with; 0: none listens
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error"); // a pattern
    QTest::newRow("answered") << "web" << "/ok" << 200 << QByteArray("fine") << "^$";
    QTest::newRow("404") << "web" << "/missing" << 404 << QByteArray()
                         << "^Request failed: Error transferring http://127\\.0\\.0\\.1:\\d+"
                            "/missing - server replied: ";
    QTest::newRow("nobody listens") << "web" << "/gone" << 0 << QByteArray()
                                    << "^Request failed: Connection refused$";
    // The server would answer this path with 200; the lookup of the client fails first, so the
    // script sees status 0.
    QTest::newRow("no such client") << "nobody" << "/ok" << 200 << QByteArray()
                                    << "^Request failed: no HTTP client \"nobody\"$";
}

void tst_HttpClient::responseScriptSeesStatusAndError()
{
    QFETCH(QString, client);
    QFETCH(QString, path);
    QFETCH(int, answer);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    if (answer == 0) {
        // Takes a free port and gives it up at the end of this block, so that the address points
        // to a port where nobody listens and the connection is refused at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        m_client->setHost(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    } else {
        m_server->answer(path.toUtf8(), status(answer, "fine"));
    }
    const QRegularExpression pattern(error);
    // For an unknown client no message is announced, and a warning would fail the test: the script
    // learns of it through responseError alone.
    if (client == "web") {
        // An empty expected body marks the failing rows. Their pattern has to fit both the logged
        // warning and the text that the script reads below.
        if (body.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, pattern);
        else
            QTest::ignoreMessage(QtInfoMsg,
                                 QRegularExpression(QStringLiteral("^Request succeeded: ")));
    }
    Program *program = m_programs->program(QStringLiteral("status"));
    QJsonArray statements;
    // The status is turned into a string because the Sink takes bytes. Three puts give three
    // values in fixed order: body, status, error.
    statements.append(QJsonObject {
            { "command", "HTTP" },
            { "parameters",
              QJsonObject { { "client", client }, { "httpmethod", "GET" },
                            { "url", QStringLiteral("'%1'").arg(path) }, { "headerType", "" },
                            { "response", "Sink.put(response); Sink.put(String(responseStatus));"
                                          "Sink.put(responseError)" } } } });
    program->sequenceFromJson(statements);
    QSignalSpy stopped(program, &Program::stopped);
    QVERIFY(startWithSink(program));
    QVERIFY(stopped.wait(10000));
    QCOMPARE(m_sink->values.size(), 3);
    QCOMPARE(m_sink->values.at(0), body);
    // 0 stands for no HTTP status at all, as with a refused connection or a missing client.
    QCOMPARE(m_sink->values.at(1), QByteArray::number(client == "web" ? answer : 0));
    const QString said = QString::fromUtf8(m_sink->values.at(2));
    // For the successful row the pattern is "^$", so the error must be empty there.
    QVERIFY2(pattern.match(said).hasMatch(), qPrintable(said));
}

void tst_HttpClient::json()
{
    // A registry of its own keeps this client apart from the "web" client of the other tests.
    NameRegistry names;
    HttpClient client(nullptr, &names);
    QCOMPARE(names.lookup(QStringLiteral("zel::HttpClient"), QStringLiteral("lab")), nullptr);
    ObjectFactoryRegistry factories;
    // The factories let the JSON reader create objects from their "@type" names; the nested
    // authentication object is read by that name.
    factories.registerDefaultFactory<HttpClient>(&names);
    factories.registerDefaultFactory<HttpAuthentication>();
    JsonContext context(&factories);
    QSignalSpy host(&client, &HttpClient::hostChanged);
    QSignalSpy user(client.authentication(), &HttpAuthentication::usernameChanged);
    QSignalSpy password(client.authentication(), &HttpAuthentication::passwordChanged);

    // A project from before scrambling holds the password in the clear.
    const QJsonObject plain {
        { "objectName", "lab" },
        { "host", "http://127.0.0.1:1" },
        { "authentication",
          QJsonObject { { "@type", "zel::HttpAuthentication" },
                        { "username", "ann" },
                        { "password", "pl#in" } } } };
    // The password contains a '#', the very character that separates the two parts of the
    // scrambled form, and must still be recognised as plain text.
    client.fromJson(plain, &context);
    QCOMPARE(client.objectName(), QStringLiteral("lab"));
    // Loading the object name also registers the client, so the lookup that gave null above now
    // finds it.
    QCOMPARE(names.lookup(QStringLiteral("zel::HttpClient"), QStringLiteral("lab")), &client);
    QCOMPARE(client.host(), QStringLiteral("http://127.0.0.1:1"));
    QCOMPARE(client.authentication()->username(), QStringLiteral("ann"));
    QCOMPARE(client.authentication()->password(), QStringLiteral("pl#in"));
    QCOMPARE(host.count(), 1);

    const QJsonObject written = context.toJson(&client).toObject();
    QCOMPARE(written.value("@type").toString(), QStringLiteral("zel::HttpClient"));
    QCOMPARE(written.value("objectName").toString(), QStringLiteral("lab"));
    QCOMPARE(written.value("host").toString(), QStringLiteral("http://127.0.0.1:1"));
    const QJsonObject auth = written.value("authentication").toObject();
    QCOMPARE(auth.value("@type").toString(), QStringLiteral("zel::HttpAuthentication"));
    QCOMPARE(auth.value("username").toString(), QStringLiteral("ann"));
    const QString stored = auth.value("password").toString();
    // The stored form is hex digits, a '#' and exactly 32 more hex digits. The check on the whole
    // document then makes sure that the plain text is nowhere else in it either.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]+#[0-9a-f]{32}$")).match(stored).hasMatch());
    QVERIFY(!QJsonDocument(written).toJson().contains("pl#in"));

    // Read back: the same values still notify, except the host.
    client.authentication()->setPassword(QString());
    // The password was just emptied, which counted as a change; clearing the spies leaves only the
    // notifications from the load itself.
    user.clear();
    password.clear();
    client.fromJson(written, &context);
    QCOMPARE(client.authentication()->password(), QStringLiteral("pl#in"));
    // Still the one from the first load, as the host did not change. The user name notifies
    // although it is the same, so a listener on it cannot take the signal as proof of a new value.
    QCOMPARE(host.count(), 1);
    QCOMPARE(user.count(), 1);
    QCOMPARE(password.count(), 1);

    // An empty password stays empty through a round trip.
    client.authentication()->setPassword(QString());
    // Without an exception for the empty text, scrambling would turn "no password" into something
    // stored.
    client.fromJson(client.toJson(&context), &context);
    QCOMPARE(client.authentication()->password(), QString());

    // The stored form stays while the password does: written again, or read and written, it
    // is the same text; a new password is scrambled afresh, and back to the old one as well.
    const auto storedForm = [&] {
        // Saves the client anew on each call and picks out the password, so that two calls compare
        // two separate saves.
        return context.toJson(&client).toObject().value("authentication").toObject().value(
                "password");
    };
    client.fromJson(written, &context);
    // Saving twice without a change must give the same text, or a project file would differ after
    // each save.
    QCOMPARE(storedForm().toString(), stored);
    QCOMPARE(storedForm().toString(), stored);
    client.authentication()->setPassword(QStringLiteral("other"));
    const QString other = storedForm().toString();
    QVERIFY(other != stored);
    QCOMPARE(storedForm().toString(), other);
    client.authentication()->setPassword(QStringLiteral("pl#in"));
    // The same password scrambled again gives a different text, so equal passwords cannot be told
    // from equal stored forms; unscrambling still brings back the original.
    QVERIFY(storedForm().toString() != stored);
    QCOMPARE(Scrambler::unscramble(storedForm().toString()), QStringLiteral("pl#in"));
}

// Whatever a script can reach of a connection, no stored password is among it: neither the HTTP
// password nor a database connection's, in the clear or scrambled.
void tst_HttpClient::scriptsReadNoStoredPassword()
{
    // Both passwords contain "pw-secret", the piece of text for which the script searches.
    m_client->authentication()->setPassword(QStringLiteral("pw-secret-http"));
    DbConnection db(nullptr, m_programs->manager->nameRegistry());
    db.setObjectName(QStringLiteral("store"));
    const QString scrambled = Scrambler::scramble(QStringLiteral("pw-secret-db"));
    // The connection takes its password in scrambled form, so the script has to look for that
    // exact text besides the clear one.
    db.setPassword(scrambled);
    ScriptEngine engine(m_programs->manager->context(), m_programs->manager->nameRegistry(),
                        nullptr);
    // The script follows the properties of an object by name and records the path to each string
    // that shows a secret. The set of visited objects stops cycles, the depth limit bounds the
    // search, and a getter that throws is skipped. Functions are not entered. The returned text is
    // the list of paths, a bar, and the type of the client's authentication as a script sees it.
    QString walk = QStringLiteral(R"JS(
(function () {
    const seen = new Set();
    const found = [];
    function walk(value, path, depth) {
        if (typeof value === 'string') {
            if (value.indexOf('pw-secret') >= 0 || value === '@SCRAMBLED@')
                found.push(path);
            return;
        }
        if (!value || typeof value !== 'object' || depth > 4 || seen.has(value))
            return;
        seen.add(value);
        for (const key of Object.getOwnPropertyNames(value)) {
            let next;
            try { next = value[key]; } catch (e) { continue; }
            walk(next, path + '.' + key, depth + 1);
        }
    }
    walk($connections.web, '$connections.web', 0);
    walk($connections.web.authentication, 'authentication', 0);
    walk(Core.wrap('zel::HttpClient', 'web'), 'wrap', 0);
    walk(Core.wrap('zel::DbConnection', 'store'), 'db', 0);
    for (const type of [@SECRET_CLASSES@]) {
        for (const name of ['web', 'store', ''])
            walk(Core.wrap(type, name), type + ':' + name, 0);
    }
    return found.join(' ') + '|' + typeof $connections.web.authentication;
})()
)JS").replace(QStringLiteral("@SCRAMBLED@"), scrambled);
    // Every class of the list of stored secrets, looked up by name as a script can.
    QStringList classes;
    // Built from the list of secrets itself, so a class added there is searched here without a
    // change to this test.
    for (const SecretProperty &secret : secretProperties())
        classes << QStringLiteral("'%1'").arg(QLatin1String(secret.className));
    // Guards the search: with an empty or shortened list the loop in the script would find nothing
    // and the test would pass without having looked.
    QVERIFY(classes.contains("'zel::HttpAuthentication'") && classes.contains("'zel::DbConnection'"));
    walk.replace(QStringLiteral("@SECRET_CLASSES@"), classes.join(QLatin1Char(',')));
    // Nothing before the bar means that no path led to a secret, and "undefined" after it that
    // authentication is not visible to scripts at all.
    QCOMPARE(engine.evalValue(walk).toString(), QStringLiteral("|undefined"));
}

// A program that uses every secret of the HTTP side (a secret header of each kind, the
// client's password) beside a persistence address with user, password and query token, run
// with every logging category on and made to fail: neither the messages nor the debug log
// file hold any of the secrets. Each secret carries regular-expression and JSON specials.
void tst_HttpClient::secretsStayOutOfTheLog()
{
    // Characters that mean something in regular expressions, JSON or string literals. Masking that
    // pasted a secret into a pattern unescaped would miss it.
    const QString specials = QStringLiteral("\".*+?[](){}|^$\\/");
    // Each secret starts with letters and digits unique to it. The search at the end looks for
    // these markers only, so it also finds a secret whose special characters were escaped on the
    // way to the log.
    const QString headerToken = QStringLiteral("HDRq7") + specials;
    const QString customToken = QStringLiteral("CUSq9") + specials;
    const QString password = QStringLiteral("PWDz3") + specials;
    // Kept out of the program's own text, for a failed program logs it.
    const QStringList markers { "HDRq7", "CUSq9", "PWDz3", "USRw4", "PERSk2", "QRYm5" };

    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    QStringList captured;
    // Keeps the test's handler, which must be put back before the test ends.
    s_testHandler = qInstallMessageHandler(capturingHandler);
    DebugLogModel *model = DebugLogModel::instance();
    model->setLogDebug(true);
    auto logFile = std::make_unique<DebugLogFile>();
    logFile->setLogDirectory(logs.path());
    // Turns on debug and info output in every category, as the most talkative setting is the one
    // that could give a secret away.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\n*.info=true"));
    // From here on messages go to the list. The warnings this run provokes therefore need no
    // announcement.
    s_captured = &captured;
    // For a check that fails and returns early: the list is a local, so the handler must let go of
    // it before it is destroyed.
    const auto restore = qScopeGuard([&] {
        s_captured = nullptr;
        QLoggingCategory::setFilterRules(QString());
    });

    m_server->answer("/plain", status(200, "BODYv8"));
    // Expects another password than the client's, so the client's password is really sent and
    // refused, and the failure is logged.
    m_server->answer("/locked", basic("ann", "other"));
    m_client->authentication()->setUsername(QStringLiteral("ann"));
    m_client->authentication()->setPassword(password);
    // Needed for the password to be used at all, since the server speaks plain HTTP.
    m_client->setAllowPlainHttpCredentials(true);

    // JavaScript literals of the two header values, as the statement editor stores them.
    auto literal = [](const QString &text) {
        // Backslashes go first; in the other order the backslash added before a quote would itself
        // be doubled. So a'b becomes 'a\'b' and a\b becomes 'a\\b'.
        QString out = text;
        out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QStringLiteral("'%1'").arg(out);
    };
    QJsonArray statements;
    // The secret sits in the content of a named header here; the next statement has it inside a
    // custom header line.
    statements.append(QJsonObject {
            { "command", "HTTP" },
            { "parameters",
              QJsonObject { { "client", "web" }, { "httpmethod", "GET" }, { "url", "'/plain'" },
                            { "headerType", "X-Token" }, { "headerContent", literal(headerToken) },
                            { "response", "Sink.put(response)" } } } });
    statements.append(QJsonObject {
            { "command", "HTTP" },
            { "parameters",
              QJsonObject { { "client", "web" }, { "httpmethod", "POST" }, { "url", "'/locked'" },
                            { "headerType", "Custom" },
                            { "customHeader",
                              literal(QStringLiteral("Authorization:") + customToken) },
                            { "body", "'x'" }, { "response", "Sink.put(response)" } } } });
    // Ends the program with an error, and a failed program logs its own source, header literals
    // included.
    statements.append(QJsonObject {
            { "command", "EVAL" },
            { "parameters", QJsonObject { { "script", "throw new Error('boom')" } } } });
    Program *program = m_programs->program(QStringLiteral("leaky"));
    program->sequenceFromJson(statements);
    QSignalSpy stopped(program, &Program::stopped);
    QVERIFY(startWithSink(program));
    QVERIFY(stopped.wait(10000));
    // The locked address gave an empty result, and the script still got as far as its failing last
    // statement.
    QCOMPARE(m_sink->values, QList<QByteArray>({ "BODYv8", "" }));

    // A second way out for secrets: the address of the persistence service has user, password and
    // query, and a failed store reports it.
    HttpPersistenceProvider persistence(nullptr, nullptr);
    QUrl base(QStringLiteral("http://127.0.0.1/base"));
    base.setPort(m_server->port());
    base.setUserName(QStringLiteral("USRw4") + specials);
    base.setPassword(QStringLiteral("PERSk2") + specials);
    // Percent-encoded, because characters such as '#' or '&' in a raw query could change how the
    // address is split up.
    base.setQuery(QStringLiteral("token=QRYm5")
                  + QString::fromLatin1(QUrl::toPercentEncoding(specials)));
    persistence.setBaseUrl(base);
    // The service refuses the store at whatever target the address gives it.
    const qsizetype before = m_server->requests.size();
    persistence.storeParameter(QStringLiteral("Note"), 1);
    // The first store only serves to learn the target the provider asks for. That very target is
    // then made to answer 500, so that the second store fails.
    QTRY_COMPARE(m_server->requests.size(), before + 1);
    m_server->answer(m_server->requests.constLast().path, status(500, "no"));
    persistence.storeParameter(QStringLiteral("Note"), 2);
    QTRY_VERIFY(captured.join('\n').contains("Storing parameter values failed"));
    // A marker line: once it shows up, the messages logged before it have arrived as well, and the
    // search below covers the complete run.
    qInfo("end of the secret run");
    QTRY_VERIFY(captured.join('\n').contains("end of the secret run"));
    QStringList fileLines;
    QTRY_VERIFY([&] {
        // The block runs again on each retry, so the lines of the last attempt are dropped before
        // the files are read anew.
        fileLines.clear();
        const QStringList files = QDir(logs.path()).entryList({ "log-*.txt" }, QDir::Files);
        for (const QString &name : files) {
            QFile file(QDir(logs.path()).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                fileLines += QString::fromUtf8(file.readAll()).split('\n');
        }
        return fileLines.join('\n').contains("end of the secret run");
    }());
    // The log file is closed before the handlers are changed back, and the captured list is
    // released before the checks, whose own output would otherwise end up in it.
    logFile.reset();
    s_captured = nullptr;
    qInstallMessageHandler(s_testHandler);

    for (const QString &marker : markers) {
        // The whole line is shown on a failure, to tell which message let the secret through.
        for (const QString &line : std::as_const(captured))
            QVERIFY2(!line.contains(marker), qPrintable(line));
        for (const QString &line : std::as_const(fileLines))
            QVERIFY2(!line.contains(marker), qPrintable(line));
    }
    const QString all = captured.join('\n');
    // The run did log what it did: the source and the failures.
    QVERIFY2(all.contains("An error occurred during execution"), qPrintable(all));
    // The header's name may be logged and its value may not: the masked "***" must stand there
    // instead. These checks also rule out passing merely because nothing was logged.
    QVERIFY(all.contains("X-Token"));
    QVERIFY(all.contains("\"***\""));
    QVERIFY(all.contains("Request failed:"));
    QVERIFY(fileLines.join('\n').contains("Request failed:"));
    // A reply body is the service's to say; only a debug line shows it.
    for (const QString &line : std::as_const(captured)) {
        // Captured lines begin with the message type as a number, and QtDebugMsg is 0, so a debug
        // line starts with "0 ".
        if (line.contains("BODYv8"))
            QVERIFY2(line.startsWith(QString::number(int(QtDebugMsg)) + ' '), qPrintable(line));
    }
    // Without this, the loop above would also pass if the body had not been logged at all.
    QVERIFY(all.contains("BODYv8"));
}

// A binding that quotes the client's password, and one on that password that does not compile,
// log their failures and code with every category on, and neither secret with them.
void tst_HttpClient::bindingSecretsStayOutOfTheLog()
{
    // Ends with a single quote too, so that the literal in the expression needs escaping and
    // masking has to cope with its escaped form.
    const QString specials = QStringLiteral("\".*+?[](){}|^$\\/'");
    const QString password = QStringLiteral("BPWq1") + specials;
    const QString written = QStringLiteral("BEXp6") + specials;
    const QStringList markers { "BPWq1", "BEXp6" };
    QStringList captured;
    s_testHandler = qInstallMessageHandler(capturingHandler);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\n*.info=true"));
    s_captured = &captured;
    // Undoes all three settings on every way out. The checks at the end still run with capturing
    // on.
    const auto restore = qScopeGuard([&] {
        s_captured = nullptr;
        qInstallMessageHandler(s_testHandler);
        QLoggingCategory::setFilterRules(QString());
    });
    auto literal = [](const QString &text) {
        QString out = text;
        out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QStringLiteral("'%1'").arg(out);
    };
    // The bindings need the script engine that belongs to the context of the QML engine, not a
    // separate one.
    auto *context =
            QmlSingletonStack::get(&m_programs->engine)->instance<Context>("zel.core", "Context");
    QVERIFY(context);
    ScriptEngine *engine = context->scriptEngine();
    HttpAuthentication *authentication = m_client->authentication();
    authentication->setPassword(password);
    // Finds the meta-property by name, which is how a binding is told what to write to.
    auto property = [](QObject *object, const char *name) {
        return object->metaObject()->property(object->metaObject()->indexOfProperty(name));
    };

    // Valid code that fails when it runs: "nope" is not defined, so evaluating it raises a
    // ReferenceError after the password literal has already been quoted in the code.
    PropertyBinding quoting(m_client, engine, property(m_client, "host"));
    quoting.setExpression(literal(password) + QStringLiteral(" + nope"));
    // Ends in a plus sign without an operand and so does not compile. The target is the password
    // itself, which makes the whole expression a secret and not just a literal in it.
    PropertyBinding own(authentication, engine, property(authentication, "password"));
    own.setExpression(literal(written) + QStringLiteral(" +"));
    // Each of the two bindings has to report its failure before the log is searched.
    QTRY_COMPARE(captured.filter(QStringLiteral(": Binding: ")).size(), 2);
    // A binding that fails leaves its target as it was.
    QCOMPARE(authentication->password(), password);

    const QString all = captured.join('\n');
    // The failures and the code were logged, at debug too, with the secrets masked.
    QVERIFY2(all.contains("[eval] Code: ((") && all.contains("ReferenceError"), qPrintable(all));
    // The two kinds of masking differ: the expression on the password is replaced as a whole,
    // while in the other one only the literal gives way and the code around it stays readable.
    QVERIFY2(all.contains("ValueOf(***)") && all.contains("ValueOf('***' + nope)"),
             qPrintable(all));
    for (const QString &marker : markers) {
        for (const QString &line : std::as_const(captured))
            QVERIFY2(!line.contains(marker), qPrintable(line));
    }
}

// A plain http:// service that asks for a password gets it only where the client's settings
// allow it; the first such challenge warns once, in the log and the client's row, whatever the
// setting. A client stored before the setting existed goes on sending.
void tst_HttpClient::plainHttpCredentials_data()
{
    // In the rows the third set-up is written "stored", and the test compares with that word.
    QTest::addColumn<QString>("setup"); // "new", "opted in", "stored before the setting"
    QTest::addColumn<bool>("sent");
    QTest::newRow("new client") << "new" << false;
    QTest::newRow("opted in") << "opted in" << true;
    QTest::newRow("stored before the setting") << "stored" << true;
}

void tst_HttpClient::plainHttpCredentials()
{
    QFETCH(QString, setup);
    QFETCH(bool, sent);
    m_server->answer("/auth", basic("ann", "s3cret"));
    // The object says nothing about plain HTTP, as in a project from before the setting. With an
    // http host and a user name, loading must then turn the setting on.
    if (setup == "stored") {
        ObjectFactoryRegistry factories;
        factories.registerDefaultFactory<HttpAuthentication>();
        JsonContext context(&factories);
        // The client exists already, so only its nested authentication object needs a factory.
        m_client->fromJson(QJsonObject { { "objectName", "web" },
                                         { "host", m_server->baseUrl().toString() },
                                         { "authentication",
                                           QJsonObject { { "@type", "zel::HttpAuthentication" },
                                                         { "username", "ann" },
                                                         { "password", "s3cret" } } } },
                           &context);
    } else {
        m_client->authentication()->setUsername(QStringLiteral("ann"));
        m_client->authentication()->setPassword(QStringLiteral("s3cret"));
        m_client->setAllowPlainHttpCredentials(setup == "opted in");
    }
    QCOMPARE(m_client->allowPlainHttpCredentials(), sent);
    // Counts how often the client's row changes its warning, starting after the set-up.
    QSignalSpy note(m_client.data(), &HttpClient::plainHttpWarningChanged);

    const QString pattern = sent ? QStringLiteral("^HTTP client web: Sends its password "
                                                  "unencrypted over plain HTTP \\(http://")
                                 : QStringLiteral("^HTTP client web: Credentials not sent over "
                                                  "plain HTTP: use https, or allow plain HTTP "
                                                  "credentials \\(http://");
    // Announced once and outside the loop. If the second run warned again, that message would be
    // unannounced and fail the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(pattern));
    // Two runs are needed only where nothing is sent: there the challenge returns each time while
    // the warning may not. The other two messages are expected in every run and so are announced
    // inside the loop.
    for (int run = 0; run < 2; ++run) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Authentication required ")));
        QTest::ignoreMessage(sent ? QtInfoMsg : QtWarningMsg,
                             QRegularExpression(sent ? QStringLiteral("^Request succeeded")
                                                     : QStringLiteral("^Request failed")));
        QVERIFY(runToEnd(QStringLiteral("Sink.put(Core.wrap('zel::HttpClient', 'web')"
                                        ".get('/auth', '', ''))")));
        if (sent)
            break; // Qt keeps the credentials for the host: no second challenge comes
    }
    QCOMPARE(m_sink->values.constFirst(), sent ? QByteArray("secret data") : QByteArray());
    bool authorized = false;
    // Looks at all requests of the runs, since the first one goes out without credentials even
    // where they are allowed.
    for (const auto &request : std::as_const(m_server->requests))
        authorized = authorized || request.headers.contains("authorization");
    QCOMPARE(authorized, sent);
    // One change for up to two challenges.
    QCOMPARE(note.count(), 1);
    QVERIFY(!m_client->plainHttpWarning().isEmpty());
    // The warning is shown to the user, so it may name the address but not the password.
    QVERIFY(!m_client->plainHttpWarning().contains(QStringLiteral("s3cret")));

    // Changing the setting drops the note of the old one.
    m_client->setAllowPlainHttpCredentials(!sent);
    // The old text described the setting that was just changed and would now be wrong.
    QCOMPARE(m_client->plainHttpWarning(), QString());
}

// What a stored client reads for the setting: what it says, or, for a client saved before
// the setting existed, on exactly where that client used to send its credentials over HTTP.
void tst_HttpClient::plainHttpSettingOfStoredClients_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<bool>("allowed");
    // Undefined means that the key is left out of the JSON altogether, in contrast to a stored
    // false.
    const QJsonValue absent(QJsonValue::Undefined);
    const QString http = QStringLiteral("http://192.0.2.1");
    const QString https = QStringLiteral("https://192.0.2.1");
    QTest::newRow("http with a user, from before") << http << "ann" << absent << true;
    // The scheme is compared without regard to case, so this client counts as one on plain HTTP
    // too.
    QTest::newRow("HTTP in capitals, from before") << "HTTP://192.0.2.1" << "ann" << absent << true;
    // Without a user name there was nothing to send, so the setting stays off; likewise with
    // https, where nothing went out unencrypted.
    QTest::newRow("http without a user, from before") << http << "" << absent << false;
    QTest::newRow("https with a user, from before") << https << "ann" << absent << false;
    QTest::newRow("http with a user, off") << http << "ann" << QJsonValue(false) << false;
    QTest::newRow("https, on") << https << "" << QJsonValue(true) << true;
    // A text is not taken for a yes or no. It is treated as if the key were absent, so the host
    // and user decide.
    QTest::newRow("not a boolean, from before") << http << "ann" << QJsonValue("no") << true;
}

void tst_HttpClient::plainHttpSettingOfStoredClients()
{
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QJsonValue, stored);
    QFETCH(bool, allowed);
    NameRegistry names;
    HttpClient fresh(nullptr, &names);
    // A new client starts with the setting off, so each true below comes from loading.
    QCOMPARE(fresh.allowPlainHttpCredentials(), false);
    ObjectFactoryRegistry factories;
    factories.registerDefaultFactory<HttpClient>(&names);
    factories.registerDefaultFactory<HttpAuthentication>();
    JsonContext context(&factories);
    QJsonObject json { { "objectName", "lab" },
                       { "host", host },
                       { "authentication",
                         QJsonObject { { "@type", "zel::HttpAuthentication" },
                                       { "username", user } } } };
    if (!stored.isUndefined())
        json.insert("allowPlainHttpCredentials", stored);
    HttpClient client(nullptr, &names);
    client.fromJson(json, &context);
    QCOMPARE(client.allowPlainHttpCredentials(), allowed);
    // Saved again, the setting is written and read back as it is.
    const QJsonObject written = context.toJson(&client).toObject();
    // Written even when false. If it were left out, the next load would take the client for an old
    // one and could turn the setting on.
    QCOMPARE(written.value("allowPlainHttpCredentials"), QJsonValue(allowed));
    // Loads into a new client, which starts from the default and not from the value under test.
    HttpClient again(nullptr, &names);
    again.fromJson(written, &context);
    QCOMPARE(again.allowPlainHttpCredentials(), allowed);
}

// A service that takes the connection and the request but never answers: the request ends at
// the client's timeout on the time base's monotonic clock, or, with no limit, waits on.
void tst_HttpClient::serviceThatNeverAnswers_data()
{
    QTest::addColumn<QString>("setup"); // "new", "stored before the setting", "no limit"
    QTest::addColumn<bool>("limited");
    QTest::newRow("new client") << "new" << true;
    QTest::newRow("stored before the setting") << "stored" << true;
    QTest::newRow("no limit") << "no limit" << false;
}

void tst_HttpClient::serviceThatNeverAnswers()
{
    QFETCH(QString, setup);
    QFETCH(bool, limited);
    // Static, so that the clock function needs no capture, and atomic, so that it may be read from
    // another thread.
    static std::atomic<double> clock;
    clock = 1000.0;
    TimeBase::setTestClock([] { return clock.load(); });
    const auto restoreClock = qScopeGuard([] { TimeBase::resetTestClock(); });
    // Ends the current pass, so that the next reading of the time base sees the new time.
    const auto advanceTo = [](double seconds) {
        clock = seconds;
        // The time base keeps one time per pass, so without this a check that follows would still
        // see the old one.
        QCoreApplication::processEvents();
    };

    // A bare socket server instead of the responder: it accepts and reads but has no code that
    // could answer.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> accepted;
    QByteArray received;
    // Collects the bytes, so that the test can see when the request has really arrived.
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            accepted.append(socket);
            connect(socket, &QTcpSocket::readyRead, this,
                    [&received, socket] { received += socket->readAll(); });
        }
    });
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    if (setup == "stored") {
        ObjectFactoryRegistry factories;
        factories.registerDefaultFactory<HttpAuthentication>();
        JsonContext context(&factories);
        // Sets a different value first. Loading an object without the key must bring back the
        // default and not leave the 0 in place.
        m_client->setRequestTimeout(0);
        m_client->fromJson(QJsonObject { { "objectName", "web" }, { "host", host } }, &context);
    } else {
        m_client->setHost(host);
        if (setup == "no limit")
            m_client->setRequestTimeout(0);
    }
    // 30000 ms is the default, both for a new client and for one stored without the setting; 0
    // means no limit.
    QCOMPARE(m_client->requestTimeout(), limited ? 30000 : 0);

    Program *program = m_programs->program(QStringLiteral("never"));
    program->sequenceFromJson(QJsonDocument::fromJson(R"j([
        {"command": "HTTP", "parameters": {"client": "web", "httpmethod": "GET",
         "url": "'/never'", "headerType": "", "response":
         "Sink.put(response); Sink.put(String(responseStatus)); Sink.put(responseError)"}},
        {"command": "EVAL", "parameters": {"script": "Sink.put('after')"}}])j")
                                      .array());
    QSignalSpy stopped(program, &Program::stopped);
    QVERIFY(startWithSink(program));
    // The clock may move only once the request is out, for the timeout counts from there on.
    QTRY_VERIFY(received.startsWith("GET /never "));
    QCOMPARE(accepted.size(), 1);
    // A request without a limit arms no deadline at all.
    QCOMPARE(IoDeadline::armedCount(), limited ? 1 : 0);

    // The deadlines' coarse timer, run at once instead of waiting for its second to pass.
    const auto checkDeadlines = [] {
        // The timer is found by its object name directly under the application. It may be missing
        // when no deadline was ever armed, as in the row without a limit.
        auto *backstop = QCoreApplication::instance()->findChild<QTimer *>(
                QStringLiteral("zel::IoDeadline"), Qt::FindDirectChildrenOnly);
        // Emits the signal itself, which runs the connected check at once. Only the test clock
        // decides whether a deadline has passed.
        if (backstop)
            QVERIFY(QMetaObject::invokeMethod(backstop, "timeout"));
        QCoreApplication::processEvents();
    };
    // 29 s after the start at 1000, one second short of the limit: the program must still be
    // waiting.
    advanceTo(1029.0);
    checkDeadlines();
    QVERIFY(program->userThread() && program->userThread()->waiting());
    QVERIFY(m_sink->values.isEmpty());

    // 31 s, just past the limit. The deadline is noticed only at the next check, which leaves room
    // to announce the warning first.
    advanceTo(1031.0);
    if (!limited) {
        checkDeadlines();
        // A whole day later the request without a limit is still open, and only stopping the
        // program ends it and closes the connection.
        advanceTo(1000.0 + 24 * 3600.0);
        checkDeadlines();
        QVERIFY(program->userThread() && program->userThread()->waiting());
        QVERIFY(m_sink->values.isEmpty());
        program->stop(QStringLiteral("enough"));
        QVERIFY(stopped.count() == 1 || stopped.wait(10000));
        QTRY_COMPARE(accepted.constFirst()->state(), QAbstractSocket::UnconnectedState);
        return;
    }
    // Announced only now: had the request ended at 29 s already, its warning would have failed the
    // test.
    QTest::ignoreMessage(QtWarningMsg, "Request failed: Timeout");
    checkDeadlines();
    QVERIFY(stopped.count() == 1 || stopped.wait(10000));
    // Empty body, status 0 and the error text, the same as for any failed request, and then the
    // next statement runs.
    QCOMPARE(m_sink->values,
             QList<QByteArray>({ "", "0", "Request failed: Timeout", "after" }));
    // The deadline that ran out must not stay in the list of armed ones.
    QCOMPARE(IoDeadline::armedCount(), 0);
    // The request was dropped on the wire too.
    QTRY_COMPARE(accepted.constFirst()->state(), QAbstractSocket::UnconnectedState);
}

// The timeout a client reads from its project: what is stored, or for a client stored before
// the setting, or with a value that is no number of milliseconds, that of a new client.
void tst_HttpClient::requestTimeoutOfStoredClients_data()
{
    // The warning column is empty for values that are accepted; a stored value that is refused
    // must be named in the message.
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("warning");
    const QString refused = QStringLiteral("HTTP client \"lab\": the stored request timeout "
                                           "\"%1\" is no number of milliseconds; it is set to "
                                           "30000 ms");
    QTest::newRow("from before the setting") << QJsonValue(QJsonValue::Undefined) << 30000 << "";
    // Stored in milliseconds: 5000 is the 5 s of the row's name.
    QTest::newRow("5 s") << QJsonValue(5000) << 5000 << "";
    // 0 is a valid setting and not a missing one, so it must not fall back to the default.
    QTest::newRow("no limit") << QJsonValue(0) << 0 << "";
    QTest::newRow("negative") << QJsonValue(-1) << 30000 << refused.arg("-1");
    // 1.5 is refused and not cut to 1 ms.
    QTest::newRow("a fraction") << QJsonValue(1.5) << 30000 << refused.arg("1.5");
    QTest::newRow("text") << QJsonValue("soon") << 30000 << refused.arg("soon");
    // 1e12 does not fit an int, whose maximum is 2147483647. The message shows it written out and
    // not in exponent form.
    QTest::newRow("past the range") << QJsonValue(1e12) << 30000 << refused.arg("1000000000000");
}

void tst_HttpClient::requestTimeoutOfStoredClients()
{
    QFETCH(QJsonValue, stored);
    QFETCH(int, timeout);
    QFETCH(QString, warning);
    NameRegistry names;
    HttpClient fresh(nullptr, &names);
    QCOMPARE(fresh.requestTimeout(), HttpClient::DefaultRequestTimeout);
    ObjectFactoryRegistry factories;
    factories.registerDefaultFactory<HttpAuthentication>();
    JsonContext context(&factories);
    QJsonObject json { { "objectName", "lab" }, { "host", "http://192.0.2.1" } };
    if (!stored.isUndefined())
        json.insert("requestTimeout", stored);
    HttpClient client(nullptr, &names);
    // A value that appears in no row, so that a load which leaves the timeout untouched is
    // noticed.
    client.setRequestTimeout(1234);
    // In the rows without a warning none is announced, so loading them must be silent.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    client.fromJson(json, &context);
    QCOMPARE(client.requestTimeout(), timeout);
    const QJsonObject written = context.toJson(&client).toObject();
    // The value in use is saved, not the one refused; the second load below therefore gives no
    // warning.
    QCOMPARE(written.value("requestTimeout"), QJsonValue(timeout));
    HttpClient again(nullptr, &names);
    again.fromJson(written, &context);
    QCOMPARE(again.requestTimeout(), timeout);

    // A negative timeout typed in is refused, and the one set stays.
    const QByteArray refused = "HTTP client \"lab\": a request timeout of -5 ms is refused; "
                               "it stays " + QByteArray::number(timeout) + " ms";
    // Given as plain text and not as a pattern, so the message must match exactly, including the
    // value that stays.
    QTest::ignoreMessage(QtWarningMsg, refused.constData());
    QSignalSpy changed(&again, &HttpClient::requestTimeoutChanged);
    again.setRequestTimeout(-5);
    QCOMPARE(again.requestTimeout(), timeout);
    // A refused value must not notify either, since nothing changed.
    QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(tst_HttpClient)
#include "tst_httpclient.moc"
