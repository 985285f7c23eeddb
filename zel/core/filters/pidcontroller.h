#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/singlepolefilter.h"
#include "zel/core/param/propertybindinglisttrait.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Context;

// The PID algorithm: holds a setpoint, a measurement and the tuning, and computes one `control`
// output per step(dt). It reads and writes no parameter and has no timer: its owner (a
// controller's simulation, a software PID controller, a control stage, QML or a script) copies
// measurement and setpoint in, calls step() with the elapsed seconds and takes `control` out.
//
// Beyond the textbook form: a filtered, rate-limited effective setpoint; derivative on the
// measurement through `kdFilter`; integration only while the output is inside its limits or
// coming back; feed-forward of the effective setpoint (ffA + ffB x + ffC x²); gains scaled by
// `stableGain` once the error stayed within `stableMaximumDeviation` for `stableMinimumTime`;
// and the setpoint threshold, at or below which (above, when inverted) the output is forced
// to 0. A step with a setpoint that is not finite changes nothing, so the next good sample
// continues from the state before it. Its properties can carry bindings and property
// parameters (PropertyBindingList, made on first request). Made through the object factory
// with the context; GUI thread only.
class ZEL_CORE_EXPORT PIDController : public QObject,
                                      public JsonSerializable,
                                      public PropertyBindingListTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::PropertyBindingListTrait)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")

    Q_PROPERTY(double measurement READ measurement WRITE setMeasurement NOTIFY measurementChanged)
    Q_PROPERTY(bool invert READ invert WRITE setInvert NOTIFY invertChanged)
    Q_PROPERTY(double setpoint READ setpoint WRITE setSetpoint NOTIFY setpointChanged)
    Q_PROPERTY(double setpointEffective READ setpointEffective NOTIFY setpointEffectiveChanged)
    Q_PROPERTY(double setpointFilterRcTime READ setpointFilterRcTime WRITE setSetpointFilterRcTime
                   NOTIFY setpointFilterRcTimeChanged)
    Q_PROPERTY(double setpointSlewRate READ setpointSlewRate WRITE setSetpointSlewRate NOTIFY
                   setpointSlewRateChanged)
    Q_PROPERTY(bool setpointThresholdEnabled READ setpointThresholdEnabled WRITE
                   setSetpointThresholdEnabled NOTIFY setpointThresholdEnabledChanged)
    Q_PROPERTY(double setpointThreshold READ setpointThreshold WRITE setSetpointThreshold NOTIFY
                   setpointThresholdChanged)
    Q_PROPERTY(double control READ control WRITE setControl NOTIFY controlChanged)
    Q_PROPERTY(double controlMaximum READ controlMaximum WRITE setControlMaximum NOTIFY
                   controlMaximumChanged)
    Q_PROPERTY(double controlMinimum READ controlMinimum WRITE setControlMinimum NOTIFY
                   controlMinimumChanged)
    Q_PROPERTY(double kp READ kp WRITE setKp NOTIFY kpChanged)
    Q_PROPERTY(double ki READ ki WRITE setKi NOTIFY kiChanged)
    Q_PROPERTY(double kd READ kd WRITE setKd NOTIFY kdChanged)
    Q_PROPERTY(double ffA READ ffA WRITE setFfA NOTIFY ffAChanged)
    Q_PROPERTY(double ffB READ ffB WRITE setFfB NOTIFY ffBChanged)
    Q_PROPERTY(double ffC READ ffC WRITE setFfC NOTIFY ffCChanged)
    Q_PROPERTY(zel::SinglePoleFilter *kdFilter READ kdFilter CONSTANT)
    Q_PROPERTY(bool stable READ stable NOTIFY stableChanged)
    Q_PROPERTY(double stableGain READ stableGain WRITE setStableGain NOTIFY stableGainChanged)
    Q_PROPERTY(double stableMaximumDeviation READ stableMaximumDeviation WRITE
                   setStableMaximumDeviation NOTIFY stableMaximumDeviationChanged)
    Q_PROPERTY(double stableMinimumTime READ stableMinimumTime WRITE setStableMinimumTime NOTIFY
                   stableMinimumTimeChanged)
    Q_PROPERTY(double error READ error NOTIFY errorChanged)
    Q_PROPERTY(double integral READ integral NOTIFY integralChanged)
    Q_PROPERTY(double derivative READ derivative NOTIFY derivativeChanged)

public:
    Q_INVOKABLE PIDController(QObject *parent, zel::Context *context);
    ~PIDController() override;

    Context *context() const { return m_context; }

    double measurement() const { return m_measurement; }
    void setMeasurement(double measurement);
    bool invert() const { return m_invert; }
    void setInvert(bool invert);
    double setpoint() const { return m_setpoint; }
    void setSetpoint(double setpoint);
    double setpointEffective() const { return m_setpointEffective; }
    double setpointFilterRcTime() const { return m_setpointFilterRcTime; }
    void setSetpointFilterRcTime(double setpointFilterRcTime);
    double setpointSlewRate() const { return m_setpointSlewRate; }
    void setSetpointSlewRate(double setpointSlewRate);
    bool setpointThresholdEnabled() const { return m_setpointThresholdEnabled; }
    void setSetpointThresholdEnabled(bool setpointThresholdEnabled);
    double setpointThreshold() const { return m_setpointThreshold; }
    void setSetpointThreshold(double setpointThreshold);
    double control() const { return m_control; }
    void setControl(double control);
    double controlMaximum() const { return m_controlMaximum; }
    void setControlMaximum(double controlMaximum);
    double controlMinimum() const { return m_controlMinimum; }
    void setControlMinimum(double controlMinimum);
    double kp() const { return m_kp; }
    void setKp(double kp);
    double ki() const { return m_ki; }
    void setKi(double ki);
    double kd() const { return m_kd; }
    void setKd(double kd);
    double ffA() const { return m_ffA; }
    void setFfA(double ffA);
    double ffB() const { return m_ffB; }
    void setFfB(double ffB);
    double ffC() const { return m_ffC; }
    void setFfC(double ffC);
    SinglePoleFilter *kdFilter() { return &m_kdFilter; }
    bool stable() const { return m_stable; }
    double stableGain() const { return m_stableGain; }
    void setStableGain(double stableGain);
    double stableMaximumDeviation() const { return m_stableMaximumDeviation; }
    void setStableMaximumDeviation(double stableMaximumDeviation);
    double stableMinimumTime() const { return m_stableMinimumTime; }
    void setStableMinimumTime(double stableMinimumTime);
    double error() const { return m_error; }
    double integral() const { return m_integral; }
    double derivative() const { return m_derivative; }

    // Whether the setpoint threshold forces the output to 0 for the current setpoint.
    bool thresholdHolds() const;

    // One control step over dt seconds.
    Q_INVOKABLE void step(double dt);
    // Fits the feed-forward ffB x + ffC x² through two points, or ffB x through one.
    Q_INVOKABLE void ffCurveFit(double x1, double y1, double x2, double y2);
    Q_INVOKABLE void ffCurveFit(double x1, double y1);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    // Created on the first call with this controller and its context; never replaced.
    PropertyBindingList *propertyBindingList() override;

public slots:
    // Clears the computed state and starts the effective setpoint at `input`. `output` is
    // accepted for the callers' sake and not used: control restarts at 0.
    void reset(double input, double output);
    void reset(double input);
    void reset();

signals:
    void controlChanged();
    void controlMaximumChanged();
    void controlMinimumChanged();
    void derivativeChanged();
    void errorChanged();
    void ffAChanged();
    void ffBChanged();
    void ffCChanged();
    void integralChanged();
    void invertChanged();
    void kdChanged();
    void kiChanged();
    void kpChanged();
    void measurementChanged();
    void setpointChanged();
    void setpointEffectiveChanged();
    void setpointFilterRcTimeChanged();
    void setpointSlewRateChanged();
    void setpointThresholdChanged();
    void setpointThresholdEnabledChanged();
    void stableChanged();
    void stableGainChanged();
    void stableMaximumDeviationChanged();
    void stableMinimumTimeChanged();

private:
    void onSetpointChanged();
    void onKiChanged();
    void setSetpointEffective(double value);
    void setIntegral(double value);
    void setDerivative(double value);
    void setError(double value);
    void clearComputedState(double setpointEffective);

    double m_setpoint = 0;
    double m_setpointSlewRate = 0;
    double m_setpointFilterRcTime = 0;
    double m_setpointEffective = 0;
    bool m_setpointThresholdEnabled = true;
    double m_setpointThreshold = 0;
    bool m_invert = false;
    double m_measurement = 0;
    double m_control = 0;
    double m_controlMaximum = 100;
    double m_controlMinimum = 0;
    double m_lastMeasurement = 0;
    bool m_hasLastMeasurement = false;
    double m_kp = 1;
    double m_ki = 1;
    double m_kd = 0;
    double m_ffA = 0;
    double m_ffB = 0;
    double m_ffC = 0;
    double m_error = 0;
    double m_integral = 0;
    double m_derivative = 0;
    double m_stableGain = 1;
    double m_stableMaximumDeviation = 0.1;
    double m_stableMinimumTime = 2;
    double m_stableTime = 0;
    bool m_stable = false;
    SinglePoleFilter m_kdFilter;
    Context *const m_context;
    PropertyBindingList *m_propertyBindingList = nullptr;
};

} // namespace zel
