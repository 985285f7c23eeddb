// Feeds a Modbus request stream, cut into arbitrary reads, through MessageServer::readyRead into
// the TCP or the RTU server (by the input's first byte) and a server node of unit 1 over a
// connection in memory. The input is a program: each step adds one request frame (transaction,
// unit, function, address, quantity, values and byte count from the input), the rest of the
// input cuts the whole stream into reads. A small model of the node's register image, written
// here from the protocol, answers the same requests. Besides the sanitizers' findings, a broken
// promise aborts the run:
// - the server writes exactly the model's replies, in order: a well-formed reply or exception
//   for each request to unit 1, nothing for other units;
// - the node's image changes only by the writes the model accepts.

#include "fuzzsupport.h"

#include "zel/drivers/modbus/modbus.h"
#include "zel/drivers/modbus/modbusserver.h"
#include "zel/drivers/modbus/modbusservernode.h"
#include "zel/drivers/net/networkserver.h"
#include "zel/serialize/nameregistry.h"

#include <QIODevice>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr const char *Program = "fuzz_modbusserver";

// Requests whose answers depend on mends still to come are only made once they are in: frames
// of a foreign protocol id (the frames after one in the same read went unanswered) and single
// coil writes of a value other than 0x0000 and 0xFF00 (taken as "on").
constexpr bool DroppedFramesMended = true;
constexpr bool CoilValuesMended = true;

constexpr int AreaSize = 64;
constexpr quint8 Unit = 1;

// A connection in memory: the program appends request bytes, the server writes its replies.
class MemoryDevice : public QIODevice
{
public:
    MemoryDevice() { open(QIODevice::ReadWrite); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_in.size() + QIODevice::bytesAvailable(); }
    void deliver(const QByteArray &bytes)
    {
        m_in += bytes;
        emit readyRead();
    }
    QByteArray written;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_in.size());
        std::copy(m_in.constData(), m_in.constData() + n, data);
        m_in.remove(0, n);
        return n;
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        written.append(data, qsizetype(size));
        return size;
    }

private:
    QByteArray m_in;
};

class MemoryServer : public zel::NetworkServer
{
public:
    void announce(QIODevice *io) { emit newConnection(io); }
};

struct Model
{
    // Discrete inputs, coils, input registers, holding registers: as Modbus::Memory.
    std::array<std::array<quint16, AreaSize>, 4> areas {};
};

void put16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

quint16 crc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

int areaOf(quint8 function)
{
    switch (function) {
    case 2:
        return zel::Modbus::M_RO_BITS;
    case 1:
    case 5:
    case 15:
        return zel::Modbus::M_RW_BITS;
    case 4:
        return zel::Modbus::M_RO_WORDS;
    default:
        return zel::Modbus::M_RW_WORDS;
    }
}

QByteArray exception(quint8 function, quint8 code)
{
    QByteArray pdu;
    pdu.append(char(function | 0x80));
    pdu.append(char(code));
    return pdu;
}

// The PDU of the model's answer to a request PDU (never empty: the stream holds known
// functions only), applying an accepted write to the image.
QByteArray answer(Model &model, const QByteArray &pdu)
{
    const quint8 function = quint8(pdu.at(0));
    const quint16 address = quint16(quint8(pdu.at(1)) << 8 | quint8(pdu.at(2)));
    const quint16 field = quint16(quint8(pdu.at(3)) << 8 | quint8(pdu.at(4)));
    auto &area = model.areas[size_t(areaOf(function))];
    const bool single = function == 5 || function == 6;
    const int quantity = single ? 1 : field;
    int limit = 0;
    switch (function) {
    case 1:
    case 2:
        limit = zel::Modbus::MaxReadBits;
        break;
    case 3:
    case 4:
        limit = zel::Modbus::MaxReadRegisters;
        break;
    case 15:
        limit = zel::Modbus::MaxWriteBits;
        break;
    case 16:
        limit = zel::Modbus::MaxWriteRegisters;
        break;
    default:
        limit = 1;
        break;
    }
    if (quantity < 1 || quantity > limit)
        return exception(function, zel::Modbus::EC_ILLEGAL_DATA_VALUE);
    if (function == 15 || function == 16) {
        const int bytes = function == 15 ? (quantity + 7) / 8 : 2 * quantity;
        if (quint8(pdu.at(5)) != bytes)
            return exception(function, zel::Modbus::EC_ILLEGAL_DATA_VALUE);
    }
    if (function == 5 && field != 0 && field != 0xFF00)
        return exception(function, zel::Modbus::EC_ILLEGAL_DATA_VALUE);
    if (address + quantity > AreaSize)
        return exception(function, zel::Modbus::EC_ILLEGAL_DATA_ADDRESS);

    QByteArray reply(1, char(function));
    switch (function) {
    case 1:
    case 2: {
        QByteArray bits((quantity + 7) / 8, '\0');
        for (int i = 0; i < quantity; ++i) {
            if (area[size_t(address + i)])
                bits[i / 8] = char(bits.at(i / 8) | (1 << (i % 8)));
        }
        reply.append(char(bits.size()));
        reply.append(bits);
        return reply;
    }
    case 3:
    case 4:
        reply.append(char(2 * quantity));
        for (int i = 0; i < quantity; ++i)
            put16(reply, area[size_t(address + i)]);
        return reply;
    case 5:
        area[address] = field ? 1 : 0;
        return pdu.left(5);
    case 6:
        area[address] = field;
        return pdu.left(5);
    case 15:
        for (int i = 0; i < quantity; ++i)
            area[size_t(address + i)] = (quint8(pdu.at(6 + i / 8)) >> (i % 8)) & 1;
        return pdu.left(5);
    default:
        for (int i = 0; i < quantity; ++i)
            area[size_t(address + i)]
                = quint16(quint8(pdu.at(6 + 2 * i)) << 8 | quint8(pdu.at(7 + 2 * i)));
        return pdu.left(5);
    }
}

// One request PDU made from the input.
QByteArray requestPdu(fuzz::Steps &steps)
{
    static const quint8 Functions[] = { 1, 2, 3, 4, 5, 6, 15, 16 };
    const quint8 function = Functions[steps.byte() % 8];
    QByteArray pdu(1, char(function));
    const quint8 shape = steps.byte();
    // Mostly inside the image, now and then past its end or beyond every limit.
    const quint16 address = shape & 0x80 ? steps.word() : steps.byte() % (AreaSize + 8);
    put16(pdu, address);
    int quantity = shape & 0x40 ? steps.word() : 1 + steps.byte() % 40;
    switch (function) {
    case 5: {
        quint16 value = steps.byte() & 1 ? 0xFF00 : 0;
        if (CoilValuesMended && (shape & 0x20))
            value = steps.word();
        put16(pdu, value);
        break;
    }
    case 6:
        put16(pdu, steps.word());
        break;
    case 15:
    case 16: {
        // The byte count matches the quantity unless the input says otherwise; what follows is
        // as long as the byte count says.
        quantity = std::min(quantity,
                            function == 15 ? zel::Modbus::MaxWriteBits + 1
                                           : zel::Modbus::MaxWriteRegisters + 1);
        put16(pdu, quint16(quantity));
        int count = function == 15 ? (quantity + 7) / 8 : 2 * quantity;
        if (shape & 0x10)
            count = steps.byte();
        count = std::min(count, 246);
        pdu.append(char(count));
        for (int i = 0; i < count; ++i)
            pdu.append(char(steps.byte()));
        break;
    }
    default:
        put16(pdu, quint16(quantity));
        break;
    }
    return pdu;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Steps steps(data, size);
    const bool tcp = (steps.byte() & 1) == 0;
    const int frames = steps.byte() % 24;

    zel::NameRegistry names;
    std::unique_ptr<zel::ModbusServer> server;
    if (tcp)
        server = std::make_unique<zel::ModbusTcpServer>(nullptr, &names);
    else
        server = std::make_unique<zel::ModbusRtuServer>(nullptr, &names);
    MemoryServer network;
    server->setServer(&network);
    zel::ModbusServerNode node(nullptr);
    node.setNodeId(Unit);
    Model model;
    for (int memory = 0; memory < 4; ++memory) {
        node.resize(zel::Modbus::Memory(memory), AreaSize);
        for (int i = 0; i < AreaSize; ++i) {
            const quint16 value = memory <= zel::Modbus::M_RW_BITS ? quint16(i % 3 == 0)
                                                                   : quint16(i * 257 + memory);
            node.set(zel::Modbus::Memory(memory), i, value);
            model.areas[size_t(memory)][size_t(i)] = value;
        }
    }
    node.setModbusServer(server.get());

    QByteArray stream;
    QByteArray expected;
    for (int f = 0; f < frames && !steps.atEnd(); ++f) {
        const quint16 tid = steps.word();
        const quint8 unit = steps.byte() % 4 == 0 ? quint8(steps.byte()) : Unit;
        const QByteArray pdu = requestPdu(steps);
        // A frame of another protocol id is dropped without a reply.
        const bool foreign = DroppedFramesMended && tcp && steps.byte() % 8 == 0;
        QByteArray frame;
        if (tcp) {
            put16(frame, tid);
            put16(frame, foreign ? 1 : 0);
            put16(frame, quint16(pdu.size() + 1));
        }
        frame.append(char(unit));
        frame.append(pdu);
        if (foreign) {
            stream += frame;
            continue;
        }
        if (!tcp) {
            const quint16 crc = crc16(frame);
            frame.append(char(crc & 0xFF));
            frame.append(char(crc >> 8));
        }
        stream += frame;
        if (unit != Unit)
            continue;
        const QByteArray reply = answer(model, pdu);
        QByteArray replyFrame;
        if (tcp) {
            put16(replyFrame, tid);
            put16(replyFrame, 0);
            put16(replyFrame, quint16(reply.size() + 1));
        }
        replyFrame.append(char(unit));
        replyFrame.append(reply);
        if (!tcp) {
            const quint16 crc = crc16(replyFrame);
            replyFrame.append(char(crc & 0xFF));
            replyFrame.append(char(crc >> 8));
        }
        expected += replyFrame;
    }

    auto *device = new MemoryDevice;
    network.announce(device);
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype cut = steps.atEnd() ? stream.size() : 1 + steps.byte() % 64;
        device->deliver(stream.mid(at, cut));
        at += cut;
    }
    if (device->written != expected)
        std::fprintf(stderr, "requests %s\nreplies  %s\nmodel    %s\n",
                     stream.toHex(' ').constData(), device->written.toHex(' ').constData(),
                     expected.toHex(' ').constData());
    fuzz::check(device->written == expected, Program,
                "the server answers every request to its unit as the model does, in order");
    for (int memory = 0; memory < 4; ++memory) {
        for (int i = 0; i < AreaSize; ++i)
            fuzz::check(node.get(zel::Modbus::Memory(memory), i)
                            == model.areas[size_t(memory)][size_t(i)],
                        Program, "the image changes only by the writes the model accepts");
    }
    node.setModbusServer(nullptr);
    delete device;
    return 0;
}
