#pragma once

#include "zel/serialize/jsonserializable.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace zel {

// A byte stream to one instrument or peer: delivers what arrives as it arrives (recvData), takes
// bytes to send (write, sendData), tells whether the link is up (`connected`) and keeps itself
// connected without help from its user. TcpConnection and SerialConnection implement it. Owned
// by the device that uses it (or by whoever made it in QML); stored in the project inside that
// device's JSON. GUI thread only.
class Connection : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("Abstract")
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)

public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    bool connected() const { return m_connected; }

    // Drops the link (if any) and establishes it again.
    virtual void open() = 0;
    // The far end in a few words ("192.168.0.10:502", "/dev/ttyUSB0"), used in messages.
    virtual QString description() const = 0;
    // Hands the bytes to the underlying device whatever its state; returns what its write
    // returned (-1 on failure).
    virtual qint64 write(const QByteArray &data) = 0;

public slots:
    void sendData(const QByteArray &data);

signals:
    // One batch of received bytes.
    void recvData(const QByteArray &data);
    void connectedChanged();

protected:
    // The one way implementations change `connected`; emits only on a change.
    void setConnected(bool connected);

    // Starts the single-shot timer with `msec` unless it is running with no more than that left,
    // so that a pending attempt only ever moves earlier and requests of one pass coalesce.
    static void armTimer(QTimer &timer, int msec);

private:
    bool m_connected = false;
};

} // namespace zel
