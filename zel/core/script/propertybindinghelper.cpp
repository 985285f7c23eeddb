/*
 * Lets QML reach an object's binding list: list() casts to PropertyBindingListTrait, so an object
 * that does not implement that interface, or a null one, gives null.
 */
#include "zel/core/script/propertybindinghelper.h"

#include "zel/core/script/propertybindinglist.h"

namespace zel {

PropertyBindingHelper::PropertyBindingHelper(QObject *parent)
    : QObject(parent)
{
}

PropertyBindingHelper *PropertyBindingHelper::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(engine)
    Q_UNUSED(scriptEngine)
    return new PropertyBindingHelper(nullptr);
}

PropertyBindingList *PropertyBindingHelper::list(QObject *obj) const
{
    auto *trait = qobject_cast<PropertyBindingListTrait *>(obj);
    return trait ? trait->propertyBindingList() : nullptr;
}

} // namespace zel
