#include "zel/serialize/constructorcache.h"

#include <QtCore/QObject>

namespace zel {

ConstructorCache::ConstructorCache(std::initializer_list<const char *> typeNames)
{
    m_arguments.append('(');
    for (const char *name : typeNames) {
        if (m_arguments.size() > 1)
            m_arguments.append(',');
        m_arguments.append(name);
    }
    m_arguments.append(')');
}

int ConstructorCache::constructorIndex(const QMetaObject *metaObject)
{
    if (const auto it = m_indices.constFind(metaObject); it != m_indices.cend())
        return it.value();
    if (!metaObject->inherits(&QObject::staticMetaObject)) {
        // Not kept: newInstance says this on every call.
        qWarning("QMetaObject::newInstance: type %s does not inherit QObject",
                 metaObject->className());
        return -1;
    }
    // The same search as newInstance: the unqualified class name, the signature as given,
    // then normalised.
    QByteArray signature = metaObject->className();
    if (const qsizetype colon = signature.lastIndexOf(':'); colon != -1)
        signature.remove(0, colon + 1);
    signature.append(m_arguments);
    int index = metaObject->indexOfConstructor(signature.constData());
    if (index < 0)
        index = metaObject->indexOfConstructor(
                QMetaObject::normalizedSignature(signature.constData()).constData());
    m_indices.insert(metaObject, index);
    return index;
}

bool ConstructorCache::constructWith(const QMetaObject *metaObject, void **argv)
{
    if (!metaObject)
        return false;
    const int index = constructorIndex(metaObject);
    if (index < 0)
        return false;
    // Negative when the class's static metacall ran (and constructed), as in newInstance.
    return metaObject->static_metacall(QMetaObject::CreateInstance, index, argv) < 0;
}

} // namespace zel
