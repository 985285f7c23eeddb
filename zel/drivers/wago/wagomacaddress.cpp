/*
 * Turns three 16-bit registers into the text of a MAC address and refuses a shorter span before
 * reading any element.
 */
#include "zel/drivers/wago/wagomacaddress.h"

#include <QDebug>

namespace zel {

QByteArray wagoMacAddressText(std::span<const quint16> registers)
{
    constexpr std::size_t macRegisters = 3;
    if (registers.size() < macRegisters) {
        qWarning() << "zel::wagoMacAddressText"
                   << "Too few registers for a MAC address:" << registers.size();
        return {};
    }
    QByteArray bytes;
    bytes.reserve(2 * macRegisters);
    for (std::size_t i = 0; i < macRegisters; ++i) {
        // Register 0xDE12 appends 0xDE here and 0x12 on the next line.
        bytes.append(char(registers[i] >> 8));
        bytes.append(char(registers[i] & 0xff));
    }
    return bytes.toHex(':');
}

} // namespace zel
