#pragma once

// Shared by the Jumo digiLine tests: the sensor's register map on the libmodbus peer.

#include "modbuspeer/modbuspeer.h"

#include <QByteArray>
#include <QList>

namespace dtest {

using ztest::ModbusPeer;

// Text in `count` registers, two bytes each with the first in the high byte, zero-padded.
inline QList<quint16> textRegisters(const QByteArray &text, int count)
{
    QList<quint16> registers(count, 0);
    for (int i = 0; i < text.size() && i < 2 * count; ++i)
        registers[i / 2] |= quint16(quint8(text[i])) << (i % 2 ? 0 : 8);
    return registers;
}

// A conductivity sensor: identity texts and codes, the interface settings in holding registers,
// and the measured values in input registers, floats low word first. Only the registers of the
// map hold values, so a read that bridged a gap would be answered with exception 02.
inline void simulateDigiLine(ModbusPeer &peer)
{
    using P = ModbusPeer;
    peer.clearImage();
    peer.setValues(P::InputRegisters, 0x0000, textRegisters("CR-01", 5));
    peer.setValues(P::InputRegisters, 0x0100, textRegisters("00123456", 10));
    peer.setValues(P::InputRegisters, 0x010A, { 0x0010, 3 });
    peer.setValues(P::InputRegisters, 0x0200, textRegisters("TIC-101", 30));
    peer.setValues(P::InputRegisters, 0x021E, textRegisters("Cooling water", 96));
    peer.setValues(P::InputRegisters, 0x027E, textRegisters("Made in Fulda", 30));
    peer.setValues(P::HoldingRegisters, 0x0300, { 5, 4, 1 });
    peer.setValue(P::HoldingRegisters, 0x0305, 10);
    peer.setFloat(P::InputRegisters, 0x2004, 1234.5f, P::LowWordFirst);
    peer.setFloat(P::InputRegisters, 0x2006, 25.0f, P::LowWordFirst);
    peer.setValue(P::InputRegisters, 0x200B, 0);
    // Six bytes with no end mark, the last a blank.
    peer.setValues(P::InputRegisters, 0x200F, textRegisters("mS/cm ", 3));
    peer.setFloat(P::InputRegisters, 0x2102, 21.5f, P::LowWordFirst);
    peer.setValue(P::InputRegisters, 0x2203, 1);
    peer.setFloat(P::InputRegisters, 0x2204, 20.0f, P::LowWordFirst);
    peer.setFloat(P::InputRegisters, 0x2600, 7.25f, P::LowWordFirst);
    peer.setFloat(P::InputRegisters, 0x2602, -12.5f, P::LowWordFirst);
    peer.setFloat(P::InputRegisters, 0x2620, 24.0f, P::LowWordFirst);
    peer.setValues(P::InputRegisters, 0x2680, { 0, 1, 42 });
}

} // namespace dtest
