#include "zel/drivers/modbus/modbusserver.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"

#include <QAbstractSocket>
#include <QDebug>
#include <QHash>
#include <QJsonObject>

namespace zel {

namespace {

const JsonTypeRegistration<ModbusTcpServer>
        s_tcpServerType(QStringLiteral("zel::ModbusTcpServer"));

quint16 get16(const quint8 *p)
{
    return quint16((p[0] << 8) | p[1]);
}

void put16(quint8 *p, quint16 v)
{
    p[0] = quint8(v >> 8);
    p[1] = quint8(v);
}

using TcpMessageAllocator = ModbusMessageAllocator<ModbusServer::ModbusServerMessage>;

// Process-wide, GUI thread only, like the servers themselves.
QHash<QIODevice *, ModbusRtuConnectionState *> &rtuStates()
{
    static QHash<QIODevice *, ModbusRtuConnectionState *> states;
    return states;
}

} // namespace

ModbusServer::ModbusServer(QObject *parent, NameRegistry *registry)
    : MessageServer(parent)
{
    if (registry)
        registry->category<ModbusServer>()->trackObject(this);
}

ModbusServer::~ModbusServer() = default;

bool ModbusServer::parsePdu(const quint8 *pdu, ModbusServerMessage &message)
{
    int function = 0;
    int exception = Modbus::EC_OK;
    const bool ok = Modbus::parsePduRequest(pdu, function, message.address, message.registers,
                                            exception);
    message.function = quint8(function);
    if (exception == Modbus::EC_OK
        && !Modbus::quantityInRange(function, qsizetype(message.registers.size()))) {
        exception = Modbus::EC_ILLEGAL_DATA_VALUE;
        message.registers.clear();
    }
    if (!ok)
        message.registers.clear();
    message.exceptionCode = quint8(exception);
    return ok;
}

ModbusTcpServer::ModbusTcpServer(QObject *parent, NameRegistry *registry)
    : ModbusServer(parent, registry)
{
    setServer(&m_tcpServer);
}

ModbusTcpServer::~ModbusTcpServer()
{
    setServer(nullptr);
}

int ModbusTcpServer::cachedMessageBlocks()
{
    auto f = ModbusMessageCacheCounters::cachedBlocks;
    return f ? f() : 0;
}

qint64 ModbusTcpServer::releasedMessageBlocks()
{
    auto f = ModbusMessageCacheCounters::releasedBlocks;
    return f ? f() : 0;
}

std::shared_ptr<MessageServer::Message> ModbusTcpServer::parseRequest(QIODevice *io)
{
    quint8 frame[Modbus::TcpFrameSize];
    const qint64 peeked = io->peek(reinterpret_cast<char *>(frame), sizeof frame);
    if (peeked < 8)
        return nullptr;
    const quint16 tid = get16(frame);
    const quint16 protocol = get16(frame + 2);
    const int length = get16(frame + 4);
    if (length > 254) {
        io->readAll();
        return nullptr;
    }
    if (peeked < length + 6)
        return nullptr;
    io->skip(length + 6);
    if (protocol != 0)
        return nullptr;
    if (length == 0) {
        io->readAll();
        return nullptr;
    }
    const int pduLength = length - 1;
    const int needed = Modbus::pduRequestLength(frame + 7, pduLength);
    if (needed < 0 || needed > pduLength)
        return nullptr;

    auto message = std::allocate_shared<ModbusServerMessage>(TcpMessageAllocator(), this, io);
    message->tid = tid;
    message->unitId = frame[6];
    if (!parsePdu(frame + 7, *message))
        qWarning() << "zel::ModbusTcpServer::parseRequest"
                   << "Failed to parse PDU";
    return message;
}

void ModbusTcpServer::writeReply(Message *message)
{
    auto *m = static_cast<ModbusServerMessage *>(message);
    QIODevice *io = m->connection();
    if (!io)
        return;
    quint8 frame[Modbus::TcpFrameSize];
    const int pduLength = Modbus::encodePduReply(
            frame + 7, m->function, m->address,
            std::span<const quint16>(m->registers.data(), m->registers.size()), m->exceptionCode);
    if (pduLength <= 0)
        return;
    put16(frame, m->tid);
    put16(frame + 2, 0);
    put16(frame + 4, quint16(pduLength + 1));
    frame[6] = m->unitId;
    io->write(reinterpret_cast<const char *>(frame), pduLength + 7);
    // A socket would send the reply only on its next write notification, a whole pass of the
    // event loop later; the client waits for it, so it goes out now.
    if (auto *socket = qobject_cast<QAbstractSocket *>(io))
        socket->flush();
}

QJsonValue ModbusTcpServer::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("@id"), context->objectToId(this));
    json.insert(QStringLiteral("server"), context->toJson(&m_tcpServer));
    json.insert(QStringLiteral("objectName"), objectName());
    return json;
}

void ModbusTcpServer::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    const QJsonValue name = object.value(QLatin1String("objectName"));
    if (name.isString())
        setObjectName(name.toString());
    const QJsonValue server = object.value(QLatin1String("server"));
    if (!server.isUndefined())
        context->fromJson(&m_tcpServer, server);
}

ModbusRtuServer::ModbusRtuServer(QObject *parent, NameRegistry *registry)
    : ModbusServer(parent, registry)
{
}

ModbusRtuServer::~ModbusRtuServer() = default;

std::shared_ptr<MessageServer::Message> ModbusRtuServer::parseRequest(QIODevice *io)
{
    ModbusRtuConnectionState *state = ModbusRtuConnectionState::find(io);
    if (!state)
        state = new ModbusRtuConnectionState(this, io);

    quint8 frame[Modbus::RtuFrameSize];
    const qint64 peeked = io->peek(reinterpret_cast<char *>(frame), sizeof frame);
    if (peeked <= 0)
        return nullptr;
    if (peeked < 3) {
        state->restartTimer();
        return nullptr;
    }
    const int n = Modbus::pduRequestLength(frame + 1, peeked - 1);
    if (n == -1) {
        state->restartTimer();
        return nullptr;
    }
    // A frame can be no longer than the buffer: what announces more is dropped here, so the
    // device buffer never grows past one frame.
    if (n == -2 || n + 3 > Modbus::RtuFrameSize) {
        qWarning() << "zel::ModbusRtuServer::parseRequest"
                   << "Invalid PDU";
        state->stopTimer();
        if (n == -2)
            io->skip(peeked);
        else
            io->readAll();
        return nullptr;
    }
    if (peeked < n + 3) {
        state->restartTimer();
        return nullptr;
    }
    const quint16 crc = Modbus::crc16(frame, n + 1);
    if (frame[n + 1] != quint8(crc >> 8) || frame[n + 2] != quint8(crc)) {
        qWarning() << "zel::ModbusRtuServer::parseRequest"
                   << "CRC mismatch";
        state->stopTimer();
        io->readAll();
        return nullptr;
    }
    io->skip(n + 3);
    auto message = std::make_shared<ModbusServerMessage>(this, io);
    message->unitId = frame[0];
    parsePdu(frame + 1, *message);
    state->stopTimer();
    return message;
}

void ModbusRtuServer::writeReply(Message *message)
{
    auto *m = static_cast<ModbusServerMessage *>(message);
    QIODevice *io = m->connection();
    if (!io)
        return;
    quint8 frame[Modbus::RtuFrameSize];
    frame[0] = m->unitId;
    const int pduLength = Modbus::encodePduReply(
            frame + 1, m->function, m->address,
            std::span<const quint16>(m->registers.data(), m->registers.size()), m->exceptionCode);
    if (pduLength <= 0)
        return;
    const quint16 crc = Modbus::crc16(frame, pduLength + 1);
    frame[pduLength + 1] = quint8(crc >> 8);
    frame[pduLength + 2] = quint8(crc);
    io->write(reinterpret_cast<const char *>(frame), pduLength + 3);
}

ModbusRtuConnectionState::ModbusRtuConnectionState(ModbusRtuServer *server, QIODevice *device)
    : QObject(server)
    , m_device(device)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &ModbusRtuConnectionState::timeoutHandler);
    // The state keeps a plain pointer: it goes with its device.
    connect(device, &QObject::destroyed, this, [this] { delete this; });
    rtuStates().insert(device, this);
}

ModbusRtuConnectionState::~ModbusRtuConnectionState()
{
    rtuStates().remove(m_device);
}

ModbusRtuConnectionState *ModbusRtuConnectionState::find(QIODevice *device)
{
    return rtuStates().value(device);
}

void ModbusRtuConnectionState::timeoutHandler()
{
    qWarning() << "zel::ModbusRtuConnectionState::timeoutHandler"
               << "Receive timeout";
    m_device->readAll();
}

MbQmlMessage::MbQmlMessage(std::shared_ptr<ModbusServer::ModbusServerMessage> message)
    : m_message(std::move(message))
{
}

Modbus::ExceptionCode MbQmlMessage::exceptionCode() const
{
    return m_message ? Modbus::ExceptionCode(m_message->exceptionCode) : Modbus::EC_OK;
}

void MbQmlMessage::setExceptionCode(Modbus::ExceptionCode code)
{
    if (m_message)
        m_message->exceptionCode = quint8(code);
}

QList<quint16> MbQmlMessage::data() const
{
    if (!m_message)
        return {};
    return QList<quint16>(m_message->registers.begin(), m_message->registers.end());
}

void MbQmlMessage::setData(const QList<quint16> &data)
{
    if (m_message)
        m_message->registers.assign(data.begin(), data.end());
}

void MbQmlMessage::complete()
{
    if (!m_message)
        return;
    // Reset first: the reply may run code that drops other holders of the message.
    auto message = std::move(m_message);
    m_message.reset();
    if (!message->handled())
        message->reply();
}

MbQmlMessageHelper::MbQmlMessageHelper(QObject *parent)
    : QObject(parent)
{
}

MbQmlMessage MbQmlMessageHelper::wrap(const QVariant &value) const
{
    const auto message = value.value<std::shared_ptr<MessageServer::Message>>();
    auto server = std::dynamic_pointer_cast<ModbusServer::ModbusServerMessage>(message);
    if (!server) {
        qWarning() << "zel::MbQmlMessageHelper::wrap"
                   << "No Modbus server message";
        return MbQmlMessage();
    }
    return MbQmlMessage(std::move(server));
}

} // namespace zel
