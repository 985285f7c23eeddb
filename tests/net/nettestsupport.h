#pragma once

// Shared pieces of the network tests: a raw TCP peer that speaks the line protocol byte by
// byte (and misbehaves on request), small JSON helpers, and the test clock.

#include "zel/serialize/timebase.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

namespace ztest {

inline QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

inline QByteArray line(const QJsonObject &message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// A peer of the instance network made of a bare socket: writes exactly the bytes it is given
// and collects the lines it receives.
class RawPeer : public QObject
{
    Q_OBJECT

public:
    explicit RawPeer(QObject *parent = nullptr)
        : QObject(parent)
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            m_buffer += socket.readAll();
            qsizetype end;
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                lines.append(m_buffer.left(end));
                m_buffer.remove(0, end + 1);
                emit lineReceived();
            }
        });
    }

    bool connectTo(quint16 port = 11777, const QHostAddress &host = QHostAddress::LocalHost)
    {
        socket.connectToHost(host, port);
        return socket.waitForConnected(5000);
    }

    void write(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    void send(const QJsonObject &message) { write(line(message)); }

    // Waits for the next line not yet taken and returns it as JSON ({} on time-out).
    QJsonObject next()
    {
        if (m_taken >= lines.size()) {
            QSignalSpy spy(this, &RawPeer::lineReceived);
            while (m_taken >= lines.size()) {
                if (!spy.wait(5000))
                    return {};
            }
        }
        return parse(lines.at(m_taken++));
    }
    QByteArray nextRaw()
    {
        next();
        return lines.value(m_taken - 1);
    }
    int pending() const { return int(lines.size()) - m_taken; }

    // The next reply to "identify": everything the peer sent before it, in order. A bad line
    // sent before the sentinel that drew no answer leaves the list empty.
    QList<QJsonObject> repliesUntilIdentify()
    {
        send({{"@c", "identify"}});
        QList<QJsonObject> replies;
        for (;;) {
            const QJsonObject reply = next();
            if (reply.isEmpty() || reply.contains("protocol_version"))
                return replies;
            replies.append(reply);
        }
    }

    QTcpSocket socket;
    QList<QByteArray> lines;

signals:
    void lineReceived();

private:
    QByteArray m_buffer;
    int m_taken = 0;
};

// The time base's test clock, stepped by the test; a pass of the event loop makes the step seen.
struct TestClock
{
    TestClock() { zel::TimeBase::setTestClock([this] { return seconds; }); }
    ~TestClock() { zel::TimeBase::resetTestClock(); }
    void advance(double by)
    {
        seconds += by;
        QCoreApplication::processEvents();
    }
    double seconds = 5000;
};

} // namespace ztest
