/*
 * Offers one serial port as the single connection of a NetworkServer. The constructor picks a
 * default port name, the setters configure the port, and componentComplete() opens it and
 * announces it through newConnection. A failed open is logged and not tried again here.
 */
#include "zel/drivers/net/serialnetworkserver.h"

#include "zel/net/plantaccess.h"

#include <QDebug>
#include <QSerialPortInfo>

namespace zel {

SerialNetworkServer::SerialNetworkServer(QObject *parent)
    : NetworkServer(parent)
    , m_serialPort(this)
{
    connect(&m_serialPort, &QSerialPort::baudRateChanged, this,
            &SerialNetworkServer::baudRateChanged);
    connect(&m_serialPort, &QSerialPort::parityChanged, this, &SerialNetworkServer::parityChanged);
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // Each pass overwrites the name, so the last one stays: ttyS0 followed by ttyUSB0 leaves
    // ttyUSB0. An empty list leaves no default.
    for (const QSerialPortInfo &info : ports) {
        qInfo() << "zel::SerialNetworkServer::SerialNetworkServer"
                << "Available Port" << info.portName();
        m_serialPort.setPortName(info.portName());
    }
    // On Linux the last port listed may well be an unrelated ttyS*: say which one was taken.
    if (!ports.isEmpty())
        qInfo() << "zel::SerialNetworkServer::SerialNetworkServer"
                << "Default port" << m_serialPort.portName();
}

SerialNetworkServer::~SerialNetworkServer() = default;

void SerialNetworkServer::setBaudRate(int baudRate)
{
    // Nothing is emitted here, because the port's own baudRateChanged is forwarded by the
    // constructor; parity works the same way.
    m_serialPort.setBaudRate(baudRate, QSerialPort::AllDirections);
}

void SerialNetworkServer::setParity(QSerialPort::Parity parity)
{
    m_serialPort.setParity(parity);
}

void SerialNetworkServer::setPort(const QString &port)
{
    m_serialPort.setPortName(port);
    // QSerialPort has no signal for its name, so this one is emitted by hand, also when the name
    // is unchanged.
    emit portChanged();
}

void SerialNetworkServer::setStopBits(QSerialPort::StopBits stopBits)
{
    m_serialPort.setStopBits(stopBits);
    emit stopBitsChanged();
}

void SerialNetworkServer::classBegin() { }

void SerialNetworkServer::componentComplete()
{
    if (!PlantAccess::allowed())
        return;
    // termios has no one and a half stop bits; QSerialPort would quietly use one instead.
    if (m_serialPort.stopBits() == QSerialPort::OneAndHalfStop) {
        qWarning() << "zel::SerialNetworkServer::componentComplete"
                   << "Could not open" << m_serialPort.portName()
                   << "One and a half stop bits are not supported on this platform";
        return;
    }
    if (!m_serialPort.open(QIODevice::ReadWrite)) {
        qWarning() << "zel::SerialNetworkServer::componentComplete"
                   << "Could not open" << m_serialPort.portName() << m_serialPort.errorString();
        return;
    }
    m_serialPort.clear(QSerialPort::AllDirections);
    qInfo() << "zel::SerialNetworkServer::componentComplete" << m_serialPort.portName() << "Opened";
    // Queued, so a MessageServer attached later in the same pass of the event loop still hears of
    // the connection. The announced device is a member of this server, so a receiver must not
    // delete it.
    QMetaObject::invokeMethod(
        this, [this] { emit newConnection(&m_serialPort); }, Qt::QueuedConnection);
}

} // namespace zel
