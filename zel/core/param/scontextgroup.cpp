#include "zel/core/param/scontextgroup.h"

#include "zel/core/param/contextgroup.h"
#include "zel/serialize/jsoncontext.h"

namespace zel {

SContextGroup::SContextGroup(ContextGroup *group)
    : m_group(group)
{
}

void SContextGroup::clear()
{
    if (m_group)
        m_group->clear();
}

void SContextGroup::create(const QString &typeHint, const QJsonObject &json)
{
    if (!m_group || !m_group->factoryRegistry())
        return;
    JsonContext context(m_group->factoryRegistry());
    ObjectListModel *list = m_group->deviceTree();
    if (QObject *object = context.constructFromJson(typeHint, json, list))
        list->append(object);
}

} // namespace zel
