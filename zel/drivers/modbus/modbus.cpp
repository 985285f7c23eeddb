#include "zel/drivers/modbus/modbus.h"

#include <QDebug>
#include <QMetaEnum>

#include <array>
#include <bit>
#include <cstring>

namespace zel {

namespace {

// The reflected CRC-16 table of polynomial 0xA001, split into the two byte tables of the
// byte-swapped accumulator pair.
constexpr std::array<quint16, 256> crcTable()
{
    std::array<quint16, 256> table {};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        table[size_t(i)] = crc;
    }
    return table;
}

constexpr std::array<quint8, 256> byteTable(bool high)
{
    constexpr std::array<quint16, 256> table = crcTable();
    std::array<quint8, 256> bytes {};
    for (size_t i = 0; i < 256; ++i)
        bytes[i] = high ? quint8(table[i] & 0xFF) : quint8(table[i] >> 8);
    return bytes;
}

constexpr std::array<quint8, 256> s_crcHigh = byteTable(true);
constexpr std::array<quint8, 256> s_crcLow = byteTable(false);

static_assert(s_crcHigh[1] == 0xC1 && s_crcLow[1] == 0xC0, "CRC tables");

inline void put16(quint8 *out, quint16 value)
{
    out[0] = quint8(value >> 8);
    out[1] = quint8(value & 0xFF);
}

inline quint16 get16(const quint8 *in)
{
    return quint16((in[0] << 8) | in[1]);
}

// Big-endian register words into host order, four at a time on a little-endian host: a poll's
// replies are mostly long, and a word at a time was a visible part of each reply's handling.
void byteSwapInto(quint16 *out, const quint8 *in, size_t n)
{
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr quint64 LowBytes = 0x00FF00FF00FF00FFull;
        for (; i + 4 <= n; i += 4) {
            quint64 words;
            std::memcpy(&words, in + 2 * i, sizeof words);
            words = ((words & LowBytes) << 8) | ((words >> 8) & LowBytes);
            std::memcpy(out + i, &words, sizeof words);
        }
    }
    for (; i < n; ++i)
        out[i] = get16(in + 2 * i);
}

inline int bitBytes(qsizetype bits)
{
    return int((bits + 7) / 8);
}

void packBits(quint8 *out, std::span<const quint16> bits)
{
    std::memset(out, 0, size_t(bitBytes(qsizetype(bits.size()))));
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i])
            out[i / 8] |= quint8(1u << (i % 8));
    }
}

void unpackBits(const quint8 *in, ModbusRegisterBuffer &bits, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        bits[i] = (in[i / 8] >> (i % 8)) & 1;
}

bool isKnownFunction(int function)
{
    return (function >= 1 && function <= 6) || function == 15 || function == 16;
}

} // namespace

Modbus::Modbus(QObject *parent)
    : QObject(parent)
{
}

bool Modbus::quantityInRange(int function, qsizetype count)
{
    switch (function) {
    case FC_READ_COILS:
    case FC_READ_DISCRETE_INPUTS:
        return count >= 1 && count <= MaxReadBits;
    case FC_READ_MULTIPLE_HOLDING_REGISTERS:
    case FC_READ_INPUT_REGISTERS:
        return count >= 1 && count <= MaxReadRegisters;
    case FC_WRITE_SINGLE_COIL:
    case FC_WRITE_SINGLE_REGISTER:
        return count == 1;
    case FC_WRITE_MULTIPLE_COILS:
        return count >= 1 && count <= MaxWriteBits;
    case FC_WRITE_MULTIPLE_HOLDING_REGISTERS:
        return count >= 1 && count <= MaxWriteRegisters;
    default:
        return false;
    }
}

int Modbus::encodePduRequest(quint8 *out, int function, quint16 address,
                             std::span<const quint16> registers)
{
    const qsizetype n = qsizetype(registers.size());
    if (isKnownFunction(function) && !quantityInRange(function, n))
        return 0;
    out[0] = quint8(function);
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
        put16(out + 1, address);
        put16(out + 3, quint16(n));
        return 5;
    case 5:
        put16(out + 1, address);
        put16(out + 3, registers[0] ? 0xFF00 : 0x0000);
        return 5;
    case 6:
        put16(out + 1, address);
        put16(out + 3, registers[0]);
        return 5;
    case 15: {
        put16(out + 1, address);
        put16(out + 3, quint16(n));
        const int bytes = bitBytes(n);
        out[5] = quint8(bytes);
        packBits(out + 6, registers);
        return 6 + bytes;
    }
    case 16:
        put16(out + 1, address);
        put16(out + 3, quint16(n));
        out[5] = quint8(2 * n);
        for (qsizetype i = 0; i < n; ++i)
            put16(out + 6 + 2 * i, registers[size_t(i)]);
        return int(6 + 2 * n);
    default:
        return 1;
    }
}

int Modbus::encodePduReply(quint8 *out, int function, quint16 address,
                           std::span<const quint16> registers, int exception)
{
    if (exception != EC_OK) {
        out[0] = quint8(function | 0x80);
        out[1] = quint8(exception);
        return 2;
    }
    const qsizetype n = qsizetype(registers.size());
    switch (function) {
    case 1:
    case 2: {
        const int bytes = bitBytes(n);
        if (bytes > 255 || 2 + bytes > MaxPduSize)
            return 0;
        out[0] = quint8(function);
        out[1] = quint8(bytes);
        packBits(out + 2, registers);
        return 2 + bytes;
    }
    case 3:
    case 4:
        if (2 * n > 255 || 2 + 2 * n > MaxPduSize)
            return 0;
        out[0] = quint8(function);
        out[1] = quint8(2 * n);
        for (qsizetype i = 0; i < n; ++i)
            put16(out + 2 + 2 * i, registers[size_t(i)]);
        return int(2 + 2 * n);
    case 5:
    case 6:
        if (n != 1)
            return 0;
        out[0] = quint8(function);
        put16(out + 1, address);
        put16(out + 3, function == 5 ? (registers[0] ? 0xFF00 : 0x0000) : registers[0]);
        return 5;
    case 15:
    case 16:
        out[0] = quint8(function);
        put16(out + 1, address);
        put16(out + 3, quint16(n));
        return 5;
    default:
        out[0] = quint8(function);
        return 1;
    }
}

int Modbus::pduReplyLength(const quint8 *pdu, qsizetype available)
{
    if (available <= 0)
        return -1;
    const int function = pdu[0];
    if (function & 0x80)
        return 2;
    if (function < 1 || function > 16)
        return -2;
    if (function <= 4)
        return available < 2 ? -1 : pdu[1] + 2;
    if (function == 5 || function == 6 || function == 15 || function == 16)
        return 5;
    return -2;
}

int Modbus::pduRequestLength(const quint8 *pdu, qsizetype available)
{
    if (available <= 0)
        return -1;
    const int function = pdu[0] & 0x7F;
    if (function >= 1 && function <= 6)
        return 5;
    if (function == 15 || function == 16)
        return available < 6 ? -1 : pdu[5] + 6;
    return -2;
}

int Modbus::exceptionOfReply(const quint8 *pdu, qsizetype length, int function)
{
    if (length < 2 || !(pdu[0] & 0x80) || (pdu[0] & 0x7F) != function)
        return EC_OK;
    return pdu[1];
}

QString Modbus::parsePduReply(const quint8 *pdu, qsizetype length, int function,
                              quint16 address, ModbusRegisterBuffer &registers)
{
    // Callers hand complete PDUs, but nothing here reads past `length` in any case.
    const QString partial = QStringLiteral("Partial packet received");
    // A reply of another function, or data of another quantity, belongs to another request: a
    // read answered by a write echo must never pass as values.
    const QString invalid = QStringLiteral("Invalid reply");
    if (length < 1)
        return partial;
    if (pdu[0] & 0x80) {
        if (length < 2)
            return partial;
        if ((pdu[0] & 0x7F) != function)
            return invalid;
        return QStringLiteral("Modbus exception %1").arg(pdu[1]);
    }
    const int replied = pdu[0];
    if (!isKnownFunction(replied))
        return QStringLiteral("Unknown function code: %1").arg(replied);
    if (replied != function)
        return invalid;
    const size_t n = registers.size();
    switch (function) {
    case 1:
    case 2: {
        if (length < 2)
            return partial;
        const int expected = bitBytes(qsizetype(n));
        if (pdu[1] < expected)
            return QStringLiteral("Server returned fewer bits than expected");
        if (pdu[1] > expected)
            return invalid;
        if (length < 2 + expected)
            return partial;
        unpackBits(pdu + 2, registers, n);
        return QString();
    }
    case 3:
    case 4:
        if (length < 2)
            return partial;
        if (size_t(pdu[1]) < 2 * n)
            return QStringLiteral("Server returned fewer registers than expected");
        if (size_t(pdu[1]) > 2 * n)
            return invalid;
        if (size_t(length) < 2 + 2 * n)
            return partial;
        byteSwapInto(registers.data(), pdu + 2, n);
        return QString();
    case 5:
    case 6: {
        if (length < 5)
            return partial;
        if (n != 1)
            return invalid;
        const quint16 value = function == 5 ? (registers[0] ? 0xFF00 : 0x0000) : registers[0];
        if (get16(pdu + 1) != address || get16(pdu + 3) != value)
            return invalid;
        return QString();
    }
    default: // 15, 16
        if (length < 5)
            return partial;
        if (get16(pdu + 1) != address)
            return QStringLiteral("Address mismatch");
        if (get16(pdu + 3) != n)
            return QStringLiteral("Couldn't write all data");
        return QString();
    }
}

bool Modbus::parsePduRequest(const quint8 *pdu, int &function, quint16 &address,
                             ModbusRegisterBuffer &registers, int &exception)
{
    function = pdu[0] & 0x7F;
    exception = EC_OK;
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
        address = get16(pdu + 1);
        registers.resize(get16(pdu + 3), 0);
        return true;
    case 5: {
        address = get16(pdu + 1);
        // The protocol knows only FF 00 (on) and 00 00 (off); any other value is refused, not
        // taken as on.
        const quint16 value = get16(pdu + 3);
        if (value != 0xFF00 && value != 0x0000) {
            QMessageLogger().debug() << "zel::Modbus::parsePduRequest"
                                     << "coil value not FF00 or 0000";
            exception = EC_ILLEGAL_DATA_VALUE;
            return false;
        }
        registers.resize(1);
        registers[0] = value ? 1 : 0;
        return true;
    }
    case 6:
        address = get16(pdu + 1);
        registers.resize(1);
        registers[0] = get16(pdu + 3);
        return true;
    case 15: {
        address = get16(pdu + 1);
        const int n = get16(pdu + 3);
        if (pdu[5] != bitBytes(n)) {
            QMessageLogger().debug() << "zel::Modbus::parsePduRequest"
                                     << "bits != bytes";
            exception = EC_ILLEGAL_DATA_VALUE;
            return false;
        }
        registers.resize(size_t(n), 0);
        unpackBits(pdu + 6, registers, size_t(n));
        return true;
    }
    case 16: {
        address = get16(pdu + 1);
        const int n = get16(pdu + 3);
        if (pdu[5] != 2 * n) {
            QMessageLogger().debug() << "zel::Modbus::parsePduRequest"
                                     << "words != bytes";
            exception = EC_ILLEGAL_DATA_VALUE;
            return false;
        }
        registers.resize(size_t(n), 0);
        for (int i = 0; i < n; ++i)
            registers[size_t(i)] = get16(pdu + 6 + 2 * i);
        return true;
    }
    default:
        QMessageLogger().debug() << "zel::Modbus::parsePduRequest"
                                 << "unknown function";
        exception = EC_ILLEGAL_FUNCTION;
        return true;
    }
}

quint16 Modbus::crc16(const quint8 *bytes, qsizetype length)
{
    quint8 hi = 0xFF;
    quint8 lo = 0xFF;
    for (qsizetype k = 0; k < length; ++k) {
        const quint8 i = bytes[k] ^ hi;
        hi = lo ^ s_crcHigh[i];
        lo = s_crcLow[i];
    }
    return quint16((hi << 8) | lo);
}

Modbus::Memory Modbus::memoryOfFunction(int function)
{
    switch (function) {
    case 2:
        return M_RO_BITS;
    case 1:
    case 5:
    case 15:
        return M_RW_BITS;
    case 4:
        return M_RO_WORDS;
    default:
        return M_RW_WORDS;
    }
}

int Modbus::functionOfMemory(Memory memory, bool write)
{
    switch (memory) {
    case M_RO_BITS:
        return write ? -1 : FC_READ_DISCRETE_INPUTS;
    case M_RW_BITS:
        return write ? FC_WRITE_MULTIPLE_COILS : FC_READ_COILS;
    case M_RO_WORDS:
        return write ? -1 : FC_READ_INPUT_REGISTERS;
    case M_RW_WORDS:
        return write ? FC_WRITE_MULTIPLE_HOLDING_REGISTERS : FC_READ_MULTIPLE_HOLDING_REGISTERS;
    }
    return -1;
}

QString Modbus::functionName(int function)
{
    const QMetaEnum e = QMetaEnum::fromType<Function>();
    return QString::fromLatin1(e.valueToKey(function));
}

QByteArray registersToString(const quint16 *registers, int count)
{
    QByteArray bytes;
    bytes.reserve(2 * qMax(count, 0));
    for (int i = 0; i < count; ++i) {
        const char high = char(registers[i] >> 8);
        if (!high)
            break;
        bytes.append(high);
        const char low = char(registers[i] & 0xFF);
        if (!low)
            break;
        bytes.append(low);
    }
    return bytes;
}

void stringToRegisters(const QByteArray &bytes, quint16 *registers, int count)
{
    const auto *data = reinterpret_cast<const quint8 *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (int i = 0; i < count; ++i) {
        const qsizetype k = 2 * qsizetype(i);
        const quint8 high = k < size ? data[k] : 0;
        const quint8 low = k + 1 < size ? data[k + 1] : 0;
        registers[i] = quint16((high << 8) | low);
    }
}

} // namespace zel
