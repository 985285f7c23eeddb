#pragma once

#include "zel/core/devices/simpledevice.h"
#include "zel/drivers/messageclient.h"

#include <QByteArray>
#include <QtQml/qqmlregistration.h>

namespace zel {

// One "O8" read of a Kern precision balance: the acknowledgement line ("A00", or "E01" when the
// scale reports an error) and the 13-byte data line that follows it.
class KernMessage : public Message
{
public:
    ~KernMessage() override;

    QByteArray request;
    QByteArray firstLine;
    QByteArray dataLine;
};

// One "w" read of the older (PCB) Kern balances: a single 16-byte data line.
class KernMessagePcb : public Message
{
public:
    ~KernMessagePcb() override;

    QByteArray request;
    QByteArray firstLine;
    QByteArray dataLine;
};

// The request engine of a KernPrecisionBalance: CR LF after every request, an acknowledgement
// line and then a data line per reply. Owned by its device; GUI thread only.
class KernProtocol : public MessageClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    Q_INVOKABLE KernProtocol(QObject *parent, zel::Context *context);
    ~KernProtocol() override;

protected:
    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) override;
    QByteArray encodeMessage(const Message *message) override;
};

// The request engine of a KernPrecisionBalancePcb: one data line per reply.
class KernProtocolPcb : public MessageClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    Q_INVOKABLE KernProtocolPcb(QObject *parent, zel::Context *context);
    ~KernProtocolPcb() override;

protected:
    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) override;
    QByteArray encodeMessage(const Message *message) override;
};

// A Kern precision balance that reports one weight in grams: the read-only parameter
// "measurement", read with "O8" over its own KernProtocol (JSON key "protocol"), polled by the
// client's AutoPoller. Ready while the client is connected. Lives in the device tree, owns its
// client and parameter; GUI thread only.
class KernPrecisionBalance : public SimpleDevice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::MessageClient *protocol READ protocol CONSTANT)
    Q_PROPERTY(zel::Parameter *measurement READ measurement CONSTANT)

public:
    Q_INVOKABLE KernPrecisionBalance(QObject *parent, zel::Context *context);
    ~KernPrecisionBalance() override;

    MessageClient *protocol() { return &m_client; }
    Parameter *measurement() const { return m_measurement; }

    bool ready() const override;
    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

private:
    Parameter *m_measurement = nullptr;
    KernProtocol m_client;
};

// The older Kern balances (PCB): the same device with "w" requests and one 16-byte data line.
class KernPrecisionBalancePcb : public SimpleDevice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::MessageClient *protocol READ protocol CONSTANT)
    Q_PROPERTY(zel::Parameter *measurement READ measurement CONSTANT)

public:
    Q_INVOKABLE KernPrecisionBalancePcb(QObject *parent, zel::Context *context);
    ~KernPrecisionBalancePcb() override;

    MessageClient *protocol() { return &m_client; }
    Parameter *measurement() const { return m_measurement; }

    bool ready() const override;
    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

private:
    Parameter *m_measurement = nullptr;
    KernProtocolPcb m_client;
};

} // namespace zel
