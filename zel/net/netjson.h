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

// Gathers a short JSON text on the stack and appends it to `out` in one piece when it goes out
// of scope (or before a part that does not fit): a state made of a few parts costs one append
// instead of one per part.
class JsonPieces
{
public:
    explicit JsonPieces(QByteArray &out)
        : m_out(out)
    {
    }
    ~JsonPieces() { flush(); }
    JsonPieces(const JsonPieces &) = delete;
    JsonPieces &operator=(const JsonPieces &) = delete;

    void text(QByteArrayView bytes)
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
    void number(double value);

private:
    void room(qsizetype size)
    {
        if (m_buffer + sizeof m_buffer - m_at < size)
            flush();
    }
    void flush()
    {
        appendBytes(m_out, QByteArrayView(m_buffer, m_at - m_buffer));
        m_at = m_buffer;
    }

    QByteArray &m_out;
    char m_buffer[128];
    char *m_at = m_buffer;
};

} // namespace zel
