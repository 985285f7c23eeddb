#pragma once

// Shared by the tests of the line-protocol instruments: a parameter context, a link from a
// device's client to a ScriptedPeer over a socat pty pair (SerialConnection) or loopback TCP
// (TcpConnection), a collector that counts its completions, and the client's tick driven by
// hand so that time-outs need no waiting.

#include "ptypair/ptypair.h"
#include "scriptedpeer/scriptedpeer.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/drivers/net/messageclient.h"
#include "zel/drivers/net/serialconnection.h"
#include "zel/drivers/net/tcpconnection.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest/QtTest>

#include <memory>

namespace ltest {

enum class Transport { Pty, Tcp };

inline const char *transportName(Transport transport)
{
    return transport == Transport::Pty ? "pty" : "tcp";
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

// Counts completions; the last result's error text.
struct Collector : zel::IoCollector
{
    void complete(const zel::IoResult &result) override
    {
        ++count;
        error = result.error;
    }
    int count = 0;
    QString error;
};

// The far end of one client: the peer, and the connection the client is given (not owned by the
// client; declared before the device in a test, so that it outlives it).
struct Link
{
    std::unique_ptr<ztest::PtyPair> pty;
    ztest::ScriptedPeer peer;
    std::unique_ptr<zel::Connection> connection;
    Transport transport = Transport::Tcp;

    // Connects the client to the peer and waits until the link is up; false with the reason.
    bool open(zel::MessageClient &client, Transport how, QString *why)
    {
        transport = how;
        if (how == Transport::Pty) {
            pty = std::make_unique<ztest::PtyPair>();
            if (!pty->start(why))
                return false;
            auto *serial = new zel::SerialConnection;
            connection.reset(serial);
            client.setConnection(serial);
            serial->setPort(pty->a());
            if (!peer.openPort(pty->b())) {
                *why = peer.errors().join(QLatin1Char('\n'));
                return false;
            }
            if (!QTest::qWaitFor([&] { return client.connected(); }, 10000)) {
                *why = QStringLiteral("the serial port did not open");
                return false;
            }
            return true;
        }
        if (!peer.listen()) {
            *why = QStringLiteral("cannot listen");
            return false;
        }
        auto *tcp = new zel::TcpConnection;
        connection.reset(tcp);
        client.setConnection(tcp);
        tcp->setHost(QStringLiteral("127.0.0.1"));
        tcp->setPort(peer.port());
        if (!QTest::qWaitFor([&] { return client.connected() && peer.hasClient(); }, 10000)) {
            *why = QStringLiteral("the TCP link did not come up");
            return false;
        }
        return true;
    }

    // The prefix of "%1: Disconnected" for this link.
    QString description() const { return connection ? connection->description() : QString(); }

    // Cuts the link from the far end: socat goes (and the pty with it) or the peer hangs up.
    void cut()
    {
        if (transport == Transport::Pty)
            pty->stop();
        else
            peer.closeClient();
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

// Opens the link in a test function; skips a pty link without socat.
#define LTEST_OPEN_LINK(link, client, transport)                                                   \
    do {                                                                                           \
        if ((transport) == ltest::Transport::Pty && !ztest::PtyPair::available())                  \
            QSKIP(ztest::PtyPair::missingMessage());                                               \
        QString why_;                                                                              \
        QVERIFY2((link).open((client), (transport), &why_), qPrintable(why_));                     \
    } while (false)

} // namespace ltest

Q_DECLARE_METATYPE(ltest::Transport)
