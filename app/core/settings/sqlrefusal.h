#pragma once

#include "app_core_export.h"

class QSqlDatabase;
class QSqlQuery;

namespace zel {

// Whether the server refused a statement for what the row holds (a value too long, a column
// constraint), so that no retry of it can succeed: SQLSTATE class 22 (data exception) or 23
// (integrity constraint), and SQLite's codes of the same meaning. Every other refusal names the
// table, the connection, the disk or the database (full, read-only, locked, busy, missing) and
// passes once its cause is gone. Read it before anything else runs on the connection.
APP_CORE_EXPORT bool refusedForContent(const QSqlQuery &query, const QSqlDatabase &db);

} // namespace zel
