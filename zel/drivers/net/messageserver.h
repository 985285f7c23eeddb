#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/net/networkserver.h"

#include <QIODevice>
#include <QObject>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zel {

// The request side of the server stack: attached to a NetworkServer (`server`, not owned), it
// reads requests from every connection that server announces, hands each to its users as a
// shared request object (receive), and writes the reply back to the connection the request came
// from, at most once, dropping it when that connection is gone by then. A protocol derives from
// it and supplies the framing (parseRequest, writeReply). Every complete request a connection
// has is read at once, also behind frames the protocol drops. A connection that sends requests
// but does not read its replies is bounded: once more than `OutputLimit` bytes of replies wait
// unsent, the server stops reading it (a TCP peer then blocks in its own send) until they
// drain, and closes it with a warning when they have not drained within `requestTimeout`
// milliseconds. GUI thread only.
class ZEL_DRIVERS_EXPORT MessageServer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Abstract")
    Q_PROPERTY(zel::NetworkServer *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(int requestTimeout READ requestTimeout WRITE setRequestTimeout NOTIFY
                   requestTimeoutChanged)

public:
    // One request. A handler keeps its shared pointer for as long as it needs to answer, and
    // answers with reply(); one that does not answer simply lets go of it.
    class Message : public std::enable_shared_from_this<Message>
    {
    public:
        Message(MessageServer *server, QIODevice *connection);
        virtual ~Message();

        // Writes the reply (through the server) to the connection the request came from. A
        // request is answered once: a second call warns and does nothing; a reply to a
        // connection or server that is gone is dropped.
        void reply();

        MessageServer *msgServer() const { return m_msgServer; }
        QIODevice *connection() const { return m_connection; }
        bool handled() const { return m_handled; }

    private:
        QPointer<MessageServer> m_msgServer;
        QPointer<QIODevice> m_connection;
        bool m_handled = false;
    };

    static constexpr qint64 OutputLimit = 1024 * 1024;
    static constexpr int DefaultRequestTimeout = 10000;

    explicit MessageServer(QObject *parent = nullptr);
    ~MessageServer() override;

    NetworkServer *server() const { return m_server; }
    // Listens to the new server's connections from now on; connections already accepted stay
    // wired.
    void setServer(NetworkServer *server);
    int requestTimeout() const { return m_requestTimeout; }
    void setRequestTimeout(int milliseconds);

signals:
    void serverChanged();
    void requestTimeoutChanged();
    void receive(std::shared_ptr<zel::MessageServer::Message> req);

protected:
    // Reads at most one complete request from the device and returns it (made with
    // std::make_shared, naming this server and the device), or null when none is complete. A
    // protocol that must collect partial requests keeps its own state per device.
    virtual std::shared_ptr<Message> parseRequest(QIODevice *io) = 0;
    // Writes the message's reply, framing included, to its connection; nothing when the
    // connection is gone.
    virtual void writeReply(Message *message) = 0;

private slots:
    void newConnection(QIODevice *io);
    void readyRead();

private:
    // Reads every complete request the device holds, unless its replies pile up unsent.
    void serve(QIODevice *io);
    void holdReading(QIODevice *io);
    void outputWritten(QIODevice *io);

    QPointer<NetworkServer> m_server;
    int m_requestTimeout = DefaultRequestTimeout;
    // The connections not read while their output drains, each with its drain deadline.
    QHash<QIODevice *, QTimer *> m_held;
};

} // namespace zel
