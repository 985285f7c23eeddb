#pragma once

#include "zel/net/netallowlist.h"

#include <QAbstractSocket>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QQmlEngine;
class QJSEngine;
class QTcpSocket;
QT_END_NAMESPACE

namespace zel {

class JsonObjectRegistry;
class NetClient;
class NetConnection;
class NetServer;

// The networking singleton of zel.net: links running instances over TCP. An instance stands
// alone, serves its project and live values to others (`role` Server, startServer(), port
// 11777) or mirrors a serving instance as a client (connectToHost(), role Client). Mirrored
// objects use the message side: sendCommand() for an object command to the serving instance,
// objectChanged() for a state that goes out to the subscribed clients. Objects are addressed by
// their ids in the engine's JsonObjectRegistry, which the Net holds (not owned).
//
// The server accepts only the peers in `allowedNetClients` (addresses and CIDR ranges, loopback
// by default; the main program hands over the installation's setting before it listens), and
// a peer whose message grows past `maxMessageSize` is dropped. The project transfer itself is
// left to the handlers of modelRequest and modelUpdate.
// Owns the server, the client connection and a pending connection attempt. GUI thread only.
class Net : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Role role READ role WRITE setRole NOTIFY roleChanged)
    Q_PROPERTY(bool serverRunning READ serverRunning WRITE setServerRunning
                       NOTIFY serverRunningChanged)
    Q_PROPERTY(bool connectedToHost READ connectedToHost NOTIFY connectedToHostChanged)
    Q_PROPERTY(QStringList allowedNetClients READ allowedNetClients WRITE setAllowedNetClients
                       NOTIFY allowedNetClientsChanged)
    Q_PROPERTY(qint64 maxMessageSize READ maxMessageSize WRITE setMaxMessageSize
                       NOTIFY maxMessageSizeChanged)
    Q_MOC_INCLUDE("zel/net/netconnection.h")

public:
    enum Role { Standalone = 0, Server = 1, Client = 2 };
    Q_ENUM(Role)

    static constexpr quint16 DefaultPort = 11777;
    static constexpr qint64 DefaultMaxMessageSize = qint64(256) * 1024 * 1024;

    explicit Net(QObject *parent = nullptr, JsonObjectRegistry *objectRegistry = nullptr);
    ~Net() override;

    static Net *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    Role role() const { return m_role; }
    void setRole(Role role);

    bool serverRunning() const { return m_server != nullptr; }
    void setServerRunning(bool running);
    bool connectedToHost() const { return m_client != nullptr; }

    QStringList allowedNetClients() const { return m_allowedNetClients; }
    void setAllowedNetClients(const QStringList &entries);
    bool isPeerAllowed(const QHostAddress &address) const;

    qint64 maxMessageSize() const { return m_maxMessageSize; }
    void setMaxMessageSize(qint64 bytes);

    JsonObjectRegistry *objectRegistry() const;
    NetServer *server() const { return m_server; }
    NetClient *client() const { return m_client; }

    // Adds "@c" (the command), "@id" (the object's id) and "_debug" (its name) to the payload
    // and sends it.
    void sendCommand(QObject *object, const QString &command, QJsonObject payload);

    // Sends a message to the peers of the current role (the serving instance for a client,
    // every client for a server, nobody when standing alone).
    virtual void send(const QJsonObject &message);

    // A mirrored object's state changed; in the Server role it goes to the subscribed clients
    // with the next change set.
    virtual void objectChanged(QObject *object);

    Q_INVOKABLE void connectToHost(const QUrl &server);
    Q_INVOKABLE void disconnectFromHost();
    Q_INVOKABLE void startServer();
    Q_INVOKABLE void stopServer();
    Q_INVOKABLE void subscribe();
    Q_INVOKABLE void unsubscribe();
    Q_INVOKABLE void poll();
    Q_INVOKABLE void requestModelFlat();
    Q_INVOKABLE QJsonArray modelFlatData();
    Q_INVOKABLE void dump() const;

signals:
    void serverRunningChanged();
    void connectedToHostChanged();
    void roleChanged();
    void modelRequest(zel::NetConnection *conn, const QJsonObject &data);
    void modelUpdate(zel::NetConnection *conn, const QJsonObject &data);
    void allowedNetClientsChanged();
    void maxMessageSizeChanged();

private slots:
    void connected();
    void errorOccurred(QAbstractSocket::SocketError error);
    void clientDestroyed(QObject *object);

private:
    // Closes the client connection at once; the socket goes on the next event-loop pass.
    void releaseClient();
    void releaseServer();
    void sendToClient(const QString &command);

    Role m_role = Standalone;
    QPointer<JsonObjectRegistry> m_objectRegistry;
    QTcpSocket *m_pendingSocket = nullptr;
    NetClient *m_client = nullptr;
    NetServer *m_server = nullptr;
    QStringList m_allowedNetClients = NetAllowList::defaultEntries();
    NetAllowList m_allowList;
    qint64 m_maxMessageSize = DefaultMaxMessageSize;
};

} // namespace zel
