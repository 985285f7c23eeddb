#include "zel/drivers/net/messageserver.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QDebug>
#include <QIODevice>

namespace zel {

MessageServer::Message::Message(MessageServer *server, QIODevice *connection)
    : m_msgServer(server)
    , m_connection(connection)
{
}

MessageServer::Message::~Message() = default;

void MessageServer::Message::reply()
{
    if (m_handled) {
        qWarning() << "zel::MessageServer::Message::reply"
                   << "Request already answered";
        return;
    }
    m_handled = true;
    // A server that went away while the handler worked on its answer takes the reply with it.
    if (m_msgServer)
        m_msgServer->writeReply(this);
}

MessageServer::MessageServer(QObject *parent)
    : QObject(parent)
{
}

MessageServer::~MessageServer() = default;

void MessageServer::setServer(NetworkServer *server)
{
    if (m_server == server)
        return;
    if (m_server)
        disconnect(m_server, &NetworkServer::newConnection, this, &MessageServer::newConnection);
    if (server)
        connect(server, &NetworkServer::newConnection, this, &MessageServer::newConnection);
    m_server = server;
    emit serverChanged();
}

void MessageServer::setRequestTimeout(int milliseconds)
{
    if (m_requestTimeout == milliseconds)
        return;
    m_requestTimeout = milliseconds;
    emit requestTimeoutChanged();
}

void MessageServer::newConnection(QIODevice *io)
{
    connect(io, &QIODevice::readyRead, this, &MessageServer::readyRead);
}

void MessageServer::readyRead()
{
    if (auto *io = qobject_cast<QIODevice *>(sender()); io && !m_held.contains(io))
        serve(io);
}

void MessageServer::serve(QIODevice *device)
{
    QPointer<QIODevice> io = device;
    QPointer<MessageServer> self = this;
    // A handler may close or delete the connection, or this server.
    while (io && self) {
        if (io->bytesToWrite() > OutputLimit) {
            holdReading(io);
            return;
        }
        const qint64 before = io->bytesAvailable();
        std::shared_ptr<Message> request = parseRequest(io);
        if (request) {
            emit receive(std::move(request));
            continue;
        }
        // A frame the protocol dropped took its bytes: a request behind it in the same packet
        // is answered now, not when the next packet happens to arrive. Only an incomplete
        // frame waits.
        if (!io || io->bytesAvailable() >= before)
            break;
    }
}

void MessageServer::holdReading(QIODevice *io)
{
    // A socket keeps reading into its own buffer unless told not to; bounded, the peer's
    // requests stay in the kernel and its sending blocks.
    if (auto *socket = qobject_cast<QAbstractSocket *>(io))
        socket->setReadBufferSize(qMax<qint64>(1, socket->bytesAvailable()));
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    m_held.insert(io, timer);
    connect(io, &QIODevice::bytesWritten, timer, [this, io] { outputWritten(io); });
    connect(io, &QObject::destroyed, timer, [this, io] {
        if (QTimer *t = m_held.take(io)) {
            t->stop();
            t->deleteLater();
        }
    });
    connect(timer, &QTimer::timeout, this, [this, io] {
        QTimer *t = m_held.take(io);
        if (t)
            t->deleteLater();
        QString peer;
        if (auto *socket = qobject_cast<QAbstractSocket *>(io))
            peer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
        qWarning().noquote() << "zel::MessageServer:"
                             << QStringLiteral("[%1] %2 bytes of replies not read within %3 ms, "
                                               "connection closed")
                                        .arg(peer)
                                        .arg(io->bytesToWrite())
                                        .arg(m_requestTimeout);
        if (auto *socket = qobject_cast<QAbstractSocket *>(io))
            socket->abort();
        else
            io->close();
    });
    timer->start(qMax(0, m_requestTimeout));
}

void MessageServer::outputWritten(QIODevice *io)
{
    if (io->bytesToWrite() > OutputLimit / 2)
        return;
    if (QTimer *timer = m_held.take(io)) {
        disconnect(io, nullptr, timer, nullptr);
        timer->deleteLater();
    }
    if (auto *socket = qobject_cast<QAbstractSocket *>(io))
        socket->setReadBufferSize(0);
    serve(io);
}

} // namespace zel
