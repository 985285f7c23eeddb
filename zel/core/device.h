#pragma once

#include "zel/core/handletable.h"
#include "zel/core/zel.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

class AutoPoller;
class Context;
class IoCollector;
class Parameter;

// The device a parameter belongs to: an instrument driver, a protocol client, a software
// device. It registers with its Context for its whole life (handle, readiness), says whether it
// may do I/O now (`ready`) and how that counts for the system (`readyRequirement`), and offers
// the three raw I/O operations that the poller and the parameters call; each completes its
// collector exactly once. Drivers derive from it and supply the poller that serves them.
// A device owns the parameters it creates (as QObject children). GUI thread only.
class Device : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(ReadyRequirement readyRequirement READ readyRequirement WRITE setReadyRequirement
                       NOTIFY readyRequirementChanged)
    Q_PROPERTY(quint32 handle READ handle CONSTANT)

public:
    using DeviceHandle = HandleTable::Handle;

    enum ReadyRequirement {
        DontCare = 0, // no connection state that matters
        Required = 1, // the system is ready only while this device is
        Optional = 2, // connection state only shown
        Disabled = 3  // switched off: never polled
    };
    Q_ENUM(ReadyRequirement)

    Device(QObject *parent, Context *context);
    ~Device() override;

    Context *context() const { return m_context; }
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

    // Completes a driver read: stores the raw value in the parameter (when it still exists)
    // and completes the collector with the error text.
    static void deliverRead(Parameter *param, IoCollector *collector, const QVariant &raw,
                            const QString &error);

signals:
    void readyChanged();
    void readyRequirementChanged();

private:
    Context *const m_context;
    ReadyRequirement m_readyRequirement = Optional;
    DeviceHandle m_handle = 0;
};

} // namespace zel
