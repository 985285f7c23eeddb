/*
 * Converts parameter values to and from 16-bit Modbus registers. Encoding turns a QVariant into a
 * number, scales it where the type asks for it, rounds and clamps integer results, and splits
 * 32-bit words over two registers; decoding runs the inverse table in detail::withNumber(). The
 * ModbusCodec methods ask the virtual registerType() and registerCount() about a parameter and
 * hand the work to the free functions, which keep no state. Callers supply a register buffer as
 * long as the type's count, since no length is checked here.
 */
#include "zel/drivers/modbus/modbuscodec.h"

#include "zel/drivers/modbus/modbus.h"

#include <QByteArray>
#include <QFloat16>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zel {

namespace {

// Rounds halves away from zero and clamps; NaN gives 0. Works in double so that no value, however
// large, overflows an integer on the way.
qint64 roundClamp(double x, qint64 lo, qint64 hi)
{
    // NaN has to be caught first: it fails both range comparisons below and would reach the
    // integer cast, which is undefined for it.
    if (std::isnan(x))
        return 0;
    x = std::round(x);
    // The comparison is made on doubles before the cast, because casting an out-of-range double to
    // an integer is undefined. With bounds -32768 and 32767, 2.5 gives 3, -2.5 gives -3 and 1e300
    // gives 32767.
    if (x <= double(lo))
        return lo;
    if (x >= double(hi))
        return hi;
    return qint64(x);
}

bool isFloating(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float
        || id == QMetaType::fromType<qfloat16>().id();
}

// The value's integer conversion (a number given as text is converted), clamped.
qint64 integerClamp(const QVariant &value, qint64 lo, qint64 hi)
{
    // Floating values skip toLongLong(), so rounding and clamping follow roundClamp() alone.
    if (isFloating(value))
        return roundClamp(value.toDouble(), lo, hi);
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (ok)
        return std::clamp<qint64>(n, lo, hi);
    if (value.metaType().id() == QMetaType::ULongLong)
        return hi; // beyond qint64: only ever too large
    // Text that is no whole number ends up here: "12.5" fails as an integer, is read as 12.5 and
    // rounds to 13.
    const double d = value.toDouble(&ok);
    return ok ? roundClamp(d, lo, hi) : 0;
}

double toDouble(const QVariant &value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? d : 0.0;
}

// 0x12345678 becomes r[0] = 0x1234 and r[1] = 0x5678, which joinBe() puts together again;
// splitLe() swaps the two.
void splitBe(quint32 bits, quint16 *r)
{
    r[0] = quint16(bits >> 16);
    r[1] = quint16(bits & 0xFFFF);
}

void splitLe(quint32 bits, quint16 *r)
{
    r[0] = quint16(bits & 0xFFFF);
    r[1] = quint16(bits >> 16);
}

quint32 bitsFromFloat(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

} // namespace

// These counts must agree with what encodeRegisters() writes and withNumber() reads: a
// two-register type listed as one would be accessed past its buffer.
int registerCountOfType(ModbusCodec::RegisterType type, int textLength)
{
    switch (type) {
    case ModbusCodec::FLOAT32_BE:
    case ModbusCodec::INT32_BE:
    case ModbusCodec::UINT32_BE:
    case ModbusCodec::INT32_REAL:
    case ModbusCodec::UINT32_REAL:
    case ModbusCodec::FLOAT32_LE:
    case ModbusCodec::UINT32_LE:
        return 2;
    case ModbusCodec::BYTES_BE:
    case ModbusCodec::STRING_UTF8_BE:
        return textLength;
    default:
        return 1;
    }
}

QVariant decodeRegisters(ModbusCodec::RegisterType type, int count, const quint16 *r)
{
    if (type == ModbusCodec::BYTES_BE)
        return QVariant(registersToString(r, count));
    if (type == ModbusCodec::STRING_UTF8_BE)
        return QVariant(QString::fromUtf8(registersToString(r, count)));
    // The text types have returned by now, so the invalid QVariant only serves as the fallback
    // withNumber() requires.
    return detail::withNumber(
        type, r, [](auto value) { return QVariant(value); }, QVariant());
}

void encodeRegisters(ModbusCodec::RegisterType type, int count, const QVariant &value, quint16 *r)
{
    switch (type) {
    case ModbusCodec::FLOAT32_BE:
        splitBe(bitsFromFloat(float(toDouble(value))), r);
        return;
    case ModbusCodec::FLOAT32_LE:
        splitLe(bitsFromFloat(float(toDouble(value))), r);
        return;
    case ModbusCodec::INT32_BE:
        // The value is clamped as signed and then reinterpreted, so -1 goes out as 0xFFFF, 0xFFFF.
        splitBe(quint32(qint32(integerClamp(value, -2147483648LL, 2147483647LL))), r);
        return;
    case ModbusCodec::UINT32_BE:
        splitBe(quint32(integerClamp(value, 0, 4294967295LL)), r);
        return;
    case ModbusCodec::UINT32_LE:
        splitLe(quint32(integerClamp(value, 0, 4294967295LL)), r);
        return;
    case ModbusCodec::INT32_REAL:
        // Full scale is the largest positive integer: 1.0 becomes 0x7FFFFFFF, and 0.5 becomes
        // 1073741823.5, rounded to 0x40000000.
        splitBe(quint32(qint32(
                    roundClamp(toDouble(value) * 2147483647.0, -2147483648LL, 2147483647LL))),
                r);
        return;
    case ModbusCodec::UINT32_REAL:
        splitBe(quint32(roundClamp(toDouble(value) * 4294967295.0, 0, 4294967295LL)), r);
        return;
    case ModbusCodec::INT16:
        r[0] = quint16(qint16(integerClamp(value, -32768, 32767)));
        return;
    case ModbusCodec::UINT16:
        r[0] = quint16(integerClamp(value, 0, 65535));
        return;
    case ModbusCodec::INT16_REAL:
        r[0] = quint16(qint16(roundClamp(toDouble(value) * 32767.0, -32768, 32767)));
        return;
    case ModbusCodec::UINT16_REAL:
        r[0] = quint16(roundClamp(toDouble(value) * 65535.0, 0, 65535));
        return;
    case ModbusCodec::BYTES_BE:
        stringToRegisters(value.toByteArray(), r, count);
        return;
    case ModbusCodec::STRING_UTF8_BE:
        stringToRegisters(value.toString().toUtf8(), r, count);
        return;
    case ModbusCodec::BOOL:
        r[0] = value.toBool() ? 1 : 0;
        return;
    case ModbusCodec::PT100:
        r[0] = quint16(qint16(roundClamp(toDouble(value) * 10.0, -32768, 32767)));
        return;
    case ModbusCodec::WAGO_750_474_000_200:
        // An offset binary scale: 0 is stored as 4096 and 1.0 as 20480; decoding subtracts 4096
        // and divides by 16384.
        r[0] = quint16(qint16(roundClamp(toDouble(value) * 16384.0 + 4096.0, -32768, 32767)));
        return;
    case ModbusCodec::CENTI_EXTENDED:
        // Values above 327.67 use bit patterns that are negative as qint16: 400.00 is stored as
        // 40000, which decoding reads as unsigned. The lower bound -15111 has the pattern 50425,
        // the first one above the 50424 where decoding turns to signed.
        r[0] = quint16(qint16(roundClamp(toDouble(value) * 100.0, -15111, 50000)));
        return;
    }
    Q_ASSERT_X(false, "zel::encodeRegisters", "unknown register type");
}

QVariant ModbusCodec::decode(Parameter *parameter, const quint16 *registers)
{
    return decodeRegisters(registerType(parameter), registerCount(parameter), registers);
}

void ModbusCodec::encode(Parameter *parameter, const QVariant &value, quint16 *registers)
{
    encodeRegisters(registerType(parameter), registerCount(parameter), value, registers);
}

// Text types get DefaultTextRegisters here; an override that returns another length changes
// decode() and encode() with it, as both call this method.
quint8 ModbusCodec::registerCount(Parameter *parameter)
{
    return quint8(registerCountOfType(registerType(parameter)));
}

} // namespace zel
