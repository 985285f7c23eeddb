/*
 * Turns a script argument into a parameter's history component, then reads, summarises, searches,
 * fits, annotates or refills its samples. Calls that take a parameter go through series(), which
 * yields null when the argument names none, and the caller then returns its empty answer. Time
 * bounds become sample indices, and the loops run over those with both ends included. The numeric
 * work sits in static functions that know nothing of scripts. The object holds no samples itself,
 * only a guarded pointer to the manager for log times and paths.
 */
#include "zel/history/shistory.h"

#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptengine.h"
#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "zel/sampleplot/sampleannotation.h"
#include "zel/serialize/timebase.h"

#include <QColor>
#include <QJSEngine>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Left and vertically centred (Qt::AlignLeft | Qt::AlignVCenter).
constexpr int PointAlignment = 129;

double absolute(double t)
{
    // A bound of -60 becomes the moment 60 seconds before now(); zero and positive bounds, DBL_MAX
    // among them, pass unchanged, which is how the shorter overloads leave the end open.
    return t < 0.0 ? now() + t : t;
}

struct Sums
{
    quint64 n = 0;
    double sum = 0.0;
    double sumSquares = 0.0;
    double min = 0.0;
    double max = 0.0;
};

Sums combine(const Sums &a, const Sums &b)
{
    // The min and max of an empty side are placeholder zeros; merging them would pull a minimum of
    // 5 down to 0.
    if (a.n == 0)
        return b;
    if (b.n == 0)
        return a;
    return Sums { a.n + b.n, a.sum + b.sum, a.sumSquares + b.sumSquares, std::min(a.min, b.min),
                  std::max(a.max, b.max) };
}

// Pairwise: halves summed separately keep the rounding error growing with log n, not n.
Sums sums(const double *values, int first, int last)
{
    // Only an empty range from the outside caller lands here, since splitting first < last leaves
    // neither half empty.
    if (last < first)
        return {};
    if (first == last) {
        const double v = values[first];
        // A NaN or infinity counts as no sample, so one such reading can't spoil the totals.
        if (!std::isfinite(v))
            return {};
        return Sums { 1, v, v * v, v, v };
    }
    const int middle = (first + last) / 2;
    return combine(sums(values, first, middle), sums(values, middle + 1, last));
}

struct Deviations
{
    quint64 m = 0;
    double sum = 0.0;
};

// Second pass over the same range, run once the mean is known. It skips the same non-finite values
// as sums(), so m matches the n the mean was divided by.
Deviations deviations(const double *values, int first, int last, double mean)
{
    if (last < first)
        return {};
    if (first == last) {
        const double v = values[first];
        if (!std::isfinite(v))
            return {};
        const double d = v - mean;
        return Deviations { 1, d * d };
    }
    const int middle = (first + last) / 2;
    const Deviations a = deviations(values, first, middle, mean);
    const Deviations b = deviations(values, middle + 1, last, mean);
    return Deviations { a.m + b.m, a.sum + b.sum };
}

double median3(double a, double b, double c)
{
    // For 5, 1, 3 the two terms are 1 and min(5, 3) = 3; the larger, 3, is the median.
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

double number(const QVariantMap &options, const char *key)
{
    // A key missing from the options reads as 0, because an invalid QVariant converts to 0.0.
    return options.value(QLatin1String(key)).toDouble();
}

} // namespace

SHistory::SHistory(QObject *parent, HistoryManager *historyManager)
    : QObject(parent)
    , m_historyManager(historyManager)
{
    // Release builds drop this assertion, and the manager may be destroyed first, so the methods
    // test the pointer again.
    Q_ASSERT_X(historyManager, "SHistory", "m_historyManager");
}

SHistory::~SHistory() = default;

QJSEngine *SHistory::engine() const
{
    if (auto *scriptEngine = qobject_cast<ScriptEngine *>(parent()))
        return scriptEngine->jsEngine();
    // Fallback for an object with another kind of parent; it may give null, hence the checks in
    // the callers.
    return qjsEngine(this);
}

SParameter SHistory::scriptParameter(const QJSValue &param)
{
    const QVariant value = param.toVariant();
    if (value.metaType() == QMetaType::fromType<SParameter>())
        return value.value<SParameter>();
    return SParameter();
}

HistoryComponent *SHistory::series(const QJSValue &param) const
{
    Parameter *parameter = ParamHandle::parameter(scriptParameter(param));
    if (!parameter)
        return nullptr;
    // The method is const, yet a mere query can create the component here. A component of another
    // class gives null.
    return qobject_cast<HistoryComponent *>(
            parameter->getOrCreateComponent(Parameter::CID_History));
}

double SHistory::logStartTime() const
{
    return m_historyManager ? m_historyManager->logStartTime() : 0.0;
}

double SHistory::logStopTime() const
{
    return m_historyManager ? m_historyManager->logStopTime() : 0.0;
}

QJSValue SHistory::table(const QJSValue &param, double from, double to)
{
    HistoryComponent *data = series(param);
    QJSEngine *js = engine();
    if (!data || !js)
        return QJSValue(QJSValue::UndefinedValue);
    // Clamping to 0..count − 1 keeps the element accesses in bounds. Indices 3 to 5 give n = 3; an
    // empty series has last = −1 at most, so both arrays come back empty.
    const int first = std::max(0, data->lowerSupersetClosed(absolute(from)));
    const int last = std::min(data->count() - 1, data->upperSupersetClosed(absolute(to)));
    const int n = std::max(0, last - first + 1);
    QJSValue times = js->newArray(uint(n));
    QJSValue values = js->newArray(uint(n));
    for (int i = 0; i < n; ++i) {
        times.setProperty(quint32(i), data->times()[size_t(first + i)]);
        values.setProperty(quint32(i), data->values()[size_t(first + i)]);
    }
    QJSValue result = js->newObject();
    result.setProperty(QStringLiteral("times"), times);
    result.setProperty(QStringLiteral("values"), values);
    return result;
}

QJSValue SHistory::table(const QJSValue &param, double from)
{
    return table(param, from, DBL_MAX);
}

QJSValue SHistory::table(const QJSValue &param)
{
    return table(param, 0.0, DBL_MAX);
}

// Two passes, because squaring distances from a known mean loses less precision than subtracting
// two large squares. For 1, 2, 3, 4 the mean is 2.5 and the squared distances add up to 5, so the
// variance is 5 / 4 = 1.25 and the sample variance 5 / 3.
SHistory::Statistics SHistory::statistics(const std::vector<double> &values, int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, int(values.size()) - 1);
    const Sums s = sums(values.data(), first, last);
    Statistics result;
    result.count = s.n;
    result.min = s.min;
    result.max = s.max;
    result.sum = s.sum;
    const double n = double(s.n);
    // With no finite samples this is 0 / 0, so mean, rms, variance and stddev become NaN while
    // min, max and sum stay 0.
    result.mean = s.sum / n;
    result.rms = std::sqrt(s.sumSquares / n);
    const Deviations d = deviations(values.data(), first, last, result.mean);
    result.variance = d.sum / double(d.m);
    result.stddev = std::sqrt(result.variance);
    // An unsigned count: with no samples m − 1 wraps, which makes the sample variance 0.
    result.sampleVariance = d.sum / double(d.m - 1);
    // A single sample leaves 0 / 0 above, so both sample figures are NaN.
    result.sampleStddev = std::sqrt(result.sampleVariance);
    return result;
}

QJSValue SHistory::stats(const QJSValue &param, double from, double to)
{
    HistoryComponent *data = series(param);
    QJSEngine *js = engine();
    if (!data || !js)
        return QJSValue(QJSValue::UndefinedValue);
    ParamHandle::trackDependency(scriptParameter(param));
    const Statistics s = statistics(data->values(), data->lowerSupersetClosed(absolute(from)),
                                    data->upperSupersetClosed(absolute(to)));
    QJSValue result = js->newObject();
    result.setProperty(QStringLiteral("min"), s.min);
    result.setProperty(QStringLiteral("max"), s.max);
    result.setProperty(QStringLiteral("sum"), s.sum);
    result.setProperty(QStringLiteral("mean"), s.mean);
    result.setProperty(QStringLiteral("rms"), s.rms);
    result.setProperty(QStringLiteral("variance"), s.variance);
    result.setProperty(QStringLiteral("stddev"), s.stddev);
    result.setProperty(QStringLiteral("sample_variance"), s.sampleVariance);
    result.setProperty(QStringLiteral("sample_stddev"), s.sampleStddev);
    result.setProperty(QStringLiteral("count"), double(s.count));
    return result;
}

QJSValue SHistory::stats(const QJSValue &param, double from)
{
    return stats(param, from, DBL_MAX);
}

QJSValue SHistory::stats(const QJSValue &param)
{
    return stats(param, 0.0, DBL_MAX);
}

bool SHistory::in_range(const QJSValue &param, double range_min, double range_max,
                        double from, double to)
{
    HistoryComponent *data = series(param);
    if (!data)
        return false;
    ParamHandle::trackDependency(scriptParameter(param));
    const Statistics s = statistics(data->values(), data->lowerSupersetClosed(absolute(from)),
                                    data->upperSupersetClosed(absolute(to)));
    // NaN bounds or statistics fail neither comparison and so pass.
    return !(range_min > s.min || range_max < s.max);
}

bool SHistory::in_range(const QJSValue &param, double range_min, double range_max,
                        double from)
{
    return in_range(param, range_min, range_max, from, DBL_MAX);
}

bool SHistory::in_range(const QJSValue &param, double range_min, double range_max)
{
    // Without bounds the check covers the last 60 seconds, not everything from time 0 on as
    // table() and stats() do.
    return in_range(param, range_min, range_max, -60.0, DBL_MAX);
}

double SHistory::search(const QJSValue &param, double from, double to, int condition,
                        double value)
{
    HistoryComponent *data = series(param);
    // The range test relies on the enumerators running from Greater = 0 to Less = 3, and lets the
    // default branch below stand for Less.
    if (!data || condition < Greater || condition > Less)
        return NaN;
    // Comparisons with NaN are false, so a NaN sample or threshold never matches.
    const auto satisfies = [condition, value](double v) {
        switch (condition) {
        case Greater:
            return v > value;
        case GreaterOrEqual:
            return v >= value;
        case LessOrEqual:
            return v <= value;
        default:
            return v < value;
        }
    };
    const std::vector<double> &times = data->times();
    const std::vector<double> &values = data->values();
    const int n = data->count();
    // The order of the bounds sets the direction: 10 to 20 walks up the indices, 20 to 10 walks
    // down, and the first match met is returned. Equal bounds walk down. Negative bounds aren't
    // counted back from now here.
    if (from < to) {
        const int first = std::max(0, data->lowerSupersetClosed(from));
        const int last = std::min(n - 1, data->upperSupersetClosed(to));
        for (int i = first; i <= last; ++i) {
            if (satisfies(values[size_t(i)]))
                return times[size_t(i)];
        }
    } else {
        // Here from is the later bound, so it supplies the upper index. An empty series starts at
        // −1 and skips the loop.
        const int first = std::min(n - 1, data->upperSupersetClosed(from));
        const int last = std::max(0, data->lowerSupersetClosed(to));
        for (int i = first; i >= last; --i) {
            if (satisfies(values[size_t(i)]))
                return times[size_t(i)];
        }
    }
    return NaN;
}

double SHistory::lookup(const QJSValue &param, double time)
{
    HistoryComponent *data = series(param);
    return data ? data->interpolateValue(time) : NaN;
}

std::pair<double, double> SHistory::lineFit(const HistoryComponent &series, double from,
                                            double to)
{
    const int first = series.lowerSubsetClosed(from);
    const int last = series.upperSubsetClosed(to);
    const int n = last - first + 1;
    // A line needs two samples; with fewer the answer {0, 0} reads the same as a flat fit through
    // zero.
    if (n < 2)
        return { 0.0, 0.0 };
    const std::vector<double> &t = series.times();
    const std::vector<double> &v = series.values();
    const size_t a = size_t(first), m = size_t((first + last) / 2), b = size_t(last);
    // Centred on a reference point: times around 10^9 s would swamp the sums otherwise.
    const double xr = median3(t[a], t[m], t[b]);
    const double yr = median3(v[a], v[m], v[b]);
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (size_t i = a; i <= b; ++i) {
        const double dx = t[i] - xr;
        const double dy = v[i] - yr;
        sx += dx;
        sy += dy;
        sxx += dx * dx;
        sxy += dx * dy;
    }
    // Shifting by (xr, yr) leaves the slope unchanged, but the intercept must be moved back. Times
    // 100, 101, 102 with values 1, 3, 5 give sx = sy = 0, sxx = 2 and sxy = 4, so the slope is 12
    // / 6 = 2 and the intercept 3 − 101 · 2 = −199. If all times are equal this is 0 / 0, and both
    // results are NaN.
    const double slope = (n * sxy - sy * sx) / (n * sxx - sx * sx);
    const double intercept = sy / n + yr - (sx / n + xr) * slope;
    return { intercept, slope };
}

QJSValue SHistory::linreg(const QJSValue &param, double from, double to)
{
    QJSEngine *js = engine();
    // The engine is tested first, so without one no history component is created for nothing.
    HistoryComponent *data = js ? series(param) : nullptr;
    if (!data)
        return QJSValue(QJSValue::UndefinedValue);
    const auto [intercept, slope] = lineFit(*data, from, to);
    QJSValue result = js->newArray(2);
    result.setProperty(0, intercept);
    result.setProperty(1, slope);
    return result;
}

void SHistory::annotate(const QJSValue &param, int type, const QVariantMap &options)
{
    HistoryComponent *data = series(param);
    if (!data)
        return;
    LineStyle style;
    // Unless styleValid is true the other style keys are ignored and the style stays as
    // constructed.
    if (options.value(QStringLiteral("styleValid")).toBool()) {
        style.lineWidth = float(number(options, "styleLineWidth"));
        style.color = QColor::fromString(options.value(QStringLiteral("styleColor")).toString());
        style.dashed = options.value(QStringLiteral("styleDashed")).toBool();
        style.valid = true;
    }
    const int seriesType = options.value(QStringLiteral("seriesType")).toInt();
    const QString label = options.value(QStringLiteral("label")).toString();
    std::unique_ptr<SampleAnnotation> annotation;
    switch (type) {
    case VerticalBar: {
        const double t = number(options, "timestamp");
        annotation = std::make_unique<SampleAnnotationVerticalBar>(
                t, t, seriesType, style, number(options, "x"), label);
        break;
    }
    case HorizontalBar:
        annotation = std::make_unique<SampleAnnotationHorizontalBar>(
                number(options, "timestamp_begin"), number(options, "timestamp_end"),
                seriesType, style, number(options, "y"), label);
        break;
    case Line:
        annotation = std::make_unique<SampleAnnotationLine>(
                number(options, "timestamp_begin"), number(options, "timestamp_end"),
                seriesType, style, QPointF(number(options, "x1"), number(options, "y1")),
                QPointF(number(options, "x2"), number(options, "y2")));
        break;
    case Point: {
        const double t = number(options, "timestamp");
        annotation = std::make_unique<SampleAnnotationPoint>(
                t, t, seriesType, style, QPointF(number(options, "x"), number(options, "y")),
                label, options.value(QStringLiteral("pointStyle")).toInt(), PointAlignment);
        break;
    }
    default:
        // An unknown type adds nothing, though series() above has already run.
        return;
    }
    data->annotations()->add(std::move(annotation));
}

void SHistory::annotate(const QJSValue &param, int type)
{
    annotate(param, type, QVariantMap());
}

void SHistory::clearAnnotations(const QJSValue &param, double from, double to)
{
    if (HistoryComponent *data = series(param))
        data->annotations()->removeRange(from, to);
}

void SHistory::loadData(const QJSValue &param, const QVariantList &times,
                        const QVariantList &values)
{
    HistoryComponent *data = series(param);
    if (!data)
        return;
    // Both checks come before clear(), so mismatched or empty lists leave the old samples in
    // place.
    if (times.size() != values.size()) {
        qWarning("[history] Number of elements in times and values mismatch");
        return;
    }
    if (times.isEmpty())
        return;
    data->clear();
    for (qsizetype i = 0; i < times.size(); ++i)
        data->append(times.at(i).toDouble(), values.at(i).toDouble());
}

void SHistory::clear(const QJSValue &param)
{
    if (HistoryComponent *data = series(param))
        data->clear();
}

QString SHistory::makeLogPath(const QString &filename, const QString &suffix)
{
    if (!m_historyManager)
        return QString();
    // An empty refusal means the name is accepted.
    const QString refusal = HistoryManager::fileNameRefusal(filename, QStringLiteral("log"));
    if (!refusal.isEmpty()) {
        // The exception takes effect once this call returns to the engine, so the script doesn't
        // get to use the empty string.
        if (QJSEngine *js = engine())
            js->throwError(refusal);
        return QString();
    }
    return m_historyManager->makeLogPath(filename, suffix);
}

QString SHistory::makeLogPath(const QString &filename)
{
    return makeLogPath(filename, QString());
}

QString SHistory::makeReportPath(const QString &filename, const QString &suffix)
{
    if (!m_historyManager)
        return QString();
    const QString refusal = HistoryManager::fileNameRefusal(filename, QStringLiteral("report"));
    if (!refusal.isEmpty()) {
        if (QJSEngine *js = engine())
            js->throwError(refusal);
        return QString();
    }
    return m_historyManager->makeReportPath(filename, suffix);
}

QString SHistory::makeReportPath(const QString &filename)
{
    return makeReportPath(filename, QString());
}

} // namespace zel
