#include "zel/drivers/net/linemessageserver.h"

#include <QAbstractSocket>
#include <QDebug>
#include <QIODevice>

namespace zel {

LineMessageServer::LineMessage::LineMessage(MessageServer *server, QIODevice *connection,
                                            const QByteArray &request)
    : Message(server, connection)
    , request(request)
{
}

LineMessageServer::LineMessageServer(QObject *parent)
    : MessageServer(parent)
{
}

LineMessageServer::~LineMessageServer() = default;

std::shared_ptr<MessageServer::Message> LineMessageServer::parseRequest(QIODevice *io)
{
    if (!io->canReadLine()) {
        // Room for the longest line and its CR; the LF is still to come.
        if (io->bytesAvailable() > MaxLineLength + 1)
            refuse(io);
        return nullptr;
    }
    // readLine(n) reads at most n - 1 bytes: room for the longest line, its CR and its LF.
    QByteArray line = io->readLine(MaxLineLength + 3);
    if (!line.endsWith('\n')) {
        refuse(io);
        return nullptr;
    }
    line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > MaxLineLength) {
        refuse(io);
        return nullptr;
    }
    return std::make_shared<LineMessage>(this, io, line.trimmed());
}

void LineMessageServer::writeReply(Message *message)
{
    auto *lineMessage = static_cast<LineMessage *>(message);
    QIODevice *io = message->connection();
    if (!io)
        return;
    io->write(lineMessage->reply + '\n');
}

void LineMessageServer::refuse(QIODevice *io)
{
    qWarning().nospace() << "[LineMessageServer] A line longer than " << MaxLineLength
                         << " bytes was refused";
    if (auto *socket = qobject_cast<QAbstractSocket *>(io))
        socket->abort();
    else
        io->readAll();
}

} // namespace zel
