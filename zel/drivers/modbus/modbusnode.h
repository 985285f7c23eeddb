#pragma once

#include "zel_drivers_export.h"

#include "zel/core/io/zel.h"
#include "zel/drivers/modbus/modbus.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/serialize/jsonserializable.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <concepts>
#include <functional>
#include <span>

namespace zel {

class Async;
class AutoPoller;
class IoCollector;
class ModbusClient;

// One Modbus unit (unit id `nodeId`, low 8 bits on the wire) reached through a client that the
// user chooses; several nodes may share one client. It turns register reads and writes into
// ModbusClientMessages, stamps its unit id and hands them to the client; the caller's
// completion (a function, a function bound to a QObject, or an IoCollector) runs exactly once,
// synchronously when the request is refused here ("[modbusnode] bus not configured", quantity
// beyond the standard limits, a write to a read-only area). QML reaches the same requests
// through invokables that report on an Async. Does not own its client. Usually embedded in a
// driver; GUI thread only.
class ZEL_DRIVERS_EXPORT ModbusNode : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    Q_MOC_INCLUDE("zel/drivers/modbus/modbusclient.h")
    Q_MOC_INCLUDE("zel/core/io/async.h")
    Q_PROPERTY(zel::ModbusClient *modbusClient READ modbusClient WRITE setModbusClient NOTIFY
                   modbusClientChanged)
    Q_PROPERTY(int nodeId READ nodeId WRITE setNodeId NOTIFY nodeIdChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool debug READ debug WRITE setDebug NOTIFY debugChanged)

public:
    using Callback = std::function<void(ModbusClientMessage *)>;

    explicit ModbusNode(QObject *parent = nullptr);
    ~ModbusNode() override;

    ModbusClient *modbusClient() const { return m_client; }
    void setModbusClient(ModbusClient *client);
    int nodeId() const { return m_nodeId; }
    void setNodeId(int nodeId);
    bool connected() const;
    bool debug() const { return m_debug; }
    void setDebug(bool debug);

    // The poller of the client, shared by every instrument on the bus; null without a client.
    AutoPoller *autoPoller() const;

    // Stamps the unit id and hands the message to the client (see the class comment).
    virtual void send(ModbusClientMessage *message);

    // Reads `count` registers or bits of `memory` at `address` (functions 2, 1, 4, 3).
    void readRegistersAsync(Modbus::Memory memory, int address, int count, Callback callback,
                            Zel::IoFlags flags = {});
    template<typename Receiver, typename Function>
    requires std::invocable<Function, Receiver *, ModbusClientMessage *>
    void readRegistersAsync(Modbus::Memory memory, int address, int count, Receiver *receiver,
                            Function callback, qint64 code = 0, Zel::IoFlags flags = {})
    {
        ModbusClientMessage *m = makeRead(memory, address, count, code, flags);
        m->setTarget(receiver, bound<Receiver>(callback));
        dispatch(m, memory, false);
    }
    template<typename Receiver, typename Function>
    requires std::invocable<Function, Receiver *, ModbusClientMessage *>
    void readRoRegisters(int address, int count, Receiver *receiver, Function callback,
                         qint64 code = 0, Zel::IoFlags flags = {})
    {
        readRegistersAsync(Modbus::M_RO_WORDS, address, count, receiver, callback, code, flags);
    }
    template<typename Receiver, typename Function>
    requires std::invocable<Function, Receiver *, ModbusClientMessage *>
    void readRwRegisters(int address, int count, Receiver *receiver, Function callback,
                         qint64 code = 0, Zel::IoFlags flags = {})
    {
        readRegistersAsync(Modbus::M_RW_WORDS, address, count, receiver, callback, code, flags);
    }

    // Writes the values (one per register or coil) with function 15 or 16; only the
    // read-write areas can be written.
    void writeRegistersAsync(Modbus::Memory memory, int address, std::span<const quint16> values,
                             Callback callback, Zel::IoFlags flags = {});
    void writeRegistersAsync(Modbus::Memory memory, int address, std::span<const quint16> values,
                             IoCollector *collector, Zel::IoFlags flags = {});
    template<typename Receiver, typename Function>
    requires std::invocable<Function, Receiver *, ModbusClientMessage *>
    void writeRegistersAsync(Modbus::Memory memory, int address, std::span<const quint16> values,
                             Receiver *receiver, Function callback, qint64 code = 0,
                             Zel::IoFlags flags = {})
    {
        ModbusClientMessage *m = makeWrite(memory, address, values, code, flags);
        m->setTarget(receiver, bound<Receiver>(callback));
        dispatch(m, memory, true);
    }
    template<typename Receiver, typename Function>
    requires std::invocable<Function, Receiver *, ModbusClientMessage *>
    void writeRwRegisters(int address, std::span<const quint16> values, Receiver *receiver,
                          Function callback, qint64 code = 0, Zel::IoFlags flags = {})
    {
        writeRegistersAsync(Modbus::M_RW_WORDS, address, values, receiver, callback, code, flags);
    }

    // QML: each reports once on `async` (if it still exists) with finished(result, userData,
    // error); a read's result lists one integer per register or bit (zeros on failure), a
    // write's is empty. Written values must be whole numbers from 0 to 65535 (or booleans): any
    // other refuses the whole write, which is never wrapped to 16 bits.
    Q_INVOKABLE void readRegistersAsync(zel::Modbus::Memory type, int reg, int count,
                                        zel::Async *async, const QVariant &userData,
                                        zel::Zel::IoFlags ioFlags = {});
    Q_INVOKABLE void writeRegistersAsync(zel::Modbus::Memory type, int reg,
                                         const QVariantList &data, zel::Async *async,
                                         const QVariant &userData, zel::Zel::IoFlags ioFlags = {});
    Q_INVOKABLE void readRoRegisters(int reg, int count, zel::Async *async,
                                     const QVariant &userData, zel::Zel::IoFlags ioFlags = {});
    Q_INVOKABLE void readRwRegisters(int reg, int count, zel::Async *async,
                                     const QVariant &userData, zel::Zel::IoFlags ioFlags = {});
    Q_INVOKABLE void writeRwRegisters(int reg, const QVariantList &data, zel::Async *async,
                                      const QVariant &userData, zel::Zel::IoFlags ioFlags = {});
    Q_INVOKABLE void readDiscreteInputs(int reg, int count, zel::Async *async,
                                        const QVariant &userData, zel::Zel::IoFlags ioFlags = {});
    Q_INVOKABLE void readCoils(int reg, int count, zel::Async *async, const QVariant &userData,
                               zel::Zel::IoFlags ioFlags = {});
    Q_INVOKABLE void writeCoils(int reg, const QVariantList &data, zel::Async *async,
                                const QVariant &userData, zel::Zel::IoFlags ioFlags = {});
    // "Node <nodeId>" with a client, else empty.
    Q_INVOKABLE QString toString() const;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void modbusClientChanged();
    void connectedChanged();
    void nodeIdChanged();
    void debugChanged();

private slots:
    void modbusClientDestroyedHandler(QObject *o);

private:
    template<typename Receiver, typename Function> static auto bound(Function callback)
    {
        return [callback](Receiver *receiver, Message *message) {
            std::invoke(callback, receiver, static_cast<ModbusClientMessage *>(message));
        };
    }
    ModbusClientMessage *makeRead(Modbus::Memory memory, int address, int count, qint64 code,
                                  Zel::IoFlags flags) const;
    ModbusClientMessage *makeWrite(Modbus::Memory memory, int address,
                                   std::span<const quint16> values, qint64 code,
                                   Zel::IoFlags flags) const;
    // Sends the message, or fails it at once when the request cannot be made.
    void dispatch(ModbusClientMessage *message, Modbus::Memory memory, bool write);
    void qmlRead(Modbus::Memory memory, int reg, int count, Async *async, const QVariant &userData,
                 Zel::IoFlags flags);
    void qmlWrite(Modbus::Memory memory, int reg, const QVariantList &data, Async *async,
                  const QVariant &userData, Zel::IoFlags flags);

    ModbusClient *m_client = nullptr;
    int m_nodeId = 1;
    bool m_debug = false;
};

} // namespace zel
