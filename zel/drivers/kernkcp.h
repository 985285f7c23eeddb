#pragma once

#include "zel/core/devices/simpledevice.h"
#include "zel/drivers/lineclient.h"

#include <QtQml/qqmlregistration.h>

namespace zel {

// A Kern balance of the KCP command set: one read-only parameter "measurement", read with "SI"
// over a LineClient (JSON key "kcpClient"); the reply "S <status> <weight> <unit>" carries the
// weight in its third field. Ready while the client is connected. GUI thread only.
class KernKcp : public SimpleDevice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::MessageClient *kcpClient READ kcpClient CONSTANT)
    Q_PROPERTY(zel::Parameter *measurement READ measurement CONSTANT)

public:
    Q_INVOKABLE KernKcp(QObject *parent, zel::Context *context);
    ~KernKcp() override;

    MessageClient *kcpClient() { return &m_client; }
    Parameter *measurement() const { return m_measurement; }

    bool ready() const override;
    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

private:
    LineClient m_client;
    Parameter *m_measurement = nullptr;
};

} // namespace zel
