#include "alignmentgroup.h"

#include <QTimer>

#include <algorithm>

AlignmentGroup::AlignmentGroup(QObject *parent)
    : zel::AttachedPropagator(parent)
{
    initialize();
}

AlignmentGroup::~AlignmentGroup() = default;

AlignmentGroup *AlignmentGroup::qmlAttachedProperties(QObject *object)
{
    return new AlignmentGroup(object);
}

void AlignmentGroup::setMarginMax(double marginMax)
{
    if (m_marginMax == marginMax)
        return;
    m_marginMax = marginMax;
    emit marginMaxChanged();
    scheduleRootUpdate(this);
}

void AlignmentGroup::setMarginMin(double marginMin)
{
    if (m_marginMin == marginMin)
        return;
    m_marginMin = marginMin;
    emit marginMinChanged();
    scheduleRootUpdate(this);
}

void AlignmentGroup::setPreferredMargin(double preferredMargin)
{
    if (m_preferredMargin == preferredMargin)
        return;
    const double old = margin();
    m_preferredMargin = preferredMargin;
    emit preferredMarginChanged();
    scheduleRootUpdate(this);
    if (margin() != old)
        emit marginChanged();
}

void AlignmentGroup::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
    scheduleRootUpdate(this);
}

AlignmentGroup *AlignmentGroup::parentGroup() const
{
    return qobject_cast<AlignmentGroup *>(attachedParent());
}

// A form of many labels binding their implicit widths changes many preferred margins in one
// pass; each root recomputes once, on a later pass, and the queued call dies with the root.
void AlignmentGroup::scheduleRootUpdate(AlignmentGroup *group)
{
    while (group && !group->isRoot())
        group = group->parentGroup();
    if (!group || group->m_updatePending)
        return;
    group->m_updatePending = true;
    QTimer::singleShot(0, group, &AlignmentGroup::updateRootMargin);
}

void AlignmentGroup::updateRootMargin()
{
    m_updatePending = false;
    double value = 0;
    switch (m_mode) {
    case Inherited:
        return;
    case Grouped:
        // The minimum last: marginMin wins over a smaller marginMax.
        value = std::max(m_marginMin, std::min(largestMemberMargin(), m_marginMax));
        break;
    case Disabled:
        value = 0;
        break;
    }
    if (value == m_groupMargin)
        return;
    m_groupMargin = value;
    propagateMargin();
    emit marginChanged();
}

// A nested root contributes its own preferred margin only: its members align to it, not here.
double AlignmentGroup::memberMargin() const
{
    if (isRoot())
        return m_preferredMargin;
    return std::max(largestMemberMargin(), m_preferredMargin);
}

double AlignmentGroup::largestMemberMargin() const
{
    double largest = 0;
    const QList<zel::AttachedPropagator *> children = attachedChildren();
    for (zel::AttachedPropagator *c : children) {
        if (auto *child = qobject_cast<AlignmentGroup *>(c))
            largest = std::max(largest, child->memberMargin());
    }
    return largest;
}

void AlignmentGroup::propagateMargin()
{
    const QList<zel::AttachedPropagator *> children = attachedChildren();
    for (zel::AttachedPropagator *c : children) {
        auto *child = qobject_cast<AlignmentGroup *>(c);
        if (child && !child->isRoot())
            child->inheritMargin(m_groupMargin);
    }
}

void AlignmentGroup::inheritMargin(double margin)
{
    if (isRoot() || m_groupMargin == margin)
        return;
    const double old = this->margin();
    m_groupMargin = margin;
    propagateMargin();
    if (this->margin() != old)
        emit marginChanged();
}

void AlignmentGroup::attachedParentChange(zel::AttachedPropagator *newParent,
                                          zel::AttachedPropagator *oldParent)
{
    if (auto *old = qobject_cast<AlignmentGroup *>(oldParent))
        scheduleRootUpdate(old);
    auto *parent = qobject_cast<AlignmentGroup *>(newParent);
    if (!parent)
        return;
    scheduleRootUpdate(parent);
    // The parent's margin, not its raw group value: a label under a plain container starts
    // from that container's own width when no group value comes down.
    inheritMargin(parent->margin());
}
