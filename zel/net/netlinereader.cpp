#include "zel/net/netlinereader.h"

#include <cstring>
#include <utility>

namespace zel {

NetLineReader::NetLineReader(qint64 maxLineSize)
    : m_maxLineSize(maxLineSize)
{
}

void NetLineReader::append(const QByteArray &bytes)
{
    if (m_buffer.isEmpty()) {
        // Shares the received block instead of copying it.
        m_buffer = bytes;
        m_start = 0;
        m_scanned = 0;
        return;
    }
    m_buffer.append(bytes);
}

void NetLineReader::append(const char *data, qsizetype size)
{
    m_buffer.append(data, size);
}

NetLineReader::Status NetLineReader::next(QByteArray *line)
{
    const qsizetype size = m_buffer.size();
    const char *data = m_buffer.constData();
    const void *found = m_scanned < size ? std::memchr(data + m_scanned, '\n', size - m_scanned)
                                         : nullptr;
    if (!found) {
        m_scanned = size;
        if (size - m_start > m_maxLineSize)
            return Overflow;
        // Everything handed out already goes, once per batch, so the buffer holds only the
        // unfinished line.
        if (m_start == size) {
            m_buffer.clear();
            m_start = 0;
            m_scanned = 0;
        } else if (m_start > 0) {
            m_buffer.remove(0, m_start);
            m_scanned -= m_start;
            m_start = 0;
        }
        return NeedMore;
    }
    const qsizetype end = static_cast<const char *>(found) - data;
    const qsizetype length = end - m_start;
    if (length > m_maxLineSize)
        return Overflow;
    if (m_start == 0 && end == size - 1) {
        // The usual case of a message that fills the buffer: handed over without a copy.
        *line = std::move(m_buffer);
        line->truncate(length);
        clear();
        return Line;
    }
    *line = m_buffer.mid(m_start, length);
    m_start = end + 1;
    m_scanned = m_start;
    return Line;
}

void NetLineReader::clear()
{
    m_buffer.clear();
    m_start = 0;
    m_scanned = 0;
}

} // namespace zel
