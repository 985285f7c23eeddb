#pragma once

#include "zel_core_export.h"

#include "zel/core/control/controller.h"

#include <QList>
#include <QMultiMap>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The parameter component (CID_ControllerList) that keeps, for its parameter, the controllers
// that use it, by role; within one role the most recently added comes first. It follows the
// state of those controllers and offers it to views: the roles in which an active controller
// uses the parameter, one label per entry ("in", "out", "sp", "acc", "limit"; bold while that
// controller is active) and whether a controller that measures with the parameter is at its
// setpoint. Created on demand through its component factory with the parameter as QObject
// parent; controllers add and remove their entries as their role parameters change. Does not
// own the controllers. GUI thread only.
class ZEL_CORE_EXPORT ControllerList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("C++")
    Q_PROPERTY(QList<zel::Controller::Role> activeRoles READ activeRoles NOTIFY activeRolesChanged)
    Q_PROPERTY(QStringList stateString READ stateString NOTIFY stateStringChanged)
    Q_PROPERTY(bool controlledAtSetpoint READ controlledAtSetpoint NOTIFY
                       controlledAtSetpointChanged)

public:
    explicit ControllerList(QObject *parent = nullptr);
    ~ControllerList() override;

    const QMultiMap<Controller::Role, Controller *> &entries() const { return m_entries; }
    // Adds or removes one entry and follows the controller's state while it has entries here.
    void addEntry(Controller::Role role, Controller *controller);
    void removeEntry(Controller::Role role, Controller *controller);

    QList<Controller::Role> activeRoles() const { return m_activeRoles; }
    QStringList stateString() const { return m_stateString; }
    bool controlledAtSetpoint() const { return m_controlledAtSetpoint; }

    // The enabled controller that controls the parameter by its setpoint (newest first), else
    // the one that measures with it; null when there is none.
    Q_INVOKABLE zel::Controller *controller() const;

signals:
    void activeRolesChanged();
    void stateStringChanged();
    void controlledAtSetpointChanged();

private slots:
    void stateChangeHandler();

private:
    QMultiMap<Controller::Role, Controller *> m_entries;
    QList<Controller::Role> m_activeRoles;
    QStringList m_stateString;
    bool m_controlledAtSetpoint = false;
};

} // namespace zel
