#pragma once

#include "zel_drivers_export.h"

#include "zel/serialize/jsonserializable.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace zel {

// Takes each batch a Connection receives, called by the connection itself rather than through
// its recvData signal (see Connection::attachReceiver). The bytes are the connection's: they are
// valid only during the call.
class ZEL_DRIVERS_EXPORT ConnectionReceiver
{
public:
    virtual void receiveBatch(QByteArrayView batch) = 0;

protected:
    ~ConnectionReceiver() = default;
};

// A byte stream to one instrument or peer: delivers what arrives as it arrives (recvData), takes
// bytes to send (write, sendData), tells whether the link is up (`connected`) and keeps itself
// connected without help from its user. TcpConnection and SerialConnection implement it. Owned
// by the device that uses it (or by whoever made it in QML); stored in the project inside that
// device's JSON. GUI thread only.
class ZEL_DRIVERS_EXPORT Connection : public QObject, public JsonSerializable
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

    // Makes `receiver` hear each batch first, and recvData's listeners after it: by a plain
    // call while nobody else has connected to recvData since it attached, which saves the
    // signal hop for the one client most connections serve, and otherwise as the first slot of
    // recvData's emission, so that a listener connecting meanwhile hears only later batches.
    // Refused (the receiver then listens to recvData) when this connection delivers only
    // through the signal, when it has a receiver already, or when recvData has listeners: they
    // connected first and are to hear first. The receiver detaches before it goes; a
    // connection that goes first leaves it nothing to detach from.
    bool attachReceiver(ConnectionReceiver *receiver);
    void detachReceiver(ConnectionReceiver *receiver);

public slots:
    void sendData(const QByteArray &data);

signals:
    // One batch of received bytes.
    void recvData(const QByteArray &data);
    void connectedChanged();

protected:
    void connectNotify(const QMetaMethod &signal) override;
    // The one way implementations change `connected`; emits only on a change.
    void setConnected(bool connected);
    // Implementations that hand every batch to deliver() allow a receiver to attach.
    void allowDirectDelivery() { m_directDelivery = true; }
    // Whether a batch would reach anyone but the attached receiver, that is whether deliver()
    // needs its bytes as a QByteArray; asked once for each batch, just before it is read.
    bool batchNeedsBytes() const;
    // One received batch: to the attached receiver, then to recvData's listeners with `bytes`
    // (the same bytes as `batch`). `bytes` may be null only where batchNeedsBytes() said no
    // for this batch: the receiver alone hears it then, straight from `batch`.
    void deliver(QByteArrayView batch, const QByteArray *bytes);

    // Starts the single-shot timer with `msec` unless it is running with no more than that left,
    // so that a pending attempt only ever moves earlier and requests of one pass coalesce.
    static void armTimer(QTimer &timer, int msec);

private:
    ConnectionReceiver *m_receiver = nullptr;
    // The attached receiver's place in recvData's emission, made first when it attached.
    QMetaObject::Connection m_receiverSlot;
    // Someone other than the receiver connected to recvData since it attached. Stays set until
    // the next attachment: Qt does not report every way a connection ends. Set by connectNotify,
    // which may run on another thread.
    std::atomic<bool> m_othersConnected = false;
    bool m_connectingReceiver = false;
    bool m_connected = false;
    bool m_directDelivery = false;
};

} // namespace zel
