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
