#pragma once

#include "zel_drivers_export.h"

#include <QVariant>
#include <QtGlobal>

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace zel {

class Parameter;

// The conversion between a parameter's raw value and its registers. Its default operations
// implement every register type below, so a converter (one per driver, usually looking the
// parameter up in the driver's register table by its paramId) only says which type a parameter
// has; it overrides registerCount or decode where an instrument needs more. Converters are
// owned by their drivers and never deleted through this interface. Conversions never fail:
// values are clamped, halves rounded away from zero, and a value that does not convert gives 0.
class ZEL_DRIVERS_EXPORT ModbusCodec
{
public:
    // The numbers are shared with the encodings of Modbus mappings and the register tables of
    // the drivers. _BE: the first register holds the high word; _LE: the low word.
    enum RegisterType : quint16 {
        FLOAT32_BE = 0,
        INT32_BE = 1,
        UINT32_BE = 2,
        INT32_REAL = 3,
        UINT32_REAL = 4,
        INT16 = 5,
        UINT16 = 6,
        INT16_REAL = 7,
        UINT16_REAL = 8,
        BYTES_BE = 9,
        BOOL = 10,
        FLOAT32_LE = 11,
        PT100 = 12,
        WAGO_750_474_000_200 = 13,
        CENTI_EXTENDED = 14,
        STRING_UTF8_BE = 15,
        UINT32_LE = 16
    };
    static constexpr quint16 LastRegisterType = UINT32_LE;
    static constexpr int DefaultTextRegisters = 8;

    virtual QVariant decode(Parameter *parameter, const quint16 *registers);
    virtual void encode(Parameter *parameter, const QVariant &value, quint16 *registers);
    virtual quint8 registerCount(Parameter *parameter);
    virtual RegisterType registerType(Parameter *parameter) = 0;

protected:
    ~ModbusCodec() = default;
};

// Registers of a type; the text types take `textLength` registers.
ZEL_DRIVERS_EXPORT int registerCountOfType(ModbusCodec::RegisterType type,
                                           int textLength = ModbusCodec::DefaultTextRegisters);
// The conversions themselves, for callers that know the type without a converter. `count`
// matters for the text types only.
ZEL_DRIVERS_EXPORT QVariant decodeRegisters(ModbusCodec::RegisterType type, int count,
                                            const quint16 *registers);
ZEL_DRIVERS_EXPORT void encodeRegisters(ModbusCodec::RegisterType type, int count,
                                        const QVariant &value, quint16 *registers);

namespace detail {

// The two registers as one word in memory order: a single load where two and a merge would
// do, since a poll joins the registers of every parameter it delivers.
inline quint32 loadPair(const quint16 *r)
{
    quint32 word;
    std::memcpy(&word, r, sizeof word);
    return word;
}

inline quint32 joinBe(const quint16 *r)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::rotl(loadPair(r), 16);
    else
        return loadPair(r);
}

inline quint32 joinLe(const quint16 *r)
{
    if constexpr (std::endian::native == std::endian::little)
        return loadPair(r);
    else
        return std::rotl(loadPair(r), 16);
}

inline float floatFromBits(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Hands `number` the value the registers of a numeric type hold, in the type decodeRegisters()
// gives it, and returns its result; `otherwise` for the text types. One table of the numeric
// types for decoding and for the poll's check against the held raw; here, so that a poll's
// check of every parameter is compiled into its loop.
template<typename R, typename F>
Q_ALWAYS_INLINE R withNumber(ModbusCodec::RegisterType type, const quint16 *r, F number,
                             R otherwise)
{
    switch (type) {
    case ModbusCodec::FLOAT32_BE:
        return number(floatFromBits(joinBe(r)));
    case ModbusCodec::FLOAT32_LE:
        return number(floatFromBits(joinLe(r)));
    case ModbusCodec::INT32_BE:
        return number(int(qint32(joinBe(r))));
    case ModbusCodec::UINT32_BE:
        return number(uint(joinBe(r)));
    case ModbusCodec::UINT32_LE:
        return number(uint(joinLe(r)));
    case ModbusCodec::INT32_REAL:
        return number(double(qint32(joinBe(r))) / 2147483647.0);
    case ModbusCodec::UINT32_REAL:
        return number(double(joinBe(r)) / 4294967295.0);
    case ModbusCodec::INT16:
        return number(int(qint16(r[0])));
    case ModbusCodec::UINT16:
        return number(int(r[0]));
    case ModbusCodec::INT16_REAL:
        return number(double(qint16(r[0])) / 32767.0);
    case ModbusCodec::UINT16_REAL:
        return number(double(r[0]) / 65535.0);
    case ModbusCodec::BOOL:
        return number(r[0] != 0);
    case ModbusCodec::PT100:
        return number(double(qint16(r[0])) / 10.0);
    case ModbusCodec::WAGO_750_474_000_200:
        return number((double(qint16(r[0])) - 4096.0) * 0.00006103515625);
    case ModbusCodec::CENTI_EXTENDED: {
        // Hundredths from -151.11 to 504.24: the top of the unsigned range reaches past 327.67.
        const double raw = (r[0] >= 0x8000 && r[0] <= 50424) ? double(r[0]) : double(qint16(r[0]));
        return number(raw / 100.0);
    }
    case ModbusCodec::BYTES_BE:
    case ModbusCodec::STRING_UTF8_BE:
        return otherwise;
    }
    Q_ASSERT_X(false, "zel::decodeRegisters", "unknown register type");
    return otherwise;
}

// sameValue()'s rule for two numbers of one type: NaN equals NaN.
template<typename T> Q_ALWAYS_INLINE bool sameAs(const QVariant &current, T value)
{
    // QVariant::typeId() goes through the out-of-line metaType(); the private's is inline, and
    // a poll asks once per parameter.
    static_assert(QMetaTypeId2<T>::IsBuiltIn);
    if (current.data_ptr().typeId() != QMetaTypeId2<T>::MetaType)
        return false;
    const T held = *static_cast<const T *>(current.constData());
    if constexpr (std::is_floating_point_v<T>)
        return held == value || (std::isnan(held) && std::isnan(value));
    else
        return held == value;
}

} // namespace detail

// True when decodeRegisters() would give a value of `current`'s own type that sameValue() finds
// equal to it, so that storing it would change nothing; found without building the value. False
// when in doubt (the text types, another type): the caller then decodes.
Q_ALWAYS_INLINE bool decodesToSame(ModbusCodec::RegisterType type, const quint16 *r,
                                   const QVariant &current)
{
    return detail::withNumber(
        type, r, [&](auto value) { return detail::sameAs(current, value); }, false);
}

} // namespace zel
