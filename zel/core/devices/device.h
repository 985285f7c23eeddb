#pragma once

#include "zel_core_export.h"

#include "zel/core/devices/devicebase.h"
#include "zel/core/io/handletable.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/io/zel.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

class AutoPoller;
class Parameter;

// An instrument, as the poller and the parameters see it: the parameters it constructs and owns
// (under keys, their objectNames), whether it may do I/O now (`ready`) and how that counts for
// the system (`readyRequirement`), and the three raw I/O operations, each of which completes its
// collector exactly once. Drivers derive from it (or from SimpleDevice), supply the poller that
// serves them and override the I/O they support; the defaults answer "… not implemented", except
// that a device with the BulkIoTrait reads single parameters as bulk reads of one.
//
// Registered with its Context for its whole life (handle, readiness). Each time it becomes ready
// it registers its parameters with its poller again and re-arms the polled-once ones. Its JSON
// keeps the state of its named parameters. The bulk reader and the poller list their calls in
// flight with the device (trackCall); when the device is destroyed it completes those still
// open with the error "Device removed", after the driver's own destructor, so a driver that
// goes away mid-request leaves no request waiting. A driver may complete its calls in its
// destructor, but nothing of it may complete one later. GUI thread only.
class ZEL_CORE_EXPORT Device : public DeviceBase
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(ReadyRequirement readyRequirement READ readyRequirement WRITE setReadyRequirement
                   NOTIFY readyRequirementChanged)
    Q_PROPERTY(quint32 handle READ handle CONSTANT)
    Q_PROPERTY(QStringList parmKeys READ parmKeys NOTIFY parmKeysChanged)
    Q_PROPERTY(QStringList defaultParameters READ defaultParameters CONSTANT)
    Q_PROPERTY(QList<zel::Parameter *> constructedParameters READ constructedParameters NOTIFY
                   constructedParametersChanged)

public:
    using DeviceHandle = HandleTable::Handle;

    enum ReadyRequirement {
        DontCare = 0, // no connection state that matters
        Required = 1, // the system is ready only while this device is
        Optional = 2, // connection state only shown
        Disabled = 3 // switched off: never polled
    };
    Q_ENUM(ReadyRequirement)

    Device(QObject *parent, Context *context);
    ~Device() override;

    DeviceHandle handle() const { return m_handle; }

    ReadyRequirement readyRequirement() const { return m_readyRequirement; }
    void setReadyRequirement(ReadyRequirement requirement);

    // Whether the device may do I/O now.
    virtual bool ready() const;
    Q_INVOKABLE virtual QString toString() const;

    virtual void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags);
    virtual void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                          Zel::IoFlags flags);
    virtual void resetRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags);
    // The poller that serves the device; null when its parameters are neither polled nor
    // written through a poller.
    virtual AutoPoller *autoPoller() const = 0;

    // The parameter under `key`; with `create` a device may construct it on demand.
    Q_INVOKABLE virtual zel::Parameter *parm(const QString &key, bool create);
    Q_INVOKABLE zel::Parameter *parm(const QString &key) { return parm(key, true); }
    // Takes the parameter out of use; by default it stays, with no components and no name.
    Q_INVOKABLE virtual void destroyParameter(zel::Parameter *param);
    // Every key the device offers.
    virtual QStringList parmKeys() const;
    // The parameters that exist now, in key order; never constructs one.
    virtual QList<Parameter *> constructedParameters() const;
    // The keys that a new device of this kind proposes first.
    virtual QStringList defaultParameters() const;
    // Registers every constructed parameter with the poller and re-arms the polled-once ones.
    virtual void resyncParameters();

    // Counts a call about to be issued to this device on its collector until it completes (see
    // IoCall).
    void trackCall(IoCall *call) { m_calls.track(call); }
    // Calls counted through trackCall that have not completed yet.
    qsizetype callsInFlight() const { return m_calls.count(); }

    // Completes a driver read: stores the raw value in the parameter (when it still exists)
    // and completes the collector with the error text.
    static void deliverRead(Parameter *param, IoCollector *collector, const QVariant &raw,
                            const QString &error);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void readyChanged();
    void readyRequirementChanged();
    void parmKeysChanged();
    void constructedParametersChanged();

private slots:
    void deviceReadyHandler();

private:
    ReadyRequirement m_readyRequirement = Optional;
    DeviceHandle m_handle = 0;
    IoCallList m_calls;
};

} // namespace zel
