#include "zel/core/tables/csvparser.h"

#include <QStringView>

#include <utility>

namespace zel {

namespace {

    constexpr QChar Comma = u',';
    constexpr QChar Quote = u'"';
    constexpr QChar Nul = u'\0';
    constexpr QChar LineFeed = u'\n';
    constexpr QChar Return = u'\r';

    // Reads the records of one text front to back. A quoted field without a closing quote
    // scans to the next NUL or the end; the quote runs behind it are all doubled, so any
    // quoted field starting there closes within its own run, and the read stays linear.
    class CsvReader
    {
    public:
        explicit CsvReader(QStringView text)
            : m_text(text)
            , m_size(text.size())
        {
        }

        // Row is CsvRecord, or QStringList for the texts alone.
        template <typename Row>
        QList<Row> records()
        {
            QList<Row> records;
            qsizetype expectedFields = 0; // lines of one file mostly have the same number of fields
            while (m_pos < m_size) {
                findLineEnd(m_pos);
                records.append(record<Row>(expectedFields));
                expectedFields = records.last().size();
                m_pos = m_next;
            }
            return records;
        }

    private:
        // The end of the line holding `from` (before its LF or CR LF) and the start of the next.
        void findLineEnd(qsizetype from)
        {
            const qsizetype lineFeed = m_text.indexOf(LineFeed, from);
            m_end = lineFeed < 0 ? m_size : lineFeed;
            m_next = lineFeed < 0 ? m_size : lineFeed + 1;
            if (m_end > from && m_text[m_end - 1] == Return)
                --m_end;
        }

        // The quote that closes a quoted field whose text starts at `from`, or -1 when a NUL or
        // the end of the text comes first; `doubled` tells whether a doubled quote came on the
        // way.
        qsizetype closingQuote(qsizetype from, bool *doubled) const
        {
            const char16_t *const text = m_text.utf16();
            for (qsizetype i = from; i < m_size; ++i) {
                const char16_t c = text[i];
                if (c > Quote.unicode())
                    continue;
                if (c == Nul)
                    return -1;
                if (c == Quote) {
                    if (i + 1 < m_size && text[i + 1] == Quote) {
                        *doubled = true;
                        ++i;
                        continue;
                    }
                    return i;
                }
            }
            return -1;
        }

        // The text of a quoted field between `from` and `to`, each doubled quote made one.
        QString unquote(qsizetype from, qsizetype to, bool doubled) const
        {
            if (!doubled)
                return m_text.mid(from, to - from).toString();
            QString field;
            qsizetype start = from; // start of the run not yet copied into `field`
            for (qsizetype i = from; i < to; ++i) {
                if (m_text[i] == Quote && i + 1 < to && m_text[i + 1] == Quote) {
                    field.append(m_text.mid(start, i + 1 - start));
                    ++i;
                    start = i + 1;
                }
            }
            field.append(m_text.mid(start, to - start));
            return field;
        }

        static void add(CsvRecord &fields, QString &&text, bool quoted)
        {
            fields.append({ std::move(text), quoted });
        }

        static void add(QStringList &fields, QString &&text, bool)
        {
            fields.append(std::move(text));
        }

        template <typename Row>
        Row record(qsizetype expectedFields)
        {
            Row fields;
            fields.reserve(expectedFields);
            while (m_pos < m_end && m_text[m_pos] != Nul) {
                while (m_pos < m_end && m_text[m_pos].isSpace())
                    ++m_pos;

                if (m_pos < m_end && m_text[m_pos] == Quote) {
                    const qsizetype from = m_pos + 1;
                    bool doubled = false;
                    const qsizetype close = closingQuote(from, &doubled);
                    if (close >= 0) {
                        add(fields, unquote(from, close, doubled), true);
                        m_pos = close + 1;
                        // The record goes on behind the closing quote, on that quote's line.
                        if (close >= m_end)
                            findLineEnd(m_pos);
                    } else {
                        qsizetype stop = from;
                        while (stop < m_end && m_text[stop] != Nul)
                            ++stop;
                        add(fields, unquote(from, stop, true), true);
                        m_pos = stop;
                    }
                    // Whatever stands between the closing quote and the separator is dropped.
                    while (m_pos < m_end && m_text[m_pos] != Comma && m_text[m_pos] != Nul)
                        ++m_pos;
                } else {
                    const qsizetype start = m_pos;
                    while (m_pos < m_end && m_text[m_pos] != Comma && m_text[m_pos] != Nul)
                        ++m_pos;
                    add(fields, m_text.mid(start, m_pos - start).toString(), false);
                }

                if (m_pos < m_end)
                    ++m_pos;
            }
            return fields;
        }

        const QStringView m_text;
        const qsizetype m_size;
        qsizetype m_pos = 0; // the next character to read
        qsizetype m_end = 0; // the end of the current line
        qsizetype m_next = 0; // the start of the line after it
    };

} // namespace

QList<CsvRecord> parseCsvRecords(const QString &text)
{
    return CsvReader(text).records<CsvRecord>();
}

QList<QStringList> parseCsv(const QString &text)
{
    return CsvReader(text).records<QStringList>();
}

} // namespace zel
