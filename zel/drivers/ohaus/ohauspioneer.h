#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"
#include "zel/core/param/scriptable.h"
#include "zel/drivers/net/lineclient.h"
#include "zel/drivers/net/ownedclientdevice.h"

#include <QMetaType>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zel {

class OhausPioneer;

// The script view of an OhausPioneer: tare() while the balance exists, nothing once it is gone.
// A small value that never keeps the device alive.
class ZEL_DRIVERS_EXPORT SOhausPioneer
{
    Q_GADGET

public:
    SOhausPioneer() = default;
    explicit SOhausPioneer(OhausPioneer *device);

    OhausPioneer *device() const { return m_device; }

    Q_INVOKABLE void tare();

private:
    QPointer<OhausPioneer> m_device;
};

// An Ohaus Pioneer balance on a LineClient (JSON key "protocol"). Its one parameter,
// "WEIGHT_IMMEDIATE", is made on demand (parm with create) and read with "IP"; writes are
// refused. tare() sends "T" and logs the outcome. Ready while the client is connected. Lives
// in the device tree and owns its client and parameters; GUI thread only.
class ZEL_DRIVERS_EXPORT OhausPioneer : public OwnedClientDevice<SimpleDevice>, public Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::Scriptable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::MessageClient *protocol READ protocol CONSTANT)

public:
    Q_INVOKABLE OhausPioneer(QObject *parent, zel::Context *context);
    ~OhausPioneer() override;

    MessageClient *protocol() { return &m_client; }

    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;

    Q_INVOKABLE void tare();

    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;

private slots:
    void connected();

private:
    LineClient m_client;
    bool m_connected = false;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::SOhausPioneer)
