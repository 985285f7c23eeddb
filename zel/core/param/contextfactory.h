#pragma once

#include "zel_core_export.h"

#include "zel/serialize/objectfactoryregistry.h"

#include <QPointer>

namespace zel {

class Context;

// The object factory of the classes that are made with the parameter context as their one
// collaborator: it calls the class's invokable constructor (QObject *parent, zel::Context *).
// Registered per context; it leaves its registry when the context is destroyed, so a later
// JSON pass never hands out a dangling context.
class ZEL_CORE_EXPORT ContextObjectFactory final : public ObjectFactory
{
public:
    explicit ContextObjectFactory(Context *context);
    QObject *create(const QMetaObject *metaObject, QObject *parent) override;

private:
    QPointer<Context> m_context;
    ConstructorCache m_constructors { "QObject*", "zel::Context*" };
};

// Installs a ContextObjectFactory for `metaObject` (and its subclasses) in the context's object
// factory registry; nothing when the context has no registry.
ZEL_CORE_EXPORT void registerContextFactory(Context *context, const QMetaObject *metaObject);

} // namespace zel
