#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"
#include "zel/core/param/scriptable.h"

#include <QByteArray>
#include <QMetaType>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Connection;
class SartoriusCubis;

// The script view of a SartoriusCubis: its four commands while the balance exists, nothing once
// it is gone. A small value that never keeps the device alive.
class ZEL_DRIVERS_EXPORT SSartoriusCubis
{
    Q_GADGET

public:
    SSartoriusCubis() = default;
    explicit SSartoriusCubis(SartoriusCubis *device);

    SartoriusCubis *device() const { return m_device; }

    Q_INVOKABLE void zero();
    Q_INVOKABLE void tare();
    Q_INVOKABLE void calibrate();
    Q_INVOKABLE void beep();

private:
    QPointer<SartoriusCubis> m_device;
};

// A Sartorius Cubis balance that prints its weight without being asked: every 16-byte line
// (sign, blank, the number in bytes 2-10, unit, CR LF) sets the parameter "WEIGHT" (grams, never
// polled, not writable); other lines are logged and dropped. tare(), zero(), calibrate() and
// beep() write their escape command while the connection is up and are never answered. Works
// directly on `connection` (not owned, unless read from JSON: then a child). The receive
// buffer holds at most MaxBuffer bytes without a line end. Lives in the device tree; GUI thread
// only.
class ZEL_DRIVERS_EXPORT SartoriusCubis : public SimpleDevice, public Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::Scriptable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_MOC_INCLUDE("zel/drivers/net/connection.h")
    Q_PROPERTY(
        zel::Connection *connection READ connection WRITE setConnection NOTIFY connectionChanged)

public:
    // A weight line is 16 bytes; this leaves ample room for the balance's other replies.
    static constexpr qsizetype MaxBuffer = 4096;

    Q_INVOKABLE SartoriusCubis(QObject *parent, zel::Context *context);
    ~SartoriusCubis() override;

    Connection *connection() const { return m_connection; }
    void setConnection(Connection *connection);
    Parameter *weight() const { return m_weight; }
    bool connectionUp() const { return m_connectionUp; }

    AutoPoller *autoPoller() const override;

    Q_INVOKABLE void tare();
    Q_INVOKABLE void zero();
    Q_INVOKABLE void calibrate();
    Q_INVOKABLE void beep();

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;

signals:
    void connectionChanged();

private slots:
    void connectionDestroyedHandler(QObject *object);
    void updateReady();
    void recvData(const QByteArray &data);

private:
    void sendCommand(char letter);
    void handleLine(const QByteArray &line);

    Connection *m_connection = nullptr;
    bool m_connectionUp = false;
    QByteArray m_buffer;
    Parameter *m_weight;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::SSartoriusCubis)
