#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"
#include "zel/core/param/scriptable.h"
#include "zel/drivers/net/messageclient.h"
#include "zel/drivers/net/ownedclientdevice.h"

#include <QByteArrayList>
#include <QMetaType>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zel {

class MettlerToledoMx;

// One MT-SICS command (without its CR LF) and every line received for it. A single-reply
// request ends with its first line; the others stay in flight across lines whose status (the
// second field) is "B".
class ZEL_DRIVERS_EXPORT MtSicsMessage : public Message
{
public:
    explicit MtSicsMessage(const QByteArray &command = QByteArray(), bool singleReply = false);
    ~MtSicsMessage() override;

    QString toString() const override;

    QByteArray command;
    QByteArrayList replyLines;
    bool singleReply = false;
};

// The request engine of MT-SICS balances: a command goes out with CR LF; the lines that come
// back answer the oldest request in flight. A line that is exactly "ES", "ET" or "EL" fails it
// ("Syntax Error", "Transmission Error", "Logical Error"). Owned by its device; GUI thread only.
class ZEL_DRIVERS_EXPORT MtSicsClient : public MessageClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    Q_INVOKABLE MtSicsClient(QObject *parent, zel::Context *context);
    ~MtSicsClient() override;

protected:
    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) override;
    QByteArray encodeMessage(const Message *message) override;
};

// The script view of a MettlerToledoMx: its three actions while the balance exists, nothing
// once it is gone. A small value that never keeps the device alive.
class ZEL_DRIVERS_EXPORT SMettlerToledoMx
{
    Q_GADGET

public:
    SMettlerToledoMx() = default;
    explicit SMettlerToledoMx(MettlerToledoMx *device);

    MettlerToledoMx *device() const { return m_device; }

    Q_INVOKABLE void tare();
    Q_INVOKABLE void clearTare();
    Q_INVOKABLE void adjustInternal();

private:
    QPointer<MettlerToledoMx> m_device;
};

// A Mettler Toledo balance on MT-SICS over its own MtSicsClient (JSON key "protocol"). Its
// parameters come from mettlerToledoMxTable on demand: "WEIGHT_IMMEDIATE" (polled, read with
// "SI") and "DISPLAY_TEXT" (written with D "text", or DW for an empty text). Each time the
// client connects the balance is reset ("@"); its answer makes the device initialised, which
// is when readyChanged tells the parameters to resynchronise. tare(), clearTare() and
// adjustInternal() ("T", "TAC", "C3" with 20 s to finish) log their outcome. Lives in the
// device tree and owns its client and parameters; GUI thread only.
class ZEL_DRIVERS_EXPORT MettlerToledoMx : public OwnedClientDevice<SimpleDevice>, public Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::Scriptable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::MessageClient *protocol READ protocol CONSTANT)

public:
    Q_INVOKABLE MettlerToledoMx(QObject *parent, zel::Context *context);
    ~MettlerToledoMx() override;

    MessageClient *protocol() { return &m_client; }
    bool initialised() const { return m_initialised; }

    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;

    Q_INVOKABLE void tare();
    Q_INVOKABLE void clearTare();
    Q_INVOKABLE void adjustInternal();

    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;

private slots:
    void connected();

private:
    MtSicsClient m_client;
    bool m_initialised = false;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::SMettlerToledoMx)
