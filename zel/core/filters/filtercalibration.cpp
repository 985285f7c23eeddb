/*
 * Turns calibration points into a polynomial and runs values through it, or back through its
 * roots. Setting new points or another degree refits at once, while add() leaves that to a later
 * fit(). fit() hands its result to setCoefficients(), and conversion, curve sampling and storage
 * all read that one list, so coefficients set by hand serve until the next fit replaces them.
 */
#include "zel/core/filters/filtercalibration.h"

#include "zel/math/polynomial.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

namespace {

    const JsonTypeRegistration<FilterCalibration> s_type(QStringLiteral("zel::FilterCalibration"));

    // JSON has no NaN or infinity, so such an element is written as null, and the ones after it
    // keep their index.
    QJsonArray toArray(const QList<qreal> &list)
    {
        QJsonArray array;
        for (double d : list)
            array.append(std::isfinite(d) ? QJsonValue(d) : QJsonValue(QJsonValue::Null));
        return array;
    }

    // Not an array: empty; an element that is not a number: 0.
    QList<qreal> fromArray(const QJsonValue &json)
    {
        QList<qreal> list;
        const QJsonArray array = json.toArray();
        list.reserve(array.size());
        for (const QJsonValue &v : array)
            list.append(v.toDouble(0));
        return list;
    }

    // Accepts whatever QVariant can convert, so the text "2.5" counts as a number. x is written
    // even when the result is false and must not be used then.
    bool finiteNumber(const QVariant &value, double *x)
    {
        bool ok = false;
        *x = value.toDouble(&ok);
        return ok && std::isfinite(*x);
    }

} // namespace

FilterCalibration::FilterCalibration(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

FilterCalibration::~FilterCalibration() = default;

void FilterCalibration::setDegree(int degree)
{
    if (m_degree == degree)
        return;
    m_degree = degree;
    emit degreeChanged();
    fit();
}

// Replacing both lists takes two calls: while the new x list and a non-empty old y list differ in
// length, the fit here leaves the coefficients alone, and the one in setYdata() does the work.
void FilterCalibration::setXdata(const QList<qreal> &xdata)
{
    if (m_xdata == xdata)
        return;
    m_xdata = xdata;
    emit xdataChanged();
    fit();
}

void FilterCalibration::setYdata(const QList<qreal> &ydata)
{
    if (m_ydata == ydata)
        return;
    m_ydata = ydata;
    emit ydataChanged();
    fit();
}

void FilterCalibration::setCoefficients(const QList<qreal> &coefficients)
{
    if (m_coefficients == coefficients)
        return;
    m_coefficients = coefficients;
    emit coefficientsChanged();
}

void FilterCalibration::setInverted(bool inverted)
{
    if (m_inverted == inverted)
        return;
    m_inverted = inverted;
    emit invertedChanged();
}

void FilterCalibration::add(double x, double y)
{
    // Points go in pairs; lists written separately to unequal lengths cannot take one.
    if (m_xdata.size() != m_ydata.size()) {
        qWarning() << "zel::FilterCalibration::add"
                   << "xdata and ydata differ in length:" << m_xdata.size() << m_ydata.size();
        return;
    }
    // lower_bound needs ascending xdata and finds the first element not below x: 2 goes to index 1
    // of {1, 3}, and a repeated x lands before its equals. Using the same index for y keeps the
    // pair together.
    const qsizetype i = std::lower_bound(m_xdata.cbegin(), m_xdata.cend(), x) - m_xdata.cbegin();
    m_xdata.insert(i, x);
    m_ydata.insert(i, y);
    // Both lists have grown before either signal goes out, so listeners find them equally long.
    emit xdataChanged();
    emit ydataChanged();
}

void FilterCalibration::fit()
{
    QList<qreal> c { 0, 1 };
    if (!m_xdata.isEmpty() && !m_ydata.isEmpty()) {
        // Normal halfway through writing the two lists one after the other, hence no warning.
        if (m_xdata.size() != m_ydata.size())
            return;
        if (m_degree < 0) {
            qWarning() << "zel::FilterCalibration::fit"
                       << "Negative degree" << m_degree;
            return;
        }
        // A point that is no finite number has no place on any curve: the fit keeps the
        // coefficients it had.
        const auto finite = [](double v) { return std::isfinite(v); };
        if (!std::all_of(m_xdata.cbegin(), m_xdata.cend(), finite)
            || !std::all_of(m_ydata.cbegin(), m_ydata.cend(), finite)) {
            qWarning() << "zel::FilterCalibration::fit"
                       << "A calibration point is not a finite number; not fitted";
            return;
        }
        c = polyFit(m_xdata, m_ydata, m_degree);
    }
    setCoefficients(c);
}

void FilterCalibration::reset()
{
    // Noted before clearing, so that only lists that held something are announced. All three are
    // empty by the first signal, and the coefficients stay empty rather than going back to the
    // identity.
    const bool x = !m_xdata.isEmpty();
    const bool y = !m_ydata.isEmpty();
    const bool c = !m_coefficients.isEmpty();
    m_xdata.clear();
    m_ydata.clear();
    m_coefficients.clear();
    // The calibration editor redraws on these.
    if (x)
        emit xdataChanged();
    if (y)
        emit ydataChanged();
    if (c)
        emit coefficientsChanged();
}

QVariantMap FilterCalibration::fitLine(double min, double max, int npoints) const
{
    QList<double> xs;
    QList<double> ys;
    if (npoints > 0) {
        xs.reserve(npoints);
        ys.reserve(npoints);
    }
    // Five points over [0, 10] put i = 1 at 1/4 * 10 + 0 = 2.5. A count of zero or less skips the
    // loop and gives two empty lists.
    for (int i = 0; i < npoints; ++i) {
        // A single sample sits at min rather than at 0 / 0.
        const double x = npoints == 1 ? min : double(i) / double(npoints - 1) * (max - min) + min;
        xs.append(x);
        ys.append(polyEval(m_coefficients, x));
    }
    return { { QStringLiteral("xdata"), QVariant::fromValue(xs) },
             { QStringLiteral("ydata"), QVariant::fromValue(ys) } };
}

QVariant FilterCalibration::evaluate(const QVariant &value) const
{
    double x = 0;
    if (!finiteNumber(value, &x))
        return value;
    return polyEval(m_coefficients, x);
}

QVariant FilterCalibration::solve(const QVariant &value) const
{
    double x = 0;
    if (!finiteNumber(value, &x))
        return value;
    // Without points every root counts.
    const double inf = std::numeric_limits<double>::infinity();
    // The ends of the list serve as smallest and largest x, which relies on ascending order:
    // points at 1, 3 and 8 give the range [1, 8], and a root at 9 lies outside it.
    const double lo = m_xdata.isEmpty() ? -inf : m_xdata.first();
    const double hi = m_xdata.isEmpty() ? inf : m_xdata.last();
    return polySolve(m_coefficients, x, lo, hi);
}

QVariant FilterCalibration::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    return m_inverted ? solve(value) : evaluate(value);
}

QVariant FilterCalibration::filterInverse(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    return m_inverted ? evaluate(value) : solve(value);
}

QJsonValue FilterCalibration::toJson(JsonContext *context)
{
    QJsonObject json = Filter::toJson(context).toObject();
    json.insert(QStringLiteral("xdata"), toArray(m_xdata));
    json.insert(QStringLiteral("ydata"), toArray(m_ydata));
    json.insert(QStringLiteral("coefficients"), toArray(m_coefficients));
    json.insert(QStringLiteral("degree"), m_degree);
    json.insert(QStringLiteral("inverted"), m_inverted);
    return json;
}

void FilterCalibration::fromJson(const QJsonValue &json, JsonContext *context)
{
    Filter::fromJson(json, context);
    const QJsonObject object = json.toObject();
    // A missing key reads as an empty list, so loading replaces the points and never merges them.
    setXdata(fromArray(object.value(QLatin1String("xdata"))));
    setYdata(fromArray(object.value(QLatin1String("ydata"))));
    // Stored coefficients win over the fit that the points would give.
    if (object.contains(QLatin1String("coefficients")))
        setCoefficients(fromArray(object.value(QLatin1String("coefficients"))));
    setDegree(object.value(QLatin1String("degree")).toInt(m_degree));
    setInverted(object.value(QLatin1String("inverted")).toBool(m_inverted));
}

} // namespace zel
