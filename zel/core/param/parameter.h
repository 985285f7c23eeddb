#pragma once

#include "zel_core_export.h"

#include "zel/core/io/zel.h"
#include "zel/core/param/scriptable.h"
#include "zel/net/netmsgreceiver.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/namedobject.h"

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace zel {

class Context;
class ControllerList;
class Device;
class FilterChain;
class IoCollector;
class IoContinuation;
class JsonObjectView;
class ParamGuiData;
// The definition below opens with alignas, which leaves no place for the export macro; the
// visibility of this first declaration holds for it.
class ZEL_CORE_EXPORT Parameter;

// One process quantity of the plant: a measured or controlled value of an instrument, a value
// of a software device, or a free variable of scripts and views.
//
// A parameter carries `raw` (the value as its device delivers and accepts it) and `value` (the
// engineering value: raw through the filter chain when there is one) with the time of its last
// update, plus `poll`, a display copy of `value` that changes at most four times a second.
// Device reads arrive through setRawRead() and become `value` with updateValueFromRaw(); writes
// go through assignValue()/assignRaw() and reach the device's poller through sync()/syncNow().
// What needs a layer above parameters is defined with that layer: the device side in
// devices/parameterdevice.cpp, the filter chain in filters/parameterfilters.cpp, controllers in
// control/parametercontrollers.cpp, the script wrapper in script/sparameter.cpp.
// Everything else (display data, filter chain, binding, controllers, timer, history, enum) is
// attached as a component, one per kind, made on demand by the factory registered for the kind.
// Bindings, controllers and timers drive a parameter as value sources, at most one at a time.
//
// Other running instances mirror it (NetMsgReceiver: its state goes to the clients, a client's
// writes come to the server as "assignValue" commands); scripts hold it by handle (Scriptable).
//
// Registered with its Context (handle, name) for its whole life. A parameter made by a device
// is its child; the parameter owns its components. GUI thread only.
//
// On a cache line of its own, so that the identifiers, handle, flags and raw at the end, all a
// poll reads of most parameters, always share one line instead of straddling two half the time.
class alignas(64) Parameter : public QObject,
                              public JsonSerializable,
                              public NamedObject,
                              public Scriptable,
                              public NetMsgReceiver
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::NamedObject zel::Scriptable zel::NetMsgReceiver)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/devices/device.h")
    Q_MOC_INCLUDE("zel/core/filters/filterchain.h")
    Q_MOC_INCLUDE("zel/core/control/controllerlist.h")

    Q_PROPERTY(QVariant raw READ raw WRITE setRawProperty NOTIFY rawChanged)
    Q_PROPERTY(QJSValue value READ jsValue WRITE setJsValue NOTIFY valueChanged)
    Q_PROPERTY(double valueUpdateTime READ valueUpdateTime NOTIFY valueUpdateTimeChanged)
    Q_PROPERTY(QVariant poll READ poll NOTIFY pollChanged)
    Q_PROPERTY(zel::Device *device READ device CONSTANT)
    Q_PROPERTY(int componentCount READ componentCount NOTIFY componentCountChanged)
    Q_PROPERTY(zel::FilterChain *filterChain READ filterChain CONSTANT)
    Q_PROPERTY(zel::ControllerList *optionalControllerList READ optionalControllerList NOTIFY
                       optionalControllerListChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(bool writable READ writable WRITE setWritable NOTIFY writableChanged)
    Q_PROPERTY(bool polled READ polled WRITE setPolled NOTIFY polledChanged)
    Q_PROPERTY(bool polledOnce READ polledOnce WRITE setPolledOnce NOTIFY polledOnceChanged)
    Q_PROPERTY(bool persisted READ persisted WRITE setPersisted NOTIFY persistedChanged)
    Q_PROPERTY(int paramId READ paramId CONSTANT)
    Q_PROPERTY(int groupId READ groupId CONSTANT)
    Q_PROPERTY(QObject *valueSource READ valueSource WRITE setValueSource NOTIFY valueSourceChanged)
    Q_PROPERTY(QObjectList valueSources READ valueSources NOTIFY valueSourcesChanged)
    Q_PROPERTY(bool debug READ debug WRITE setDebug NOTIFY debugChanged)
    Q_PROPERTY(unsigned int handle READ handle CONSTANT)
    Q_PROPERTY(QString writeError READ writeError NOTIFY writeErrorChanged)

public:
    enum ComponentId {
        CID_Min = 0,
        CID_Max = 1,
        CID_Unit = 2,
        CID_Gui = 3,
        CID_Binding = 4,
        CID_FilterChain = 5,
        CID_ControllerList = 6,
        CID_Timer = 7,
        CID_History = 8,
        CID_Enum = 9
    };
    Q_ENUM(ComponentId)
    static constexpr int ComponentKinds = 10;

    enum WriteFlags {
        WfAssign = 0,
        WfEnableControl = 1, // take control back from the active source, start setpoint controllers
        WfUpdateValue = 2,   // recompute `value` from `raw` at once
        WfWriteBarrier = 4,  // no coalescing; earlier queued writes are issued first
        WfUnbuffered = 8,    // no coalescing; the poller writes at once
        WfRetryOnError = 16, // the poller retries a failed device write
        WfDefault = 19,      // WfEnableControl | WfUpdateValue | WfRetryOnError
        WfSync = 14          // WfUpdateValue | WfWriteBarrier | WfUnbuffered
    };
    Q_ENUM(WriteFlags)

    // Makes the component of one kind for a parameter, with the parameter as QObject parent.
    // One instance per kind is registered at start-up and lives for the whole process.
    class ComponentFactory
    {
    public:
        virtual QObject *create(Parameter *parameter, ComponentId type) = 0;
        virtual ~ComponentFactory();
    };

    Parameter(QObject *parent, Context *context, Device *device, int paramId, int groupId,
              const QString &name);
    Parameter(Device *device, int paramId, int groupId, const QString &name);
    Q_INVOKABLE Parameter(QObject *parent, zel::Context *context);
    explicit Parameter(Context *context);
    ~Parameter() override;

    // Stores the factory for the kind, replacing an earlier one; always true.
    static bool registerComponentFactory(ComponentId type, ComponentFactory *factory);

    Context *context() const { return m_context; }
    Device *device() const { return m_device; }
    int paramId() const { return m_paramId; }
    int groupId() const { return m_groupId; }
    // For drivers whose register table is user data (the generic Modbus device): the table
    // says where a parameter lives only after the parameter exists. No signal: the properties
    // stay CONSTANT for views, which never show them.
    void setIdentifiers(int paramId, int groupId)
    {
        m_paramId = paramId;
        m_groupId = groupId;
    }
    unsigned int handle() const { return m_handle; }
    QString fullName() const;

    // Values
    const QVariant &raw() const { return m_raw; }
    const QVariant &value() const { return m_value; }
    double valueUpdateTime() const { return m_valueUpdateTime; }
    // When the value was last stored, on the time base's monotonic clock: what decides whether
    // the value is recent, as the wall-clock stamp above may step.
    double valueUpdateClock() const { return m_valueUpdateClock; }
    // When a read last brought a value from the device (wall clock, monotonic clock); 0 before
    // the first. Unlike the update stamps above, a failed read or a local write leaves these.
    double lastReadTime() const { return m_lastReadTime; }
    double lastReadClock() const { return m_lastReadClock; }
    // Stamps the raw value as just read from the device, at the current time of the time base.
    void markRead();
    QVariant poll();
    const QVariant &pollValue() const { return m_poll; }
    QJSValue jsValue() const;
    void setJsValue(const QJSValue &value);
    void setRawProperty(const QVariant &value);

    Q_INVOKABLE void updatePollValue(double currentTime);
    // False, with nothing assigned, when the filter chain has no raw value for `value` (the
    // parameter refuses it) or when the device is not connected (see writeError); on a
    // connected client, where the serving instance decides, true.
    Q_INVOKABLE bool assignValue(const QVariant &value, zel::Parameter::WriteFlags flags,
                                 double currentTime);
    Q_INVOKABLE void assignValue(const QVariant &value, zel::Parameter::WriteFlags flags);
    Q_INVOKABLE void assignValue(const QVariant &value);
    Q_INVOKABLE bool setRaw(const QVariant &value);
    Q_INVOKABLE void setRawRead(const QVariant &value);
    Q_INVOKABLE void assignRaw(const QVariant &value, zel::Parameter::WriteFlags flags,
                               double currentTime);
    Q_INVOKABLE void assignRaw(const QVariant &value, zel::Parameter::WriteFlags flags);
    Q_INVOKABLE void assignRaw(const QVariant &value);
    Q_INVOKABLE void sync(zel::Parameter::WriteFlags flags, bool rawChanged);
    Q_INVOKABLE void sync(zel::Parameter::WriteFlags flags);
    Q_INVOKABLE void syncNow(zel::Parameter::WriteFlags flags);
    Q_INVOKABLE void resetValue();
    Q_INVOKABLE void reset();
    Q_INVOKABLE QObject *getOrCreateComponent(zel::Parameter::ComponentId type, bool create);
    Q_INVOKABLE QObject *getOrCreateComponent(zel::Parameter::ComponentId type);
    Q_INVOKABLE QObject *getComponent(zel::Parameter::ComponentId type) const;
    Q_INVOKABLE QObject *createComponent(zel::Parameter::ComponentId type);
    Q_INVOKABLE void destroyComponent(zel::Parameter::ComponentId type);
    Q_INVOKABLE void vsClear();

    // Recomputes `value` from `raw` (through the filter chain when one is attached).
    void updateValueFromRaw(double currentTime);
    // Stores an engineering value. The time stamp moves back only when the monotonic clock has
    // moved on since the last one (the wall clock was set back), never for an older stamp.
    void setValueInternal(const QVariant &value, double currentTime);
    // The second half of assignValue: the value through the filter chain into `raw`. True
    // when `raw` changed; `refused` tells a value the chain has no raw value for.
    bool setRawFromValue(const QVariant &value, bool *refused = nullptr);

    // Device side
    void read(IoContinuation *continuation, Zel::IoFlags flags);
    bool isDeviceReady() const;
    void writeValue(const QVariant &value, IoCollector *collector, Zel::IoFlags flags);
    bool hasWritesInFlight() const { return m_writesInFlight != 0; }
    // Why a write would not reach the device now ("<device> not connected"), empty when it
    // would. A write that is refused changes nothing: a setpoint sent later, when the device
    // is back, would reach the plant long after it was meant.
    QString deviceWriteRefusal() const;
    // The refusal of the last write made ("not written: <device> not connected"), empty once
    // a write has gone to the device.
    QString writeError() const { return m_writeError; }
    void setWriteError(const QString &error);
    double lastSyncTime() const { return m_lastSyncTime; }

    // Bookkeeping of the poller and the bulk reader.
    bool writeQueued() const { return m_flags & WriteQueuedBit; }
    void setWriteQueued(bool queued) { setBit(WriteQueuedBit, queued); }
    quint8 writesInFlight() const { return m_writesInFlight; }
    void addWriteInFlight() { ++m_writesInFlight; }
    void removeWriteInFlight()
    {
        if (m_writesInFlight)
            --m_writesInFlight;
    }
    quint8 readsInFlight() const { return m_readsInFlight; }
    void addReadInFlight() { ++m_readsInFlight; }
    void removeReadInFlight()
    {
        if (m_readsInFlight)
            --m_readsInFlight;
    }

    // Components
    int componentCount() const { return m_componentCount; }
    FilterChain *filterChain();
    ControllerList *controllerList();
    ControllerList *optionalControllerList() const;
    // The display data, created when missing.
    ParamGuiData *guiData();

    // Names and flags
    QString name() const override { return m_name; }
    QString section() const override { return m_section; }
    void setName(const QString &name);
    void setSection(const QString &section);
    bool writable() const { return m_flags & WritableBit; }
    void setWritable(bool writable);
    bool polled() const { return m_flags & PolledBit; }
    void setPolled(bool polled);
    bool polledOnce() const { return m_flags & PolledOnceBit; }
    void setPolledOnce(bool polledOnce);
    bool persisted() const { return m_flags & PersistedBit; }
    void setPersisted(bool persisted);
    bool debug() const { return m_flags & DebugBit; }
    void setDebug(bool debug);
    bool driverFlag() const { return m_flags & DriverFlagBit; }
    void setDriverFlag(bool driverFlag) { setBit(DriverFlagBit, driverFlag); }
    bool resettable() const { return m_flags & ResettableBit; }
    void setResettable(bool resettable) { setBit(ResettableBit, resettable); }

    // Value sources
    QObject *valueSource() const { return m_valueSource; }
    QObjectList valueSources() const { return m_valueSources; }
    void setValueSource(QObject *vs);
    void addValueSource(QObject *vs);
    void removeValueSource(QObject *vs);
    void switchValueSource(QObject *vs);
    void releaseValueSource(QObject *vs);
    void enableSetpointControllers();

    // JsonSerializable
    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    // fromJson read straight from checked text (the class's registered reader).
    void readJson(const JsonObjectView &data, JsonContext *context);

private:
    // The component a "components" key names, created when missing; null for other keys.
    QObject *componentForKey(const QString &key);
    // What fromJson reads after the components.
    void readFields(const QString &section, const QString &name, bool persistedValue,
                    const QJsonValue &raw, JsonContext *context);

public:
    // Scriptable: an SParameter holding this parameter's handle and the engine's SCore.
    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;

    // NetMsgReceiver: the "assignValue" command of a client (on the serving instance), and the
    // mirrored state {"t": valueUpdateTime, "v": value}.
    QString receiveMessage(Net *net, NetConnection *connection,
                           const QJsonObject &message) override;
    // Shown as the write's error, as a refusal of this instance's own device is.
    void commandRefused(const QString &command, const QString &text) override;
    QJsonObject stateMessage() override;
    // The same state's bytes without a QJsonObject, for the values a measurement holds
    // (numbers, booleans, none); other values take the general road.
    using NetMsgReceiver::appendEncodedState;
    bool appendEncodedState(int id, JsonPieces &out) override;
    void applyStateMessage(const QJsonObject &state) override;

signals:
    void rawChanged();
    void valueChanged();
    void pollChanged();
    void filtersChanged();
    void nameChanged();
    void sectionChanged();
    void writableChanged();
    void polledChanged();
    void polledOnceChanged();
    void persistedChanged();
    void valueSourceChanged();
    void valueSourcesChanged();
    void optionalControllerListChanged();
    void debugChanged();
    void valueUpdateTimeChanged();
    void componentCountChanged();
    void componentCreated(zel::Parameter::ComponentId type, QObject *component);
    void writeErrorChanged();

private slots:
    void valueSourceDestroyedHandler(QObject *o);

private:
    enum FlagBit : quint32 {
        PolledBit = 1u << 0,
        PolledOnceBit = 1u << 1,
        WritableBit = 1u << 2,
        WriteQueuedBit = 1u << 3,
        PollUpdateScheduledBit = 1u << 4,
        DebugBit = 1u << 5,
        DriverFlagBit = 1u << 6,
        PersistedBit = 1u << 7,
        ResettableBit = 1u << 8,
        // The stored value is being loaded, or waits for the device to be ready: a write made
        // meanwhile clears it and wins, a reading of the device does not.
        StoredPendingBit = 1u << 9,
        // The destructor runs: views that let go of the parameter meanwhile get no new
        // component made on an object that is no parameter any more.
        DestroyingBit = 1u << 10
    };

    void setBit(quint32 bit, bool on)
    {
        if (on)
            m_flags |= bit;
        else
            m_flags &= ~bit;
    }
    // Changes a bit and emits `changed` when it changed.
    void changeBit(quint32 bit, bool on, void (Parameter::*changed)());
    static bool validType(int type) { return type >= 0 && type < ComponentKinds; }
    // Hands a write to the device's poller (devices/parameterdevice.cpp).
    void queueDeviceWrite(WriteFlags flags);
    // True when the write is refused (the device is not connected), with writeError set;
    // otherwise clears writeError.
    bool refuseDeviceWrite();
    void dropActiveSource(bool tell);
    void applyLoadedRaw(const QVariant &documentRaw, const QVariant &loaded);
    // The child that holds a stored value while its device is not ready.
    static constexpr QLatin1StringView StoredValueWaiter { "storedValueWaiter" };
    // Whether a stored value goes to the device (devices/parameterdevice.cpp): a writable
    // parameter whose device takes writes through its poller on this instance, or may once
    // it is ready.
    bool sendsStoredValue() const;
    // The stored value of such a parameter: written through the poller at once when the device
    // is ready, else shown and written once it is; refused with writeError, and the value kept,
    // when it is outside the input limits. `rawAtRequest` is raw when the load was asked for.
    void sendStoredRaw(const QVariant &documentRaw, const QVariant &rawAtRequest,
                       const QVariant &stored);
    // Why `stored` may not be written (outside the input limits), empty when it may
    // (filters/parameterfilters.cpp).
    QString storedValueRefusal(const QVariant &stored);

    std::array<QObject *, ComponentKinds> m_components {};
    QTimer *m_syncDelayTimer = nullptr;
    double m_lastSyncTime = 0;
    Device *const m_device;
    Context *const m_context;
    QString m_name;
    QString m_section;
    QString m_writeError;
    QVariant m_value;
    QObject *m_valueSource = nullptr;
    QObjectList m_valueSources;
    double m_valueUpdateTime = 0;
    QVariant m_poll;
    double m_pollTime = 0;
    double m_valueUpdateClock = 0;
    double m_lastReadTime = 0;
    double m_lastReadClock = 0;
    int m_paramId;
    int m_groupId;
    unsigned int m_handle = 0;
    quint8 m_writesInFlight = 0;
    quint8 m_readsInFlight = 0;
    quint8 m_componentCount = 0;
    quint32 m_flags = PolledBit | WritableBit;
    // Beside the identifiers, handle and flags: a poll reads these and nothing else of most
    // parameters, and so brings in one cache line of each (the class is aligned to one).
    QVariant m_raw;
};
static_assert(alignof(Parameter) == 64);

// Equality of raw and engineering values: QVariant equality, except that NaN equals NaN, so a
// device that keeps delivering NaN does not look like a change every time.
ZEL_CORE_EXPORT bool sameValue(const QVariant &a, const QVariant &b);

ZEL_CORE_EXPORT QDebug operator<<(QDebug debug, const Parameter *parameter);

} // namespace zel
