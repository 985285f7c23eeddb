#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/balances/balancedevice.h"
#include "zel/drivers/kern/kernclient.h"

#include <QByteArray>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The request engine of a KernPrecisionBalance: a KernClient whose "O8" reads are answered by
// an acknowledgement line ("A00", or "E01" when the scale reports an error) and a 13-byte data
// line. Owned by its device; GUI thread only.
class ZEL_DRIVERS_EXPORT KernProtocol : public KernClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    Q_INVOKABLE KernProtocol(QObject *parent, zel::Context *context);
    ~KernProtocol() override;
};

// The request engine of a KernPrecisionBalancePcb: a "w" read is answered by a single 16-byte
// data line.
class ZEL_DRIVERS_EXPORT KernProtocolPcb : public KernClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    Q_INVOKABLE KernProtocolPcb(QObject *parent, zel::Context *context);
    ~KernProtocolPcb() override;
};

// A Kern precision balance that reports one weight in grams: the read-only parameter
// "measurement", read with "O8" over its own KernProtocol (JSON key "protocol"), polled by the
// client's AutoPoller. Owns its client; GUI thread only.
class ZEL_DRIVERS_EXPORT KernPrecisionBalance : public BalanceDevice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::MessageClient *protocol READ protocol CONSTANT)

public:
    Q_INVOKABLE KernPrecisionBalance(QObject *parent, zel::Context *context);
    ~KernPrecisionBalance() override;

    MessageClient *protocol() { return &m_client; }

    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;

private:
    KernProtocol m_client;
};

// The older Kern balances (PCB): the same device with "w" requests and one 16-byte data line.
class ZEL_DRIVERS_EXPORT KernPrecisionBalancePcb : public BalanceDevice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::MessageClient *protocol READ protocol CONSTANT)

public:
    Q_INVOKABLE KernPrecisionBalancePcb(QObject *parent, zel::Context *context);
    ~KernPrecisionBalancePcb() override;

    MessageClient *protocol() { return &m_client; }

    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;

private:
    KernProtocolPcb m_client;
};

} // namespace zel
