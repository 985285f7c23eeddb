#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/balances/balancedevice.h"
#include "zel/drivers/kern/kernclient.h"

#include <QByteArray>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The request engine of a KernEoc: a KernClient whose replies are the first non-empty line.
// Owned by its device; GUI thread only.
class ZEL_DRIVERS_EXPORT KernEocClient : public KernClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    Q_INVOKABLE KernEocClient(QObject *parent, zel::Context *context);
    ~KernEocClient() override;
};

// A Kern EOC balance: one read-only parameter "measurement", read with "W"; the reply
// "ST,GS <number>xx" (or "US,GS …", unstable, read alike) carries the weight. Its client is
// stored under "kernEocClient". GUI thread only.
class ZEL_DRIVERS_EXPORT KernEoc : public BalanceDevice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::MessageClient *kernEocClient READ kernEocClient CONSTANT)

public:
    Q_INVOKABLE KernEoc(QObject *parent, zel::Context *context);
    ~KernEoc() override;

    MessageClient *kernEocClient() { return &m_client; }

    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;

private:
    KernEocClient m_client;
};

} // namespace zel
