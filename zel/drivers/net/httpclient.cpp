#include "zel/drivers/net/httpclient.h"

#include "zel/core/io/iodeadline.h"
#include "zel/core/script/eventwaiter.h"
#include "zel/core/script/scriptengine.h"
#include "zel/crypto/scrambler.h"
#include "zel/drivers/net/boundedreply.h"
#include "zel/net/plantaccess.h"
#include "zel/net/urlsecrets.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/secretproperties.h"
#include "zel/serialize/timebase.h"

#include <QAuthenticator>
#include <QJSEngine>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <limits>

namespace zel {

namespace {

// How much of a reply body the debug line shows; bodies can be large and go to the log files.
constexpr qsizetype LoggedBodyBytes = 200;

const JsonTypeRegistration<HttpClient> s_clientType(QStringLiteral("zel::HttpClient"));
const JsonTypeRegistration<HttpAuthentication>
        s_authenticationType(QStringLiteral("zel::HttpAuthentication"));

bool isWebAddress(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
            || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Ends a reply that is still open at its deadline. A child of the reply: whatever becomes of
// the waiting run, the deadline goes with the reply.
class ReplyDeadline : public QObject, public IoDeadline
{
public:
    explicit ReplyDeadline(QNetworkReply *reply)
        : QObject(reply)
    {
    }

    bool expired() const { return m_expired; }

protected:
    void expire() override
    {
        auto *reply = static_cast<QNetworkReply *>(parent());
        // An answer that came just before is the request's result, whenever its run resumes.
        if (reply->isFinished())
            return;
        m_expired = true;
        // Finishes the reply, which ends the run's wait.
        reply->abort();
    }

private:
    bool m_expired = false;
};

bool isScrambled(const QString &value)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-fA-F]*#[0-9a-fA-F]{32}$"));
    return form.match(value).hasMatch();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// HttpAuthentication

HttpAuthentication::HttpAuthentication(QObject *parent)
    : QObject(parent)
{
}

void HttpAuthentication::setUsername(const QString &username)
{
    m_username = username;
    emit usernameChanged();
}

void HttpAuthentication::setPassword(const QString &password)
{
    addSecretText(password);
    m_password = password;
    emit passwordChanged();
}

QJsonValue HttpAuthentication::toJson(JsonContext *)
{
    QJsonObject json;
    json.insert(QStringLiteral("username"), m_username);
    json.insert(QStringLiteral("password"), m_storedPassword.scrambled(m_password));
    return json;
}

void HttpAuthentication::fromJson(const QJsonValue &json, JsonContext *)
{
    const QJsonObject object = json.toObject();
    setUsername(object.value(QLatin1String("username")).toString());
    const QString stored = object.value(QLatin1String("password")).toString();
    // Older projects hold the password in the clear; they are saved scrambled from now on.
    if (!isScrambled(stored)) {
        setPassword(stored);
        return;
    }
    const QString plain = Scrambler::unscramble(stored);
    // A form this installation cannot read is not kept for the empty text it gave.
    if (!plain.isEmpty() || stored.indexOf(QLatin1Char('#')) <= 32)
        m_storedPassword.remember(plain, stored);
    setPassword(plain);
}

// ---------------------------------------------------------------------------------------------
// HttpClient

HttpClient::HttpClient(QObject *parent, NameRegistry *registry)
    : QObject(parent)
    , m_authentication(new HttpAuthentication(this))
    , m_manager(std::make_unique<QNetworkAccessManager>())
{
    Q_ASSERT_X(registry != nullptr, "HttpClient::HttpClient", "registry != nullptr");
    connect(m_manager.get(), &QNetworkAccessManager::authenticationRequired, this,
            &HttpClient::onAuthenticationRequired);
    if (registry)
        registry->category<HttpClient>()->trackObject(this);
}

HttpClient::~HttpClient()
{
    // Ends every wait on this client now: an aborted reply finishes, and its run resumes to
    // find the client gone.
    const QList<QNetworkReply *> replies = m_manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
}

void HttpClient::setHost(const QString &host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit hostChanged();
    const QUrl address(host, QUrl::TolerantMode);
    // Only the scheme is told: the rest may hold credentials.
    const QString refusal = host.isEmpty() || isWebAddress(address)
            ? QString()
            : QStringLiteral("the host's scheme \"%1\" is not http or https").arg(address.scheme());
    if (refusal == m_refusal)
        return;
    m_refusal = refusal;
    if (!refusal.isEmpty())
        qWarning().noquote()
            << QStringLiteral("HTTP client \"%1\" sends no requests:").arg(objectName()) << refusal;
    emit refusalChanged();
}

void HttpClient::setMaxReplySize(qint64 size)
{
    if (m_maxReplySize == size)
        return;
    m_maxReplySize = size;
    emit maxReplySizeChanged();
}

void HttpClient::setRequestTimeout(int milliseconds)
{
    if (m_requestTimeout == milliseconds)
        return;
    if (milliseconds < 0) {
        qWarning().noquote() << QStringLiteral("HTTP client \"%1\": a request timeout of %2 ms "
                                               "is refused; it stays %3 ms")
                                        .arg(objectName())
                                        .arg(milliseconds)
                                        .arg(m_requestTimeout);
        return;
    }
    m_requestTimeout = milliseconds;
    emit requestTimeoutChanged();
}

void HttpClient::setAllowPlainHttpCredentials(bool allow)
{
    if (m_allowPlainHttpCredentials == allow)
        return;
    m_allowPlainHttpCredentials = allow;
    emit allowPlainHttpCredentialsChanged();
    // The note says what the old setting did; the next challenge tells what the new one does.
    if (!m_plainHttpWarning.isEmpty()) {
        m_plainHttpWarning.clear();
        emit plainHttpWarningChanged();
    }
}

HttpClient::Headers HttpClient::splitHeader(const QByteArray &fullHeader)
{
    Headers headers;
    const QList<QByteArray> lines = fullHeader.split('\x1c');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() == 2)
            headers.append({ parts.at(0), parts.at(1) });
    }
    return headers;
}

QByteArray HttpClient::post(EventWaiter *waiter, const QString &url, const QByteArray &headerName,
                            const QByteArray &headerValue, const QByteArray &body,
                            HttpOutcome *outcome)
{
    return request(waiter, "POST", url, { { headerName, headerValue } }, body, outcome);
}

QByteArray HttpClient::post(EventWaiter *waiter, const QString &url, const QByteArray &fullHeader,
                            const QByteArray &body, HttpOutcome *outcome)
{
    return request(waiter, "POST", url, splitHeader(fullHeader), body, outcome);
}

QByteArray HttpClient::get(EventWaiter *waiter, const QString &url, const QByteArray &headerName,
                           const QByteArray &headerValue, const QByteArray &body,
                           HttpOutcome *outcome)
{
    return request(waiter, "GET", url, { { headerName, headerValue } }, body, outcome);
}

QByteArray HttpClient::get(EventWaiter *waiter, const QString &url, const QByteArray &fullHeader,
                           const QByteArray &body, HttpOutcome *outcome)
{
    return request(waiter, "GET", url, splitHeader(fullHeader), body, outcome);
}

QByteArray HttpClient::request(EventWaiter *waiter, const QByteArray &verb, const QString &url,
                               const Headers &headers, const QByteArray &body,
                               HttpOutcome *outcome)
{
    // The caller learns of a failure in the words of the log.
    const auto fail = [outcome](const QString &text) {
        qWarning().noquote() << text;
        if (outcome)
            outcome->error = text;
        return QByteArray();
    };
    if (!waiter)
        return fail(QStringLiteral("Request failed: not called from a program run"));
    if (!PlantAccess::allowed())
        return fail(QStringLiteral("Request refused: this instance mirrors another one's plant"));
    const QUrl address(m_host + url, QUrl::TolerantMode);
    // Qt would read a file: address from the disk; redirects keep to http and https already.
    if (!isWebAddress(address)) {
        return fail(QStringLiteral("Request refused: HTTP client \"%1\" requests only http and "
                                   "https addresses, not \"%2\"")
                            .arg(objectName(), address.scheme()));
    }
    QNetworkRequest request(address);
    for (const auto &[name, value] : headers) {
        if (!name.isEmpty())
            request.setRawHeader(name, value);
    }
    // A custom verb sends the body as it is and adds no content type of its own; a GET with a
    // body has no other way in Qt.
    QNetworkReply *reply = body.isEmpty() && verb == "GET"
            ? m_manager->get(request)
            : m_manager->sendCustomRequest(request, verb, body);

    const qint64 cap = m_maxReplySize;
    const std::shared_ptr<const bool> tooLarge = limitReplySize(reply, cap);

    // The deadline is read on the monotonic clock, so setting the wall clock neither holds
    // nor hurries it.
    ReplyDeadline *deadline = nullptr;
    if (m_requestTimeout > 0) {
        deadline = new ReplyDeadline(reply);
        deadline->arm(TimeBase::monotonic() + m_requestTimeout * 0.001);
    }

    const QPointer<QNetworkReply> guard(reply);
    const int event = waiter->createWaitEvent();
    connect(reply, &QNetworkReply::finished, waiter->waiterContext(),
            [waiter, event] { waiter->signalWaitEvent(event); });
    const EventWaiter::WaitResult waited = waiter->waitForEvent(event, DBL_MAX);
    waiter->destroyWaitEvent(event);

    if (!guard)
        return fail(QStringLiteral("Request failed: the HTTP client was deleted"));
    if (waited == EventWaiter::WaitInterrupted) {
        // The run is gone or stopping; nobody takes the answer any more.
        QObject::disconnect(reply, nullptr, waiter->waiterContext(), nullptr);
        reply->abort();
        reply->deleteLater();
        return {};
    }
    if (outcome)
        outcome->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString tooLargeText
            = QStringLiteral("Request failed: the reply is larger than %1 bytes").arg(cap);
    QByteArray result;
    if (deadline && deadline->expired()) {
        fail(QStringLiteral("Request failed: Timeout"));
    } else if (*tooLarge) {
        fail(tooLargeText);
    } else if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("Request failed: ")
             + withoutUrlSecrets(reply->errorString(), { reply->url(), address }));
    } else {
        result = reply->readAll();
        if (result.size() > cap) {
            fail(tooLargeText);
            result.clear();
        } else {
            // A body can hold anything the service answers, tokens included: only the size
            // goes to the log at info, the body at debug.
            qInfo() << "Request succeeded:" << result.size() << "bytes";
            qDebug() << "Request succeeded:" << result.left(LoggedBodyBytes);
        }
    }
    reply->deleteLater();
    return result;
}

void HttpClient::onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator)
{
    qWarning() << "Authentication required" << authenticator->realm();
    // Qt follows redirects: a challenge from anywhere else than the configured service must
    // not learn its credentials. Left unanswered, the request fails.
    const QUrl configured(m_host, QUrl::TolerantMode);
    const QUrl asking = reply->url();
    if (asking.scheme().compare(configured.scheme(), Qt::CaseInsensitive) != 0
        || asking.host().compare(configured.host(), Qt::CaseInsensitive) != 0
        || asking.port(asking.scheme() == QLatin1String("https") ? 443 : 80)
                != configured.port(configured.scheme() == QLatin1String("https") ? 443 : 80))
        return;
    if (asking.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
        // Basic sends the password readable by anyone on the way; the person who set up the
        // client hears of it once, whether the settings let it go or not.
        if (m_plainHttpWarning.isEmpty()) {
            m_plainHttpWarning = m_allowPlainHttpCredentials
                    ? QStringLiteral("Sends its password unencrypted over plain HTTP")
                    : QStringLiteral("Credentials not sent over plain HTTP: use https, or allow "
                                     "plain HTTP credentials");
            qWarning().noquote().nospace()
                    << "HTTP client " << objectName() << ": " << m_plainHttpWarning << " ("
                    << loggableUrl(asking) << ")";
            emit plainHttpWarningChanged();
        }
        if (!m_allowPlainHttpCredentials)
            return;
    }
    authenticator->setUser(m_authentication->username());
    authenticator->setPassword(m_authentication->password());
}

QJSValue HttpClient::toScriptValue(ScriptEngine *engine)
{
    return jsEngineOf(engine)->newQObject(new SHttpClient(this, engine));
}

QMetaType HttpClient::scriptType() const
{
    return QMetaType::fromType<SHttpClient *>();
}

QJsonValue HttpClient::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("objectName"), objectName());
    json.insert(QStringLiteral("host"), m_host);
    json.insert(QStringLiteral("authentication"), context->toJson(m_authentication));
    json.insert(QStringLiteral("allowPlainHttpCredentials"), m_allowPlainHttpCredentials);
    json.insert(QStringLiteral("requestTimeout"), m_requestTimeout);
    return json;
}

void HttpClient::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    setObjectName(object.value(QLatin1String("objectName")).toString());
    setHost(object.value(QLatin1String("host")).toString());
    context->fromJson(m_authentication, object.value(QLatin1String("authentication")));
    const QJsonValue allow = object.value(QLatin1String("allowPlainHttpCredentials"));
    if (allow.isBool()) {
        setAllowPlainHttpCredentials(allow.toBool());
    } else {
        // Saved before the setting existed: such a client sent its credentials over plain
        // HTTP, and a project that worked must not stop at the next open.
        const QUrl host(m_host, QUrl::TolerantMode);
        setAllowPlainHttpCredentials(
                host.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
                && !m_authentication->username().isEmpty());
    }
    // A client stored before the setting waited for good; it gets the limit of a new one, so
    // that a service that never answers no longer holds its program.
    const QJsonValue timeout = object.value(QLatin1String("requestTimeout"));
    if (timeout.isUndefined()) {
        setRequestTimeout(DefaultRequestTimeout);
    } else if (timeout.isDouble() && timeout.toDouble() >= 0
               && timeout.toDouble() <= std::numeric_limits<int>::max()
               && timeout.toDouble() == std::floor(timeout.toDouble())) {
        setRequestTimeout(timeout.toInt());
    } else {
        qWarning().noquote() << QStringLiteral("HTTP client \"%1\": the stored request timeout "
                                               "\"%2\" is no number of milliseconds; it is set "
                                               "to %3 ms")
                                        .arg(objectName(), timeout.toVariant().toString())
                                        .arg(DefaultRequestTimeout);
        setRequestTimeout(DefaultRequestTimeout);
    }
}

// ---------------------------------------------------------------------------------------------
// SHttpClient

SHttpClient::SHttpClient(HttpClient *client, ScriptEngine *engine)
    : m_client(client)
    , m_engine(engine)
{
}

EventWaiter *SHttpClient::waiter() const
{
    return m_engine ? m_engine->eventWaiter() : nullptr;
}

QByteArray SHttpClient::post(const QString &url, const QByteArray &headerName,
                             const QByteArray &headerValue, const QByteArray &body)
{
    return m_client ? m_client->post(waiter(), url, headerName, headerValue, body) : QByteArray();
}

QByteArray SHttpClient::post(const QString &url, const QByteArray &fullHeader,
                             const QByteArray &body)
{
    return m_client ? m_client->post(waiter(), url, fullHeader, body) : QByteArray();
}

QByteArray SHttpClient::get(const QString &url, const QByteArray &headerName,
                            const QByteArray &headerValue, const QByteArray &body)
{
    return m_client ? m_client->get(waiter(), url, headerName, headerValue, body) : QByteArray();
}

QByteArray SHttpClient::get(const QString &url, const QByteArray &fullHeader,
                            const QByteArray &body)
{
    return m_client ? m_client->get(waiter(), url, fullHeader, body) : QByteArray();
}

} // namespace zel
