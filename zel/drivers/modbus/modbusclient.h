#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/net/messageclient.h"
#include "zel/drivers/modbus/modbusclientmessage.h"

#include <QTimer>

namespace zel {

// The bus-master side of one Modbus link: a MessageClient whose requests are
// ModbusClientMessages. The framing (TCP or RTU) comes from the subclass; the PDUs inside the
// frames from Modbus. A client joins the "zel::ModbusClient" name category of its context, so
// that nodes can be pointed at it by name. Its stored state is the message client's. Owned by
// its device-tree group (or by the instrument that made it). GUI thread only.
class ZEL_DRIVERS_EXPORT ModbusClient : public MessageClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    ModbusClient(QObject *parent, Context *context);
    ~ModbusClient() override;
};

// Modbus TCP: each request in an MBAP frame whose transaction id is the request's message id,
// the low 16 bits of the client's counter, so ids repeat after 65536 requests. Replies are
// matched to requests in flight by that id; stray and late frames are dropped. A header that no
// Modbus frame has (protocol id other than 0, length below 2 or above 254) means the stream
// has lost its framing: the received bytes are dropped, the requests in flight fail and the
// connection is opened afresh. As soon as a reply is matched the next waiting request goes on
// the wire, before the reply's target runs, so that the peer is not idle meanwhile.
class ZEL_DRIVERS_EXPORT ModbusTcpClient : public ModbusClient
{
    Q_OBJECT
    Q_MOC_INCLUDE("zel/core/param/context.h")
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    Q_INVOKABLE ModbusTcpClient(QObject *parent, zel::Context *context);

    quint64 nextMessageId() override;

protected:
    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) override;
    QByteArray encodeMessage(const Message *message) override;
    bool sendsAheadOfDelivery() const override { return true; }

private:
    QByteArray m_frame;
};

// Modbus RTU: unit id, PDU and CRC-16, one request at a time; a reply belongs to the oldest
// request in flight and is delimited by the length its function code and byte count give. A
// frame of another unit or function fails that request ("Unit ID mismatch", "Function code
// mismatch"); a frame with a bad checksum is dropped and its request ends by timeout. After a
// timeout or a dropped frame the line may still carry the rest of a late reply, so the client
// discards what arrives and sends again only once the line has been silent for 3.5 character
// times at the port's baud rate: one late reply can never pass as the answer to the next
// request.
class ZEL_DRIVERS_EXPORT ModbusRtuClient : public ModbusClient
{
    Q_OBJECT
    Q_MOC_INCLUDE("zel/core/param/context.h")
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    Q_INVOKABLE ModbusRtuClient(QObject *parent, zel::Context *context);

    // True while the client waits for the line to fall silent.
    bool waitingForSilence() const { return m_silence.isActive(); }
    // The silence it waits for, in milliseconds (3.5 character times of 11 bits, rounded up).
    int silenceInterval() const;

protected:
    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) override;
    QByteArray encodeMessage(const Message *message) override;
    bool canSend() const override { return !m_silence.isActive(); }
    void inflightTimedOut() override;

private:
    void waitForSilence(QByteArray &buffer);

    QTimer m_silence;
};

} // namespace zel
