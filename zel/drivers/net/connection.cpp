#include "zel/drivers/net/connection.h"

#include "zel/drivers/net/logging.h"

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
