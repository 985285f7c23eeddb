#pragma once

#include "zel_serialize_export.h"

#include <QObject>
#include <QString>

namespace zel {

// The interface through which an object states its user-given name and a second text that
// groups objects (its section). Every list, sorter and registry reads names through nameOf()
// and sectionOf(), so objects without the interface fall back to their objectName. Not a
// QObject; found on any QObject through qobject_cast (interface id "zel.NamedObject").
class ZEL_SERIALIZE_EXPORT NamedObject
{
public:
    virtual QString name() const = 0;
    virtual QString section() const;
    virtual ~NamedObject();

    // Empty for null; name() when the object implements the interface; else its objectName.
    static QString nameOf(const QObject *object);
    // Empty for null and for objects without the interface; else section().
    static QString sectionOf(const QObject *object);
};

} // namespace zel

#define ZelNamedObject_iid "zel.NamedObject"
Q_DECLARE_INTERFACE(zel::NamedObject, ZelNamedObject_iid)
