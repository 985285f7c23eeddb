#pragma once

#include "zel_math_export.h"

#include "zel/math/numberformatter.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

// Small numeric helpers for QML (the ZelMath singleton) and for C++ callers alike. Nothing
// here keeps state, so every invokable is also a static function that other code calls
// without an instance (Math::format, Math::lambertW1, ...). Any thread.
class ZEL_MATH_EXPORT Math : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ZelMath)
    QML_SINGLETON
    Q_PROPERTY(double RAD2DEG READ rad2deg CONSTANT)
    Q_PROPERTY(double DEG2RAD READ deg2rad CONSTANT)

public:
    explicit Math(QObject *parent = nullptr);

    static constexpr double kRad2Deg = 57.29577951308232;
    static constexpr double kDeg2Rad = 0.017453292519943295;
    double rad2deg() const { return kRad2Deg; }
    double deg2rad() const { return kDeg2Rad; }

    // Display text of any value: ON/OFF, numbers through NumberFormatter, quoted strings,
    // compact JSON for lists and maps, ISO date-times with their offset.
    Q_INVOKABLE static QString format(const QVariant &value, int precision = 2,
                                      zel::NumberFormatter::Notation notation
                                      = NumberFormatter::Fixed);
    // "12" -> int, "1.5" -> double, anything else stays text.
    Q_INVOKABLE static QVariant maybeConvert(const QString &input);

    Q_INVOKABLE static double interpolateLineP(QPointF p1, QPointF p2, double x);
    Q_INVOKABLE static double interpolateLine(double x1, double y1, double x2, double y2, double x);
    Q_INVOKABLE static QPointF interpolateLineParametric(QPointF p1, QPointF p2, double theta);
    Q_INVOKABLE static double clamp(double x, double min, double max);
    Q_INVOKABLE static double saturate(double x);
    Q_INVOKABLE static double lerp(double a, double b, double w);
    // Index i of the segment [xdata[i], xdata[i+1]] holding x (first/last segment outside the
    // range). xdata must hold two or more ascending values; otherwise the result is -1.
    Q_INVOKABLE static qsizetype findLineSegment(const QList<qreal> &xdata, double x);
    // Piecewise-linear interpolation without extrapolation; NaN when xdata is empty or ydata
    // is shorter than xdata.
    Q_INVOKABLE static double interpolateLineSegments(const QList<qreal> &xdata,
                                                      const QList<qreal> &ydata, double x);
    // Lambert W, principal branch (w >= -1) and lower branch (w <= -1). Outside the domain they
    // warn "Bad argument" and return NaN.
    Q_INVOKABLE static double lambertW0(double z);
    Q_INVOKABLE static double lambertW1(double z);
};

struct ZEL_MATH_EXPORT SegmentProjection
{
    QPointF point; // nearest point on the segment
    double distanceSquared; // from the query point to `point`
    double t; // projection parameter along a->b, not clamped
};

ZEL_MATH_EXPORT SegmentProjection closestPointOnSegment(QPointF a, QPointF b, QPointF p);

// Intersection of the lines p1-p2 and p3-p4; the determinant goes to `det` (0: parallel, and
// then the result is p2).
ZEL_MATH_EXPORT QPointF lineIntersection(QPointF p1, QPointF p2, QPointF p3, QPointF p4,
                                         double &det);

// True for the integer and floating-point meta types (not bool, chars or strings).
ZEL_MATH_EXPORT bool isNumericVariant(const QVariant &v);

enum DurationFlag : unsigned {
    DurationMilliseconds = 0x1,
};

// Seconds as [-]HH:MM:SS, with DurationMilliseconds as [-]HH:MM:SS.mmm.
ZEL_MATH_EXPORT QString formatDuration(double seconds, unsigned flags = 0);

} // namespace zel
