#pragma once

#include "app_icons_export.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <span>

// One glyph of the icon font: its name (lower-case letters, digits and underscores) and its
// codepoint, always a single UTF-16 code unit in the private-use area.
struct APP_ICONS_EXPORT IconGlyph
{
    const char *name;
    quint32 codepoint;
};

// The icon font (Material Symbols Outlined) outside QML: the static glyph table generated from
// the font at build time, the lookup by name, and the registration of the font files with
// the application's font database. No state beyond the once-per-process registration; the
// table and the lookup are safe from any thread.
class APP_ICONS_EXPORT IconFont
{
public:
    static QString family() { return QStringLiteral("Material Symbols Outlined"); }
    // The static instance with FILL=1, made at build time (Qt 6.4 cannot set font axes).
    static QString filledFamily() { return QStringLiteral("Material Symbols Outlined Filled"); }

    // Sorted by name in ascending byte order, no name twice.
    static std::span<const IconGlyph> glyphs();
    // The entry of exactly `name` (case-sensitive), or nullptr.
    static const IconGlyph *find(QStringView name);
    // The glyph of `name` as a one-character string, or an empty string.
    static QString lookup(QStringView name);

    // The folder of the font files: share/zel/fonts beside the program's folder, in the build
    // tree as in an installation. Needs the application object.
    static QString fontDirectory();
    static QString outlinedFontFile();
    static QString filledFontFile();

    // Adds both font files to the font database, the first time only; warns of a file that
    // cannot be added. GUI thread.
    static void ensureRegistered();
    // Adds one font file; logs "Font Loaded" with its first family. Returns the font id, or -1
    // (nothing logged) when the file cannot be added.
    static int addFont(const QString &path);
};
