/*
 * Answers Modbus requests for one unit id from register areas held in memory. A request comes in
 * through the attached server's receive signal to messageReceived, which claims it, turns down
 * what the parser, the area bounds or the write check refuse, copies between message and area, and
 * passes it to answer for the reply. The same areas are open to local code through get, set, write
 * and read, and are saved as JSON.
 */
#include "zel/drivers/modbus/modbusservernode.h"

#include "zel/drivers/modbus/modbusserver.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>

namespace zel {

namespace {

const JsonTypeRegistration<ModbusServerNode> s_type(QStringLiteral("zel::ModbusServerNode"));

// bounded(100) draws 0 to 99, so a chance of 30 is hit by 0 to 29, one of 100 or more by every
// draw, and one of 0 or less by none.
bool dropped(int chance)
{
    if (chance <= 0)
        return false;
    return int(QRandomGenerator::global()->bounded(100)) < chance;
}

} // namespace

ModbusServerNode::ModbusServerNode(QObject *parent)
    : QObject(parent)
{
}

ModbusServerNode::ModbusServerNode()
    : ModbusServerNode(nullptr)
{
}

ModbusServerNode::~ModbusServerNode() = default;

void ModbusServerNode::setModbusServer(ModbusServer *server)
{
    if (m_server == server)
        return;
    if (m_server) {
        disconnect(m_server, &MessageServer::receive, this, &ModbusServerNode::messageReceived);
        disconnect(m_server, &QObject::destroyed, this,
                   &ModbusServerNode::modbusServerDestroyedHandler);
    }
    m_server = server;
    if (m_server) {
        connect(m_server, &QObject::destroyed, this,
                &ModbusServerNode::modbusServerDestroyedHandler);
        // Directly connected slots run in the order they were connected, so of two nodes with one
        // unit id the one attached earlier sees a request first and claims it.
        connect(m_server, &MessageServer::receive, this, &ModbusServerNode::messageReceived);
    }
    emit modbusServerChanged();
}

void ModbusServerNode::modbusServerDestroyedHandler(QObject *o)
{
    // Only the address is compared: when destroyed is emitted the ModbusServer part is already
    // gone, so the pointer may be cleared but not used.
    if (o != m_server)
        return;
    m_server = nullptr;
    emit modbusServerChanged();
}

// Setting the present value again emits nothing, which keeps two-way bindings from looping. Values
// are stored as given; a negative chance or delay acts as 0 where it is used.
#define ZEL_INT_SETTER(setter, member, signal)                                                    \
    void ModbusServerNode::setter(int value)                                                      \
    {                                                                                             \
        if (member == value)                                                                      \
            return;                                                                               \
        member = value;                                                                           \
        emit signal();                                                                            \
    }

ZEL_INT_SETTER(setNodeId, m_nodeId, nodeIdChanged)
ZEL_INT_SETTER(setDebugTimeoutRegister, m_debugTimeoutRegister, debugTimeoutRegisterChanged)
ZEL_INT_SETTER(setDebugReadErrorChance, m_debugReadErrorChance, debugReadErrorChanceChanged)
ZEL_INT_SETTER(setDebugWriteErrorChance, m_debugWriteErrorChance, debugWriteErrorChanceChanged)
ZEL_INT_SETTER(setDebugReplyDelay, m_debugReplyDelay, debugReplyDelayChanged)

#undef ZEL_INT_SETTER

QList<quint16> *ModbusServerNode::area(int type)
{
    return type >= 0 && type < 4 ? &m_areas[size_t(type)] : nullptr;
}

const QList<quint16> *ModbusServerNode::area(int type) const
{
    return type >= 0 && type < 4 ? &m_areas[size_t(type)] : nullptr;
}

ushort ModbusServerNode::get(Modbus::Memory type, int addr) const
{
    const QList<quint16> *a = area(type);
    if (!a || addr < 0 || addr >= a->size()) {
        qWarning() << "zel::ModbusServerNode::get"
                   << "Address out of range:" << int(type) << addr;
        return 0;
    }
    return a->at(addr);
}

void ModbusServerNode::set(Modbus::Memory type, int addr, ushort value)
{
    QList<quint16> *a = area(type);
    if (!a || addr < 0 || addr >= a->size()) {
        qWarning() << "zel::ModbusServerNode::set"
                   << "Address out of range:" << int(type) << addr;
        return;
    }
    (*a)[addr] = value;
}

// Local writes, here and in set, pass by the write check and emit no dataWritten; both belong to
// requests from a client.
void ModbusServerNode::write(Modbus::Memory type, ushort addr, const quint16 *data, ushort size)
{
    QList<quint16> *a = area(type);
    Q_ASSERT(a && int(addr) + int(size) <= a->size());
    std::copy(data, data + size, a->begin() + addr);
}

void ModbusServerNode::read(Modbus::Memory type, ushort addr, quint16 *data, ushort size) const
{
    const QList<quint16> *a = area(type);
    Q_ASSERT(a && int(addr) + int(size) <= a->size());
    std::copy(a->cbegin() + addr, a->cbegin() + addr + size, data);
}

void ModbusServerNode::resize(Modbus::Memory type, int length)
{
    QList<quint16> *a = area(type);
    if (!a)
        return;
    // Entries that remain keep their values and added ones start at 0. The cap is 65535 because
    // length returns a ushort, in which 65536 would become 0.
    a->resize(qBound(0, length, 65535), 0);
}

ushort ModbusServerNode::length(Modbus::Memory type) const
{
    const QList<quint16> *a = area(type);
    return a ? ushort(a->size()) : 0;
}

void ModbusServerNode::messageReceived(std::shared_ptr<MessageServer::Message> msg)
{
    auto *m = dynamic_cast<ModbusServer::ModbusServerMessage *>(msg.get());
    if (!m || m->unitId != m_nodeId)
        return;
    // Another node with the same unit id got it first.
    if (m->claimed || m->handled())
        return;
    // Claimed before the tests below, so that a request left unanswered on purpose is not answered
    // by another node with the same unit id.
    m->claimed = true;
    // Only the start address counts: with 12 set here, a read of 5 registers from 10 is still
    // answered. The default -1 matches no address.
    if (int(m->address) == m_debugTimeoutRegister)
        return;

    // A request the parser refused already (a quantity beyond the limits, a malformed write,
    // a coil value other than on or off) touches no area, and is answered with that exception
    // before the address is looked at, in the order the protocol checks them.
    if (m->exceptionCode != Modbus::EC_OK) {
        msg->reply();
        return;
    }
    const Modbus::Memory memory = Modbus::memoryOfFunction(m->function);
    QList<quint16> &a = m_areas[size_t(memory)];
    // A read arrives with registers already sized to the quantity asked for, so the size serves
    // both directions.
    const int count = int(m->registers.size());
    // In 32 bits: 65535 + 2 must not wrap to 1.
    if (int(m->address) + count > a.size()) {
        // With 100 entries, address 98 and count 2 still fit, while count 3 makes 101 and ends
        // here.
        m->exceptionCode = Modbus::EC_ILLEGAL_DATA_ADDRESS;
        msg->reply();
        return;
    }
    const bool write = m->function == 5 || m->function == 6 || m->function == 15
            || m->function == 16;
    if (!write) {
        if (dropped(m_debugReadErrorChance))
            return;
        emit dataAboutToBeRead(memory, m->address, ushort(count));
        std::copy(a.cbegin() + m->address, a.cbegin() + m->address + count,
                  m->registers.begin());
    } else {
        // Dropped before the check and the copy, so the area keeps its values as if the request
        // had been lost on the way.
        if (dropped(m_debugWriteErrorChance))
            return;
        if (m_writeCheck) {
            const int refused = m_writeCheck(
                    memory, m->address,
                    std::span<const quint16>(m->registers.data(), m->registers.size()));
            if (refused != Modbus::EC_OK) {
                m->exceptionCode = quint8(refused);
                msg->reply();
                return;
            }
        }
        std::copy(m->registers.cbegin(), m->registers.cend(), a.begin() + m->address);
        // Emitted after the copy and before the reply, so a direct receiver finds the new values
        // in the area before the client hears of success.
        emit dataWritten(memory, m->address, ushort(count));
    }
    answer(msg);
}

void ModbusServerNode::answer(const std::shared_ptr<MessageServer::Message> &msg)
{
    if (m_debugReplyDelay <= 0) {
        msg->reply();
        return;
    }
    // A timer of the node's own: a node destroyed before it fires never sends the reply, and
    // lets go of the message at once.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // The lambda's copy of msg keeps the message alive while the timer runs. Each reply has its
    // own timer, so several can wait at once.
    connect(timer, &QTimer::timeout, this, [timer, msg] {
        timer->deleteLater();
        if (!msg->handled())
            msg->reply();
    });
    timer->start(m_debugReplyDelay);
}

QJsonValue ModbusServerNode::toJson(JsonContext *context)
{
    QJsonObject json;
    // Id 0 stands for no server. The debug settings and the write check are not stored, so loading
    // leaves them as they are.
    json.insert(QStringLiteral("modbusServer"), m_server ? context->objectToId(m_server) : 0);
    json.insert(QStringLiteral("nodeId"), m_nodeId);
    QJsonArray data;
    for (const QList<quint16> &a : m_areas) {
        QJsonArray values;
        for (quint16 v : a)
            values.append(int(v));
        data.append(values);
    }
    json.insert(QStringLiteral("data"), data);
    return json;
}

void ModbusServerNode::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    const int serverId = object.value(QLatin1String("modbusServer")).toInt(0);
    if (serverId != 0) {
        // The node may be gone when the callback runs, hence the QPointer; an id that belongs to
        // something other than a ModbusServer changes nothing.
        QPointer<ModbusServerNode> self = this;
        context->objectFromId(
                serverId,
                [self](QObject *o) {
                    if (auto *server = qobject_cast<ModbusServer *>(o); server && self)
                        self->setModbusServer(server);
                },
                false);
    }
    setNodeId(object.value(QLatin1String("nodeId")).toInt(m_nodeId));
    const QJsonArray data = object.value(QLatin1String("data")).toArray();
    // Areas missing from the array keep their contents, and those past the fourth are ignored.
    for (qsizetype i = 0; i < qMin<qsizetype>(data.size(), 4); ++i) {
        const QJsonArray values = data.at(i).toArray();
        QList<quint16> &a = m_areas[size_t(i)];
        const qsizetype n = qMin<qsizetype>(values.size(), 65535);
        a.resize(n);
        for (qsizetype k = 0; k < n; ++k)
            a[k] = quint16(values.at(k).toInt(0));
    }
}

} // namespace zel
