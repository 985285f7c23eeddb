/*
 * Maps class metatype ids to factories and finds the one that serves a class. Lookup and dump both
 * walk from this registry along the parentRegistry chain, which is held by plain pointers, so a
 * parent must outlive its children's use of it. Registered factories are deleted with the
 * registry.
 */
#include "zel/serialize/objectfactoryregistry.h"

#include <QtCore/QDebug>
#include <QtCore/QSet>

namespace zel {

ObjectFactory::~ObjectFactory() = default;

ObjectFactoryRegistry::ObjectFactoryRegistry(QObject *parent, ObjectFactoryRegistry *parentRegistry)
    : QObject(parent), m_parentRegistry(parentRegistry)
{
}

ObjectFactoryRegistry::~ObjectFactoryRegistry()
{
    // One factory may sit under several ids (or twice under one); delete it once.
    QSet<ObjectFactory *> owned;
    for (ObjectFactory *factory : std::as_const(m_factories))
        owned.insert(factory);
    m_factories.clear();
    qDeleteAll(owned);
}

void ObjectFactoryRegistry::registerFactory(int metaTypeId, ObjectFactory *factory)
{
    // QMultiHash::insert puts the new value in front of the older ones for the key.
    m_factories.insert(metaTypeId, factory);
}

void ObjectFactoryRegistry::unregisterFactory(int metaTypeId, ObjectFactory *factory)
{
    // Entries under other ids stay, and the destructor deletes the factory while one remains.
    m_factories.remove(metaTypeId, factory);
}

ObjectFactory *ObjectFactoryRegistry::findFactory(const QMetaObject *metaObject) const
{
    // All superclasses are tried before the parent registry: a local factory for a base class
    // beats the parent's factory for the exact class.
    for (const ObjectFactoryRegistry *registry = this; registry;
         registry = registry->m_parentRegistry) {
        for (const QMetaObject *mo = metaObject; mo; mo = mo->superClass()) {
            const QMetaType type = mo->metaType();
            if (!type.isValid())
                continue;
            // Finds the newest entry only; if that is null, older ones are ignored and the
            // superclass is next.
            const auto it = registry->m_factories.constFind(type.id());
            if (it != registry->m_factories.cend() && it.value())
                return it.value();
        }
    }
    return nullptr;
}

void ObjectFactoryRegistry::dump() const
{
    for (const ObjectFactoryRegistry *registry = this; registry;
         registry = registry->m_parentRegistry) {
        qDebug() << registry << "Factories:";
        for (auto it = registry->m_factories.cbegin(); it != registry->m_factories.cend(); ++it) {
            const QMetaType type(it.key());
            if (const QMetaObject *mo = type.metaObject())
                qDebug() << mo->className();
            else
                qDebug() << type.name();
        }
    }
}

} // namespace zel
