#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/net/networkserver.h"

#include <QQmlParserStatus>
#include <QSerialPort>

namespace zel {

// A network server over one serial port, presented as its single connection. Its settings
// (`port`, `baudRate`, `parity`, `stopBits`) are those of the port itself. Made without a
// `port`, it picks the last port the system lists (and says which). The port is opened once,
// when the QML component completes, and announced on the next pass of the event loop, after
// the creator has attached its message server; it stays open until the server is destroyed.
// A port that fails to open is reported and not retried. GUI thread only.
class ZEL_DRIVERS_EXPORT SerialNetworkServer : public NetworkServer, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int baudRate READ baudRate WRITE setBaudRate NOTIFY baudRateChanged)
    Q_PROPERTY(QSerialPort::Parity parity READ parity WRITE setParity NOTIFY parityChanged)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(
        QSerialPort::StopBits stopBits READ stopBits WRITE setStopBits NOTIFY stopBitsChanged)

public:
    explicit SerialNetworkServer(QObject *parent = nullptr);
    ~SerialNetworkServer() override;

    int baudRate() const { return m_serialPort.baudRate(); }
    void setBaudRate(int baudRate);
    QSerialPort::Parity parity() const { return m_serialPort.parity(); }
    void setParity(QSerialPort::Parity parity);
    QString port() const { return m_serialPort.portName(); }
    void setPort(const QString &port);
    QSerialPort::StopBits stopBits() const { return m_serialPort.stopBits(); }
    void setStopBits(QSerialPort::StopBits stopBits);

    void classBegin() override;
    void componentComplete() override;

signals:
    void baudRateChanged();
    void parityChanged();
    void portChanged();
    void stopBitsChanged();

private:
    QSerialPort m_serialPort;
};

} // namespace zel
