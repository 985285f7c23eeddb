#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace ztest {

// A loopback TCP relay in front of the PostgreSQL server, on a thread of its own (so that it
// keeps relaying while the test's thread waits for a connection's jobs): switched off, it drops
// every relayed connection and refuses new ones (an outage); switched on again, it listens on
// the same port.
class TcpRelay : public QObject
{
public:
    TcpRelay(const QString &host, int port)
        : m_host(host)
        , m_port(quint16(port))
    {
        m_thread.start();
        moveToThread(&m_thread);
        m_server.moveToThread(&m_thread);
        connect(&m_server, &QTcpServer::newConnection, this, &TcpRelay::accept);
    }

    ~TcpRelay() override
    {
        switchOff();
        QThread *owner = QThread::currentThread();
        QMetaObject::invokeMethod(
            this,
            [this, owner] {
                m_server.moveToThread(owner);
                moveToThread(owner);
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool switchOn()
    {
        bool ok = false;
        QMetaObject::invokeMethod(
            this,
            [this, &ok] {
                ok = m_server.listen(QHostAddress::LocalHost, m_listenPort);
                m_listenPort = m_server.serverPort();
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }

    void switchOff()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_server.close();
                const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>();
                for (QTcpSocket *socket : sockets) {
                    socket->abort();
                    delete socket;
                }
            },
            Qt::BlockingQueuedConnection);
    }

    quint16 port() const { return m_listenPort; }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            client->setParent(this);
            auto *server = new QTcpSocket(this);
            connect(client, &QTcpSocket::readyRead, server,
                    [client, server] { server->write(client->readAll()); });
            connect(server, &QTcpSocket::readyRead, client,
                    [client, server] { client->write(server->readAll()); });
            connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
            connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            server->connectToHost(m_host, m_port);
        }
    }

    QThread m_thread;
    QTcpServer m_server;
    const QString m_host;
    const quint16 m_port;
    quint16 m_listenPort = 0;
};

} // namespace ztest
