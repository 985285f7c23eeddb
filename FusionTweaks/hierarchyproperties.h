#pragma once

#include "fusiontweaks_export.h"

#include "zel/propagator/attachedpropagator.h"

#include <QtQml/qqml.h>

// Carries one number, `scale`, down the tree of items, popups and windows: a container sets it,
// and every object below that uses the attached property inherits it unless it sets its own.
// Nothing is scaled here; views and the style's text controls read the value. Attached to (and
// owned by) the object that uses it; GUI thread only.
class FUSIONTWEAKS_EXPORT HierarchyProperties : public zel::AttachedPropagator
{
    Q_OBJECT
    Q_PROPERTY(double scale READ scale WRITE setScale RESET resetScale NOTIFY scaleChanged FINAL)
    QML_ELEMENT
    QML_UNCREATABLE("")
    QML_ATTACHED(HierarchyProperties)

public:
    explicit HierarchyProperties(QObject *parent = nullptr);
    ~HierarchyProperties() override;

    static HierarchyProperties *qmlAttachedProperties(QObject *object);

    double scale() const { return m_scale; }
    void setScale(double scale);
    void resetScale();

signals:
    void scaleChanged();

protected:
    void attachedParentChange(zel::AttachedPropagator *newParent,
                              zel::AttachedPropagator *oldParent) override;

private:
    void inheritScale(double scale);
    void propagateScale();

    double m_scale = 1.0;
    bool m_explicitScale = false;
};
