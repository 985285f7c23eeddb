#pragma once

// Shared by the transport tests: a parameter context for clients (which own an AutoPoller), a
// small line protocol on top of MessageClient, and helpers that connect a TcpConnection to a
// scripted loopback peer and drive the client's tick by hand.

#include "scriptedpeer/scriptedpeer.h"
#include "zel/core/param/context.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/drivers/net/messageclient.h"
#include "zel/drivers/net/tcpconnection.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest/QtTest>

namespace ttest {

inline void setTime(double seconds)
{
    zel::TimeBase::setTestClock([seconds] { return seconds; });
}

// A context with its collaborators, built without a QML engine.
struct Fixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
};

// One request of the line protocol: "<id> <text>\n"; the peer answers "<id> <reply>\n" (or just
// "<reply>\n" when replies go to the oldest request), and a reply that starts with "ERR" reports
// a failure.
class LineRequest : public zel::Message
{
public:
    explicit LineRequest(const QByteArray &text = QByteArray(), zel::Zel::IoFlags flags = {})
        : text(text)
    {
        this->flags = flags;
    }

    QByteArray text;
    QByteArray reply;
};

// The line protocol. Replies are matched by the id they carry (ById), or to the oldest request
// in flight whatever they carry (Oldest, as serial instruments do). With nothing in flight the
// buffer is discarded; a fire-and-forget request completes without a reply.
class LineClient : public zel::MessageClient
{
    Q_OBJECT

public:
    enum Match { ById, Oldest };

    LineClient(QObject *parent, zel::Context *context, Match match = ById)
        : zel::MessageClient(parent, context)
        , match(match)
    {
    }

    Match match;
    int parseCalls = 0;

protected:
    zel::Message *parseBuffer(QByteArray &buffer, zel::MessageQueue &inflight) override
    {
        ++parseCalls;
        zel::Message *oldest = inflight.oldest();
        if (!oldest) {
            buffer.clear();
            return nullptr;
        }
        if (buffer.isEmpty() && oldest->flags.testFlag(zel::Zel::IoFlagFireAndForget))
            return oldest;
        const QByteArray line = zel::takeLine(buffer);
        if (line.isNull())
            return nullptr;
        const qsizetype blank = line.indexOf(' ');
        QByteArray reply = line;
        zel::Message *message = oldest;
        if (match == ById) {
            reply = blank < 0 ? QByteArray() : line.mid(blank + 1);
            message = inflight.take(line.left(blank).toULongLong());
            if (!message)
                return nullptr; // a stray line: consumed and dropped
        }
        auto *request = static_cast<LineRequest *>(message);
        request->reply = reply;
        if (reply.startsWith("ERR"))
            request->error = QString::fromLatin1(reply);
        return request;
    }

    QByteArray encodeMessage(const zel::Message *message) override
    {
        return QByteArray::number(message->id) + ' '
            + static_cast<const LineRequest *>(message)->text + '\n';
    }
};

// The client's 100 ms tick timer, stopped so that a test runs the ticks itself.
inline void stopTicks(zel::MessageClient &client)
{
    const QList<QTimer *> timers = client.findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers)
        timer->stop();
}

inline void tick(zel::MessageClient &client, int times = 1)
{
    for (int i = 0; i < times; ++i)
        QMetaObject::invokeMethod(&client, "timeoutHandler", Qt::DirectConnection);
}

// Points the connection at the peer (listening first) and waits until it is connected.
inline bool connectToPeer(zel::TcpConnection &connection, ztest::ScriptedPeer &peer)
{
    if (!peer.listen())
        return false;
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(peer.port());
    return QTest::qWaitFor([&] { return connection.connected() && peer.hasClient(); }, 10000);
}

} // namespace ttest
