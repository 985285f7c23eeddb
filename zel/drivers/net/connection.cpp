#include "zel/drivers/net/connection.h"

#include "zel/drivers/net/logging.h"

#include <QMetaMethod>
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
    m_othersConnected.store(false, std::memory_order_relaxed);
    m_connectingReceiver = true;
    m_receiverSlot = connect(this, &Connection::recvData, this, [this](const QByteArray &data) {
        if (m_receiver)
            m_receiver->receiveBatch(data);
    });
    m_connectingReceiver = false;
    return true;
}

void Connection::detachReceiver(ConnectionReceiver *receiver)
{
    if (!receiver || m_receiver != receiver)
        return;
    m_receiver = nullptr;
    disconnect(m_receiverSlot);
}

void Connection::connectNotify(const QMetaMethod &signal)
{
    if (!m_connectingReceiver && signal == recvDataSignal())
        m_othersConnected.store(true, std::memory_order_relaxed);
    QObject::connectNotify(signal);
}

bool Connection::batchNeedsBytes() const
{
    return !m_receiver || m_othersConnected.load(std::memory_order_relaxed);
}

void Connection::deliver(QByteArrayView batch, const QByteArray *bytes)
{
    if (m_receiver && !m_othersConnected.load(std::memory_order_relaxed)) {
        m_receiver->receiveBatch(batch);
        return;
    }
    // Shared before anyone runs: a nested event loop in a listener may read the next batch into
    // the implementation's buffer. The receiver, if any, hears first as the first slot, and Qt
    // leaves out of this batch whoever connects while it is delivered.
    const QByteArray data = bytes ? *bytes : batch.toByteArray();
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
