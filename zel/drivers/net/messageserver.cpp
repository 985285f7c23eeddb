#include "zel/drivers/net/messageserver.h"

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

void MessageServer::newConnection(QIODevice *io)
{
    connect(io, &QIODevice::readyRead, this, &MessageServer::readyRead);
}

void MessageServer::readyRead()
{
    if (auto *io = qobject_cast<QIODevice *>(sender()))
        serve(io);
}

void MessageServer::serve(QIODevice *device)
{
    QPointer<QIODevice> io = device;
    QPointer<MessageServer> self = this;
    // A handler may close or delete the connection, or this server.
    while (io && self) {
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

} // namespace zel
