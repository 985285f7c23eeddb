#include "iconfont.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QStringList>

#include <algorithm>

namespace {

// Ordinal comparison of an ASCII table name with a UTF-16 name: the table's byte order.
int compareName(const char *entry, QStringView name)
{
    qsizetype i = 0;
    for (; entry[i] != '\0' && i < name.size(); ++i) {
        const char16_t a = static_cast<unsigned char>(entry[i]);
        const char16_t b = name[i].unicode();
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (entry[i] != '\0')
        return 1;
    return i < name.size() ? -1 : 0;
}

} // namespace

const IconGlyph *IconFont::find(QStringView name)
{
    const std::span<const IconGlyph> table = glyphs();
    const auto it = std::lower_bound(
        table.begin(), table.end(), name,
        [](const IconGlyph &glyph, QStringView key) { return compareName(glyph.name, key) < 0; });
    if (it == table.end() || compareName(it->name, name) != 0)
        return nullptr;
    return &*it;
}

QString IconFont::lookup(QStringView name)
{
    const IconGlyph *glyph = find(name);
    if (!glyph)
        return QString();
    return QString(QChar(char16_t(glyph->codepoint)));
}

int IconFont::addFont(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    if (id == -1)
        return id;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    qDebug().noquote() << "Font Loaded" << families.value(0);
    return id;
}

QString IconFont::fontDirectory()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QLatin1String(ZEL_ICON_FONT_DIR));
}

QString IconFont::outlinedFontFile()
{
    return fontDirectory() + QStringLiteral("/MaterialSymbolsOutlined[FILL,GRAD,opsz,wght].ttf");
}

QString IconFont::filledFontFile()
{
    return fontDirectory() + QStringLiteral("/MaterialSymbolsOutlinedFilled.ttf");
}

void IconFont::ensureRegistered()
{
    // Once per process: the outlined font is 9 MB, and every engine asking again would add it
    // again.
    static const bool registered = [] {
        for (const QString &file : { outlinedFontFile(), filledFontFile() }) {
            // Only a broken installation gets here; the program runs on, its icons as boxes.
            if (addFont(file) == -1)
                qWarning().noquote()
                    << "[icons] The icon font" << QDir::toNativeSeparators(file)
                    << "is missing or not a font: icons show as empty boxes";
        }
        return true;
    }();
    Q_UNUSED(registered);
}
