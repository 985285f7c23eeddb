#pragma once

#include "app_components_export.h"

#include "zel/propagator/attachedpropagator.h"

#include <QtQml/qqml.h>

// Lines up the label column of form-like views. Each label publishes the width it would like
// (`preferredMargin`) and takes `margin` as its width; a container in mode Grouped computes one
// margin for every label below it (the widest, clamped to `marginMin` and `marginMax`), one in
// mode Disabled hands down 0 so that each label keeps its own width. Recomputation is queued
// per root, once per event-loop pass. Attached to (and owned by) the object that uses it; GUI
// thread only.
class APP_COMPONENTS_EXPORT AlignmentGroup : public zel::AttachedPropagator
{
    Q_OBJECT
    Q_PROPERTY(double margin READ margin NOTIFY marginChanged FINAL)
    Q_PROPERTY(double marginMax READ marginMax WRITE setMarginMax NOTIFY marginMaxChanged FINAL)
    Q_PROPERTY(double marginMin READ marginMin WRITE setMarginMin NOTIFY marginMinChanged FINAL)
    Q_PROPERTY(double preferredMargin READ preferredMargin WRITE setPreferredMargin NOTIFY
                   preferredMarginChanged FINAL)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged FINAL)
    QML_ELEMENT
    QML_UNCREATABLE("")
    QML_ATTACHED(AlignmentGroup)

public:
    enum Mode {
        Inherited = 0, // member of the nearest root above
        Grouped = 1, // root that computes the margin of its members
        Disabled = 2, // root that hands down 0
    };
    Q_ENUM(Mode)

    explicit AlignmentGroup(QObject *parent = nullptr);
    ~AlignmentGroup() override;

    static AlignmentGroup *qmlAttachedProperties(QObject *object);

    double margin() const { return m_groupMargin != 0 ? m_groupMargin : m_preferredMargin; }
    double marginMax() const { return m_marginMax; }
    void setMarginMax(double marginMax);
    double marginMin() const { return m_marginMin; }
    void setMarginMin(double marginMin);
    double preferredMargin() const { return m_preferredMargin; }
    void setPreferredMargin(double preferredMargin);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);

    bool isRoot() const { return m_mode != Inherited; }

signals:
    void marginChanged();
    void marginMaxChanged();
    void marginMinChanged();
    void preferredMarginChanged();
    void modeChanged();

protected:
    void attachedParentChange(zel::AttachedPropagator *newParent,
                              zel::AttachedPropagator *oldParent) override;

private slots:
    void updateRootMargin();

private:
    static void scheduleRootUpdate(AlignmentGroup *group);
    double largestMemberMargin() const;
    double memberMargin() const;
    void propagateMargin();
    void inheritMargin(double margin);
    AlignmentGroup *parentGroup() const;

    double m_groupMargin = 0;
    double m_marginMax = 1e99;
    double m_marginMin = 0;
    double m_preferredMargin = 0;
    Mode m_mode = Inherited;
    bool m_updatePending = false;
};
