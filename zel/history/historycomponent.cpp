/*
 * Feeds a parameter's value into a sample series from two sources: the parameter's update signal
 * and a repeat timer. Both end in appendCurrentValue, which deals with a step of the wall clock
 * before it adds the sample. Every update restarts the timer, so repeats appear only in quiet
 * stretches. Label, line style and value transform are read from the parameter's display data on
 * each call and never cached here.
 */
#include "zel/history/historycomponent.h"

#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

namespace {

struct HistoryFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        return new HistoryComponent(parameter);
    }
};

HistoryFactory s_historyFactory;
// The factory is handed over by address, so it has static storage and is defined before this line,
// which makes it ready when registration runs.
const bool s_historyRegistered =
        Parameter::registerComponentFactory(Parameter::CID_History, &s_historyFactory);
const JsonTypeRegistration<HistoryComponent> s_historyType(QStringLiteral("zel::HistoryComponent"));

// Line widths of format versions before 11 were measured half a pixel wider.
constexpr int LineWidthConventionVersion = 11;

} // namespace

HistoryComponent::HistoryComponent(Parameter *parameter)
    : SampleData(parameter)
    , m_parameter(parameter)
{
    Q_ASSERT_X(parameter, "HistoryComponent", "parameter");
    connect(parameter, &Parameter::valueUpdateTimeChanged, this,
            &HistoryComponent::valueUpdateTimeChangedHandler);
    connect(&m_updateTimer, &QTimer::timeout, this, &HistoryComponent::forceUpdate);
    // A value that changes only when written is drawn as steps, a polled measurement as
    // straight segments.
    if (!parameter->polled() && interpolation() != ZeroOrderHold)
        setInterpolation(ZeroOrderHold);
    // The timer runs from construction on, so a parameter that never updates still gets its first
    // sample after one interval.
    m_updateTimer.setInterval(RepeatInterval);
    m_updateTimer.start();
}

HistoryComponent::~HistoryComponent() = default;

Parameter *HistoryComponent::parameter() const
{
    return m_parameter;
}

QString HistoryComponent::label() const
{
    const QString unit = m_parameter->guiData()->displayUnit();
    if (unit.isEmpty())
        return m_parameter->name();
    return m_parameter->name() + QStringLiteral(" [") + unit + QLatin1Char(']');
}

LineStyle HistoryComponent::lineStyle() const
{
    LineStyle style;
    style.color = m_parameter->guiData()->color();
    style.lineWidth = lineWidth();
    style.dashOffset = 0.0f;
    style.dashed = dashedLine();
    style.valid = true;
    return style;
}

ValueTransform HistoryComponent::valueTransform() const
{
    const auto [factor, offset] = m_parameter->guiData()->displayConversion();
    return ValueTransform { factor, offset };
}

QJsonValue HistoryComponent::toJson(JsonContext *context)
{
    Q_UNUSED(context)
    QJsonObject json;
    // The mode is stored as its number, so renumbering the Interpolation values would change the
    // meaning of saved settings.
    json[QStringLiteral("interpolation")] = int(interpolation());
    json[QStringLiteral("lineWidth")] = double(lineWidth());
    json[QStringLiteral("dashedLine")] = dashedLine();
    json[QStringLiteral("capacity")] = capacity();
    json[QStringLiteral("adaptiveResolution")] = adaptiveResolution();
    json[QStringLiteral("adaptiveResolutionMinimum")] = adaptiveResolutionMinimum();
    return json;
}

void HistoryComponent::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    // Each missing key falls back to the current setting, so a partial object changes just what it
    // names.
    const int mode = object.value(QStringLiteral("interpolation")).toInt(int(interpolation()));
    setInterpolation(Interpolation(mode));
    float width = float(object.value(QStringLiteral("lineWidth")).toDouble(lineWidth()));
    // An old width of 2.0 becomes 1.5, and one of 0.8 stops at the 0.5 minimum. Without a context
    // the width is taken as it stands.
    if (context && context->jsonVersion() < LineWidthConventionVersion)
        width = std::max(0.5f, width - 0.5f);
    setLineWidth(width);
    setDashedLine(object.value(QStringLiteral("dashedLine")).toBool(dashedLine()));
    setCapacity(object.value(QStringLiteral("capacity")).toInt(capacity()));
    setAdaptiveResolution(
            object.value(QStringLiteral("adaptiveResolution")).toBool(adaptiveResolution()));
    setAdaptiveResolutionMinimum(object.value(QStringLiteral("adaptiveResolutionMinimum"))
                                         .toDouble(adaptiveResolutionMinimum()));
}

void HistoryComponent::followClockStep()
{
    // Below a second is what a clock's own adjustment may do; such a step back still drops
    // the samples of that moment, as the series' times never decrease.
    constexpr double StepTolerance = 1.0;
    const double wall = TimeBase::now();
    const double monotonic = TimeBase::monotonic();
    if (m_clocksSeen) {
        // The step is what the wall clock gained over the monotonic one since the last sample. If
        // the wall clock advanced 3603 s while 3 s passed, the step is 3600; if it went back 3597
        // s in those 3 s, the step is -3600.
        const double step = (wall - m_lastWallClock) - (monotonic - m_lastMonotonic);
        if (std::abs(step) >= StepTolerance) {
            // The gap goes in before the move, so it shifts together with the older samples. After
            // a forward step the old times are already earlier than the new ones and can stay.
            appendGap();
            if (step < 0)
                moveTimes(step);
        }
    }
    // Updating the reference on every call means that slow drift between the clocks does not add
    // up to a false step.
    m_clocksSeen = true;
    m_lastWallClock = wall;
    m_lastMonotonic = monotonic;
}

void HistoryComponent::appendCurrentValue(double time)
{
    // This must precede the append: after a step back, a sample with an earlier time would
    // otherwise drop the later ones.
    followClockStep();
    bool ok = false;
    const QVariant value = m_parameter->value();
    double number = value.toDouble(&ok);
    if (!ok)
        number = std::numeric_limits<double>::quiet_NaN();
    append(time, number);
    m_recentlyAppended = true;
}

void HistoryComponent::valueUpdateTimeChangedHandler()
{
    // The sample carries the time of the update itself, not the time at which this handler runs.
    appendCurrentValue(m_parameter->valueUpdateTime());
    m_updateTimer.start();
}

void HistoryComponent::forceUpdate()
{
    // The parameter's own update time has not moved since the last sample, so the repeat takes the
    // present time.
    appendCurrentValue(now());
}

void HistoryComponent::pollCompleteHandler(double timestamp)
{
    if (!m_recentlyAppended && timestamp > m_parameter->valueUpdateTime() + 1.0)
        appendCurrentValue(timestamp);
    m_recentlyAppended = false;
}

} // namespace zel
