#include "zel/drivers/modbus/modbusclient.h"

#include "zel/core/io/allocationcache.h"
#include "zel/core/param/context.h"
#include "zel/drivers/modbus/modbus.h"
#include "zel/drivers/net/serialconnection.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

const JsonTypeRegistration<ModbusTcpClient> s_tcpType(QStringLiteral("zel::ModbusTcpClient"));
const JsonTypeRegistration<ModbusRtuClient> s_rtuType(QStringLiteral("zel::ModbusRtuClient"));

inline quint16 get16(const quint8 *in)
{
    return quint16((in[0] << 8) | in[1]);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ModbusClientMessage

ModbusClientMessage::~ModbusClientMessage()
{
    // A request deleted while queued completes here, while its target can still read it as a
    // Modbus request; Message's own destructor would only see the base part.
    if (queue && !completed) {
        flags |= Zel::IoFlagReuseMessage;
        error = QStringLiteral("deleted");
        complete();
    }
}

QString ModbusClientMessage::toString() const
{
    return QStringLiteral("MsgId: %1, NodeId: %2, Function: %3, Addr: %4(0x%5), Count: %6")
        .arg(id)
        .arg(int(unitId))
        .arg(Modbus::functionName(int(functionCode)))
        .arg(int(address))
        .arg(QString::number(address, 16))
        .arg(qsizetype(registers.size()));
}

void ModbusClientMessage::setReply(Reply reply)
{
    this->reply = std::move(reply);
    setTarget([](Message *message) {
        auto *m = static_cast<ModbusClientMessage *>(message);
        m->reply(m);
    });
}

void *ModbusClientMessage::operator new(std::size_t size)
{
    Q_ASSERT(size == sizeof(ModbusClientMessage));
    void *p = AllocationCache<ModbusClientMessage>::allocate(size / sizeof(ModbusClientMessage));
    std::memset(p, 0, sizeof(ModbusClientMessage));
    return p;
}

void ModbusClientMessage::operator delete(void *p)
{
    AllocationCache<ModbusClientMessage>::deallocate(p);
}

// ---------------------------------------------------------------------------------------------
// ModbusClient

ModbusClient::ModbusClient(QObject *parent, Context *context)
    : MessageClient(parent, context)
{
    if (context && context->nameRegistry())
        context->nameRegistry()->category<ModbusClient>()->trackObject(this);
}

ModbusClient::~ModbusClient() = default;

// ---------------------------------------------------------------------------------------------
// ModbusTcpClient

ModbusTcpClient::ModbusTcpClient(QObject *parent, Context *context)
    : ModbusClient(parent, context)
{
}

quint64 ModbusTcpClient::nextMessageId()
{
    return MessageClient::nextMessageId() & 0xFFFF;
}

QByteArray ModbusTcpClient::encodeMessage(const Message *message)
{
    const auto *m = static_cast<const ModbusClientMessage *>(message);
    // One frame buffer from request to request: once the connection has let go of the last
    // frame, it is written over without a heap block; a connection that keeps it gets a copy.
    QByteArray &frame = m_frame;
    frame.resize(Modbus::TcpFrameSize);
    auto *out = reinterpret_cast<quint8 *>(frame.data());
    const int n = Modbus::encodePduRequest(
        out + 7, m->functionCode, m->address,
        std::span<const quint16>(m->registers.data(), m->registers.size()));
    if (n <= 0)
        return QByteArray(); // beyond the quantity limits: nothing goes on the wire
    out[0] = quint8(m->id >> 8);
    out[1] = quint8(m->id);
    out[2] = 0;
    out[3] = 0;
    out[4] = quint8((n + 1) >> 8);
    out[5] = quint8(n + 1);
    out[6] = m->unitId;
    frame.truncate(7 + n);
    return frame;
}

Message *ModbusTcpClient::parseBuffer(QByteArray &buffer, MessageQueue &inflight)
{
    if (!inflight.oldest()) {
        buffer.clear();
        return nullptr;
    }
    if (buffer.size() < 6)
        return nullptr;
    const auto *b = reinterpret_cast<const quint8 *>(buffer.constData());
    const quint16 transaction = get16(b);
    const quint16 protocol = get16(b + 2);
    const int length = get16(b + 4);
    // No Modbus frame has such a header (a unit id and at least one PDU byte, at most 260
    // bytes in all): the stream has lost its framing, and waiting for up to 64 KiB of a
    // length that is garbage would stall the device for thousands of replies.
    if (protocol != 0 || length < 2 || length > 254) {
        reportBrokenStream(QStringLiteral("Broken stream (protocol id %1, length %2)")
                                   .arg(protocol)
                                   .arg(length));
        buffer.clear();
        return nullptr;
    }
    const qsizetype frameSize = qsizetype(length) + 6;
    if (buffer.size() < frameSize)
        return nullptr;
    Message *message = inflight.take(transaction);
    if (!message) {
        buffer.remove(0, frameSize);
        return nullptr;
    }
    auto *m = static_cast<ModbusClientMessage *>(message);
    QString error;
    if (b[6] != m->unitId) {
        error = QStringLiteral("Incorrect unit id");
    } else {
        // The PDU is only what the MBAP length covers; a byte count reaching beyond it is a
        // partial packet, never a licence to read the next frame.
        const quint8 *pdu = b + 7;
        const qsizetype available = qsizetype(length) - 1;
        const int pduLength = Modbus::pduReplyLength(pdu, available);
        if (pduLength == -1 || pduLength > available) {
            error = QStringLiteral("Partial packet received");
        } else if (pduLength == -2) {
            error = QStringLiteral("Unknown function");
        } else if (pduLength < available) {
            // Bytes the MBAP length covers beyond the reply's own data: the header or the byte
            // count is wrong, and either way the data cannot be trusted.
            error = QStringLiteral("Incorrect packet length");
        } else {
            error = Modbus::parsePduReply(pdu, pduLength, m->functionCode, m->address,
                                          m->registers);
            m->exceptionCode = quint8(Modbus::exceptionOfReply(pdu, pduLength, m->functionCode));
        }
    }
    if (!error.isEmpty())
        m->error = description() + QLatin1String(": ") + error;
    buffer.remove(0, frameSize);
    return m;
}

// ---------------------------------------------------------------------------------------------
// ModbusRtuClient

ModbusRtuClient::ModbusRtuClient(QObject *parent, Context *context)
    : ModbusClient(parent, context)
    , m_silence(this)
{
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    connect(&m_silence, &QTimer::timeout, this, &ModbusRtuClient::sendPending);
}

int ModbusRtuClient::silenceInterval() const
{
    const auto *serial = qobject_cast<const SerialConnection *>(connection());
    const int baud = serial && serial->baudRate() > 0 ? serial->baudRate() : 9600;
    // 3.5 characters of 11 bits (start, 8 data, parity or second stop, stop).
    return std::max(1, int(std::ceil(3.5 * 11 * 1000.0 / baud)));
}

void ModbusRtuClient::waitForSilence(QByteArray &buffer)
{
    buffer.clear();
    m_silence.start(silenceInterval());
}

void ModbusRtuClient::inflightTimedOut()
{
    // What the late unit still sends belongs to the request that failed.
    clearReceived();
    m_silence.start(silenceInterval());
}

QByteArray ModbusRtuClient::encodeMessage(const Message *message)
{
    const auto *m = static_cast<const ModbusClientMessage *>(message);
    QByteArray frame(Modbus::RtuFrameSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<quint8 *>(frame.data());
    out[0] = m->unitId;
    const int n = Modbus::encodePduRequest(
        out + 1, m->functionCode, m->address,
        std::span<const quint16>(m->registers.data(), m->registers.size()));
    if (n <= 0)
        return QByteArray();
    const quint16 crc = Modbus::crc16(out, 1 + n);
    out[1 + n] = quint8(crc >> 8);
    out[2 + n] = quint8(crc & 0xFF);
    frame.truncate(n + 3);
    return frame;
}

Message *ModbusRtuClient::parseBuffer(QByteArray &buffer, MessageQueue &inflight)
{
    if (m_silence.isActive()) {
        // Still talking: every byte restarts the wait for silence.
        if (!buffer.isEmpty())
            waitForSilence(buffer);
        return nullptr;
    }
    Message *message = inflight.oldest();
    if (!message) {
        buffer.clear();
        return nullptr;
    }
    if (buffer.isEmpty())
        return nullptr;
    const auto *b = reinterpret_cast<const quint8 *>(buffer.constData());
    const int pduLength = Modbus::pduReplyLength(b + 1, buffer.size() - 1);
    if (pduLength == -1)
        return nullptr;
    if (pduLength == -2) {
        waitForSilence(buffer);
        return nullptr;
    }
    if (buffer.size() < pduLength + 3)
        return nullptr;
    const quint16 crc = Modbus::crc16(b, pduLength + 1);
    if (crc != get16(b + 1 + pduLength)) {
        QMessageLogger().warning() << "zel::ModbusRtuClient::parseBuffer"
                                   << "CRC mismatch";
        waitForSilence(buffer);
        return nullptr;
    }
    auto *m = static_cast<ModbusClientMessage *>(message);
    // A frame of another unit or function is the late reply to an earlier request, or another
    // master's traffic: never this request's data.
    const char *mismatch = nullptr;
    if (b[0] != m->unitId)
        mismatch = "Unit ID mismatch";
    else if ((b[1] & 0x7F) != m->functionCode)
        mismatch = "Function code mismatch";
    if (mismatch) {
        QMessageLogger().warning() << "zel::ModbusRtuClient::parseBuffer" << mismatch;
        m->error = QString::fromLatin1(mismatch);
        waitForSilence(buffer);
        return m;
    }
    m->error = Modbus::parsePduReply(b + 1, pduLength, m->functionCode, m->address,
                                    m->registers);
    m->exceptionCode = quint8(Modbus::exceptionOfReply(b + 1, pduLength, m->functionCode));
    buffer.remove(0, pduLength + 3);
    return m;
}

} // namespace zel
