/*
 * Turns variants, numbers and durations into display text, and does the numeric work of
 * interpolation, Lambert W and plane geometry. Math::format tests a value's type in a fixed order
 * and hands numbers to NumberFormatter and containers to compactJson. Interpolation over a list
 * takes its segment from findLineSegment. Both Lambert W branches pick a start value by range and
 * refine it with halley, except close to -1/e, where a series alone gives the result.
 */
#include "zel/math/math_utils.h"

#include <QDateTime>
#include <QDebug>
#include <QFloat16>
#include <QJSValue>
#include <QJsonDocument>
#include <QMetaType>

#include <cmath>
#include <limits>

namespace zel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kE = 2.718281828459045;
constexpr double kInvE = 0.36787944117144233;
constexpr double kBranchSeriesLimit = -0.36777944117144235; // -1/e + 1e-4

QString compactJson(const QVariant &v)
{
    // Only these four container types produce text, so a QJSValue holding a plain number or string
    // formats as the empty string.
    const int type = v.metaType().id();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantList
        && type != QMetaType::QStringList && type != QMetaType::QVariantHash)
        return QString();
    return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
}

// Halley's iteration for w e^w = z shared by both branches. When the tolerance is not met
// within ten steps (it is strict, and near the branch point the iterate stalls a few ulps
// away from the root) the last iterate is the best answer available.
double halley(double w, double z)
{
    for (int i = 0; i < 10; ++i) {
        const double ew = std::exp(w);
        double t = w * ew - z;
        const double p = w + 1.0;
        // t enters as the residual w e^w - z and leaves as the Halley step. The division by p = w
        // + 1 requires w to stay away from -1, which is why both callers return a series value
        // very close to -1/e instead of coming here.
        t = t / (ew * p - (p + 1.0) * t / (2.0 * p));
        w = w - t;
        if (std::fabs(t) < 4e-16 * (1.0 + std::fabs(w)))
            return w;
    }
    return w;
}

} // namespace

Math::Math(QObject *parent)
    : QObject(parent)
{
}

QString Math::format(const QVariant &value, int precision, NumberFormatter::Notation notation)
{
    if (!value.isValid())
        return QString();

    const QMetaType metaType = value.metaType();
    if (metaType == QMetaType::fromType<qfloat16>())
        return NumberFormatter::format(double(value.value<qfloat16>()), precision, notation);
    if (isNumericVariant(value))
        return NumberFormatter::format(value.toDouble(), precision, notation);
    switch (metaType.id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("ON") : QStringLiteral("OFF");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantHash:
        return compactJson(value);
    case QMetaType::QString:
        return QStringLiteral("\"%1\"").arg(value.toString());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A local time prints without any offset in ISO format; converting it to its own fixed
        // offset first makes the suffix appear, such as +02:00.
        return dt.toOffsetFromUtc(dt.offsetFromUtc()).toString(Qt::ISODateWithMs);
    }
    case QMetaType::Nullptr:
        return QString();
    default:
        break;
    }

    // QJSValue and QList<double> have no constant to serve as a case label, so they are compared
    // by meta type after the switch.
    if (metaType == QMetaType::fromType<QJSValue>())
        return compactJson(value.value<QJSValue>().toVariant());
    if (metaType.flags() & (QMetaType::IsEnumeration | QMetaType::IsUnsignedEnumeration))
        return QString::number(value.toLongLong());
    if (metaType == QMetaType::fromType<QList<double>>()) {
        const QList<double> list = value.value<QList<double>>();
        // compactJson takes only the generic containers, so the doubles are wrapped as variants
        // first.
        QVariantList items;
        items.reserve(list.size());
        for (double d : list)
            items.append(d);
        return compactJson(items);
    }
    return value.toString();
}

QVariant Math::maybeConvert(const QString &input)
{
    bool ok = false;
    const int i = input.toInt(&ok, 10);
    if (ok)
        return i;
    // Whole numbers beyond the range of int arrive here: "3000000000" fails toInt and becomes the
    // double 3e9.
    const double d = input.toDouble(&ok);
    if (ok)
        return d;
    return input;
}

double Math::interpolateLineP(QPointF p1, QPointF p2, double x)
{
    // An x outside the two points extrapolates: (0,10) and (10,20) give 15 at x = 5 and 22 at x =
    // 12. The two x values must differ.
    return (x - p1.x()) / (p2.x() - p1.x()) * (p2.y() - p1.y()) + p1.y();
}

double Math::interpolateLine(double x1, double y1, double x2, double y2, double x)
{
    return (x - x1) / (x2 - x1) * (y2 - y1) + y1;
}

QPointF Math::interpolateLineParametric(QPointF p1, QPointF p2, double theta)
{
    return QPointF(p1.x() + (p2.x() - p1.x()) * theta, p1.y() + (p2.y() - p1.y()) * theta);
}

double Math::clamp(double x, double min, double max)
{
    // NaN fails both comparisons and is returned unchanged.
    if (x > max)
        return max;
    if (x < min)
        return min;
    return x;
}

double Math::saturate(double x)
{
    return clamp(x, 0.0, 1.0);
}

double Math::lerp(double a, double b, double w)
{
    return (b - a) * w + a;
}

qsizetype Math::findLineSegment(const QList<qreal> &xdata, double x)
{
    const qsizetype n = xdata.size();
    if (n < 2)
        return -1;
    if (x < xdata[1])
        return 0;
    if (x >= xdata[n - 2])
        return n - 2;

    // The end segments are settled, so xdata[1] <= x < xdata[n - 2] and mid + 1 stays inside the
    // list. For {0,1,2,3,4} and x = 2.5, lo = 1 and hi = 3 give mid = 2, which is the answer. An x
    // equal to an inner point may yield the segment on either side of it; interpolation gives the
    // same value for both.
    qsizetype lo = 1;
    qsizetype hi = n - 2;
    // For ascending data lo < hi holds throughout; the bound only matters for data that
    // breaks the contract, where it keeps the search finite and inside the list.
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (x > xdata[mid + 1])
            lo = mid + 1;
        else if (x < xdata[mid])
            hi = mid;
        else
            return mid;
    }
    // With two ascending values only a NaN x gets this far, with lo = 1 and hi = 0; the minimum
    // then keeps the index at 0.
    return std::min(lo, n - 2);
}

double Math::interpolateLineSegments(const QList<qreal> &xdata, const QList<qreal> &ydata, double x)
{
    const qsizetype n = xdata.size();
    if (n == 0 || ydata.size() < n)
        return kNaN;
    // The two end tests also answer for a one-point list, which has no segment to search.
    if (x <= xdata[0])
        return ydata[0];
    if (x >= xdata[n - 1])
        return ydata[n - 1];
    const qsizetype i = findLineSegment(xdata, x);
    if (i < 0)
        return kNaN;
    return (x - xdata[i]) / (xdata[i + 1] - xdata[i]) * (ydata[i + 1] - ydata[i]) + ydata[i];
}

double Math::lambertW0(double z)
{
    if (z < -kInvE || std::isinf(z) || std::isnan(z)) {
        qWarning() << "zel::Math::lambertW0"
                   << "Bad argument" << z;
        return kNaN;
    }
    if (z == 0.0)
        return 0.0;
    // Near -1/e the root nears -1 and Halley's division by w + 1 breaks down, so a series in the
    // square root of the distance to -1/e is the final result here.
    if (z < kBranchSeriesLimit) {
        const double q = z + kInvE;
        const double r = std::sqrt(q);
        const double q2 = q * q;
        const double q3 = q2 * q;
        return -1.0 + 2.331643981597124 * r - 1.8121878856393634 * q + 1.9366311144923598 * r * q
            - 2.3535512018816145 * q2 + 3.0668589010506317 * r * q2 - 4.175335600258177 * q3
            + 5.858023729874774 * r * q3 - 8.401032217523978 * q2 * q2;
    }
    double w;
    if (z < 1.0) {
        const double p = std::sqrt(2.0 * (kE * z + 1.0));
        w = -1.0 + p * (1.0 + p * (-1.0 / 3.0 + p * 0.1527777777777778));
    } else {
        w = std::log(z);
    }
    // Above 3 the logarithm exceeds 1, so its own logarithm is defined and positive. For z = 10
    // the start value is 2.3026 - 0.8340 = 1.4686.
    if (z > 3.0)
        w = w - std::log(w);
    return halley(w, z);
}

double Math::lambertW1(double z)
{
    if (z < -kInvE || z >= 0.0 || std::isinf(z) || std::isnan(z)) {
        qWarning() << "zel::Math::lambertW1"
                   << "Bad argument" << z;
        return kNaN;
    }
    double w;
    double p;
    if (z < -1e-6) {
        // The negative square root selects the lower branch; the polynomial is the one lambertW0
        // uses with the positive root.
        p = -std::sqrt(2.0 * (kE * z + 1.0));
        w = -1.0 + p * (1.0 + p * (-1.0 / 3.0 + p * 0.1527777777777778));
    } else {
        // As z approaches 0 from below, w runs to minus infinity and the expansion around -1/e no
        // longer fits. Here l1 is at most about -13.8, so log(-l1) is defined. Setting p to 1 only
        // carries this case past the check below.
        const double l1 = std::log(-z);
        const double l2 = std::log(-l1);
        w = l1 - l2 + l2 / l1;
        p = 1.0;
    }
    // The terms left out of the start value begin at the order of p^4, about 1e-16 here, so it
    // needs no refinement.
    if (std::fabs(p) < 1e-4)
        return w;
    return halley(w, z);
}

SegmentProjection closestPointOnSegment(QPointF a, QPointF b, QPointF p)
{
    const QPointF ab = b - a;
    const QPointF ap = p - a;
    // t is 0 at a and 1 at b, which must be distinct points. For a = (0,0), b = (4,0) and p =
    // (6,3), t is 1.5, the nearest point is b and the squared distance is 13.
    const double t = QPointF::dotProduct(ap, ab) / QPointF::dotProduct(ab, ab);
    QPointF point;
    if (t < 0.0)
        point = a;
    else if (t > 1.0)
        point = b;
    else
        point = t * b + (1.0 - t) * a;
    const QPointF d = p - point;
    return SegmentProjection { point, QPointF::dotProduct(d, d), t };
}

QPointF lineIntersection(QPointF p1, QPointF p2, QPointF p3, QPointF p4, double &det)
{
    const double x1 = p1.x(), y1 = p1.y(), x2 = p2.x(), y2 = p2.y();
    const double x3 = p3.x(), y3 = p3.y(), x4 = p4.x(), y4 = p4.y();
    det = (y3 - y4) * (x1 - x2) - (x3 - x4) * (y1 - y2);
    // Only an exact zero counts as parallel; nearly parallel lines yield a very distant point, so
    // callers who care should look at the size of det.
    if (det == 0.0)
        return p2;
    const double f = x1 * y2 - y1 * x2;
    const double g = x3 * y4 - x4 * y3;
    return QPointF((f * (x3 - x4) - g * (x1 - x2)) / det, (f * (y3 - y4) - g * (y1 - y2)) / det);
}

bool isNumericVariant(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<qfloat16>())
        return true;
    // Bool has to stay out of this list, because format() asks here before it reaches its ON/OFF
    // case.
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString formatDuration(double seconds, unsigned flags)
{
    // The test below is written as a negation so that NaN is turned away together with infinity
    // and huge values.
    const double a = std::fabs(seconds);
    // Beyond this (about 285,000 years) the milliseconds no longer fit a 64-bit integer.
    if (!(a < 9.0e15))
        return QString();

    const qint64 ms = std::llround(a * 1000.0);
    const bool withMs = flags & DurationMilliseconds;
    // With milliseconds the seconds are cut off, since the fraction is printed separately; without
    // them they are rounded. So 1.5 gives 00:00:01.500 or 00:00:02.
    const qint64 s = withMs ? ms / 1000 : std::llround(a);

    QString text;
    if (seconds < 0)
        text += QLatin1Char('-');
    const QChar zero(QLatin1Char('0'));
    // Two digits are a minimum, so hours can grow longer: 3725 s gives 01:02:05 and 360000 s gives
    // 100:00:00.
    text += QStringLiteral("%1:%2:%3")
                .arg(s / 3600, 2, 10, zero)
                .arg(s / 60 - (s / 3600) * 60, 2, 10, zero)
                .arg(s % 60, 2, 10, zero);
    if (withMs)
        text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, zero);
    return text;
}

} // namespace zel
