#pragma once

#include "zel_core_export.h"

#include <QJsonObject>
#include <QMetaType>
#include <QPointer>
#include <QString>

namespace zel {

class ContextGroup;

// What scripts hold of a ContextGroup: a guarded pointer, so a script that keeps the value after
// the group was deleted reaches nothing. A value type; made by ContextGroup::toScriptValue.
class ZEL_CORE_EXPORT SContextGroup
{
    Q_GADGET

public:
    SContextGroup() = default;
    explicit SContextGroup(ContextGroup *group);

    ContextGroup *group() const { return m_group; }

    // Deletes every child of the group.
    Q_INVOKABLE void clear();
    // Makes an object from `json` (of the type its "@type" names, else of `typeHint`) through
    // the group's factories and appends it to the group; adds nothing when that fails.
    Q_INVOKABLE void create(const QString &typeHint, const QJsonObject &json);

private:
    QPointer<ContextGroup> m_group;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::SContextGroup)
