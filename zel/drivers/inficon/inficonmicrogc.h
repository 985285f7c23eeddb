#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/device.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/scriptable.h"

#include <QMetaType>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QNetworkReply;
QT_END_NAMESPACE

namespace zel {

class InficonMicroGC;

// The script view of an InficonMicroGC: run() and abort() while the instrument's device exists,
// nothing once it is gone. A small value that never keeps the device alive.
class ZEL_DRIVERS_EXPORT SInficonMicroGC
{
    Q_GADGET

public:
    SInficonMicroGC() = default;
    explicit SInficonMicroGC(InficonMicroGC *device);

    InficonMicroGC *device() const { return m_device; }

    Q_INVOKABLE void run();
    Q_INVOKABLE void abort();

private:
    QPointer<InficonMicroGC> m_device;
};

// An Inficon Micro GC reached over its HTTP/JSON interface at `host` (a name or address,
// optionally with ":port"). A probe every 2 s reads the instrument's public states into READY,
// RUNNING and `activeStates`; the device is ready only while the probe answers, so nothing is
// polled or written meanwhile. VALVE_POSITION, the stream selector, is read and written through
// the device's own poller (2 s). run() and abort() send their commands and log the outcome.
// Replies larger than 1 MiB are aborted. GUI thread only.
class ZEL_DRIVERS_EXPORT InficonMicroGC : public Device, public Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::Scriptable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QStringList activeStates READ activeStates NOTIFY activeStatesChanged)

public:
    // Reply bodies past this size are aborted; the instrument's own are a few KiB.
    static constexpr qint64 MaxReplySize = 1024 * 1024;

    Q_INVOKABLE InficonMicroGC(QObject *parent, zel::Context *context);
    ~InficonMicroGC() override;

    QString host() const { return m_host; }
    void setHost(const QString &host);
    QStringList activeStates() const { return m_activeStates; }

    Q_INVOKABLE void run();
    Q_INVOKABLE void abort();

    bool ready() const override;
    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override;
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;

signals:
    void hostChanged();
    void activeStatesChanged();

private slots:
    void probeHandler();

private:
    QNetworkReply *send(const QByteArray &verb, const QString &path, int timeout,
                        const QByteArray &body = {});
    void probeFinished(QNetworkReply *reply, bool tooLarge);
    void setReady(bool ready);

    Parameter m_ready;
    Parameter m_running;
    Parameter m_valvePosition;
    QString m_host;
    QStringList m_activeStates;
    QNetworkAccessManager m_network;
    QTimer m_probeTimer;
    AutoPoller *m_poller = nullptr;
    bool m_isReady = false;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::SInficonMicroGC)
