#pragma once

#include "zel_drivers_export.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <boost/container/small_vector.hpp>

#include <span>

namespace zel {

// A register buffer of any inline capacity: one 16-bit register per entry for the word areas,
// one bit (0 or 1) per entry for the bit areas. Its length is the quantity of a request.
using ModbusRegisterBuffer = boost::container::small_vector_base<quint16>;

// The Modbus application protocol of the whole system: the four memory areas, the function
// and exception codes, request and reply PDUs (function code and data, without unit id, header
// or checksum), the checks a reply passes before its data is used, the server side's request
// parser, the RTU checksum and the packing of text into registers. Every operation is a pure
// function over byte and register buffers; the clients, servers, bridge and devices frame and
// route what is built here. Offered to QML as the singleton `Modbus` (the enumeration keys only).
class ZEL_DRIVERS_EXPORT Modbus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Memory { M_RO_BITS = 0, M_RW_BITS = 1, M_RO_WORDS = 2, M_RW_WORDS = 3 };
    Q_ENUM(Memory)

    // Declared in this order on purpose: it is the order of the keys in the meta-object.
    enum Function {
        FC_READ_DISCRETE_INPUTS = 2,
        FC_READ_COILS = 1,
        FC_WRITE_MULTIPLE_COILS = 15,
        FC_WRITE_SINGLE_COIL = 5,
        FC_READ_INPUT_REGISTERS = 4,
        FC_READ_MULTIPLE_HOLDING_REGISTERS = 3,
        FC_WRITE_MULTIPLE_HOLDING_REGISTERS = 16,
        FC_WRITE_SINGLE_REGISTER = 6
    };
    Q_ENUM(Function)

    // EC_OK marks the absence of an exception; it never travels on the wire. There is no 9.
    enum ExceptionCode {
        EC_OK = 0,
        EC_ILLEGAL_FUNCTION = 1,
        EC_ILLEGAL_DATA_ADDRESS = 2,
        EC_ILLEGAL_DATA_VALUE = 3,
        EC_SLAVE_DEVICE_FAILURE = 4,
        EC_ACKNOWLEDGE = 5,
        EC_SLAVE_DEVICE_BUSY = 6,
        EC_NEGATIVE_ACKNOWLEDGE = 7,
        EC_MEMORY_PARITY_ERROR = 8,
        EC_GATEWAY_PATH_UNAVAILABLE = 10,
        EC_GATEWAY_TARGET_DEVICE_FAILED_TO_RESPOND = 11
    };
    Q_ENUM(ExceptionCode)

    // Frame buffers of the two framings, the standard's largest frames.
    static constexpr int TcpFrameSize = 260;
    static constexpr int RtuFrameSize = 256;
    // The largest PDU either framing carries, and so the room an output buffer needs.
    static constexpr int MaxPduSize = 253;
    // The standard quantity limits of one request.
    static constexpr int MaxReadBits = 2000;
    static constexpr int MaxReadRegisters = 125;
    static constexpr int MaxWriteBits = 1968;
    static constexpr int MaxWriteRegisters = 123;

    explicit Modbus(QObject *parent = nullptr);

    // Whether a request of this function with that many entries keeps to the standard limits
    // (at least one entry; exactly one for the single writes). Unknown functions: false.
    static bool quantityInRange(int function, qsizetype count);

    // The request PDU into `out` (room for MaxPduSize bytes); its length. A request beyond the
    // quantity limits writes nothing and returns 0, so no frame grows past its buffer.
    static int encodePduRequest(quint8 *out, int function, quint16 address,
                                std::span<const quint16> registers);
    // A normal reply, or an exception reply when `exception` is not EC_OK; its length (0, with
    // nothing written, for a reply that would not fit a frame).
    static int encodePduReply(quint8 *out, int function, quint16 address,
                              std::span<const quint16> registers, int exception);
    // The whole length of the reply/request PDU starting at `pdu`: -1 while more bytes are
    // needed to tell, -2 for a function code the system does not know.
    static int pduReplyLength(const quint8 *pdu, qsizetype available);
    static int pduRequestLength(const quint8 *pdu, qsizetype available);
    // Checks a complete reply PDU of `length` bytes against the request sent (its function,
    // address and buffer) and on success copies the reply's data into the buffer. Empty text
    // on success; "Invalid reply" for a reply of another function (also an exception reply),
    // a byte count larger than the quantity asked for, or a single write echoing another
    // address or value.
    static QString parsePduReply(const quint8 *pdu, qsizetype length, int function,
                                 quint16 address, ModbusRegisterBuffer &registers);
    // The code of a complete exception reply to `function`, as parsePduReply() reports it;
    // EC_OK for any other reply.
    static int exceptionOfReply(const quint8 *pdu, qsizetype length, int function);
    // Decodes a complete request PDU on the server side. `function` loses bit 7, `exception`
    // starts at EC_OK; false for a malformed write (EC_ILLEGAL_DATA_VALUE: a byte count that
    // does not match the quantity, a single coil value other than FF 00 or 00 00), true for an
    // unknown function with EC_ILLEGAL_FUNCTION, so that the server answers it.
    static bool parsePduRequest(const quint8 *pdu, int &function, quint16 &address,
                                ModbusRegisterBuffer &registers, int &exception);

    // CRC-16/MODBUS with its two bytes swapped: frames carry it high byte first, which puts the
    // standard CRC's low byte first on the wire.
    static quint16 crc16(const quint8 *bytes, qsizetype length);

    static Memory memoryOfFunction(int function);
    // -1 for a write to a read-only area.
    static int functionOfMemory(Memory memory, bool write);
    static bool isReadOnly(Memory memory) { return memory == M_RO_BITS || memory == M_RO_WORDS; }
    static bool isBitArea(Memory memory) { return memory == M_RO_BITS || memory == M_RW_BITS; }

    // The key of Function for the code, or empty.
    static QString functionName(int function);
};

// Text in registers: two bytes per register, high byte first, ending before the first zero
// byte. Raw bytes, no encoding applied.
ZEL_DRIVERS_EXPORT QByteArray registersToString(const quint16 *registers, int count);
// Packs the bytes two per register, high byte first; an odd last byte goes into a high half;
// registers after the text are zero; bytes beyond 2 × count are dropped.
ZEL_DRIVERS_EXPORT void stringToRegisters(const QByteArray &bytes, quint16 *registers, int count);

} // namespace zel
