#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/net/messageserver.h"

#include <QByteArray>

namespace zel {

// A message server for a text protocol of one request per line and one reply per line: a
// request is a line (LF-terminated, blanks and CR around it removed), the reply is written as
// its bytes and one LF. A line may be at most `MaxLineLength` bytes: a longer one is refused
// with a warning, closing a socket (a serial port drops what it holds instead, so the server
// keeps serving). GUI thread only.
class ZEL_DRIVERS_EXPORT LineMessageServer : public MessageServer
{
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr qint64 MaxLineLength = 64 * 1024;

    // One request line and the reply line its handler fills in (without the LF).
    class LineMessage : public MessageServer::Message
    {
    public:
        LineMessage(MessageServer *server, QIODevice *connection, const QByteArray &request);

        QByteArray request;
        QByteArray reply;
    };

    explicit LineMessageServer(QObject *parent = nullptr);
    ~LineMessageServer() override;

protected:
    std::shared_ptr<Message> parseRequest(QIODevice *io) override;
    void writeReply(Message *message) override;

private:
    void refuse(QIODevice *io);
};

} // namespace zel
