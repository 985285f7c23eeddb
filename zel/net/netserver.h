#pragma once

#include <QList>
#include <QObject>

QT_BEGIN_NAMESPACE
class QTcpServer;
QT_END_NAMESPACE

namespace zel {

class Net;
class NetServerConn;

// The listening side of a serving instance: accepts TCP connections from the peers the Net
// allows (others are closed at once with a warning) and keeps one NetServerConn per accepted
// peer, in the order of acceptance. Owned by the Net. GUI thread only.
class NetServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 11777;

    explicit NetServer(Net *net);
    ~NetServer() override;

    // Listens on every IPv4 and IPv6 interface; false (see errorString) when that fails.
    bool listen(quint16 port = Port);
    QString errorString() const;

    const QList<NetServerConn *> &connections() const { return m_connections; }

    // Stops listening and drops every peer at once; the sockets go on the next event-loop pass.
    void close();

private slots:
    void newConnection();
    void connDestroyed(QObject *object);

private:
    Net *m_net;
    QTcpServer *m_tcpServer;
    QList<NetServerConn *> m_connections;
};

} // namespace zel
