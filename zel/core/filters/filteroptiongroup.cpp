#include "zel/core/filters/filteroptiongroup.h"

#include "zel/serialize/jsontypemapper.h"

#include <QHash>
#include <QList>
#include <QPointer>

namespace zel {

namespace {

    const JsonTypeRegistration<FilterOptionGroup> s_type(QStringLiteral("zel::FilterOptionGroup"));

    using GroupRegistry = QHash<QString, QList<FilterOptionGroup *>>;

    // Deliberately leaked: filters owned by objects that die after static destruction must still
    // find it when they leave their group.
    GroupRegistry &registry()
    {
        static auto *groups = new GroupRegistry;
        return *groups;
    }

    void leave(const QString &name, FilterOptionGroup *filter)
    {
        GroupRegistry &groups = registry();
        const auto it = groups.find(name);
        if (it == groups.end())
            return;
        it->removeAll(filter);
        if (it->isEmpty())
            groups.erase(it);
    }

} // namespace

FilterOptionGroup::FilterOptionGroup(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

FilterOptionGroup::~FilterOptionGroup()
{
    if (!m_groupName.isEmpty())
        leave(m_groupName, this);
}

void FilterOptionGroup::setGroupName(const QString &groupName)
{
    if (m_groupName == groupName)
        return;
    if (!m_groupName.isEmpty())
        leave(m_groupName, this);
    m_groupName = groupName;
    if (!m_groupName.isEmpty())
        registry()[m_groupName].append(this);
    emit groupNameChanged();
}

QList<FilterOptionGroup *> FilterOptionGroup::members(const QString &groupName)
{
    return registry().value(groupName);
}

QVariant FilterOptionGroup::filterInverse(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    if (m_cleared) {
        m_cleared = false;
        return false;
    }
    if (value.toBool() && !m_groupName.isEmpty()) {
        // Guarded copies: a member's reaction to the signal must neither disturb the walk nor
        // leave it holding a deleted member.
        QList<QPointer<FilterOptionGroup>> others;
        for (FilterOptionGroup *member : registry().value(m_groupName))
            others.append(member);
        for (const QPointer<FilterOptionGroup> &other : others) {
            if (!other || other == this)
                continue;
            other->m_cleared = true;
            emit other->triggerInverseFilter();
        }
    }
    return value;
}

} // namespace zel
