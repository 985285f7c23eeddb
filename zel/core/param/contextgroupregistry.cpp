/*
 * Resolves groups purely from QObject parents, so the answers follow an object as it is moved,
 * with nothing to update.
 */
#include "zel/core/param/contextgroupregistry.h"

#include "zel/core/param/contextgroup.h"
#include "zel/serialize/qmlsingletonstack.h"

namespace zel {

ContextGroupRegistry::ContextGroupRegistry(QObject *parent)
    : QObject(parent)
{
}

ContextGroupRegistry *ContextGroupRegistry::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(scriptEngine)
    auto *registry = new ContextGroupRegistry(nullptr);
    QmlSingletonStack::get(engine)->push(registry);
    return registry;
}

ContextGroup *ContextGroupRegistry::findGroupOf(QObject *o)
{
    if (!o || !o->parent())
        return nullptr;
    // The grandparent may be null or another kind of object; the cast gives null for both.
    return qobject_cast<ContextGroup *>(o->parent()->parent());
}

ContextGroup *ContextGroupRegistry::findRootGroupOf(QObject *o)
{
    ContextGroup *group = findGroupOf(o);
    if (!group || !group->parent())
        return group;
    // For a device in C, with C in B and B in A, this returns B, not A. If C has no group above
    // it, the result is C itself.
    if (ContextGroup *above = findGroupOf(group))
        return above;
    return group;
}

} // namespace zel
