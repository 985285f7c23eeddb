/*
 * Gives QML the icon font's families and glyph lookup by forwarding to IconFont; constructing an
 * object registers the font files, so the returned family names can be used.
 */
#include "materialsymbols.h"

#include "iconfont.h"

MaterialSymbols::MaterialSymbols(QObject *parent)
    : QObject(parent)
{
    IconFont::ensureRegistered();
}

MaterialSymbols::~MaterialSymbols() = default;

QString MaterialSymbols::fontFamily() const
{
    return IconFont::family();
}

QString MaterialSymbols::lookupCodepoint(const QString &name) const
{
    return IconFont::lookup(name);
}

QString MaterialSymbols::fontFamilyForAxes(const QVariantMap &axes) const
{
    // A missing FILL converts to 0 and gives the outlined family; 0.5 already gives the filled
    // one. Other axes are ignored.
    return axes.value(QStringLiteral("FILL")).toDouble() >= 0.5 ? IconFont::filledFamily()
                                                                  : IconFont::family();
}
