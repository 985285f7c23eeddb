#pragma once

#include "zel_drivers_export.h"

#include <QByteArray>

#include <span>

namespace zel {

// The text the WAGO coupler's converter shows for "MAC_ADDRESS": the six bytes of its three
// registers, each register high byte first, as lowercase hexadecimal pairs joined by ':'
// ({0x0030, 0xDE12, 0x3456} gives "00:30:de:12:34:56"). Fewer than three registers give an
// empty result and a warning; registers past the third are not part of the address. Pure,
// any thread.
ZEL_DRIVERS_EXPORT QByteArray wagoMacAddressText(std::span<const quint16> registers);

} // namespace zel
