#include "hierarchyproperties.h"

namespace {

// NaN differs from everything, itself included, so a NaN scale always propagates.
bool differs(double a, double b)
{
    return !(a == b);
}

} // namespace

HierarchyProperties::HierarchyProperties(QObject *parent)
    : zel::AttachedPropagator(parent)
{
    initialize();
}

HierarchyProperties::~HierarchyProperties() = default;

HierarchyProperties *HierarchyProperties::qmlAttachedProperties(QObject *object)
{
    return new HierarchyProperties(object);
}

void HierarchyProperties::setScale(double scale)
{
    m_explicitScale = true;
    if (!differs(scale, m_scale))
        return;
    m_scale = scale;
    propagateScale();
    emit scaleChanged();
}

void HierarchyProperties::resetScale()
{
    if (!m_explicitScale)
        return;
    m_explicitScale = false;
    auto *parent = qobject_cast<HierarchyProperties *>(attachedParent());
    inheritScale(parent ? parent->m_scale : 1.0);
}

void HierarchyProperties::attachedParentChange(zel::AttachedPropagator *newParent,
                                               zel::AttachedPropagator *)
{
    auto *parent = qobject_cast<HierarchyProperties *>(newParent);
    if (parent && !m_explicitScale)
        inheritScale(parent->m_scale);
}

void HierarchyProperties::inheritScale(double scale)
{
    if (m_explicitScale || !differs(scale, m_scale))
        return;
    m_scale = scale;
    propagateScale();
    emit scaleChanged();
}

// Children are notified before their parent: each one's subtree has its value when its own
// scaleChanged goes out, so a binding that reads below sees a settled tree.
void HierarchyProperties::propagateScale()
{
    const QList<zel::AttachedPropagator *> children = attachedChildren();
    for (zel::AttachedPropagator *c : children) {
        auto *child = qobject_cast<HierarchyProperties *>(c);
        if (!child || child->m_explicitScale || !differs(child->m_scale, m_scale))
            continue;
        child->m_scale = m_scale;
        child->propagateScale();
        emit child->scaleChanged();
    }
}
