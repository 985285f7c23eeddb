/*
 * Holds the program's title, version and positional arguments; the first two come from build
 * constants, while the list stays empty until setPositionalArguments() is called.
 */
#include "app/main/apparguments.h"

#include "zel/version.h"

AppArguments::AppArguments(QObject *parent)
    : QObject(parent)
{
}

QString AppArguments::productName()
{
    return QString::fromLatin1(zel::kProductTitle);
}

QString AppArguments::productVersion()
{
    return QString::fromLatin1(zel::kProductVersion);
}

QStringList AppArguments::positionalArguments() const
{
    return m_positionalArguments;
}

void AppArguments::setPositionalArguments(const QStringList &arguments)
{
    if (arguments == m_positionalArguments)
        return;
    m_positionalArguments = arguments;
}
