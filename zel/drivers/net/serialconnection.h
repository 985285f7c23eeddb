#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/net/connection.h"

#include <QQmlParserStatus>
#include <QSerialPort>
#include <QTimer>

namespace zel {

// A serial line: `port` (a system name such as "ttyUSB0", or a path starting with "/", which
// is taken as it stands, so pty links work), `baudRate`, `parity` and `stopBits`. Nothing is
// opened until a setting changes, the object is read from JSON or completed in QML, or open()
// is called; settings changed within one pass of the event loop lead to one reopen. After any
// port error the text stays in `lastError` (never cleared) and the port is closed and reopened
// a second later, for as long as it takes. GUI thread only.
class ZEL_DRIVERS_EXPORT SerialConnection : public Connection, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int baudRate READ baudRate WRITE setBaudRate NOTIFY baudRateChanged)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(Parity parity READ parity WRITE setParity NOTIFY parityChanged)
    Q_PROPERTY(StopBits stopBits READ stopBits WRITE setStopBits NOTIFY stopBitsChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    // The values of QSerialPort's enumerations, handed to the port unchanged.
    enum Parity {
        NoParity = QSerialPort::NoParity,
        EvenParity = QSerialPort::EvenParity,
        OddParity = QSerialPort::OddParity,
        SpaceParity = QSerialPort::SpaceParity,
        MarkParity = QSerialPort::MarkParity
    };
    Q_ENUM(Parity)
    enum StopBits {
        OneStop = QSerialPort::OneStop,
        OneAndHalfStop = QSerialPort::OneAndHalfStop,
        TwoStop = QSerialPort::TwoStop
    };
    Q_ENUM(StopBits)

    Q_INVOKABLE explicit SerialConnection(QObject *parent = nullptr);
    ~SerialConnection() override;

    int baudRate() const { return m_baudRate; }
    void setBaudRate(int baudRate);
    QString port() const { return m_port; }
    void setPort(const QString &port);
    Parity parity() const { return m_parity; }
    void setParity(Parity parity);
    StopBits stopBits() const { return m_stopBits; }
    void setStopBits(StopBits stopBits);
    QString lastError() const { return m_lastError; }

    void open() override;
    QString description() const override;
    qint64 write(const QByteArray &data) override;

    void classBegin() override;
    void componentComplete() override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void baudRateChanged();
    void portChanged();
    void parityChanged();
    void stopBitsChanged();
    void lastErrorChanged();

private slots:
    void readyRead();
    void reconnectLater(int msec = 0);
    void errorOccurred(QSerialPort::SerialPortError error);

private:
    void fail(const QString &error);

    // Held by pointer, not by value: a user told that the link went down may delete the
    // connection while the port is still inside its own signal; the port then goes later.
    QSerialPort *m_serialPort;
    QTimer m_reopenTimer;
    int m_baudRate = 9600;
    QString m_port;
    Parity m_parity = NoParity;
    StopBits m_stopBits = OneStop;
    QString m_lastError;
    // The last attempt found too few free descriptors (warned once until a port opens).
    bool m_descriptorsShort = false;
};

} // namespace zel
