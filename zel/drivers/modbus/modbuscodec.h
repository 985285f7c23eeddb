#pragma once

#include <QVariant>
#include <QtGlobal>

namespace zel {

class Parameter;

// The conversion between a parameter's raw value and its registers. Its default operations
// implement every register type below, so a converter (one per driver, usually looking the
// parameter up in the driver's register table by its paramId) only says which type a parameter
// has; it overrides registerCount or decode where an instrument needs more. Converters are
// owned by their drivers and never deleted through this interface. Conversions never fail:
// values are clamped, halves rounded away from zero, and a value that does not convert gives 0.
class ModbusCodec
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
int registerCountOfType(ModbusCodec::RegisterType type,
                        int textLength = ModbusCodec::DefaultTextRegisters);
// The conversions themselves, for callers that know the type without a converter. `count`
// matters for the text types only.
QVariant decodeRegisters(ModbusCodec::RegisterType type, int count, const quint16 *registers);
void encodeRegisters(ModbusCodec::RegisterType type, int count, const QVariant &value,
                     quint16 *registers);
// True when decodeRegisters() would give a value of `current`'s own type that sameValue() finds
// equal to it, so that storing it would change nothing; found without building the value. False
// when in doubt (the text types, another type): the caller then decodes.
bool decodesToSame(ModbusCodec::RegisterType type, const quint16 *registers,
                   const QVariant &current);

} // namespace zel
