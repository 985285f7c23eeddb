#pragma once

#include "zel_core_export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zel {

// One field of a CSV record: its text, and whether it was written between quotes (a quoted
// field is text even when it reads like a number).
struct ZEL_CORE_EXPORT CsvField
{
    QString text;
    bool quoted = false;

    bool operator==(const CsvField &other) const = default;
};

using CsvRecord = QList<CsvField>;

// Splits comma-separated text into records of fields: one record per line (LF or CR LF), the
// comma as separator and the double quote as quote, a doubled quote standing for one quote
// inside a quoted field. A quoted field runs to its closing quote, across line ends, which it
// keeps as written; a quoted field that is never closed (no closing quote before a NUL or the
// end of the text) ends with its line instead. Leading white space of a field is dropped,
// nothing else is trimmed. A NUL character ends a field like a comma, or the record when it
// comes where a field would start. Characters between a closing quote and the next comma (as
// in `"a" ,b` or `"a"x,b`) are dropped, so the field holds only the quoted text.
// Converts nothing and reports no errors; linear in the length of the text. Stateless; any
// thread.
ZEL_CORE_EXPORT QList<CsvRecord> parseCsvRecords(const QString &text);

// The same records as field texts alone.
ZEL_CORE_EXPORT QList<QStringList> parseCsv(const QString &text);

} // namespace zel
