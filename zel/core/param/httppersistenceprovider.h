#pragma once

#include "zel_core_export.h"

#include "zel/core/param/persistenceprovider.h"

#include <QHash>
#include <QPromise>
#include <QUrl>

#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QNetworkReply;
QT_END_NAMESPACE

namespace zel {

// A persistence provider that keeps the values in a separate parameter service reached over
// plain HTTP: a store is a PUT of the compact JSON {"raw": value} to <baseUrl>/parameter/<name>
// (the name percent-encoded as one path segment; "." and ".." as "%2E" per dot, so that they are
// not resolved away; a query of the base URL, such as an API key, follows as the query of each
// request), a load a GET whose top-level "raw" is the result. The service is expected
// on the local machine.
//
// Requests end after `transferTimeout` ms at the latest, redirects are not followed, and a
// load answer larger than a few megabytes is refused. At most one store per name is in flight;
// a store made meanwhile waits and only the newest waiting value is sent. Store failures are
// logged once per episode (until a store succeeds again). Loads still running when the
// provider is destroyed are cancelled. GUI thread only.
class ZEL_CORE_EXPORT HttpPersistenceProvider : public PersistenceProvider
{
    Q_OBJECT
    Q_PROPERTY(QUrl baseUrl READ baseUrl WRITE setBaseUrl NOTIFY baseUrlChanged)
    Q_PROPERTY(int transferTimeout READ transferTimeout WRITE setTransferTimeout NOTIFY
                       transferTimeoutChanged)

public:
    static const QUrl DefaultBaseUrl;                // http://127.0.0.1:8080
    static constexpr int DefaultTransferTimeout = 5000; // ms
    static constexpr qint64 MaxAnswerSize = 8 * 1024 * 1024;

    Q_INVOKABLE HttpPersistenceProvider(QObject *parent, zel::SystemIdProvider *provider);
    ~HttpPersistenceProvider() override;

    QUrl baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QUrl &baseUrl);
    int transferTimeout() const { return m_transferTimeout; }
    void setTransferTimeout(int milliseconds);

    // The URL of a parameter's value. For "." and ".." it names the segment as such; a QUrl
    // cannot hold their percent-encoded form, which only the request itself carries.
    QUrl parameterUrl(const QString &name) const;

    void storeParameter(const QString &name, const QVariant &value) override;
    QFuture<QVariant> loadParameter(const QString &name) override;

    // Empty object; the two settings only when they differ from their defaults.
    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void baseUrlChanged();
    void transferTimeoutChanged();

private:
    struct StoreSlot
    {
        QNetworkReply *inFlight = nullptr;
        bool hasNext = false;
        QVariant next;
    };

    QNetworkReply *send(const QString &name, const QByteArray &verb, const QByteArray &body);
    void sendStore(const QString &name, const QVariant &value);
    void storeFinished(const QString &name, QNetworkReply *reply);
    void loadFinished(QNetworkReply *reply);

    QNetworkAccessManager *m_network;
    QUrl m_baseUrl = DefaultBaseUrl;
    int m_transferTimeout = DefaultTransferTimeout;
    QHash<QString, StoreSlot> m_stores;
    QHash<QNetworkReply *, std::shared_ptr<QPromise<QVariant>>> m_loads;
    bool m_storeFailing = false;
};

} // namespace zel
