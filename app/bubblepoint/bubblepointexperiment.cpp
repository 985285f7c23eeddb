/*
 * Finds a bubble point from two recorded parameters within a time window and draws the outcome as
 * annotations on the result parameter. bubblepoint() drives the run: initialize() pairs the
 * samples and sets the bounds, an optional correction replaces the samples, and then either a
 * fitted model or two crossing straight lines give the value. The steps hand data on through
 * m_samples, m_bounds, m_parameters and m_function, so fit() relies on initialize() having run
 * first. The setters store a value and signal only when it differs, and the analysis publishes its
 * results through the same setters.
 */
#include "app/bubblepoint/bubblepointexperiment.h"

#include "app/bubblepoint/fitfunction.h"
#include "app/bubblepoint/solverlog.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/history/historycomponent.h"
#include "zel/sampleplot/sampleannotation.h"

#include <ceres/problem.h>
#include <ceres/solver.h>

#include <QDebug>
#include <QMetaEnum>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// The annotations of one analysis are filed under its window and drawn on XY plots.
constexpr int ParametricSeries = 1;

// Null covers both a handle without a parameter and a parameter whose component is absent or of
// another type, so callers need one test.
zel::HistoryComponent *historyOf(const zel::SParameter &handle)
{
    zel::Parameter *parameter = handle.parameter();
    if (!parameter)
        return nullptr;
    return qobject_cast<zel::HistoryComponent *>(
            parameter->getComponent(zel::Parameter::CID_History));
}

QDebug operator<<(QDebug debug, const std::vector<double> &values)
{
    return debug << QList<double>(values.begin(), values.end());
}

// A function value as the log shows it: its key, or the number for a value without one.
struct FunctionKey
{
    Bubblepoint::Function function;
};

QDebug operator<<(QDebug debug, FunctionKey key)
{
    if (const char *name = QMetaEnum::fromType<Bubblepoint::Function>().valueToKey(key.function))
        return debug << name;
    return debug << int(key.function);
}

} // namespace

BubblepointExperiment::BubblepointExperiment(QObject *parent)
    : QObject(parent)
{
}

BubblepointExperiment::~BubblepointExperiment() = default;

void BubblepointExperiment::setFunction(Bubblepoint::Function function)
{
    if (m_function == function)
        return;
    // Stored before the signal goes out, so a handler that reads the property back sees the new
    // value. The other setters keep the same order.
    m_function = function;
    emit functionChanged();
}

// Parameters compare by id alone: another handle to the same parameter changes nothing.
void BubblepointExperiment::setXdata(const zel::SParameter &xdata)
{
    if (m_xdata.handle().id() == xdata.handle().id())
        return;
    m_xdata = xdata;
    emit xdataChanged();
}

void BubblepointExperiment::resetXdata()
{
    setXdata(zel::SParameter());
}

void BubblepointExperiment::setYdata(const zel::SParameter &ydata)
{
    if (m_ydata.handle().id() == ydata.handle().id())
        return;
    m_ydata = ydata;
    emit ydataChanged();
}

void BubblepointExperiment::resetYdata()
{
    setYdata(zel::SParameter());
}

void BubblepointExperiment::setResult(const zel::SParameter &result)
{
    if (m_result.handle().id() == result.handle().id())
        return;
    m_result = result;
    emit resultChanged();
}

void BubblepointExperiment::resetResult()
{
    setResult(zel::SParameter());
}

// Doubles compare with ==, so a NaN always counts as a change.
void BubblepointExperiment::setTimeBegin(double timeBegin)
{
    if (m_timeBegin == timeBegin)
        return;
    m_timeBegin = timeBegin;
    emit timeBeginChanged();
}

void BubblepointExperiment::setTimeEnd(double timeEnd)
{
    if (m_timeEnd == timeEnd)
        return;
    m_timeEnd = timeEnd;
    emit timeEndChanged();
}

void BubblepointExperiment::setPctOfBaseline(double pctOfBaseline)
{
    if (m_pctOfBaseline == pctOfBaseline)
        return;
    m_pctOfBaseline = pctOfBaseline;
    emit pctOfBaselineChanged();
}

void BubblepointExperiment::setMethod(Bubblepoint::Method method)
{
    if (m_method == method)
        return;
    m_method = method;
    emit methodChanged();
}

void BubblepointExperiment::setParameters(const QList<qreal> &parameters)
{
    // Element by element: QList compares doubles bit for bit, which would make NaN equal.
    if (m_parameters.size() == parameters.size()
        && std::equal(m_parameters.begin(), m_parameters.end(), parameters.begin()))
        return;
    m_parameters = parameters;
    emit parametersChanged();
}

void BubblepointExperiment::setBp(double bp)
{
    if (m_bp == bp)
        return;
    m_bp = bp;
    emit bpChanged();
}

void BubblepointExperiment::setBounds(const QRectF &bounds)
{
    // QPointF and QSizeF compare fuzzily.
    if (m_bounds.topLeft() == bounds.topLeft() && m_bounds.size() == bounds.size())
        return;
    m_bounds = bounds;
    emit boundsChanged();
}

void BubblepointExperiment::setFlowSource(Bubblepoint::FlowSource flowSource)
{
    if (m_flowSource == flowSource)
        return;
    m_flowSource = flowSource;
    emit flowSourceChanged();
}

QVariantMap BubblepointExperiment::style() const
{
    return mapFromLineStyle(m_style);
}

void BubblepointExperiment::setStyle(const QVariantMap &style)
{
    const zel::LineStyle lineStyle = lineStyleFromMap(style);
    // The converted styles are compared, not the maps, so a map that differs only in keys
    // lineStyleFromMap() does not read causes no signal.
    if (lineStyle == m_style)
        return;
    m_style = lineStyle;
    emit styleChanged();
}

zel::LineStyle BubblepointExperiment::lineStyleFromMap(const QVariantMap &map)
{
    zel::LineStyle style;
    // A map without a width gives 1.0, and one without the two flags gives false for both. The
    // dash offset has no key, so a style set through a map has offset 0.
    style.lineWidth = float(map.value(QStringLiteral("styleLineWidth"), 1.0).toDouble());
    style.color = QColor::fromString(map.value(QStringLiteral("styleColor")).toString());
    style.dashOffset = 0.0f;
    style.dashed = map.value(QStringLiteral("styleDashed")).toBool();
    style.valid = map.value(QStringLiteral("styleValid")).toBool();
    return style;
}

QVariantMap BubblepointExperiment::mapFromLineStyle(const zel::LineStyle &style)
{
    return {
        { QStringLiteral("styleLineWidth"), double(style.lineWidth) },
        { QStringLiteral("styleColor"), style.color.name(QColor::HexArgb) },
        { QStringLiteral("styleValid"), style.valid },
        { QStringLiteral("styleDashed"), style.dashed },
    };
}

// Null when no result parameter with a history is set. The analysis still computes its value then
// and merely draws nothing.
zel::SampleAnnotationSet *BubblepointExperiment::resultAnnotations() const
{
    zel::HistoryComponent *history = historyOf(m_result);
    return history ? history->annotations() : nullptr;
}

zel::LineStyle BubblepointExperiment::resultLineStyle() const
{
    zel::HistoryComponent *history = historyOf(m_result);
    return history ? history->lineStyle() : zel::LineStyle();
}

void BubblepointExperiment::bubblepoint()
{
    // A bubble point of 0 stands for "no result" throughout this method; the failing branches set
    // it before they return.
    if (!initialize()) {
        setBp(0);
        return;
    }
    zel::SampleAnnotationSet *annotations = resultAnnotations();
    // Must come before the first add, or the removal would also take the marks this run draws in
    // the same window.
    if (annotations)
        annotations->removeRange(m_timeBegin, m_timeEnd);
    auto annotate = [&](std::unique_ptr<zel::SampleAnnotation> annotation) {
        if (annotations)
            annotations->add(std::move(annotation));
    };

    if (m_flowSource == Bubblepoint::FsCorrected) {
        // Without a corrected flow the original samples stay in use. The corrected curve is drawn
        // here, before the analysis, so it shows up even if no bubble point is found afterwards.
        if (std::optional<CorrectedFlow> corrected = correctFlow(m_samples)) {
            if (annotations) {
                annotate(std::make_unique<zel::SampleAnnotationPolyline>(
                        m_timeBegin, m_timeEnd, ParametricSeries, resultLineStyle(),
                        corrected->points));
            }
            m_samples = std::move(corrected->samples);
        }
    }

    const double left = m_bounds.left();
    const double right = m_bounds.right();
    const int n = int(m_samples.size());
    // Turns the percentage into a multiplier for the baseline: 10 gives 1.1, so a baseline of 20
    // has its threshold at 22.
    const double factor = m_pctOfBaseline / 100.0 + 1.0;

    switch (m_method) {
    case Bubblepoint::MethodThreshold:
    case Bubblepoint::MethodCorner: {
        if (m_function != Bubblepoint::FnAutomatic && !fitFunctionFor(m_function)) {
            // Nothing can be fitted for this value: an earlier result would be stale.
            qWarning() << "[bp] Unknown model function" << int(m_function);
            setBp(0);
            setParameters({});
            return;
        }
        fit(0, n - 1);
        // Looked up only after fit(), because an automatic choice replaces m_function there.
        const FitFunction *model = fitFunctionFor(m_function);
        // A failed fit leaves the list empty and ends here. The size check also covers the read of
        // p[1], which is taken as the baseline level below.
        if (m_parameters.size() < 4 || !model) {
            setBp(0);
            return;
        }
        const double *p = m_parameters.constData();
        const double p1 = p[1];
        const double yThr = factor * p1;
        if (m_method == Bubblepoint::MethodThreshold) {
            // The bubble point is the x at which the fitted curve reaches the threshold. The short
            // vertical line joins baseline and threshold at that x.
            setBp(model->evaluateInverse(p, yThr));
            annotate(std::make_unique<zel::SampleAnnotationLine>(
                    m_timeBegin, m_timeEnd, ParametricSeries, m_style, QPointF(m_bp, p1),
                    QPointF(m_bp, yThr)));
        } else {
            const double xThr = model->evaluateInverse(p, yThr);
            const double s = model->derivative(p, xThr);
            qDebug() << "[bp] Tangent" << s;
            // Follows the tangent at (xThr, yThr) down to the baseline p1. With xThr = 3, yThr =
            // 22, p1 = 20 and s = 4 this gives (12 + 20 - 22) / 4 = 2.5, half a unit left of the
            // threshold point.
            setBp((s * xThr + p1 - yThr) / s);
            annotate(std::make_unique<zel::SampleAnnotationLine>(
                    m_timeBegin, m_timeEnd, ParametricSeries, m_style, QPointF(m_bp, p1),
                    QPointF(xThr, yThr)));
        }
        if (annotations)
            addModelCurve(left, right);
        break;
    }
    case Bubblepoint::MethodCornerAdaptive: {
        // The baseline is a straight line fitted to the lower half of the sample indices; for n =
        // 11 the upper index passed is 5. No fit model takes part in this method.
        const LineFit base
                = fitLine(m_samples, 0, (n - 1) / 2, &ExperimentSample::x, &ExperimentSample::y);
        const double a = base.intercept;
        const double h = base.slope;
        // The height of the baseline at the middle of the x range, raised by the factor. With left
        // 0, right 10, slope 0.2, intercept 4 and factor 1.1 it is (5 * 0.2 + 4) * 1.1 = 5.5.
        const double level = ((left + right) * 0.5 * h + a) * factor;
        const std::optional<Crossing> crossing = findCrossing(m_samples, level);
        if (!crossing) {
            setBp(0);
            qWarning() << "[bp] Solve: Unable to find the bubblepoint.";
            return;
        }
        const double k = crossing->slope;
        // Intercept of the rising line, which has slope k and passes through (x0, level). For
        // level 5.5, k = 1.2 and x0 = 6 it is 5.5 - 7.2 = -1.7.
        const double c0 = level - k * crossing->x0;
        // The x where both lines meet, from a + h * x = c0 + k * x. Continuing the numbers above:
        // (4 + 1.7) / (1.2 - 0.2) = 5.7, where both lines have the height 5.14.
        setBp((a - c0) / (k - h));
        if (annotations) {
            // The baseline spans the whole x range, while the rising line starts at the
            // intersection, so m_bp has to be set before these calls.
            addLine(a, h, left, right);
            addLine(c0, k, m_bp, right);
        }
        break;
    }
    default:
        qDebug() << "[bp] Unknown method";
        setBp(0);
        return;
    }

    // The marker; a NaN bubble point is not 0 and is marked too.
    if (!annotations || m_bp == 0)
        return;
    zel::Parameter *x = m_xdata.parameter();
    if (!x)
        return;
    // The bubble point is a value of the x parameter, so that parameter supplies number format and
    // unit. Only the label uses the display value; the bar itself is placed at the unconverted
    // m_bp.
    zel::ParamGuiData *gui = x->guiData();
    const QString label = QStringLiteral("BP=%1%2").arg(gui->valueToDisplay(m_bp),
                                                       gui->displayUnit());
    annotate(std::make_unique<zel::SampleAnnotationVerticalBar>(
            m_timeBegin, m_timeEnd, ParametricSeries, m_style, m_bp, label));
}

// Rebuilds m_samples and m_bounds from the two histories. The y history supplies the time stamps
// and x is interpolated at each of them, so the two need not have been recorded at the same
// moments. False means there is nothing to analyse.
bool BubblepointExperiment::initialize()
{
    zel::HistoryComponent *y = historyOf(m_ydata);
    if (!y) {
        qWarning() << "BubblepointExperiment::initialize" << "[bp] Error: Missing y data";
        return false;
    }
    zel::HistoryComponent *x = historyOf(m_xdata);
    if (!x) {
        qWarning() << "BubblepointExperiment::initialize" << "[bp] Error: Missing x data";
        return false;
    }
    if (m_timeBegin > m_timeEnd) {
        qWarning() << "BubblepointExperiment::initialize" << "[bp] Error: Time domain is inverted";
        return false;
    }
    const int first = y->lowerSupersetClosed(m_timeBegin);
    const int last = y->upperSupersetClosed(m_timeEnd);
    m_samples.clear();
    double minX = 1e99, minY = 1e99, maxX = -1e99, maxY = -1e99;
    int skipped = 0;
    const std::vector<double> &times = y->times();
    const std::vector<double> &values = y->values();
    const int count = int(times.size());
    if (first >= 0 && first < count) {
        int cursor = x->lowerSupersetClosed(times[std::size_t(first)]);
        // Adding 0.5 to the lowest double leaves it far below real time stamps, so the first
        // sample passes the spacing check.
        double tLast = std::numeric_limits<double>::lowest();
        for (int i = first; i <= last && i < count; ++i) {
            const double t = times[std::size_t(i)];
            const double v = values[std::size_t(i)];
            const double u = x->interpolateAtCursor(cursor, t);
            // Thins the data to a spacing of at least 0.5 from the last kept sample. Times 0, 0.2,
            // 0.5, 0.9 and 1.0 keep 0, 0.5 and 1.0 and count two as skipped. Repeated times are
            // dropped as well.
            if (t < tLast + 0.5) {
                ++skipped;
                continue;
            }
            // A pair with a NaN or infinity is left out without moving tLast, so the next finite
            // sample can take its place however close it follows.
            if (!std::isfinite(u) || !std::isfinite(v))
                continue;
            m_samples.push_back({ u, v, t });
            tLast = t;
            minX = std::min(minX, u);
            maxX = std::max(maxX, u);
            minY = std::min(minY, v);
            maxY = std::max(maxY, v);
        }
    }
    // The y axis of QRectF points down, so top() is the smallest y and bottom() the largest;
    // fitModel() passes them on in that sense.
    setBounds(QRectF(QPointF(minX, minY), QPointF(maxX, maxY)));
    if (m_samples.empty()) {
        qWarning() << "[bp] Given time domain has no data.";
        return false;
    }
    qDebug() << "[bp] Samples:" << m_samples.size() << "Skipped" << skipped;
    return true;
}

// Returns the cost of the fit and leaves its parameters in m_parameters; NaN means no usable fit.
// In automatic mode both candidates are fitted to the same samples and the lower cost wins. If
// neither is usable, m_function stays FnAutomatic and the parameters end up empty.
double BubblepointExperiment::fit(int first, int last)
{
    if (m_function == Bubblepoint::FnAutomatic) {
        Bubblepoint::Function chosen = Bubblepoint::FnAutomatic;
        double chosenCost = std::numeric_limits<double>::quiet_NaN();
        QList<qreal> chosenParameters;
        for (Bubblepoint::Function candidate :
             { Bubblepoint::FnLogistic, Bubblepoint::FnLorentzian1 }) {
            const double cost = fitModel(fitFunctionFor(candidate), first, last);
            // The first usable candidate is accepted outright, since chosenCost is still NaN and a
            // comparison with it would be false. On equal costs the earlier candidate stays.
            if (std::isfinite(cost)
                && (chosen == Bubblepoint::FnAutomatic || cost < chosenCost)) {
                chosen = candidate;
                chosenCost = cost;
                // Copied now because the next fitModel() call overwrites m_parameters, even when
                // it fails.
                chosenParameters = m_parameters;
            }
        }
        // The choice is the experiment's own: stored without a change signal.
        m_function = chosen;
        qInfo() << "[bp] Best fit using" << FunctionKey { m_function };
        setParameters(chosenParameters);
        return chosenCost;
    }
    if (const FitFunction *model = fitFunctionFor(m_function))
        return fitModel(model, first, last);
    return std::numeric_limits<double>::quiet_NaN();
}

// Least-squares fit of one model to the samples first to last, both included. m_samples and
// m_bounds must be filled already.
double BubblepointExperiment::fitModel(const FitFunction *model, int first, int last)
{
    const int k = last - first + 1;
    if (k <= 0) {
        qWarning() << "[bp] Fit error: No data";
        return std::numeric_limits<double>::quiet_NaN();
    }
    initSolverLogging();
    ceres::Problem problem;
    // Ceres keeps the address of this buffer as its parameter block and writes the solution into
    // it, so the vector must not be resized before the solve is done.
    std::vector<double> p(std::size_t(model->parameterCount()), 0.0);
    for (int i = first; i <= last; ++i) {
        const ExperimentSample &s = m_samples[std::size_t(i)];
        // Each sample adds one block over the same parameters. The problem takes ownership of the
        // cost function, and the null loss leaves the squared residuals unweighted.
        problem.AddResidualBlock(model->costFunction(s.x, s.y), nullptr, p.data());
    }
    model->initialGuess(p.data(), m_bounds.left(), m_bounds.right(), m_bounds.top(),
                        m_bounds.bottom());
    // Has to follow the loop above: Ceres accepts bounds only for a parameter block it already
    // knows. The starting values may also be filled in this late, as they are read when solving
    // starts.
    model->setBounds(problem, p.data());
    qDebug() << "[bp] Initial parameters:" << p << "Function:" << FunctionKey { m_function };

    ceres::Solver::Options options;
    options.max_num_iterations = 200;
    // Dense QR suits this shape of problem, with few parameters and many residuals.
    options.linear_solver_type = ceres::DENSE_QR;
    options.minimizer_progress_to_stdout = false;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    qDebug().noquote() << QString::fromStdString(summary.BriefReport());
    qDebug() << "[bp] Final parameters:" << p << "Final Cost:" << summary.final_cost;

    // Running into the iteration limit still counts as usable; a solver failure does not.
    if (summary.IsSolutionUsable()) {
        setParameters(QList<qreal>(p.begin(), p.end()));
        return summary.final_cost;
    }
    // Clears the parameters of an earlier fit, so that bubblepoint() recognises the failure by the
    // size of the list.
    setParameters({});
    return std::numeric_limits<double>::quiet_NaN();
}

// Draws y = a + b * x between x1 and x2: a = 4 and b = 0.2 from 0 to 10 give the end points (0, 4)
// and (10, 6).
void BubblepointExperiment::addLine(double a, double b, double x1, double x2)
{
    zel::SampleAnnotationSet *annotations = resultAnnotations();
    if (!annotations)
        return;
    annotations->add(std::make_unique<zel::SampleAnnotationLine>(
            m_timeBegin, m_timeEnd, ParametricSeries, m_style, QPointF(x1, b * x1 + a),
            QPointF(x2, b * x2 + a)));
}

void BubblepointExperiment::addModelCurve(double left, double right)
{
    const FitFunction *model = fitFunctionFor(m_function);
    zel::SampleAnnotationSet *annotations = resultAnnotations();
    if (!model || !annotations || m_parameters.size() < model->parameterCount())
        return;
    QList<QPointF> points;
    points.reserve(100);
    for (int i = 0; i < 100; ++i) {
        // The double width is multiplied by i first, which avoids the integer division i / 100.
        // For a range from 0 to 10 the points lie at 0, 0.1 and so on up to 9.9.
        const double x = (right - left) * i / 100 + left;
        points.append(QPointF(x, model->evaluate(m_parameters.constData(), x)));
    }
    annotations->add(std::make_unique<zel::SampleAnnotationPolyline>(
            m_timeBegin, m_timeEnd, ParametricSeries, resultLineStyle(), points));
}
