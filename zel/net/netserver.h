#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QTcpServer;
QT_END_NAMESPACE

namespace zel {

class Net;
class NetServerConn;

// The listening side of a serving instance: listens on one or more addresses (the loopback
// addresses or every interface, as the allowed peers need), accepts TCP connections from the
// peers the Net allows, up to its connection limits (others are closed at once with a warning),
// and keeps one NetServerConn per accepted peer, in the order of acceptance. Owned by the Net. GUI thread only.
class NetServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 11777;

    explicit NetServer(Net *net);
    ~NetServer() override;

    // Listens on each of `addresses` at `port` (0: a free port, the same on every address).
    // True when at least one address listens; an address this machine lacks (no IPv6, say) is
    // left out with a warning. False (see errorString) when none does.
    bool listen(const QList<QHostAddress> &addresses, quint16 port = Port);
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
    // "127.0.0.1:11777 [::1]:11777", "*:11777": for the log.
    QString listenText() const;

    Net *m_net;
    QList<QTcpServer *> m_tcpServers;
    QString m_errorString;
    QList<NetServerConn *> m_connections;
    // The peer address of each connection, at the same index.
    QStringList m_peers;
};

} // namespace zel
