#pragma once

#include "zel_net_export.h"

#include <QByteArray>
#include <QtGlobal>

namespace zel {

// Splits a received byte stream into lines at each line feed, for the instance network's JSON
// messages. Bytes are appended as they arrive; next() hands out one complete line at a time
// (without its line feed). The scan for the line feed resumes where the last one stopped, so a
// long message arriving in many pieces costs time linear in its size. A line longer than the
// cap, or a part line that has grown past it, is refused (Overflow): the reader is then of no
// further use, and the caller drops the stream. Plain value type; one thread at a time.
class ZEL_NET_EXPORT NetLineReader
{
public:
    enum Status { Line, NeedMore, Overflow };

    static constexpr qint64 DefaultMaxLineSize = qint64(256) * 1024 * 1024;

    explicit NetLineReader(qint64 maxLineSize = DefaultMaxLineSize);

    qint64 maxLineSize() const { return m_maxLineSize; }
    void setMaxLineSize(qint64 maxLineSize) { m_maxLineSize = maxLineSize; }

    void append(const QByteArray &bytes);
    void append(const char *data, qsizetype size);

    // The next complete line into `line`; NeedMore when no line feed has arrived yet.
    Status next(QByteArray *line);

    // Bytes received but not yet handed out.
    qsizetype buffered() const { return m_buffer.size() - m_start; }
    void clear();

private:
    QByteArray m_buffer;
    // Start of the first line not yet handed out, and how far its line feed was searched for.
    qsizetype m_start = 0;
    qsizetype m_scanned = 0;
    qint64 m_maxLineSize;
};

} // namespace zel
