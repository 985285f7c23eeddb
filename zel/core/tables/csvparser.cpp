#include "zel/core/tables/csvparser.h"

#include <QStringView>

namespace zel {

namespace {

    constexpr QChar Comma = u',';
    constexpr QChar Quote = u'"';
    constexpr QChar Nul = u'\0';

    QStringList parseLine(QStringView line, qsizetype expectedFields)
    {
        QStringList fields;
        fields.reserve(expectedFields);
        const qsizetype size = line.size();
        qsizetype pos = 0;
        while (pos < size && line[pos] != Nul) {
            while (pos < size && line[pos].isSpace())
                ++pos;

            if (pos < size && line[pos] == Quote) {
                ++pos;
                QString field;
                qsizetype start = pos; // start of the run not yet copied into `field`
                bool closed = false;
                while (pos < size && line[pos] != Nul) {
                    if (line[pos] == Quote) {
                        field.append(line.mid(start, pos - start));
                        ++pos;
                        if (pos < size && line[pos] == Quote) {
                            field.append(Quote);
                            ++pos;
                            start = pos;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    ++pos;
                }
                if (!closed)
                    field.append(line.mid(start, pos - start));
                // Whatever stands between the closing quote and the separator is dropped.
                while (pos < size && line[pos] != Comma && line[pos] != Nul)
                    ++pos;
                fields.append(field);
            } else {
                const qsizetype start = pos;
                while (pos < size && line[pos] != Comma && line[pos] != Nul)
                    ++pos;
                fields.append(line.mid(start, pos - start).toString());
            }

            if (pos < size)
                ++pos;
        }
        return fields;
    }

} // namespace

QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    const QStringView all(text);
    const qsizetype size = all.size();
    qsizetype start = 0;
    qsizetype expectedFields = 0; // lines of one file mostly have the same number of fields
    while (start < size) {
        qsizetype end = all.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? size : end + 1;
        if (end < 0)
            end = size;
        QStringView line = all.mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        rows.append(parseLine(line, expectedFields));
        expectedFields = rows.last().size();
        start = next;
    }
    return rows;
}

} // namespace zel
