/*
 * Stores and loads parameter values as small JSON documents over HTTP. Both directions go through
 * send(), which builds the URL and picks Qt's own reply or the raw-target one; the callers treat
 * the two alike through the QNetworkReply interface. m_stores has an entry for a name only while a
 * store of it is in flight, and that entry holds the newest waiting value. m_loads ties each
 * running reply to the promise whose future the caller holds. The finished handlers take their
 * entries out again, so both tables are empty when nothing is running.
 */
#include "zel/core/param/httppersistenceprovider.h"

#include "zel/core/param/httprawtargetreply.h"
#include "zel/net/urlsecrets.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zel {

namespace {
const JsonTypeRegistration<HttpPersistenceProvider>
        s_type(QStringLiteral("zel::HttpPersistenceProvider"));

// Name of the dynamic property by which loadParameter() tells loadFinished() why it aborted a
// reply.
constexpr char kTooLarge[] = "zel-too-large";

// "." and ".." are path segments that URL handling resolves away (Qt's even when they are
// percent-encoded) instead of sending them.
bool isDotSegment(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}
} // namespace

const QUrl HttpPersistenceProvider::DefaultBaseUrl(QStringLiteral("http://127.0.0.1:8080"));

HttpPersistenceProvider::HttpPersistenceProvider(QObject *parent, SystemIdProvider *provider)
    : PersistenceProvider(parent, provider)
    , m_network(new QNetworkAccessManager(this))
{
}

HttpPersistenceProvider::~HttpPersistenceProvider()
{
    // Nothing may reach this object any more: silence the replies, then cancel the loads.
    for (auto it = m_loads.cbegin(); it != m_loads.cend(); ++it) {
        // Without this, abort() could emit finished() and loadFinished() would remove entries from
        // the table being walked.
        disconnect(it.key(), nullptr, this, nullptr);
        it.key()->abort();
        // Whoever waits on the future sees it end as cancelled, without a result.
        it.value()->future().cancel();
        it.value()->finish();
    }
    m_loads.clear();
    for (auto it = m_stores.cbegin(); it != m_stores.cend(); ++it) {
        if (it->inFlight) {
            disconnect(it->inFlight, nullptr, this, nullptr);
            it->inFlight->abort();
        }
    }
}

void HttpPersistenceProvider::setBaseUrl(const QUrl &baseUrl)
{
    if (m_baseUrl == baseUrl)
        return;
    // URLs are built when a request is sent: one in flight keeps the old base, while a store still
    // waiting goes to the new one.
    m_baseUrl = baseUrl;
    emit baseUrlChanged();
}

void HttpPersistenceProvider::setTransferTimeout(int milliseconds)
{
    if (m_transferTimeout == milliseconds)
        return;
    m_transferTimeout = milliseconds;
    emit transferTimeoutChanged();
}

QUrl HttpPersistenceProvider::parameterUrl(const QString &name) const
{
    // The name goes below the base's path; a query of the base (an API key, say) stays the
    // query of every request instead of swallowing the path.
    QByteArray url = m_baseUrl.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment)
                             .toEncoded(QUrl::StripTrailingSlash);
    url += "/parameter/";
    // Encoding also covers "/", so a name stays one segment: "pump 1/a" becomes
    // "/parameter/pump%201%2Fa".
    url += QUrl::toPercentEncoding(name);
    if (m_baseUrl.hasQuery())
        url += '?' + m_baseUrl.query(QUrl::FullyEncoded).toLatin1();
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

QNetworkReply *HttpPersistenceProvider::send(const QString &name, const QByteArray &verb,
                                             const QByteArray &body)
{
    QNetworkRequest request(parameterUrl(name));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_transferTimeout);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (isDotSegment(name)) {
        // The target is sent as bytes, each dot as "%2E": the service decodes it to the name.
        const QUrl base = m_baseUrl.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment
                                             | QUrl::StripTrailingSlash
                                             | QUrl::NormalizePathSegments);
        QByteArray target = base.path(QUrl::FullyEncoded).toLatin1() + "/parameter/";
        target += QByteArray("%2E").repeated(name.size());
        if (m_baseUrl.hasQuery())
            target += '?' + m_baseUrl.query(QUrl::FullyEncoded).toLatin1();
        // The request still carries the ordinary URL for host, port and url(); only the target
        // line differs. The manager as parent deletes the reply at the latest with this provider.
        return new HttpRawTargetReply(verb, request, target, body, m_network);
    }
    if (verb == "PUT")
        return m_network->put(request, body);
    return m_network->get(request);
}

// Keeps stores of one name in order. With 1, 2 and 3 stored in quick succession, 1 is sent at
// once, 3 replaces 2 while waiting, and 2 never goes out.
void HttpPersistenceProvider::storeParameter(const QString &name, const QVariant &value)
{
    StoreSlot &slot = m_stores[name];
    if (slot.inFlight) {
        slot.next = value;
        slot.hasNext = true;
        return;
    }
    sendStore(name, value);
}

void HttpPersistenceProvider::sendStore(const QString &name, const QVariant &value)
{
    const QJsonObject body {{QStringLiteral("raw"), QJsonValue::fromVariant(value)}};
    QNetworkReply *reply = send(name, "PUT", QJsonDocument(body).toJson(QJsonDocument::Compact));
    m_stores[name].inFlight = reply;
    // The answer is not used: drop it as it arrives instead of buffering it.
    connect(reply, &QIODevice::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, name, reply] { storeFinished(name, reply); });
}

void HttpPersistenceProvider::storeFinished(const QString &name, QNetworkReply *reply)
{
    // The reply is emitting the signal that led here, so it may only be deleted later.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The range check is needed besides the error: redirects are not followed, so a 302 arrives
    // without an error although nothing was stored. A missing status comes with an error of its
    // own.
    const bool failed = reply->error() != QNetworkReply::NoError
            || (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300));
    if (failed && !m_storeFailing) {
        m_storeFailing = true;
        qWarning() << "zel::HttpPersistenceProvider::storeParameter"
                   << "Storing parameter values failed, first for" << name << "Error:"
                   << (reply->error() != QNetworkReply::NoError
                               ? withoutUrlSecrets(reply->errorString(),
                                                   { reply->url(), m_baseUrl })
                               : status.toString());
    } else if (!failed && m_storeFailing) {
        m_storeFailing = false;
        qInfo() << "zel::HttpPersistenceProvider::storeParameter"
                << "Storing parameter values works again";
    }

    auto it = m_stores.find(name);
    if (it == m_stores.end())
        return;
    it->inFlight = nullptr;
    if (it->hasNext) {
        // The waiting value goes out whether or not the last store succeeded; a failed value
        // itself is not sent again. The slot is emptied first, since sendStore() fills it with the
        // new reply.
        const QVariant next = std::move(it->next);
        it->hasNext = false;
        it->next = QVariant();
        sendStore(name, next);
    } else {
        m_stores.erase(it);
    }
}

// The future gets exactly one result unless the provider is destroyed first. An invalid variant
// stands for every kind of failure, so callers need no error path.
QFuture<QVariant> HttpPersistenceProvider::loadParameter(const QString &name)
{
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QNetworkReply *reply = send(name, "GET", QByteArray());
    m_loads.insert(reply, promise);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        // Checked while data arrives, so an endless answer cannot fill the memory. The mark must
        // be set before abort(), which can run loadFinished() before it returns.
        if (received > MaxAnswerSize && !reply->property(kTooLarge).toBool()) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { loadFinished(reply); });
    return promise->future();
}

void HttpPersistenceProvider::loadFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const std::shared_ptr<QPromise<QVariant>> promise = m_loads.take(reply);
    if (!promise)
        return;
    QVariant result;
    // The status code is not examined (an error page without "raw" gives nothing anyway), but
    // an answer cut short by the transport (refused, closed early, timed out) is no answer.
    const bool transportFailed = reply->error() > QNetworkReply::NoError
            && reply->error() < QNetworkReply::ContentAccessDenied;
    if (reply->property(kTooLarge).toBool()) {
        qWarning() << "zel::HttpPersistenceProvider::loadParameter"
                   << "Answer too large, ignored:" << loggableUrl(reply->url());
    } else if (!transportFailed && reply->isOpen()) {
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        if (document.isObject()) {
            const QJsonObject object = document.object();
            const auto raw = object.constFind(QStringLiteral("raw"));
            // A "raw" of null gives a variant holding a null pointer, which is valid and thus
            // differs from an answer without "raw".
            if (raw != object.constEnd())
                result = raw->toVariant();
        }
    }
    promise->addResult(result);
    promise->finish();
}

QJsonValue HttpPersistenceProvider::toJson(JsonContext *context)
{
    Q_UNUSED(context)
    QJsonObject json;
    if (m_baseUrl != DefaultBaseUrl)
        json.insert(QStringLiteral("baseUrl"), m_baseUrl.toString());
    if (m_transferTimeout != DefaultTransferTimeout)
        json.insert(QStringLiteral("transferTimeout"), m_transferTimeout);
    return json;
}

void HttpPersistenceProvider::fromJson(const QJsonValue &json, JsonContext *context)
{
    Q_UNUSED(context)
    const QJsonObject object = json.toObject();
    // An absent key leaves the present setting alone, which on a new provider is the default that
    // toJson() left out.
    const QJsonValue baseUrl = object.value(QStringLiteral("baseUrl"));
    if (baseUrl.isString()) {
        const QUrl url(baseUrl.toString(), QUrl::StrictMode);
        if (url.isValid() && (url.scheme() == QLatin1String("http")
                              || url.scheme() == QLatin1String("https")))
            setBaseUrl(url);
        else
            qWarning() << "zel::HttpPersistenceProvider::fromJson"
                       << "Invalid base address:"
                       << loggableUrl(QUrl(baseUrl.toString(), QUrl::TolerantMode));
    }
    setTransferTimeout(object.value(QStringLiteral("transferTimeout")).toInt(m_transferTimeout));
}

} // namespace zel
