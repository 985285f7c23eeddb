#pragma once

#include "zel_serialize_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QMetaObject>

#include <initializer_list>

class QObject;

namespace zel {

// Calls a class's reflective constructor for one fixed list of argument types, as
// QMetaObject::newInstance does, but looks the constructor up once per class: newInstance
// builds, normalises and searches the signature text on every call, which was the largest
// single cost of reading objects from a document. Classes are told apart by their meta-object,
// so only meta-objects that outlive the cache belong here (those of compiled classes, as the
// type-name table holds them). Not thread-safe.
class ZEL_SERIALIZE_EXPORT ConstructorCache
{
public:
    // Argument type names as moc stores them: "QObject*", "zel::Context*".
    explicit ConstructorCache(std::initializer_list<const char *> typeNames);

    // Null when the class has no such constructor (or is no QObject, with newInstance's
    // warning). The arguments must match the type names.
    template<typename... Args>
    QObject *construct(const QMetaObject *metaObject, Args... args)
    {
        QObject *result = nullptr;
        void *argv[] = { &result, static_cast<void *>(&args)... };
        return constructWith(metaObject, argv) ? result : nullptr;
    }

    // The index of the constructor, -1 when there is none.
    int constructorIndex(const QMetaObject *metaObject);

private:
    bool constructWith(const QMetaObject *metaObject, void **argv);

    QByteArray m_arguments; // "(QObject*,zel::Context*)"
    QHash<const QMetaObject *, int> m_indices;
};

} // namespace zel
