#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/balances/balancedevice.h"
#include "zel/drivers/net/lineclient.h"

#include <QtQml/qqmlregistration.h>

namespace zel {

// A Kern balance of the KCP command set: one read-only parameter "measurement", read with "SI"
// over a LineClient (JSON key "kcpClient"); the reply "S <status> <weight> <unit>" carries the
// weight in its third field. GUI thread only.
class ZEL_DRIVERS_EXPORT KernKcp : public BalanceDevice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::MessageClient *kcpClient READ kcpClient CONSTANT)

public:
    Q_INVOKABLE KernKcp(QObject *parent, zel::Context *context);
    ~KernKcp() override;

    MessageClient *kcpClient() { return &m_client; }

    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;

private:
    LineClient m_client;
};

} // namespace zel
