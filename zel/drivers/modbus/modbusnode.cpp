/*
 * Addresses one unit on a Modbus client and turns register reads and writes into messages for it.
 * Each request is built by makeRead or makeWrite, given its reply target, and passed to dispatch,
 * which checks area and access and hands it to send for the limits on quantity and address. A
 * request that fails a check ends with an error text through the same target as a real reply, so
 * callers handle a single path. The QML entry points convert values and report through an Async
 * object. The client is shared and can be exchanged or destroyed while the node lives.
 */
#include "zel/drivers/modbus/modbusnode.h"

#include "zel/core/io/async.h"
#include "zel/core/io/iocollector.h"
#include "zel/drivers/modbus/modbusclient.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace zel {

namespace {

// Registers the class under its JSON type name during static initialization, before any project is
// read.
const JsonTypeRegistration<ModbusNode> s_type(QStringLiteral("zel::ModbusNode"));

QVariantList registerList(const ModbusClientMessage *message)
{
    QVariantList list;
    list.reserve(qsizetype(message->registers.size()));
    for (quint16 value : message->registers)
        list.append(int(value));
    return list;
}

// A register or coil value from QML: a boolean, or a whole number from 0 to 65535.
std::optional<quint16> registerValue(const QVariant &value)
{
    // The choice goes by the stored type, not by convertibility, so a string like "12" is refused
    // although QVariant could turn it into a number.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // NaN fails the first comparison and 12.5 fails the floor test, so the cast below is
        // exact.
        if (d >= 0 && d <= 65535 && d == std::floor(d))
            return quint16(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

ModbusNode::ModbusNode(QObject *parent)
    : QObject(parent)
{
}

ModbusNode::~ModbusNode() = default;

void ModbusNode::setModbusClient(ModbusClient *client)
{
    if (m_client == client)
        return;
    if (ModbusClient *old = m_client) {
        if (old->connected())
            emit connectedChanged();
        disconnect(old, &MessageClient::connectedChanged, this, &ModbusNode::connectedChanged);
        // The destroyed handler clears the client without looking at the sender, so a former
        // client left connected here would, on its own destruction, detach the node from its
        // successor.
        disconnect(old, &QObject::destroyed, this, &ModbusNode::modbusClientDestroyedHandler);
    }
    m_client = client;
    if (client) {
        connect(client, &QObject::destroyed, this, &ModbusNode::modbusClientDestroyedHandler);
        connect(client, &MessageClient::connectedChanged, this, &ModbusNode::connectedChanged);
        // The new client is already stored, so a listener that reads connected() in response sees
        // true.
        if (client->connected())
            emit connectedChanged();
    }
    emit modbusClientChanged();
}

void ModbusNode::modbusClientDestroyedHandler(QObject *)
{
    m_client = nullptr;
    emit modbusClientChanged();
}

void ModbusNode::setNodeId(int nodeId)
{
    if (m_nodeId == nodeId)
        return;
    m_nodeId = nodeId;
    emit nodeIdChanged();
}

bool ModbusNode::connected() const
{
    return m_client && m_client->connected();
}

void ModbusNode::setDebug(bool debug)
{
    if (m_debug == debug)
        return;
    m_debug = debug;
    emit debugChanged();
}

AutoPoller *ModbusNode::autoPoller() const
{
    // The poller belongs to the client, so nodes on one client share it, and a node without a
    // client has none.
    return m_client ? m_client->autoPoller() : nullptr;
}

void ModbusNode::send(ModbusClientMessage *message)
{
    // The unit is read at this moment, so a changed nodeId applies to requests sent from now on
    // and leaves earlier ones alone. Only the low 8 bits fit the message.
    message->unitId = quint8(m_nodeId & 0xFF);
    if (!m_client) {
        message->fail(QStringLiteral("[modbusnode] bus not configured"));
        return;
    }
    // What the standard does not allow never reaches the bus, and no frame outgrows its buffer.
    if (!Modbus::quantityInRange(message->functionCode, qsizetype(message->registers.size()))) {
        message->fail(QStringLiteral("[modbusnode] quantity out of range"));
        return;
    }
    // The sum is formed in 32 bits because it would wrap in 16. One register at address 65535
    // gives 0x10000 and passes; two give 0x10001 and are refused.
    if (quint32(message->address) + quint32(message->registers.size()) > 0x10000u) {
        message->fail(QStringLiteral("[modbusnode] address out of range"));
        return;
    }
    if (m_debug)
        qDebug() << "[modbusnode] send" << message->toString();
    m_client->send(message);
}

// Builds a read without sending it. The size of the zero-filled register list is the quantity
// requested, which send checks later.
ModbusClientMessage *ModbusNode::makeRead(Modbus::Memory memory, int address, int count,
                                          qint64 code, Zel::IoFlags flags) const
{
    auto *m = new ModbusClientMessage;
    // A negative function number, meaning the area has none, is stored as 0; dispatch refuses an
    // unknown area before the code could be used.
    m->functionCode = quint8(qMax(Modbus::functionOfMemory(memory, false), 0));
    m->address = quint16(address);
    // A negative count reads nothing and is refused as out of range.
    m->registers.resize(size_t(qMax(count, 0)), 0);
    m->code = code;
    m->flags = flags;
    // The address was already cut to 16 bits above, so 65541 would read register 5. The error set
    // here makes dispatch finish the message instead of sending it.
    if (address < 0 || address > 0xFFFF)
        m->error = QStringLiteral("[modbusnode] address out of range");
    return m;
}

ModbusClientMessage *ModbusNode::makeWrite(Modbus::Memory memory, int address,
                                           std::span<const quint16> values, qint64 code,
                                           Zel::IoFlags flags) const
{
    auto *m = new ModbusClientMessage;
    m->functionCode = quint8(qMax(Modbus::functionOfMemory(memory, true), 0));
    m->address = quint16(address);
    // The values are copied into the message, so the caller's span has to stay valid only during
    // the call.
    m->registers.assign(values.begin(), values.end());
    m->code = code;
    m->flags = flags;
    if (address < 0 || address > 0xFFFF)
        m->error = QStringLiteral("[modbusnode] address out of range");
    return m;
}

// Decides whether a message may go out. The area is checked first, then write access, then an
// error noted while building, so the first of these that applies is the one reported.
void ModbusNode::dispatch(ModbusClientMessage *message, Modbus::Memory memory, bool write)
{
    // An enum argument can hold an integer outside its named values, for example when QML passes a
    // plain number.
    if (memory < Modbus::M_RO_BITS || memory > Modbus::M_RW_WORDS) {
        message->unitId = quint8(m_nodeId & 0xFF);
        message->fail(QStringLiteral("[modbusnode] unknown memory area %1").arg(int(memory)));
        return;
    }
    if (write && Modbus::isReadOnly(memory)) {
        message->unitId = quint8(m_nodeId & 0xFF);
        message->fail(QStringLiteral("[modbusnode] area is read-only"));
        return;
    }
    if (!message->error.isEmpty()) {
        // This message does not pass through send, so its unit is filled in here to let the
        // receiver see which node was meant.
        message->unitId = quint8(m_nodeId & 0xFF);
        message->complete();
        return;
    }
    send(message);
}

void ModbusNode::readRegistersAsync(Modbus::Memory memory, int address, int count,
                                    Callback callback, Zel::IoFlags flags)
{
    ModbusClientMessage *m = makeRead(memory, address, count, 0, flags);
    // The reply target must be set before dispatch, which may finish the message at once when it
    // refuses it.
    m->setReply(std::move(callback));
    dispatch(m, memory, false);
}

void ModbusNode::writeRegistersAsync(Modbus::Memory memory, int address,
                                     std::span<const quint16> values, Callback callback,
                                     Zel::IoFlags flags)
{
    ModbusClientMessage *m = makeWrite(memory, address, values, 0, flags);
    m->setReply(std::move(callback));
    dispatch(m, memory, true);
}

void ModbusNode::writeRegistersAsync(Modbus::Memory memory, int address,
                                     std::span<const quint16> values, IoCollector *collector,
                                     Zel::IoFlags flags)
{
    ModbusClientMessage *m = makeWrite(memory, address, values, 0, flags);
    m->setTarget(collector);
    dispatch(m, memory, true);
}

void ModbusNode::qmlRead(Modbus::Memory memory, int reg, int count, Async *async,
                         const QVariant &userData, Zel::IoFlags flags)
{
    ModbusClientMessage *m = makeRead(memory, reg, count, 0, flags);
    // The Async object may be destroyed before the reply arrives; the guarded pointer then turns
    // null and the result is dropped.
    m->setTarget([guard = QPointer<Async>(async), userData](Message *message) {
        if (!guard)
            return;
        auto *m = static_cast<ModbusClientMessage *>(message);
        // The register list is emitted on failure too, so the receiver has to judge success by the
        // error text and not by the list.
        emit guard->finished(registerList(m), userData, m->error);
    });
    dispatch(m, memory, false);
}

void ModbusNode::qmlWrite(Modbus::Memory memory, int reg, const QVariantList &data, Async *async,
                          const QVariant &userData, Zel::IoFlags flags)
{
    QList<quint16> values;
    values.reserve(data.size());
    QString refused;
    for (const QVariant &value : data) {
        const std::optional<quint16> word = registerValue(value);
        if (!word) {
            // For the data 1, 70000, 3 the loop stops at 70000 with only 1 collected. The
            // shortened list still goes into a message, but its error keeps it off the bus.
            refused = QStringLiteral("[modbusnode] value out of range: %1").arg(value.toString());
            break;
        }
        values.append(*word);
    }
    ModbusClientMessage *m = makeWrite(
        memory, reg, std::span<const quint16>(values.constData(), size_t(values.size())), 0, flags);
    // Refused whole, never wrapped to 16 bits.
    if (!refused.isEmpty() && m->error.isEmpty())
        m->error = refused;
    m->setTarget([guard = QPointer<Async>(async), userData](Message *message) {
        // A write has no data to return, so the result is an invalid QVariant and the error text
        // alone tells the outcome.
        if (guard)
            emit guard->finished(QVariant(), userData, message->error);
    });
    dispatch(m, memory, true);
}

void ModbusNode::readRegistersAsync(Modbus::Memory type, int reg, int count, Async *async,
                                    const QVariant &userData, Zel::IoFlags ioFlags)
{
    qmlRead(type, reg, count, async, userData, ioFlags);
}

void ModbusNode::writeRegistersAsync(Modbus::Memory type, int reg, const QVariantList &data,
                                     Async *async, const QVariant &userData, Zel::IoFlags ioFlags)
{
    qmlWrite(type, reg, data, async, userData, ioFlags);
}

void ModbusNode::readRoRegisters(int reg, int count, Async *async, const QVariant &userData,
                                 Zel::IoFlags ioFlags)
{
    // This and the following helpers fix the memory area and otherwise share the checks and the
    // reply path of the general calls.
    qmlRead(Modbus::M_RO_WORDS, reg, count, async, userData, ioFlags);
}

void ModbusNode::readRwRegisters(int reg, int count, Async *async, const QVariant &userData,
                                 Zel::IoFlags ioFlags)
{
    qmlRead(Modbus::M_RW_WORDS, reg, count, async, userData, ioFlags);
}

void ModbusNode::writeRwRegisters(int reg, const QVariantList &data, Async *async,
                                  const QVariant &userData, Zel::IoFlags ioFlags)
{
    qmlWrite(Modbus::M_RW_WORDS, reg, data, async, userData, ioFlags);
}

void ModbusNode::readDiscreteInputs(int reg, int count, Async *async, const QVariant &userData,
                                    Zel::IoFlags ioFlags)
{
    qmlRead(Modbus::M_RO_BITS, reg, count, async, userData, ioFlags);
}

void ModbusNode::readCoils(int reg, int count, Async *async, const QVariant &userData,
                           Zel::IoFlags ioFlags)
{
    qmlRead(Modbus::M_RW_BITS, reg, count, async, userData, ioFlags);
}

void ModbusNode::writeCoils(int reg, const QVariantList &data, Async *async,
                            const QVariant &userData, Zel::IoFlags ioFlags)
{
    // Booleans in the list become 1 and 0, and may be mixed with whole numbers.
    qmlWrite(Modbus::M_RW_BITS, reg, data, async, userData, ioFlags);
}

QString ModbusNode::toString() const
{
    return m_client ? QStringLiteral("Node %1").arg(m_nodeId) : QString();
}

QJsonValue ModbusNode::toJson(JsonContext *context)
{
    return QJsonObject { { QStringLiteral("nodeId"), m_nodeId },
                         { QStringLiteral("modbusClient"), context->objectToId(m_client) } };
}

void ModbusNode::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    // A missing or non-integer nodeId keeps the present one.
    m_nodeId = object.value(QLatin1String("nodeId")).toInt(m_nodeId);
    const int clientId = object.value(QLatin1String("modbusClient")).toInt(0);
    // An id of 0, which is also the result for a missing key, leaves the current client in place.
    if (clientId == 0)
        return;
    // The lookup may call back after this node is gone, so the callback holds a guarded pointer
    // instead of this.
    const QPointer<ModbusNode> self = this;
    context->objectFromId(
        clientId,
        [self](QObject *object) {
            // An object of another type casts to null, which leaves the node without a client.
            if (self)
                self->setModbusClient(qobject_cast<ModbusClient *>(object));
        },
        false);
}

} // namespace zel
