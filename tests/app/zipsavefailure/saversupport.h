#pragma once

// The projects that zipsaver writes: generation g holds "generation.txt" = g and six parts whose
// bytes follow from g, so that a reader can tell a whole archive of one generation from anything
// else.

#include <QByteArray>

namespace saver {

constexpr int partCount = 6;
constexpr int partSize = 512 * 1024;

inline QByteArray partName(int part)
{
    return "parts/part-" + QByteArray::number(part) + ".json";
}

// Half text that compresses well, half noise that does not: deflate and the write both take
// their time.
inline QByteArray partData(int generation, int part)
{
    QByteArray bytes;
    bytes.reserve(partSize);
    const QByteArray line = "{\"generation\": " + QByteArray::number(generation)
        + ", \"part\": " + QByteArray::number(part) + "},\n";
    while (bytes.size() < partSize / 2)
        bytes += line;
    quint32 state = quint32(generation) * 2654435761u + quint32(part) * 40503u + 1u;
    while (bytes.size() < partSize) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes += char(state);
    }
    return bytes;
}

} // namespace saver
