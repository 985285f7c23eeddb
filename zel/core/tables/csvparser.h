#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zel {

// Splits comma-separated text into rows of field texts: one row per line (LF or CR LF), the
// comma as separator and the double quote as quote, a doubled quote standing for one quote
// inside a quoted field. Leading white space of a field is dropped, nothing else is trimmed.
// A field never spans lines; a NUL character ends a field like a comma, or the line when it
// comes where a field would start. Characters between a closing quote and the next comma (as
// in `"a" ,b` or `"a"x,b`) are dropped, so the field holds only the quoted text.
// Converts nothing and reports no errors. Stateless; any thread.
QList<QStringList> parseCsv(const QString &text);

} // namespace zel
