#pragma once

#include "zel_net_export.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QStringList>

#include <optional>

QT_BEGIN_NAMESPACE
class QTcpServer;
class QTcpSocket;
QT_END_NAMESPACE

namespace zel {

class Net;
class NetServerConn;

// The listening side of a serving instance: listens on one or more addresses (the loopback
// addresses or every interface, as the allowed peers need), accepts TCP connections from the
// peers the Net allows, up to its connection limits (others are closed at once with a warning),
// and keeps one NetServerConn per accepted peer, in the order of acceptance. With a TLS
// configuration every peer speaks TLS: its first byte starts the handshake, and a peer that
// begins in plain text gets one "tls_required" line and is closed; without one, a peer that
// opens with a TLS handshake is closed with a warning. Owned by the Net. GUI thread only.
class ZEL_NET_EXPORT NetServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 11777;

    explicit NetServer(Net *net);
    ~NetServer() override;

    // Listens on each of `addresses` at `port` (0: a free port, the same on every address).
    // True when at least one address listens; an address this machine lacks (no IPv6, say) is
    // left out with a warning. False (see errorString) when none does.
    // With `tls` every connection runs over TLS with that configuration (certificate and key).
    bool listen(const QList<QHostAddress> &addresses, quint16 port = Port,
                const std::optional<QSslConfiguration> &tls = std::nullopt);
    bool usesTls() const { return m_tls; }
    QString errorString() const { return m_errorString; }
    quint16 serverPort() const;
    // The addresses listened on.
    QList<QHostAddress> addresses() const;

    const QList<NetServerConn *> &connections() const { return m_connections; }

    // Stops listening and drops every peer at once; the sockets go on the next event-loop pass.
    void close();

private slots:
    void connDestroyed(QObject *object);

private:
    void newConnection(QTcpServer *tcpServer);
    // Looks at the socket's first byte before its connection reads it: the TLS handshake starts,
    // or a peer that speaks the other transport is told so and closed.
    void watchFirstByte(QTcpSocket *socket);
    void refuseTransport(QTcpSocket *socket, const QString &address);
    // "127.0.0.1:11777 [::1]:11777", "*:11777": for the log.
    QString listenText() const;

    Net *m_net;
    QList<QTcpServer *> m_tcpServers;
    QString m_errorString;
    bool m_tls = false;
    QList<NetServerConn *> m_connections;
    // The peer address of each connection, at the same index.
    QStringList m_peers;
};

} // namespace zel
