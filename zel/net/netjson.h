#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

namespace zel {

// Appends `bytes` by a copy into room the buffer grows geometrically: Qt 6.4 appends a byte
// array by a general insert, several times the cost.
inline void appendBytes(QByteArray &out, QByteArrayView bytes)
{
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    std::memcpy(out.data() + at, bytes.data(), size_t(bytes.size()));
}

// Appends `value` in decimal.
void appendJsonInteger(QByteArray &out, qint64 value);

// Appends `value` as QJsonDocument's compact writer writes a QJsonValue made from it: whole
// numbers up to 2^53 in size as integers ("1000000", "-0" as "0"), other finite numbers as the
// shortest text that reads back ("0.1", "1e+16"), NaN and infinities as null. For states that
// are framed without building a QJsonObject; the bytes are the same.
void appendJsonDouble(QByteArray &out, double value);

} // namespace zel
