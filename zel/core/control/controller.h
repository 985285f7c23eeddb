#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/pidcontroller.h"
#include "zel/core/param/propertybindinglisttrait.h"
#include "zel/core/param/valuesource.h"
#include "zel/net/netmsgreceiver.h"
#include "zel/serialize/jsonserializable.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Context;
class Parameter;

// The control loop of a device: it reads an input, compares it with a setpoint and drives an
// output, optionally with an accumulator and its limit for batch dosing. Each role parameter
// knows the controllers that use it through its ControllerList component. Leaving `Idle` takes
// over the output as its active value source, which in turn puts the controllers whose
// setpoint that output is into `Setpoint` (cascades); returning to `Idle` gives it up. The
// control law belongs to the owning device; the controller's own PID is used only by its
// simulation, which stands in for a plant (every 200 ms while `simEnabled`).
//
// Owned by its device (QObject parent); registered with its Context from construction to
// destruction. The role parameters are not owned. `storeFlags` chooses which roles its JSON
// holds; `state` is never stored. Mirrored between instances by its "@id": its state travels as
// {"state": n}, a client's choice goes to the server as the object command "setState" with
// "state", and the server's state, taken or not, comes back. Its settings can carry property bindings and property
// parameters (PropertyBindingList, made on first request). GUI thread only.
class ZEL_CORE_EXPORT Controller : public QObject,
                                   public ValueSource,
                                   public JsonSerializable,
                                   public PropertyBindingListTrait,
                                   public PropertyParameterMapProvider,
                                   public NetMsgReceiver
{
    Q_OBJECT
    Q_INTERFACES(zel::ValueSource zel::JsonSerializable zel::PropertyBindingListTrait
                         zel::PropertyParameterMapProvider zel::NetMsgReceiver)
    QML_ELEMENT
    QML_UNCREATABLE("C++ Only")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(AccumulatorMode accumulatorMode READ accumulatorMode WRITE setAccumulatorMode NOTIFY
                       accumulatorModeChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool batchControlEnabled READ batchControlEnabled WRITE setBatchControlEnabled NOTIFY
                       batchControlEnabledChanged)
    Q_PROPERTY(zel::Parameter *setpoint READ setpoint WRITE setSetpoint NOTIFY setpointChanged)
    Q_PROPERTY(zel::Parameter *input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(zel::Parameter *output READ output WRITE setOutput NOTIFY outputChanged)
    Q_PROPERTY(zel::Parameter *accumulatorLimit READ accumulatorLimit WRITE setAccumulatorLimit
                       NOTIFY accumulatorLimitChanged)
    Q_PROPERTY(zel::Parameter *accumulator READ accumulator WRITE setAccumulator NOTIFY
                       accumulatorChanged)
    Q_PROPERTY(bool batchLimitReached READ batchLimitReached NOTIFY batchLimitReachedChanged)
    Q_PROPERTY(bool simEnabled READ simEnabled WRITE setSimEnabled NOTIFY simEnabledChanged)
    Q_PROPERTY(QString simExpression READ simExpression WRITE setSimExpression NOTIFY
                       simExpressionChanged)
    Q_PROPERTY(double simSystemRcTime READ simSystemRcTime WRITE setSimSystemRcTime NOTIFY
                       simSystemRcTimeChanged)
    Q_PROPERTY(zel::PIDController *simPIDController READ simPIDController CONSTANT)

public:
    // Int-based as well: a client's script or window may name a state no enumerator names,
    // which goes to the server to be refused there, and holding it must stay defined behaviour.
    enum State : int { Idle = 0, Setpoint = 1, Safe = 2 };
    Q_ENUM(State)
    // Int-based: a script or a stored project can write a mode no enumerator names, and holding
    // it must stay defined behaviour.
    enum AccumulatorMode : int { Off = 0, Continuous = 1, UpToLimit = 2 };
    Q_ENUM(AccumulatorMode)
    enum Role { InputRole = 0, OutputRole = 1, SetpointRole = 2, AccumulatorRole = 3, LimitRole = 4 };
    Q_ENUM(Role)
    enum Store { StoreNone = 0, StoreSetpoint = 1, StoreInput = 2, StoreOutput = 4, StoreAll = 7 };
    Q_DECLARE_FLAGS(StoreFlags, Store)
    Q_FLAG(StoreFlags)
    static constexpr int RoleCount = 5;

    Controller(QObject *parent, StoreFlags storeFlags, zel::Context *context);
    ~Controller() override;

    Context *context() const { return m_context; }
    StoreFlags storeFlags() const { return m_storeFlags; }

    State state() const { return m_state; }
    void setState(State state);
    AccumulatorMode accumulatorMode() const { return m_accumulatorMode; }
    void setAccumulatorMode(AccumulatorMode accumulatorMode);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool batchControlEnabled() const { return m_batchControlEnabled; }
    void setBatchControlEnabled(bool batchControlEnabled);
    bool batchLimitReached() const { return m_batchLimitReached; }
    // For drivers with batch control.
    void setBatchLimitReached(bool batchLimitReached);

    Parameter *roleParameter(Role role) const;
    void setRoleParameter(Role role, Parameter *parameter);
    Parameter *input() const { return m_roles[InputRole]; }
    void setInput(Parameter *parameter) { setRoleParameter(InputRole, parameter); }
    Parameter *output() const { return m_roles[OutputRole]; }
    void setOutput(Parameter *parameter) { setRoleParameter(OutputRole, parameter); }
    Parameter *setpoint() const { return m_roles[SetpointRole]; }
    void setSetpoint(Parameter *parameter) { setRoleParameter(SetpointRole, parameter); }
    Parameter *accumulator() const { return m_roles[AccumulatorRole]; }
    void setAccumulator(Parameter *parameter) { setRoleParameter(AccumulatorRole, parameter); }
    Parameter *accumulatorLimit() const { return m_roles[LimitRole]; }
    void setAccumulatorLimit(Parameter *parameter) { setRoleParameter(LimitRole, parameter); }

    bool simEnabled() const { return m_simEnabled; }
    void setSimEnabled(bool simEnabled);
    QString simExpression() const { return m_simExpression; }
    void setSimExpression(const QString &simExpression);
    double simSystemRcTime() const { return m_simSystemRcTime; }
    void setSimSystemRcTime(double simSystemRcTime);
    PIDController *simPIDController() { return &m_simPIDController; }
    // The simulation's timer (200 ms); exposed so that owners and tests can drive it.
    const QTimer &simTimer() const { return m_simTimer; }

    // Created on the first call, owned by this controller.
    PropertyBindingList *propertyBindingList() override;
    // A property of this controller now has a mirroring parameter: "state" and
    // "accumulatorMode" give it their enumeration's words.
    void parameterCreated(const QString &property, Parameter *parameter) override;

    // ValueSource: the output parameter hands control over and takes it back.
    void activate() override;
    void deactivate() override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    // NetMsgReceiver
    QString receiveMessage(Net *net, NetConnection *connection,
                           const QJsonObject &message) override;
    QJsonObject stateMessage() override;
    void applyStateMessage(const QJsonObject &state) override;

signals:
    void enabledChanged();
    void stateChanged();
    void inputChanged();
    void outputChanged();
    void setpointChanged();
    void accumulatorLimitChanged();
    void accumulatorChanged();
    void accumulatorModeChanged();
    void simExpressionChanged();
    void simEnabledChanged();
    void simSystemRcTimeChanged();
    void resetAccumulator();
    void batchControlEnabledChanged();
    void batchLimitReachedChanged();

private slots:
    void simStep();

private:
    void emitRoleChanged(Role role);
    void compileSimExpression();
    // Calls the compiled simulation expression into *value (its number); false when the call
    // was interrupted by the script time limit, which is then reported.
    bool callSimExpression(double *value);
    void warnSimInterrupted(int milliseconds);
    void applySimEnabled();

    bool m_switchingSource = false;
    Context *const m_context;
    PropertyBindingList *m_propertyBindingList = nullptr;
    State m_state = Idle;
    AccumulatorMode m_accumulatorMode = Continuous;
    bool m_enabled = true;
    bool m_batchControlEnabled = false;
    const StoreFlags m_storeFlags;
    Parameter *m_roles[RoleCount] = {};
    QMetaObject::Connection m_roleDestroyed[RoleCount];
    bool m_batchLimitReached = false;
    QString m_simExpression;
    QJSValue m_simFunction;
    // Reported the interruption already; cleared by a call that completes.
    bool m_simInterrupted = false;
    bool m_simEnabled = false;
    QTimer m_simTimer;
    PIDController m_simPIDController;
    double m_simSystemRcTime = 1.0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Controller::StoreFlags)

} // namespace zel
