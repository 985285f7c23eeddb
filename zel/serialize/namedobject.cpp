/*
 * Reads names and sections from plain QObject pointers by casting to the interface at run time.
 */
#include "zel/serialize/namedobject.h"

namespace zel {

QString NamedObject::section() const
{
    return {};
}

NamedObject::~NamedObject() = default;

QString NamedObject::nameOf(const QObject *object)
{
    if (!object)
        return {};
    if (const auto *named = qobject_cast<const NamedObject *>(object))
        return named->name();
    return object->objectName();
}

QString NamedObject::sectionOf(const QObject *object)
{
    // qobject_cast returns null for a null object, so both cases reach the empty result.
    if (const auto *named = qobject_cast<const NamedObject *>(object))
        return named->section();
    return {};
}

} // namespace zel
