/*
 * Ties object creation by meta-type to one context: registerContextFactory() stores a factory
 * under the class's type id, and create() passes the context to the constructor.
 */
#include "zel/core/param/contextfactory.h"

#include "zel/core/param/context.h"

namespace zel {

ContextObjectFactory::ContextObjectFactory(Context *context)
    : m_context(context)
{
}

QObject *ContextObjectFactory::create(const QMetaObject *metaObject, QObject *parent)
{
    // The guarded pointer reads null once the context is destroyed, and creation then yields null.
    if (!metaObject || !m_context)
        return nullptr;
    // The constructor is matched by the argument type names moc stored.
    return m_constructors.construct(metaObject, parent, m_context.data());
}

void registerContextFactory(Context *context, const QMetaObject *metaObject)
{
    if (!context || !metaObject)
        return;
    const QPointer<ObjectFactoryRegistry> registry = context->objectFactoryRegistry();
    if (!registry)
        return;
    const int id = metaObject->metaType().id();
    auto *factory = new ContextObjectFactory(context);
    registry->registerFactory(id, factory);
    QObject::connect(context, &QObject::destroyed, registry.data(), [registry, id, factory] {
        if (!registry)
            return;
        // Unregistering comes before the delete, so that the registry does not keep a pointer to a
        // freed factory.
        registry->unregisterFactory(id, factory);
        delete factory;
    });
}

} // namespace zel
