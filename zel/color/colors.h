#pragma once

#include "zel_color_export.h"

#include "zel/color/labcolor.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

// Colour helpers for QML views (the singleton Colors): sRLAB2 and OKLab colours, blends,
// transparent and desaturated variants, hex texts and a contrasting text colour. An invalid
// colour passed in gives an invalid colour back (no warning: views use it as "no colour").
// Stateless; GUI thread.
class ZEL_COLOR_EXPORT Colors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Colors(QObject *parent = nullptr);

    Q_INVOKABLE static QColor srlab2(double l, double a, double b);
    Q_INVOKABLE static QColor oklab(double l, double a, double b);
    Q_INVOKABLE static zel::LABColor lab(double l, double a, double b);
    Q_INVOKABLE static zel::LABColor labFromRgb(const QColor &color);
    Q_INVOKABLE static QColor contrastColor(const QColor &base);
    Q_INVOKABLE static QString hexCode(const QColor &a);
    Q_INVOKABLE static bool isValid(const QColor &a);
    Q_INVOKABLE static QColor invalidColor();
    Q_INVOKABLE static bool colorFuzzyEqual(const QColor &a, const QColor &b);
    Q_INVOKABLE static void dumpInfo(const QColor &c);
    // ratio 0 gives a, 1 gives b; it is limited to 0..1 (NaN counts as 0).
    Q_INVOKABLE static QColor blend(const QColor &a, const QColor &b, float ratio);
    // The alpha of a times `alpha`, limited to 0..1 (NaN gives 0).
    Q_INVOKABLE static QColor blendAlpha(const QColor &a, float alpha);
    Q_INVOKABLE static QColor transparent(const QColor &color, double opacity);
    Q_INVOKABLE static QColor desaturate(const QColor &color);
};

} // namespace zel
