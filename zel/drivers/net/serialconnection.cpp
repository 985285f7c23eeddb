/*
 * Keeps a serial port open with the current settings. Changed settings, QML completion and errors
 * arm one single-shot timer, whose timeout runs open(); that closes the port, applies the settings
 * and opens it again. Received bytes go from readyRead() to deliver(), while failures end in
 * fail(), which closes the port and arms the next attempt. Handlers of the emitted signals may
 * delete the connection, so open() and fail() check a QPointer before they go on using members.
 */
#include "zel/drivers/net/serialconnection.h"

#include "zel/drivers/net/logging.h"
#include "zel/net/plantaccess.h"
#include "zel/platform/descriptors.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QPointer>

namespace zel {

namespace {
const JsonTypeRegistration<SerialConnection> s_type(QStringLiteral("zel::SerialConnection"));

// Milliseconds from a failure to the next open(); changed settings use 0 and so wait only for the
// event loop.
constexpr int RetryDelay = 1000;
} // namespace

SerialConnection::SerialConnection(QObject *parent)
    : Connection(parent)
    , m_serialPort(new QSerialPort(this))
    , m_reopenTimer(this)
{
    m_reopenTimer.setSingleShot(true);
    m_reopenTimer.setInterval(0);
    connect(&m_reopenTimer, &QTimer::timeout, this, &SerialConnection::open);
    const auto reopen = [this] { reconnectLater(); };
    connect(this, &SerialConnection::portChanged, this, reopen);
    connect(this, &SerialConnection::baudRateChanged, this, reopen);
    connect(this, &SerialConnection::stopBitsChanged, this, reopen);
    connect(this, &SerialConnection::parityChanged, this, reopen);
    connect(m_serialPort, &QSerialPort::readyRead, this, &SerialConnection::readyRead);
    allowDirectDelivery();
    connect(m_serialPort, &QSerialPort::errorOccurred, this, &SerialConnection::errorOccurred);
}

SerialConnection::~SerialConnection()
{
    // The order matters: with the timer stopped and the signals disconnected, close() cannot call
    // back into an object being destroyed. Clearing the parent keeps ~QObject from deleting the
    // port as a child, so deleteLater() can do it from the event loop.
    m_reopenTimer.stop();
    disconnect(m_serialPort, nullptr, this, nullptr);
    m_serialPort->setParent(nullptr);
    m_serialPort->close();
    m_serialPort->deleteLater();
}

void SerialConnection::setBaudRate(int baudRate)
{
    if (m_baudRate == baudRate)
        return;
    m_baudRate = baudRate;
    emit baudRateChanged();
}

void SerialConnection::setPort(const QString &port)
{
    if (m_port == port)
        return;
    m_port = port;
    emit portChanged();
}

void SerialConnection::setParity(Parity parity)
{
    if (m_parity == parity)
        return;
    m_parity = parity;
    emit parityChanged();
}

void SerialConnection::setStopBits(StopBits stopBits)
{
    if (m_stopBits == stopBits)
        return;
    m_stopBits = stopBits;
    emit stopBitsChanged();
}

void SerialConnection::open()
{
    // Nor is another attempt armed: a client does not take a port the server may hold.
    if (!PlantAccess::allowed())
        return;
    if (m_serialPort->isOpen())
        m_serialPort->close();
    m_serialPort->clearError();
    // setConnected() can run a handler that deletes this connection; the pointer is then null and
    // no member may be touched.
    const QPointer<SerialConnection> self = this;
    setConnected(false);
    if (!self)
        return;
    // termios has no one and a half stop bits; QSerialPort would quietly send one instead.
    if (m_stopBits == OneAndHalfStop) {
        fail(tr("One and a half stop bits are not supported on this platform"));
        return;
    }
    // Out of descriptors the event loop itself cannot go on: the port is not opened, the link
    // shows why and tries again, with one warning until a port opens.
    QString why;
    if (!Descriptors::available(1, &why)) {
        if (!m_descriptorsShort) {
            m_descriptorsShort = true;
            qCWarning(lcZel, "[%s] Not opening: %s", m_port.toLocal8Bit().constData(),
                      why.toLocal8Bit().constData());
        }
        fail(tr("Not opened: %1").arg(why));
        return;
    }
    // Reset once descriptors suffice, so that a later shortage is logged again.
    m_descriptorsShort = false;
    m_serialPort->setStopBits(QSerialPort::StopBits(m_stopBits));
    m_serialPort->setParity(QSerialPort::Parity(m_parity));
    m_serialPort->setBaudRate(m_baudRate, QSerialPort::AllDirections);
    m_serialPort->setPortName(m_port);
    // A failure is reported through errorOccurred.
    if (m_serialPort->open(QIODevice::ReadWrite)) {
        // Drops bytes still buffered from before, ahead of telling users that the link is up.
        m_serialPort->clear(QSerialPort::AllDirections);
        setConnected(true);
    }
}

QString SerialConnection::description() const
{
    return QStringLiteral("%1").arg(m_serialPort->portName());
}

qint64 SerialConnection::write(const QByteArray &data)
{
    return m_serialPort->write(data);
}

void SerialConnection::classBegin() { }

void SerialConnection::componentComplete()
{
    reconnectLater();
}

QJsonValue SerialConnection::toJson(JsonContext *)
{
    return QJsonObject { { QStringLiteral("port"), m_port },
                         { QStringLiteral("parity"), int(m_parity) },
                         { QStringLiteral("baudrate"), m_baudRate },
                         { QStringLiteral("stopbits"), int(m_stopBits) } };
}

// A missing or wrongly typed key keeps the present value, which is passed as the default: an
// object holding only "baudrate": 19200 leaves port, parity and stop bits alone. Each setter that
// changes something arms the timer, and open() runs after this method has returned, so it sees all
// the new values together.
void SerialConnection::fromJson(const QJsonValue &json, JsonContext *)
{
    const QJsonObject object = json.toObject();
    setStopBits(StopBits(object.value(QLatin1String("stopbits")).toInt(int(m_stopBits))));
    setParity(Parity(object.value(QLatin1String("parity")).toInt(int(m_parity))));
    setBaudRate(object.value(QLatin1String("baudrate")).toInt(m_baudRate));
    setPort(object.value(QLatin1String("port")).toString(m_port));
}

void SerialConnection::readyRead()
{
    const QByteArray data = m_serialPort->readAll();
    if (!data.isEmpty())
        deliver(data, &data);
}

void SerialConnection::reconnectLater(int msec)
{
    armTimer(m_reopenTimer, msec);
}

// A failed open in open() reaches this slot before the port's open call returns, which is why
// open() does nothing more on a false result. NoError must be ignored, or it would close a working
// port and arm a retry.
void SerialConnection::errorOccurred(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    fail(m_serialPort->errorString());
}

void SerialConnection::fail(const QString &error)
{
    // The port is closed and the retry armed before any signal goes out, so both are done even if
    // a handler deletes the connection.
    if (m_serialPort->isOpen())
        m_serialPort->close();
    reconnectLater(RetryDelay);
    // A port that stays absent fails about once a second with the same text; only the first of
    // those failures emits lastErrorChanged.
    if (m_lastError != error) {
        const QPointer<SerialConnection> self = this;
        m_lastError = error;
        emit lastErrorChanged();
        if (!self)
            return;
    }
    setConnected(false);
}

} // namespace zel
