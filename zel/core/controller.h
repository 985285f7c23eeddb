#pragma once

#include "zel/core/valuesource.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Context;
class Parameter;

// A controller acting on parameters: it reads an input, compares it with a setpoint and drives
// an output. Registered with its Context for its whole life. Each role parameter knows the
// controllers that use it through its ControllerList component. Leaving `Idle` takes over the
// output as its active value source (which in turn puts the controllers whose setpoint that
// output is into control: cascades); returning to `Idle` gives it up. The owning device or
// software controller implements the control law. Not owned by the context; GUI thread only.
class Controller : public QObject, public ValueSource
{
    Q_OBJECT
    Q_INTERFACES(zel::ValueSource)
    QML_ELEMENT
    QML_UNCREATABLE("C++ Only")
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(zel::Parameter *setpoint READ setpoint WRITE setSetpoint NOTIFY setpointChanged)
    Q_PROPERTY(zel::Parameter *input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(zel::Parameter *output READ output WRITE setOutput NOTIFY outputChanged)
    Q_MOC_INCLUDE("zel/core/parameter.h")

public:
    enum State { Idle = 0, Setpoint = 1, Safe = 2 };
    Q_ENUM(State)
    enum Role { InputRole = 0, OutputRole = 1, SetpointRole = 2, AccumulatorRole = 3, LimitRole = 4 };
    Q_ENUM(Role)
    enum Store { StoreNone = 0, StoreSetpoint = 1, StoreInput = 2, StoreOutput = 4, StoreAll = 7 };
    Q_DECLARE_FLAGS(StoreFlags, Store)
    Q_FLAG(StoreFlags)

    Controller(QObject *parent, StoreFlags storeFlags, Context *context);
    ~Controller() override;

    Context *context() const { return m_context; }
    StoreFlags storeFlags() const { return m_storeFlags; }

    State state() const { return m_state; }
    void setState(State state);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    Parameter *input() const { return m_roles[InputRole]; }
    void setInput(Parameter *parameter) { setRoleParameter(InputRole, parameter); }
    Parameter *output() const { return m_roles[OutputRole]; }
    void setOutput(Parameter *parameter) { setRoleParameter(OutputRole, parameter); }
    Parameter *setpoint() const { return m_roles[SetpointRole]; }
    void setSetpoint(Parameter *parameter) { setRoleParameter(SetpointRole, parameter); }

    // ValueSource: the output parameter hands control over and takes it back.
    void activate() override;
    void deactivate() override;

signals:
    void enabledChanged();
    void stateChanged();
    void inputChanged();
    void outputChanged();
    void setpointChanged();

private:
    void setRoleParameter(Role role, Parameter *parameter);
    void emitRoleChanged(Role role);

    bool m_switchingSource = false;
    Context *const m_context;
    State m_state = Idle;
    bool m_enabled = true;
    const StoreFlags m_storeFlags;
    Parameter *m_roles[3] = {nullptr, nullptr, nullptr};
    QMetaObject::Connection m_roleDestroyed[3];
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Controller::StoreFlags)

} // namespace zel
