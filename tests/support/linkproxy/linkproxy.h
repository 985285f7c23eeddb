#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ztest {

// A loopback TCP proxy in front of a server that can stop forwarding, one way or both, as a cut
// link does: what it does not forward stays in the kernel's buffers (its own socket towards the
// server has a small receive buffer, so the server's side fills soon), and goes on once the link
// is back. On the test's own thread.
class LinkProxy : public QObject
{
public:
    explicit LinkProxy(quint16 serverPort)
        : m_serverPort(serverPort)
    {
        connect(&m_listener, &QTcpServer::newConnection, this, &LinkProxy::accept);
    }

    bool listen() { return m_listener.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_listener.serverPort(); }

    // Stops (or resumes) forwarding what the server sends and what the clients send.
    void hold(bool fromServer, bool fromClients)
    {
        m_holdFromServer = fromServer;
        m_holdFromClients = fromClients;
        for (const Link &link : std::as_const(m_links)) {
            pause(link.server, fromServer);
            pause(link.client, fromClients);
            if (!fromServer)
                forward(link.server, link.client);
            if (!fromClients)
                forward(link.client, link.server);
        }
    }
    void release() { hold(false, false); }

private:
    struct Link
    {
        QTcpSocket *client;
        QTcpSocket *server;
    };

    static void pause(QTcpSocket *from, bool paused)
    {
        // Qt stops taking bytes from the kernel once its own buffer is full.
        from->setReadBufferSize(paused ? 1 : 0);
    }
    void forward(QTcpSocket *from, QTcpSocket *to)
    {
        const bool held = from->property("fromServer").toBool() ? m_holdFromServer
                                                                : m_holdFromClients;
        if (!held && to->state() == QAbstractSocket::ConnectedState)
            to->write(from->readAll());
    }

    void accept()
    {
        while (QTcpSocket *client = m_listener.nextPendingConnection()) {
            client->setParent(this);
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const int small = 16 * 1024;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(m_serverPort);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            auto *server = new QTcpSocket(this);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
                || !server->setSocketDescriptor(fd)) {
                ::close(fd);
                client->abort();
                continue;
            }
            server->setProperty("fromServer", true);
            connect(client, &QTcpSocket::readyRead, server, [this, client, server] {
                forward(client, server);
            });
            connect(server, &QTcpSocket::readyRead, client, [this, client, server] {
                forward(server, client);
            });
            connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
            connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            pause(server, m_holdFromServer);
            pause(client, m_holdFromClients);
            m_links.append(Link {client, server});
        }
    }

    QTcpServer m_listener;
    const quint16 m_serverPort;
    QList<Link> m_links;
    bool m_holdFromServer = false;
    bool m_holdFromClients = false;
};

} // namespace ztest
