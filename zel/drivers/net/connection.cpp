#include "zel/drivers/net/connection.h"

#include "zel/drivers/net/logging.h"

#include <QMetaMethod>
#include <QPointer>
#include <QTimer>

namespace zel {

Q_LOGGING_CATEGORY(lcZel, "zel")

Connection::Connection(QObject *parent)
    : QObject(parent)
{
}

Connection::~Connection() = default;

void Connection::sendData(const QByteArray &data)
{
    write(data);
}

namespace {
const QMetaMethod &recvDataSignal()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&Connection::recvData);
    return signal;
}
} // namespace

bool Connection::attachReceiver(ConnectionReceiver *receiver)
{
    if (!m_directDelivery || m_receiver || !receiver || isSignalConnected(recvDataSignal()))
        return false;
    m_receiver = receiver;
    return true;
}

void Connection::detachReceiver(ConnectionReceiver *receiver)
{
    if (m_receiver == receiver)
        m_receiver = nullptr;
}

bool Connection::batchNeedsBytes() const
{
    return !m_receiver || isSignalConnected(recvDataSignal());
}

void Connection::deliver(QByteArrayView batch, const QByteArray *bytes)
{
    ConnectionReceiver *receiver = m_receiver;
    if (!bytes) {
        if (receiver)
            receiver->receiveBatch(batch);
        else
            emit recvData(batch.toByteArray());
        return;
    }
    // Shared before anyone runs: a nested event loop in a listener may read the next batch into
    // the implementation's buffer.
    const QByteArray data = *bytes;
    if (!receiver) {
        emit recvData(data);
        return;
    }
    const QPointer<Connection> self = this;
    receiver->receiveBatch(batch);
    // Listeners that connect while the receiver runs do not hear this batch, as with a signal
    // they would connect to during its emission.
    if (self)
        emit recvData(data);
}

void Connection::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged();
}

void Connection::armTimer(QTimer &timer, int msec)
{
    // remainingTime() is -1 for a stopped timer.
    const int left = timer.remainingTime();
    if (left >= 0 && left <= msec)
        return;
    timer.start(msec);
}

} // namespace zel
