/*
 * Keeps the three strings unchanged for the getters and also sets the display name as the
 * QObject's objectName.
 */
#include "classinstantiatior.h"

ClassInstantiatior::ClassInstantiatior(QObject *parent, const QString &typeName,
                                       const QString &name, const QString &section)
    : QObject(parent)
    , m_typeName(typeName)
    , m_name(name)
    , m_section(section)
{
    setObjectName(name);
}

ClassInstantiatior::~ClassInstantiatior() = default;
