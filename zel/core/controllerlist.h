#pragma once

#include "zel/core/controller.h"

#include <QMultiMap>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The parameter component (CID_ControllerList) that keeps, for its parameter, the controllers
// that use it, by role; within one role the most recently added comes first. Created on demand
// through ControllerListFactory with the parameter as QObject parent; controllers add and
// remove their entries as their role parameters change. Does not own the controllers.
// GUI thread only.
class ControllerList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("C++")

public:
    explicit ControllerList(QObject *parent = nullptr);
    ~ControllerList() override;

    const QMultiMap<Controller::Role, Controller *> &entries() const { return m_entries; }
    void addEntry(Controller::Role role, Controller *controller);
    void removeEntry(Controller::Role role, Controller *controller);

    // The enabled controller that controls the parameter by its setpoint (newest first), else
    // the one that measures with it; null when there is none.
    Q_INVOKABLE zel::Controller *controller() const;

private:
    QMultiMap<Controller::Role, Controller *> m_entries;
};

} // namespace zel
