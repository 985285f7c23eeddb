#include "app/main/apparguments.h"

#include "app/main/startup.h"

AppArguments::AppArguments(QObject *parent)
    : QObject(parent)
{
}

QString AppArguments::productName()
{
    return QString::fromLatin1(kProductTitle);
}

QString AppArguments::productVersion()
{
    return QString::fromLatin1(kProductVersion);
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
