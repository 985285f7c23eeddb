#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace zel {

// Whole-file reads and writes of the system's own files (table files, settings documents), with
// their failures logged rather than thrown. Stateless; any thread.
class File
{
public:
    // The platform's writable per-user folder for the application's configuration.
    static QString appConfigPath();

    // The whole content; empty (with a debug line) when the file cannot be opened.
    static QByteArray loadBinary(const QString &path);
    // An object or array document as its value; null for empty content, a parse error (debug
    // line) or any other document.
    static QJsonValue loadJson(const QString &path);

    // Truncates and writes the file and flushes it; false (with a warning) on any failure.
    static bool saveBinary(const QString &path, const QByteArray &bytes);
    // Writes an object or array as an indented document; anything else writes an empty one.
    static bool saveJson(const QString &path, const QJsonValue &value);
};

} // namespace zel
