/*
 * Drives PIDController by hand: a test sets gains, limits, setpoint and measurement, calls step()
 * with a duration in seconds and compares the resulting terms with exact values. Nothing runs on a
 * timer, so a step() is one known update that starts from the state the previous one left. The
 * tests cover the arithmetic and its limits, then input that is not finite, then reading and
 * writing as JSON. Unless a test sets them, the proportional and integral gains are 1, the output
 * range is 0 to 100 and a setpoint at or below 0 switches the output off.
 */
#include "../paramtestsupport.h"

#include "zel/core/filters/pidcontroller.h"
#include "zel/core/filters/singlepolefilter.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/propertybindinglist.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace zel;
using ztest::CoreFixture;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class tst_PID : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and data row. Skipped control steps are logged as debug
    // messages, which this does not catch; the tests expect them with ignoreMessage(), which in
    // turn fails when the message stays away.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void singlePoleLowPass_data();
    void singlePoleLowPass();
    void singlePoleFilter();

    void proportionalAndIntegral();
    void upperLimitHoldsIntegral();
    void lowerLimitHoldsIntegral();
    void thresholdForcesZero();
    void thresholdInverted_data();
    void thresholdInverted();
    void setpointSlewAndFilter();
    void derivativeOnMeasurement();
    void stableMode();
    void feedForwardUsesEffectiveSetpoint();
    void notificationOrder();
    void invalidStepDuration_data();
    void invalidStepDuration();
    void nanMeasurementKeepsControl();
    void badSetpointSampleIsSkipped_data();
    void badSetpointSampleIsSkipped();
    void nonFiniteOutputKeepsControl();
    void kiZeroClearsIntegral();
    void resetOverloads();
    void ffCurveFit();

    void toJson();
    void fromJson();
    void fromJsonBadInput();
    void createdThroughFactory();
    void propertyBindingListInJson();
};

// The rows fit previous + (input - previous) * (1 - exp(-dt / rcTime)). With dt equal to rcTime, 0
// moves 63 % of the way to 1, which is 0.632. A time constant of zero means no filtering, a
// duration of zero no movement.
void tst_PID::singlePoleLowPass_data()
{
    QTest::addColumn<double>("previous");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("dt");
    QTest::addColumn<double>("rcTime");
    QTest::addColumn<double>("expected");

    QTest::newRow("one-time-constant") << 0.0 << 1.0 << 0.1 << 0.1 << 1 - std::exp(-1.0);
    QTest::newRow("rc-zero-passes-input") << 5.0 << 1.0 << 0.1 << 0.0 << 1.0;
    QTest::newRow("dt-zero-keeps-previous") << 5.0 << 1.0 << 0.0 << 0.1 << 5.0;
    QTest::newRow("rc-nan") << 5.0 << 1.0 << 0.1 << NaN << NaN;
    // exp(-1e12) underflows to 0, so the input is reached exactly.
    QTest::newRow("tiny-rc-reaches-input") << 5.0 << 1.0 << 1.0 << 1e-12 << 1.0;
}

void tst_PID::singlePoleLowPass()
{
    QFETCH(double, previous);
    QFETCH(double, input);
    QFETCH(double, dt);
    QFETCH(double, rcTime);
    QFETCH(double, expected);
    const double result = zel::singlePoleLowPass(previous, input, dt, rcTime);
    if (std::isnan(expected))
        QVERIFY(std::isnan(result));
    else
        QCOMPARE(result, expected);
}

void tst_PID::singlePoleFilter()
{
    SinglePoleFilter f;
    QCOMPARE(f.rcTimeConstant(), 0.1);
    QSignalSpy output(&f, &SinglePoleFilter::outputChanged);
    QSignalSpy input(&f, &SinglePoleFilter::inputChanged);
    f.setInput(0);
    QCOMPARE(input.count(), 0);
    f.setInput(1);
    f.step(0.1);
    QCOMPARE(f.output(), 1 - std::exp(-1.0));
    QCOMPARE(output.count(), 1);

    f.setRcTimeConstant(0);
    f.step(0.1);
    QCOMPARE(f.output(), 1.0);
    f.step(0.1);
    QCOMPARE(output.count(), 2); // unchanged output: no notification

    // Input and output jump together from 1 to 3 without a step, each with a single notification.
    f.setInputAndOutput(3);
    QCOMPARE(f.input(), 3.0);
    QCOMPARE(f.output(), 3.0);
    QCOMPARE(input.count(), 2);
    QCOMPARE(output.count(), 3);
}

// Control is the error plus the integral here, since both gains are 1. The first step gives 6 + 6
// * 1 = 12, the second 6 + 12 = 18, and the half step adds 3 to the integral for 6 + 15 = 21.
void tst_PID::proportionalAndIntegral()
{
    PIDController pid(nullptr, nullptr);
    pid.setSetpoint(10);
    pid.setMeasurement(4);
    pid.step(1);
    QCOMPARE(pid.error(), 6.0);
    QCOMPARE(pid.integral(), 6.0);
    QCOMPARE(pid.control(), 12.0);
    QCOMPARE(pid.setpointEffective(), 10.0);
    pid.step(1);
    QCOMPARE(pid.integral(), 12.0);
    QCOMPARE(pid.control(), 18.0);
    // Half a second integrates half as much.
    pid.step(0.5);
    QCOMPARE(pid.integral(), 15.0);
    QCOMPARE(pid.control(), 21.0);
}

void tst_PID::upperLimitHoldsIntegral()
{
    PIDController pid(nullptr, nullptr);
    pid.setControlMaximum(15);
    pid.setSetpoint(10);
    pid.setMeasurement(4);
    pid.step(1);
    QCOMPARE(pid.control(), 12.0);
    // Unlimited, this step would give 6 + 12 = 18. The output is cut to 15 and the integral stays
    // at 6, so it does not build up while the limit is active.
    pid.step(1);
    QCOMPARE(pid.control(), 15.0);
    QCOMPARE(pid.integral(), 6.0);
    // A negative error brings the integral down again.
    pid.setMeasurement(12);
    pid.step(1);
    QCOMPARE(pid.error(), -2.0);
    QCOMPARE(pid.integral(), 4.0);
    QCOMPARE(pid.control(), 2.0);
}

void tst_PID::lowerLimitHoldsIntegral()
{
    PIDController pid(nullptr, nullptr);
    pid.setSetpoint(10);
    pid.setMeasurement(20);
    pid.step(1);
    QCOMPARE(pid.control(), 0.0);
    QCOMPARE(pid.integral(), 0.0); // I' = -10 would drive it further down
    // Coming back up from the lower limit is integrated.
    pid.setControlMinimum(-100);
    pid.step(1);
    QCOMPARE(pid.integral(), -10.0);
    QCOMPARE(pid.control(), -20.0);
    pid.setControlMinimum(0);
    pid.setMeasurement(9.5);
    // The sum is 0.5 - 9.5 = -9, still below the minimum, yet the integral may move from -10 to
    // -9.5 because that leads back into the range. Holding it whenever the output is cut would
    // leave it stuck.
    pid.step(1);
    QCOMPARE(pid.integral(), -9.5);
    QCOMPARE(pid.control(), 0.0);
}

void tst_PID::thresholdForcesZero()
{
    PIDController pid(nullptr, nullptr);
    pid.setControlMinimum(-100);
    pid.setMeasurement(-4);
    // A setpoint at the threshold forces control and integral to 0, although the error would be 0
    // - (-4) = 4.
    pid.setSetpoint(0);
    for (int i = 0; i < 3; ++i) {
        pid.step(1);
        QCOMPARE(pid.control(), 0.0);
        QCOMPARE(pid.integral(), 0.0);
    }

    pid.setSetpoint(10);
    pid.step(1);
    // 14 + 14 = 28: the integral holds just this one step, so the three forced ones left nothing
    // behind.
    QCOMPARE(pid.control(), 28.0);
    QSignalSpy control(&pid, &PIDController::controlChanged);
    QSignalSpy integral(&pid, &PIDController::integralChanged);
    QSignalSpy effective(&pid, &PIDController::setpointEffectiveChanged);
    // At once, without a step.
    pid.setSetpoint(-1);
    QCOMPARE(pid.control(), 0.0);
    QCOMPARE(pid.integral(), 0.0);
    QCOMPARE(pid.setpointEffective(), -1.0);
    QCOMPARE(control.count(), 1);
    QCOMPARE(integral.count(), 1);
    QCOMPARE(effective.count(), 1);

    // Switched off, the same setpoint is controlled to.
    pid.setSetpointThresholdEnabled(false);
    pid.setSetpoint(0);
    pid.step(1);
    QCOMPARE(pid.error(), 4.0);
    QCOMPARE(pid.control(), 8.0);
}

// Inversion turns the threshold round as well: a setpoint at or above it switches the output off
// and one below is controlled to. In the last row error 5 and integral 5 make 10.
void tst_PID::thresholdInverted_data()
{
    QTest::addColumn<double>("setpoint");
    QTest::addColumn<double>("control");

    QTest::newRow("above-forced") << 5.0 << 0.0;
    QTest::newRow("at-forced") << 0.0 << 0.0;
    QTest::newRow("below-controls") << -5.0 << 10.0; // error (-5 - 0) * -1 = 5
}

void tst_PID::thresholdInverted()
{
    QFETCH(double, setpoint);
    QFETCH(double, control);
    PIDController pid(nullptr, nullptr);
    pid.setInvert(true);
    pid.setSetpoint(setpoint);
    pid.step(1);
    QCOMPARE(pid.control(), control);
}

void tst_PID::setpointSlewAndFilter()
{
    PIDController slew(nullptr, nullptr);
    slew.setSetpointSlewRate(1);
    slew.setSetpoint(10);
    QList<double> effective;
    for (int i = 0; i < 3; ++i) {
        slew.step(1);
        effective.append(slew.setpointEffective());
    }
    QCOMPARE(effective, (QList<double> { 1, 2, 3 }));
    // The way back from 3 is 0.5, less than the 1 allowed per second, so the effective setpoint
    // lands on the target and does not pass it.
    slew.setSetpoint(2.5);
    slew.step(1);
    QCOMPARE(slew.setpointEffective(), 2.5);
    QCOMPARE(slew.error(), 2.5);

    PIDController filtered(nullptr, nullptr);
    filtered.setSetpointFilterRcTime(1);
    filtered.setSetpoint(10);
    filtered.step(1);
    // One time constant covers 63 % of the distance, about 6.32 of 10. The error is taken from
    // this filtered value, not from the setpoint; the measurement is 0.
    QCOMPARE(filtered.setpointEffective(), 10 * (1 - std::exp(-1.0)));
    QCOMPARE(filtered.error(), filtered.setpointEffective());

    // Filter first, then the rate limit.
    PIDController both(nullptr, nullptr);
    // The filter gives 6.32 and the limit cuts that to 2. In the opposite order the limited 2
    // would be filtered to about 1.26, so the result tells the order.
    both.setSetpointFilterRcTime(1);
    both.setSetpointSlewRate(2);
    both.setSetpoint(10);
    both.step(1);
    QCOMPARE(both.setpointEffective(), 2.0);
}

void tst_PID::derivativeOnMeasurement()
{
    PIDController pid(nullptr, nullptr);
    // With kp and ki at 0 the control is the derivative term alone. The minimum has to be
    // negative, or the term would be cut to 0.
    pid.setKp(0);
    pid.setKi(0);
    pid.setKd(1);
    pid.setControlMinimum(-100);
    pid.setSetpoint(10);
    pid.setMeasurement(4);
    // Without an earlier measurement there is no rate, so the first value of 4 causes no kick.
    pid.step(1);
    QCOMPARE(pid.derivative(), 0.0);
    QCOMPARE(pid.kdFilter()->input(), 0.0);

    pid.setMeasurement(6);
    pid.step(1);
    // A rising measurement counts against the control, so 4 to 6 in one second gives -2. The
    // filter with its time constant of 0.1 then passes nearly all of it.
    QCOMPARE(pid.kdFilter()->input(), -2.0);
    const double first = -2 * (1 - std::exp(-10.0));
    QCOMPARE(pid.derivative(), first);
    QCOMPARE(pid.control(), first);

    // A slower filter approaches the rate over several steps.
    pid.kdFilter()->setRcTimeConstant(1);
    pid.setMeasurement(8);
    pid.step(1);
    QCOMPARE(pid.derivative(), (1 - std::exp(-1.0)) * -2 + std::exp(-1.0) * first);

    // Inverted, the rate is signed as the error.
    PIDController inv(nullptr, nullptr);
    inv.setInvert(true);
    // The setpoint is negative because an inverted controller is switched off at 0 and above. kd
    // is not set, yet the filter input still receives the rate.
    inv.setSetpoint(-10);
    inv.setMeasurement(4);
    inv.step(1);
    inv.setMeasurement(6);
    inv.step(1);
    QCOMPARE(inv.kdFilter()->input(), 2.0);
}

// The controller counts as stable once the error has stayed within 0.1 for long enough; here that
// takes three steps of one second. While stable, the integral grows with its gain scaled by 0.5.
void tst_PID::stableMode()
{
    PIDController pid(nullptr, nullptr);
    pid.setKp(0);
    pid.setStableGain(0.5);
    pid.setSetpoint(10);
    pid.setMeasurement(9.95);
    QSignalSpy stable(&pid, &PIDController::stableChanged);

    pid.step(1);
    pid.step(1);
    QVERIFY(!pid.stable());
    QCOMPARE(pid.integral(), 0.1);
    pid.step(1);
    // The flag is set before the integral is updated: 0.1 + 0.05 * 0.5 = 0.125, not 0.15.
    QVERIFY(pid.stable());
    QCOMPARE(stable.count(), 1);
    // The third step already uses the scaled gain.
    QCOMPARE(pid.integral(), 0.125);

    pid.setMeasurement(9);
    pid.step(1);
    // An error of 1 ends the stable state within the same step, and the full gain is back at once:
    // 0.125 + 1 = 1.125.
    QVERIFY(!pid.stable());
    QCOMPARE(stable.count(), 2);
    QCOMPARE(pid.integral(), 1.125);

    // The time in band starts again from zero.
    pid.setMeasurement(10);
    pid.step(1);
    pid.step(1);
    QVERIFY(!pid.stable());
    pid.step(1);
    QVERIFY(pid.stable());
}

void tst_PID::feedForwardUsesEffectiveSetpoint()
{
    PIDController pid(nullptr, nullptr);
    pid.setKp(0);
    pid.setKi(0);
    pid.setFfA(1);
    pid.setFfB(2);
    pid.setFfC(0.5);
    pid.setSetpointSlewRate(2);
    pid.setSetpoint(10);
    pid.setMeasurement(10);
    pid.step(1);
    QCOMPARE(pid.setpointEffective(), 2.0);
    // The effective setpoint 2 gives 1 + 4 + 2 = 7. The raw setpoint 10 would give 1 + 20 + 50 =
    // 71.
    QCOMPARE(pid.control(), 1 + 2 * 2 + 0.5 * 4);
}

void tst_PID::notificationOrder()
{
    PIDController pid(nullptr, nullptr);
    pid.setKd(1);
    pid.setSetpointSlewRate(1);
    pid.setSetpoint(10);
    pid.setMeasurement(0);
    // This step goes unwatched and supplies the earlier measurement. In the next one the effective
    // setpoint goes from 1 to 2, the error from 1 to 1.5 and the integral from 1 to 2.5, and a
    // rate of -0.5 appears.
    pid.step(1);
    pid.setMeasurement(0.5);

    QStringList log;
    const QList<std::pair<const char *, void (PIDController::*)()>> watched {
        { "errorChanged", &PIDController::errorChanged },
        { "derivativeChanged", &PIDController::derivativeChanged },
        { "integralChanged", &PIDController::integralChanged },
        { "controlChanged", &PIDController::controlChanged },
        { "setpointEffectiveChanged", &PIDController::setpointEffectiveChanged },
        { "stableChanged", &PIDController::stableChanged }
    };
    for (const auto &[name, signal] : watched)
        connect(&pid, signal, this, [&log, name = name] { log.append(QString::fromLatin1(name)); });
    pid.step(1);
    // stableChanged is watched as well and must be absent. setpointEffectiveChanged comes last,
    // although the error is computed from that value.
    QCOMPARE(log,
             (QStringList { "errorChanged", "derivativeChanged", "integralChanged",
                            "controlChanged", "setpointEffectiveChanged" }));

    // Nothing changes: nothing is emitted.
    PIDController still(nullptr, nullptr);
    QSignalSpy error(&still, &PIDController::errorChanged);
    QSignalSpy control(&still, &PIDController::controlChanged);
    still.step(1);
    QCOMPARE(error.count(), 0);
    QCOMPARE(control.count(), 0);
}

void tst_PID::invalidStepDuration_data()
{
    QTest::addColumn<double>("dt");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -1.0;
    QTest::newRow("nan") << NaN;
    QTest::newRow("infinite") << Inf;
}

void tst_PID::invalidStepDuration()
{
    QFETCH(double, dt);
    PIDController pid(nullptr, nullptr);
    pid.setKd(1);
    pid.setSetpointSlewRate(1);
    pid.setSetpoint(10);
    pid.setMeasurement(4);
    pid.step(1);
    pid.setMeasurement(5);
    const double control = pid.control();
    const double integral = pid.integral();
    const double error = pid.error();
    const double effective = pid.setpointEffective();
    const double derivative = pid.derivative();

    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("zel::PIDController::step.*Invalid step duration"));
    pid.step(dt);
    QCOMPARE(pid.control(), control);
    QCOMPARE(pid.integral(), integral);
    QCOMPARE(pid.error(), error);
    QCOMPARE(pid.setpointEffective(), effective);
    QCOMPARE(pid.derivative(), derivative);
    // The last measurement was not taken either: the next good step sees the whole change.
    pid.step(1);
    // -(5 - 4) / 1 = -1. If the refused step had taken over 5 as the last measurement, the rate
    // would be 0.
    QCOMPARE(pid.kdFilter()->input(), -1.0);
}

void tst_PID::nanMeasurementKeepsControl()
{
    PIDController pid(nullptr, nullptr);
    pid.setSetpoint(10);
    pid.setMeasurement(4);
    pid.step(1);
    QSignalSpy error(&pid, &PIDController::errorChanged);
    QSignalSpy control(&pid, &PIDController::controlChanged);
    pid.setMeasurement(NaN);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Input is NaN, skip control step"));
    pid.step(1);
    QVERIFY(std::isnan(pid.error()));
    QCOMPARE(pid.control(), 12.0);
    QCOMPARE(pid.integral(), 6.0);
    // The error reads NaN by now, but no notification says so.
    QCOMPARE(error.count(), 0);
    QCOMPARE(control.count(), 0);

    pid.setMeasurement(4);
    pid.step(1);
    // The integral goes on from 6 to 12 and the control to 6 + 12 = 18, so no NaN got into the
    // stored state.
    QCOMPARE(pid.control(), 18.0);
}

void tst_PID::badSetpointSampleIsSkipped_data()
{
    QTest::addColumn<double>("filterRcTime");
    QTest::addColumn<double>("slewRate");
    QTest::addColumn<double>("bad");

    // The rows send the bad value through the filter, the rate limit, both or neither. A filter is
    // the delicate case, since a NaN in its stored value would stay there.
    QTest::newRow("filter") << 2.0 << 0.0 << NaN;
    QTest::newRow("filter-infinite") << 2.0 << 0.0 << std::numeric_limits<double>::infinity();
    QTest::newRow("filter-and-slew") << 2.0 << 5.0 << NaN;
    QTest::newRow("slew") << 0.0 << 5.0 << NaN;
    QTest::newRow("neither") << 0.0 << 0.0 << NaN;
}

// One bad setpoint sample leaves the controller where it was: every later step gives what it
// would have given without that sample.
void tst_PID::badSetpointSampleIsSkipped()
{
    QFETCH(double, filterRcTime);
    QFETCH(double, slewRate);
    QFETCH(double, bad);

    PIDController pid(nullptr, nullptr);
    // The reference is never given the bad sample and is not stepped for it, so both controllers
    // have taken the same number of good steps at each comparison.
    PIDController reference(nullptr, nullptr);
    for (PIDController *c : { &pid, &reference }) {
        c->setKp(0.8);
        c->setKi(0.3);
        c->setKd(0.1);
        c->setControlMinimum(-1000);
        c->setControlMaximum(1000);
        c->setSetpointFilterRcTime(filterRcTime);
        c->setSetpointSlewRate(slewRate);
    }
    const QList<double> setpoints { 10, 12, bad, 14, 14, 15, 15 };
    for (int i = 0; i < setpoints.size(); ++i) {
        pid.setSetpoint(setpoints[i]);
        // The measurement changes with the bad sample too, to 3. The skipped step must not take it
        // over: at the next one both controllers see a change from 1.5 to 4.5.
        pid.setMeasurement(i * 1.5);
        if (!std::isfinite(setpoints[i])) {
            QTest::ignoreMessage(QtDebugMsg,
                                 QRegularExpression("Setpoint is not finite, skip control step"));
            pid.step(0.5);
            continue;
        }
        pid.step(0.5);
        reference.setSetpoint(setpoints[i]);
        reference.setMeasurement(i * 1.5);
        reference.step(0.5);
        QVERIFY(std::isfinite(pid.control()));
        QCOMPARE(pid.control(), reference.control());
        QCOMPARE(pid.setpointEffective(), reference.setpointEffective());
        QCOMPARE(pid.integral(), reference.integral());
    }

    // An effective setpoint that is not finite starts again at the setpoint.
    pid.reset(NaN);
    pid.step(0.5);
    QCOMPARE(pid.setpointEffective(), 15.0);
    QVERIFY(std::isfinite(pid.control()));
}

void tst_PID::nonFiniteOutputKeepsControl()
{
    PIDController pid(nullptr, nullptr);
    pid.setSetpoint(10);
    pid.setMeasurement(4);
    pid.step(1);
    QCOMPARE(pid.control(), 12.0);
    // The NaN comes in through the feed-forward offset, so the error is fine and just the sum is
    // not finite. The integral has to be held together with the control.
    pid.setFfA(NaN);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Output is not finite, keep control"));
    pid.step(1);
    QCOMPARE(pid.control(), 12.0);
    QCOMPARE(pid.integral(), 6.0);
    QCOMPARE(pid.error(), 6.0);

    pid.setFfA(0);
    pid.step(1);
    QCOMPARE(pid.control(), 18.0);

    // The threshold still forces the output off.
    pid.setFfA(NaN);
    // The setpoint 10 is now below the threshold 20. Forcing to 0 takes precedence over keeping
    // the last control.
    pid.setSetpointThreshold(20);
    pid.step(1);
    QCOMPARE(pid.control(), 0.0);
}

void tst_PID::kiZeroClearsIntegral()
{
    PIDController pid(nullptr, nullptr);
    pid.setSetpoint(10);
    pid.setMeasurement(4);
    pid.step(1);
    QSignalSpy integral(&pid, &PIDController::integralChanged);
    // Samples are multiplied by the gain as they are added, so a new gain leaves the collected 6
    // alone. A gain of 0 clears it at once; otherwise the term would stay in the output for good.
    pid.setKi(2);
    QCOMPARE(pid.integral(), 6.0);
    pid.setKi(0);
    QCOMPARE(pid.integral(), 0.0);
    QCOMPARE(integral.count(), 1);
}

void tst_PID::resetOverloads()
{
    PIDController pid(nullptr, nullptr);
    pid.setKd(1);
    pid.setSetpoint(10);
    pid.setMeasurement(4);
    pid.step(1);
    pid.setMeasurement(5);
    pid.step(1);
    QVERIFY(pid.derivative() != 0);

    QSignalSpy control(&pid, &PIDController::controlChanged);
    // The first argument becomes the effective setpoint at once. The second changes none of the
    // values checked here.
    pid.reset(5.0, 42.0);
    QCOMPARE(pid.control(), 0.0);
    QCOMPARE(pid.integral(), 0.0);
    QCOMPARE(pid.error(), 0.0);
    QCOMPARE(pid.derivative(), 0.0);
    QCOMPARE(pid.setpointEffective(), 5.0);
    QCOMPARE(control.count(), 1);

    // No last measurement: the first step has no derivative.
    pid.setMeasurement(9);
    pid.step(1);
    // A kept measurement of 5 would give a rate of -4.
    QCOMPARE(pid.derivative(), 0.0);

    pid.reset(3.0);
    QCOMPARE(pid.setpointEffective(), 3.0);
    pid.reset();
    QCOMPARE(pid.setpointEffective(), 0.0);
    QVERIFY(QMetaObject::invokeMethod(&pid, "reset", Q_ARG(double, 7.0)));
    QCOMPARE(pid.setpointEffective(), 7.0);
}

void tst_PID::ffCurveFit()
{
    PIDController pid(nullptr, nullptr);
    pid.setFfA(4);
    QSignalSpy b(&pid, &PIDController::ffBChanged);
    QSignalSpy c(&pid, &PIDController::ffCChanged);
    // B + C = 3 and 2B + 4C = 8 give B = 2 and C = 1. The offset A of 4 is neither subtracted from
    // the points nor changed.
    pid.ffCurveFit(1, 3, 2, 8); // 2x + x²
    QCOMPARE(pid.ffB(), 2.0);
    QCOMPARE(pid.ffC(), 1.0);
    QCOMPARE(pid.ffA(), 4.0);
    pid.ffCurveFit(1, 3, 2, 8);
    // The second call changes nothing and still notifies.
    QCOMPARE(b.count(), 2);
    QCOMPARE(c.count(), 2);

    QVERIFY(QMetaObject::invokeMethod(&pid, "ffCurveFit", Q_ARG(double, 2), Q_ARG(double, 6)));
    // With one point the curve is a line through the origin: 6 / 2 = 3 and no quadratic part.
    QCOMPARE(pid.ffB(), 3.0);
    QCOMPARE(pid.ffC(), 0.0);

    pid.ffCurveFit(0, 1); // no guard
    QVERIFY(std::isinf(pid.ffB()));
}

void tst_PID::toJson()
{
    PIDController pid(nullptr, nullptr);
    pid.setKp(2);
    pid.setKd(0.5);
    pid.setSetpointThresholdEnabled(false);
    pid.setInvert(true);
    pid.kdFilter()->setRcTimeConstant(0.3);
    pid.setStableGain(NaN);
    pid.setSetpoint(5);
    pid.setMeasurement(2);

    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    // The whole object is compared, so an extra key fails as well. Setpoint and measurement are
    // set above but not written. The threshold switch is stored as setpointZeroControlZero, and a
    // NaN stable gain as null.
    QCOMPARE(pid.toJson(&context).toObject(),
             parse(R"({"kp": 2, "ki": 1, "kd": 0.5, "setpointFilterRcTime": 0,
                       "setpointSlewRate": 0, "setpointZeroControlZero": false,
                       "setpointThreshold": 0, "controlMinimum": 0, "controlMaximum": 100,
                       "ffA": 0, "ffB": 0, "ffC": 0, "stableMinimumTime": 2,
                       "stableMaximumDeviation": 0.1, "stableGain": null, "invert": true,
                       "kdRcTimeConstant": 0.3})"));
}

void tst_PID::fromJson()
{
    PIDController pid(nullptr, nullptr);
    pid.setKd(3);
    pid.setSetpoint(10);
    pid.setMeasurement(4);
    pid.step(1);

    QSignalSpy kp(&pid, &PIDController::kpChanged);
    QSignalSpy kd(&pid, &PIDController::kdChanged);
    QSignalSpy max(&pid, &PIDController::controlMaximumChanged);
    QSignalSpy min(&pid, &PIDController::controlMinimumChanged);
    QSignalSpy control(&pid, &PIDController::controlChanged);
    QSignalSpy rc(pid.kdFilter(), &SinglePoleFilter::rcTimeConstantChanged);

    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    pid.fromJson(parse(R"({"kp": 4, "controlMaximum": 50, "controlMinimum": 0,
                           "kdRcTimeConstant": 1, "stableGain": null})"),
                 &context);
    QCOMPARE(pid.kp(), 4.0);
    QCOMPARE(pid.kd(), 0.0); // missing "kd" means no derivative term
    QCOMPARE(pid.ki(), 1.0);
    // kp goes from 1 to 4 and kd from 3 to 0 without a notification, while the maximum and the
    // filter's time constant do notify.
    QCOMPARE(kp.count(), 0);
    QCOMPARE(kd.count(), 0);
    QCOMPARE(pid.controlMaximum(), 50.0);
    QCOMPARE(max.count(), 1);
    QCOMPARE(min.count(), 0);
    QCOMPARE(pid.kdFilter()->rcTimeConstant(), 1.0);
    QCOMPARE(rc.count(), 1);
    QVERIFY(std::isnan(pid.stableGain()));
    // The computed state starts afresh.
    QCOMPARE(pid.control(), 0.0);
    QCOMPARE(pid.integral(), 0.0);
    QCOMPARE(pid.error(), 0.0);
    QCOMPARE(pid.setpointEffective(), 0.0);
    QCOMPARE(control.count(), 1);
    QCOMPARE(pid.setpoint(), 10.0);
    pid.setMeasurement(5);
    pid.step(1);
    QCOMPARE(pid.derivative(), 0.0);

    // Round trip.
    PIDController copy(nullptr, nullptr);
    pid.setSetpointThresholdEnabled(false);
    pid.setInvert(true);
    pid.setFfC(0.25);
    copy.fromJson(pid.toJson(&context), &context);
    // Comparing the written forms covers the NaN stable gain too, which goes out as null and comes
    // back as NaN.
    QCOMPARE(copy.toJson(&context), pid.toJson(&context));
}

void tst_PID::fromJsonBadInput()
{
    PIDController pid(nullptr, nullptr);
    pid.setControlMaximum(50);
    pid.setInvert(true);
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    pid.fromJson(parse(R"({"kp": "fast", "controlMaximum": "x", "invert": 1,
                           "setpointZeroControlZero": null, "kd": 2})"),
                 &context);
    // A value of the wrong type does not stop the rest from being read, as kd shows. The maximum
    // keeps the 50 set before, and the null leaves the threshold switched on.
    QCOMPARE(pid.kp(), 1.0);
    QCOMPARE(pid.kd(), 2.0);
    QCOMPARE(pid.controlMaximum(), 50.0);
    QVERIFY(pid.invert());
    QVERIFY(pid.setpointThresholdEnabled());

    pid.fromJson(QJsonValue("not an object"), &context);
    QCOMPARE(pid.controlMaximum(), 50.0);
    // Missing keys are not treated alike: kd falls to 0, while the maximum keeps its present
    // value.
    QCOMPARE(pid.kd(), 0.0);
}

void tst_PID::createdThroughFactory()
{
    CoreFixture f;
    JsonContext context(&f.factories);
    // Declared after the fixture and so destroyed before it: the controller, a child of this
    // object, is gone before the Context it points to.
    QObject parent;
    QObject *made = context.constructFromJson(
        QString(), parse(R"({"@type": "zel::PIDController", "kp": 3})"), &parent);
    auto *pid = qobject_cast<PIDController *>(made);
    QVERIFY(pid);
    QCOMPARE(pid->context(), &f.context);
    QCOMPARE(pid->parent(), &parent);
    QCOMPARE(pid->kp(), 3.0);
    QCOMPARE(context.toJson(pid).toObject().value("@type").toString(), "zel::PIDController");
}

void tst_PID::propertyBindingListInJson()
{
    CoreFixture f;
    JsonContext context(&f.factories, &f.names);
    PIDController pid(nullptr, &f.context);
    QVERIFY(!pid.toJson(&context).toObject().contains("propertyBindingList"));
    PropertyBindingList *list = pid.propertyBindingList();
    QCOMPARE(list->context(), &f.context);
    QCOMPARE(pid.propertyBindingList(), list);
    // The list exists now but is empty, and an empty list is left out of the JSON.
    QVERIFY(!pid.toJson(&context).toObject().contains("propertyBindingList"));

    // Puts a parameter for the property kp into the list. In the copy it carries the 2.5 that is
    // set on the controller afterwards, so it follows the property.
    QVERIFY(list->createParameter("kp"));
    pid.setKp(2.5);
    const QJsonObject json = pid.toJson(&context).toObject();
    QVERIFY(json.value("propertyBindingList").toObject().contains("kp"));

    PIDController copy(nullptr, &f.context);
    JsonContext reading(&f.factories, &f.names);
    copy.fromJson(json, &reading);
    QCOMPARE(copy.kp(), 2.5);
    auto *mirror = qobject_cast<Parameter *>(copy.propertyBindingList()->get("kp"));
    QVERIFY(mirror);
    QCOMPARE(mirror->raw(), QVariant(2.5));

    // The older key is not read by the controller.
    PIDController old(nullptr, &f.context);
    old.fromJson(parse(R"({"parameterMap": {"kp": {"@type": "zel::Parameter"}, "ki": null}})"),
                 &reading);
    // The key is passed over in silence; a warning would fail the test through init().
    QVERIFY(!old.propertyBindingList()->get("kp"));
}

QTEST_GUILESS_MAIN(tst_PID)
#include "tst_pid.moc"
