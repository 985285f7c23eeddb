#pragma once

#include "zel_drivers_export.h"

#include "zel/core/param/scriptable.h"
#include "zel/crypto/scrambler.h"
#include "zel/serialize/jsonserializable.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <utility>

#include <QAuthenticator>
#include <QNetworkReply>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace zel {

class EventWaiter;
class NameRegistry;
class ScriptEngine;

// What a request came to beside its body: the HTTP status of the answer (0 when none came) and,
// when it failed, the text the log got for it; empty after success.
struct ZEL_DRIVERS_EXPORT HttpOutcome
{
    int status = 0;
    QString error;
};

// The credentials an HttpClient answers a server's challenge with. The password lives in
// memory in the clear and goes to the project only scrambled; it is never logged.
class ZEL_DRIVERS_EXPORT HttpAuthentication : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)

public:
    Q_INVOKABLE explicit HttpAuthentication(QObject *parent = nullptr);

    QString username() const { return m_username; }
    void setUsername(const QString &username);
    QString password() const { return m_password; }
    void setPassword(const QString &password);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void usernameChanged();
    void passwordChanged();

private:
    QString m_username;
    QString m_password;
    StoredSecret m_storedPassword;
};

// A named HTTP service of the project that automation programs send GET and POST requests
// to. A request suspends only the program run that made it, through the run's EventWaiter,
// until the reply has finished; the GUI goes on. The result is the reply body, empty on any
// failure (logged "Request failed:"). Credentials go only to a challenge from the configured
// host's own scheme, host and port, never to a host a redirect leads to. A reply body longer
// than `maxReplySize` is aborted, and one still unanswered after `requestTimeout` ms on the time
// base's monotonic clock ends with "Request failed: Timeout" (0 waits as long as the run does).
// Only http and https addresses are requested: a project reads no local file and reaches no
// other service through a client. A plain http:// service gets the credentials only while
// `allowPlainHttpCredentials` is set (they cross the network readable by anyone on the way);
// either way the first such challenge warns once. GUI thread only.
class ZEL_DRIVERS_EXPORT HttpClient : public QObject, public Scriptable, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::Scriptable zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(zel::HttpAuthentication *authentication READ authentication CONSTANT)
    Q_PROPERTY(qint64 maxReplySize READ maxReplySize WRITE setMaxReplySize NOTIFY
                   maxReplySizeChanged)
    Q_PROPERTY(int requestTimeout READ requestTimeout WRITE setRequestTimeout NOTIFY
                   requestTimeoutChanged)
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
    Q_PROPERTY(bool allowPlainHttpCredentials READ allowPlainHttpCredentials WRITE
                       setAllowPlainHttpCredentials NOTIFY allowPlainHttpCredentialsChanged)
    Q_PROPERTY(QString plainHttpWarning READ plainHttpWarning NOTIFY plainHttpWarningChanged)

public:
    static constexpr qint64 DefaultMaxReplySize = 16 * 1024 * 1024;
    static constexpr int DefaultRequestTimeout = 30000; // ms

    Q_INVOKABLE HttpClient(QObject *parent, zel::NameRegistry *registry);
    ~HttpClient() override;

    QString host() const { return m_host; }
    void setHost(const QString &host);
    HttpAuthentication *authentication() const { return m_authentication; }
    qint64 maxReplySize() const { return m_maxReplySize; }
    void setMaxReplySize(qint64 size);
    // Milliseconds a request waits for its reply; 0 for no limit. New clients and stored ones
    // without the setting get DefaultRequestTimeout. Negative values are refused.
    int requestTimeout() const { return m_requestTimeout; }
    void setRequestTimeout(int milliseconds);
    // Why no request is sent, for the client's row: a host that is no http or https address.
    // Empty otherwise.
    QString refusal() const { return m_refusal; }
    // Off for a new client. A stored client from before the setting gets it on when it talks
    // plain http:// with a user name, so that what worked before goes on working.
    bool allowPlainHttpCredentials() const { return m_allowPlainHttpCredentials; }
    void setAllowPlainHttpCredentials(bool allow);
    // For the client's row: what happened to the credentials at the first challenge of a
    // plain http:// service (sent unencrypted, or held back); empty before that.
    QString plainHttpWarning() const { return m_plainHttpWarning; }

    // `waiter` is the calling program's run. The full header holds lines split at 0x1C; a
    // line sets a header only when it holds exactly one ":". `outcome`, when given, gets the
    // status and the failure of the request.
    QByteArray post(EventWaiter *waiter, const QString &url, const QByteArray &headerName,
                    const QByteArray &headerValue, const QByteArray &body,
                    HttpOutcome *outcome = nullptr);
    QByteArray post(EventWaiter *waiter, const QString &url, const QByteArray &fullHeader,
                    const QByteArray &body, HttpOutcome *outcome = nullptr);
    QByteArray get(EventWaiter *waiter, const QString &url, const QByteArray &headerName,
                   const QByteArray &headerValue, const QByteArray &body,
                   HttpOutcome *outcome = nullptr);
    QByteArray get(EventWaiter *waiter, const QString &url, const QByteArray &fullHeader,
                   const QByteArray &body, HttpOutcome *outcome = nullptr);

    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;
    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

public slots:
    void onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);

signals:
    void hostChanged();
    void maxReplySizeChanged();
    void requestTimeoutChanged();
    void refusalChanged();
    void allowPlainHttpCredentialsChanged();
    void plainHttpWarningChanged();

private:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    static Headers splitHeader(const QByteArray &fullHeader);
    QByteArray request(EventWaiter *waiter, const QByteArray &verb, const QString &url,
                       const Headers &headers, const QByteArray &body, HttpOutcome *outcome);

    QString m_host;
    HttpAuthentication *m_authentication;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    qint64 m_maxReplySize = DefaultMaxReplySize;
    int m_requestTimeout = DefaultRequestTimeout;
    QString m_refusal;
    bool m_allowPlainHttpCredentials = false;
    QString m_plainHttpWarning;
};

// The script view of one HttpClient, made for one script engine: its calls wait in that
// engine's program run. Once the client is gone every call returns an empty result.
class ZEL_DRIVERS_EXPORT SHttpClient : public QObject
{
    Q_OBJECT

public:
    SHttpClient(HttpClient *client, ScriptEngine *engine);

    Q_INVOKABLE QByteArray post(const QString &url, const QByteArray &headerName,
                                const QByteArray &headerValue, const QByteArray &body);
    Q_INVOKABLE QByteArray post(const QString &url, const QByteArray &fullHeader,
                                const QByteArray &body);
    Q_INVOKABLE QByteArray get(const QString &url, const QByteArray &headerName,
                               const QByteArray &headerValue, const QByteArray &body);
    Q_INVOKABLE QByteArray get(const QString &url, const QByteArray &fullHeader,
                               const QByteArray &body);

private:
    EventWaiter *waiter() const;

    QPointer<HttpClient> m_client;
    QPointer<ScriptEngine> m_engine;
};

} // namespace zel
