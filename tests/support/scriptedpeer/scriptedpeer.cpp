/*
 * Plays a scripted far end over a TCP socket or a serial port. attach() makes a device the current
 * one, readyRead() collects its bytes and matches them against the head of the step queue, and
 * runStep() carries out the matched step. The queue, the step index and the received bytes carry
 * on from one client to the next, while the partly matched input starts afresh.
 */
#include "scriptedpeer/scriptedpeer.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace ztest {

ScriptedPeer::ScriptedPeer(QObject *parent)
    : QObject(parent)
{
}

ScriptedPeer::~ScriptedPeer()
{
    // Cut while the members are still alive, so that nothing the device signals later runs a
    // handler on a half-destroyed peer.
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
}

bool ScriptedPeer::listen()
{
    // The server and its connection are made once; a call after stopListening() reuses them and
    // lets the system pick a port again.
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                if (m_device) {
                    // abort() signals disconnected at once. Without this the handler below would
                    // run, and a replaced client would be reported as clientDisconnected.
                    disconnect(m_device, nullptr, this, nullptr);
                    if (auto *old = qobject_cast<QTcpSocket *>(m_device.data()))
                        old->abort();
                }
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    socket->deleteLater();
                    if (m_device == socket) {
                        m_device = nullptr;
                        emit clientDisconnected();
                    }
                });
                attach(socket);
            }
        });
    }
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 ScriptedPeer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void ScriptedPeer::stopListening()
{
    if (m_server)
        m_server->close();
}

bool ScriptedPeer::openPort(const QString &path)
{
    auto *port = new QSerialPort(path, this);
    if (!port->open(QIODevice::ReadWrite)) {
        // The current device and the client count stay as they were when the port cannot be
        // opened.
        m_errors.append(QStringLiteral("cannot open %1: %2").arg(path, port->errorString()));
        delete port;
        return false;
    }
    attach(port);
    return true;
}

ScriptedPeer &ScriptedPeer::expect(const QByteArray &request, const QByteArray &reply)
{
    return expect(request, QList<Chunk> { { reply, 0 } });
}

ScriptedPeer &ScriptedPeer::expect(const QByteArray &request, const QList<Chunk> &reply)
{
    m_steps.append({ request, Action::Reply, reply });
    return *this;
}

ScriptedPeer &ScriptedPeer::expectSilence(const QByteArray &request)
{
    m_steps.append({ request, Action::Silence, {} });
    return *this;
}

ScriptedPeer &ScriptedPeer::expectGarbage(const QByteArray &request, const QByteArray &garbage)
{
    return expect(request, garbage);
}

ScriptedPeer &ScriptedPeer::expectThenClose(const QByteArray &request)
{
    m_steps.append({ request, Action::Close, {} });
    return *this;
}

void ScriptedPeer::send(const QByteArray &bytes)
{
    if (m_device)
        m_device->write(bytes);
}

void ScriptedPeer::closeClient()
{
    // For a serial port the cast gives null, so a Close step leaves that link open.
    if (auto *socket = qobject_cast<QTcpSocket *>(m_device.data()))
        socket->abort();
}

void ScriptedPeer::attach(QIODevice *device)
{
    m_device = device;
    // Half a request from the former client must not join up with the first bytes of this one.
    m_pending.clear();
    ++m_clientCount;
    connect(device, &QIODevice::readyRead, this, &ScriptedPeer::readyRead);
    emit clientConnected();
    // Bytes that came in before the connection above was made may raise no further readyRead, so
    // they are fetched here.
    if (device->bytesAvailable() > 0)
        readyRead();
}

void ScriptedPeer::readyRead()
{
    auto *device = qobject_cast<QIODevice *>(sender());
    // When attach() calls directly, the sender is no QIODevice: it is the server or nothing.
    if (!device)
        device = m_device;
    if (!device)
        return;
    const QByteArray data = device->readAll();
    if (data.isEmpty())
        return;
    m_received += data;
    m_pending += data;
    emit bytesReceived();
    // One read can hold several requests. With steps AB and CD, the bytes ABC run the first step
    // and leave C waiting for its D.
    while (!m_pending.isEmpty()) {
        if (m_steps.isEmpty()) {
            m_errors.append(QStringLiteral("unexpected bytes %1 after the script ended")
                                .arg(QString::fromLatin1(m_pending.toHex(' '))));
            m_pending.clear();
            return;
        }
        const Step &step = m_steps.constFirst();
        if (m_pending.startsWith(step.request)) {
            // A copy, because takeFirst() ends the life of the reference. Queue, input and index
            // are settled before the step runs, so slots on its signals may add steps.
            const Step current = m_steps.takeFirst();
            m_pending.remove(0, current.request.size());
            runStep(current, m_stepIndex++);
            continue;
        }
        if (step.request.startsWith(m_pending))
            return; // the rest of the request is still on its way
        m_errors.append(QStringLiteral("unexpected bytes %1 while waiting for %2")
                            .arg(QString::fromLatin1(m_pending.toHex(' ')),
                                 QString::fromLatin1(step.request.toHex(' '))));
        // The step stays at the head of the queue, so the right request still matches if it comes
        // later.
        m_pending.clear();
        return;
    }
}

void ScriptedPeer::runStep(const Step &step, int index)
{
    emit stepMatched(index);
    switch (step.action) {
    case Action::Silence:
        return;
    case Action::Close:
        closeClient();
        return;
    case Action::Reply:
        break;
    }
    // Chunks go out in order, each after its own delay; a chunk without delay goes now.
    QPointer<QIODevice> device = m_device;
    // Delays add up: chunks with 0, 20 and 30 ms go out 0, 20 and 50 ms after the match.
    int at = 0;
    for (qsizetype i = 0; i < step.reply.size(); ++i) {
        const Chunk &chunk = step.reply.at(i);
        at += chunk.delayMs;
        const bool last = i == step.reply.size() - 1;
        // Captured by value, since the step is gone when a timer fires. The guarded pointer keeps
        // a late chunk with the client that asked; if that is deleted, the write is skipped but
        // replied() still comes.
        const auto write = [this, device, bytes = chunk.bytes, last, index] {
            if (device)
                device->write(bytes);
            if (last)
                emit replied(index);
        };
        if (at == 0)
            write();
        else
            QTimer::singleShot(at, this, write);
    }
    // Without chunks there is no last one to report the reply.
    if (step.reply.isEmpty())
        emit replied(index);
}

} // namespace ztest
