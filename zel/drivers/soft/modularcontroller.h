#pragma once

#include "zel_drivers_export.h"

#include "zel/core/control/controller.h"
#include "zel/core/filters/pidcontroller.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/objectlistmodel.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Context;
class ModularController;

// What every stage of a modular controller sees on one loop: the current values of the
// controller's roles (0 for a missing one) and the loop period in seconds.
struct ZEL_DRIVERS_EXPORT ControlStageInput
{
    double input = 0;
    double output = 0;
    double setpoint = 0;
    double dt = 0;
};

// One term of a modular controller's output: compute() returns the stage's contribution for
// one loop. Implemented by QObjects that live in a controller's stage list.
class ZEL_DRIVERS_EXPORT ControlStage
{
public:
    virtual double compute(const ControlStageInput &input) = 0;

protected:
    ~ControlStage() = default;
};

} // namespace zel

#define ZelControlStage_iid "zel.ControlStage"
Q_DECLARE_INTERFACE(zel::ControlStage, ZelControlStage_iid)

namespace zel {

// A PID term: the input is the measurement and the setpoint the PID's setpoint; the PID keeps
// its integral and filter state from loop to loop, and across state changes of the controller.
// Owned by the stage list of its controller. GUI thread only.
class ZEL_DRIVERS_EXPORT ControlStagePID : public PIDController, public ControlStage
{
    Q_OBJECT
    Q_INTERFACES(zel::ControlStage)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")

public:
    Q_INVOKABLE ControlStagePID(QObject *parent, zel::Context *context);

    double compute(const ControlStageInput &input) override;
};

// A feed-forward term: a script expression, compiled as a function without arguments in the
// script engine of the controller whose stage list holds the stage, and called on every loop.
// Text that does not compile contributes 0. A stage not yet in a controller keeps its text and
// compiles it once it is placed. Owned by the stage list. GUI thread only.
class ZEL_DRIVERS_EXPORT ControlStageFeedForward : public QObject,
                                                   public ControlStage,
                                                   public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::ControlStage zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString expression READ expression WRITE setExpression NOTIFY expressionChanged)

public:
    Q_INVOKABLE explicit ControlStageFeedForward(QObject *parent = nullptr);

    QString expression() const { return m_expression; }
    void setExpression(const QString &expression);

    double compute(const ControlStageInput &input) override;

    // The controller whose stage list holds this stage, or null.
    ModularController *modularController() const;
    // Compiles the text in the controller's engine unless that was done for this text and
    // controller already; nothing while the stage sits in no controller.
    void compile();

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void expressionChanged();

private:
    QString m_expression;
    QJSValue m_compiled;
    // The controller the current text was compiled for; null: not compiled yet.
    const ModularController *m_compiledFor = nullptr;
};

// A controller whose output is the sum of an ordered list of control stages. Its loop timer
// (200 ms) runs from construction to destruction: in `Setpoint` a tick reads the input and
// writes the stages' sum to the output, in `Safe` it writes 0 on every tick, in `Idle` it does
// nothing. Reads files of the older single-expression feed-forward controller as one
// feed-forward stage. Owns its stages; owned by its device-tree group. GUI thread only.
class ZEL_DRIVERS_EXPORT ModularController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_PROPERTY(zel::ObjectListModel *stages READ stages CONSTANT)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)

public:
    Q_INVOKABLE ModularController(QObject *parent, zel::Context *context);
    ~ModularController() override;

    ObjectListModel *stages() { return &m_stages; }
    int interval() const { return m_interval; }
    // A non-positive interval stops the loop (a zero-interval timer would spin).
    void setInterval(int interval);

    // The loop timer; exposed so that owners and tests can see and drive it.
    const QTimer &loopTimer() const { return m_timer; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void expressionChanged();
    void intervalChanged();

private slots:
    void tick();

private:
    void evaluateStages();

    QTimer m_timer;
    int m_interval = 200;
    ObjectListModel m_stages;
};

} // namespace zel
