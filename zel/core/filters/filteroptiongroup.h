#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

namespace zel {

// Makes boolean parameters mutually exclusive, like radio buttons: every member parameter
// carries one of these filters with the same `groupName`, and a true written through one member
// makes every other member of the group write false to its own device (through its chain's
// deferred inverse update). Groups are found by name across the whole program, in a process-wide
// registry that is never destroyed, so members destroyed late at exit can still leave it.
// Values pass through otherwise. GUI thread only.
class ZEL_CORE_EXPORT FilterOptionGroup : public Filter
{
    Q_OBJECT
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName NOTIFY groupNameChanged)

public:
    Q_INVOKABLE FilterOptionGroup(QObject *parent, zel::Context *context);
    ~FilterOptionGroup() override;

    QString groupName() const { return m_groupName; }
    void setGroupName(const QString &groupName);

    // The members of a group in the order in which they joined (for inspection and tests).
    static QList<FilterOptionGroup *> members(const QString &groupName);

    using Filter::filterInverse;
    QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage) override;

signals:
    void groupNameChanged();

private:
    QString m_groupName;
    bool m_cleared = false;
};

} // namespace zel
