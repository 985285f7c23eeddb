#pragma once

#include "zel_net_export.h"

#include "zel/serialize/jsonwriter.h"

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

// Gathers a JSON text on the stack and appends it to `out` in one piece when it goes out of
// scope, when its room is full, or before a part longer than its room: a line made of many
// short parts (a frame and the states in it) costs an append per buffer, not one per part.
class ZEL_NET_EXPORT JsonPieces
{
public:
    explicit JsonPieces(QByteArray &out)
        : m_out(out)
    {
    }
    ~JsonPieces() { flush(); }
    JsonPieces(const JsonPieces &) = delete;
    JsonPieces &operator=(const JsonPieces &) = delete;

    // Inlined: most parts are literals, whose copy is then a few moves.
    Q_ALWAYS_INLINE void text(QByteArrayView bytes)
    {
        if (bytes.size() > qsizetype(sizeof m_buffer)) {
            flush();
            appendBytes(m_out, bytes);
            return;
        }
        room(bytes.size());
        std::memcpy(m_at, bytes.data(), size_t(bytes.size()));
        m_at += bytes.size();
    }
    // In decimal.
    void integer(qint64 value);
    // As QJsonDocument's compact writer writes a QJsonValue made from it: whole numbers up to
    // 2^53 in size as integers ("1000000", "-0" as "0"), other finite numbers as the shortest
    // text that reads back ("0.1", "1e+16"), NaN and infinities as null.
    void number(double value)
    {
        // The project writer's form of a number is QJsonDocument's. Written among the other
        // parts: an append of its own goes through QByteArray's general insert.
        room(JsonWriter::MaxDoubleLength);
        m_at += JsonWriter::formatDouble(m_at, value);
    }

    // Hands what is gathered to the array, which then holds everything written so far.
    void flush()
    {
        if (m_at == m_buffer)
            return;
        appendBytes(m_out, QByteArrayView(m_buffer, m_at - m_buffer));
        m_at = m_buffer;
    }
    // The array written to; it lacks the parts gathered since the last flush.
    QByteArray &array() { return m_out; }

private:
    Q_ALWAYS_INLINE void room(qsizetype size)
    {
        if (m_buffer + sizeof m_buffer - m_at < size)
            flush();
    }

    QByteArray &m_out;
    char m_buffer[128];
    char *m_at = m_buffer;
};

} // namespace zel
