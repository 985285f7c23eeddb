/*
 * Converts between QColor and the sRLAB2 and OKLab coordinates of colorspace.h, and derives
 * blends, alpha variants, greys and hex texts from colours. The Lab entry points build a
 * ColorTriple, run it through the conversion functions and clamp the result, while lab and
 * labFromRgb hand back an LABColor, whose toRgb does not clamp. Nothing is kept between calls, so
 * the functions can be used in any order.
 */
#include "zel/color/colors.h"

#include "zel/color/colorspace.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

    float clamp01(double v)
    {
        return float(std::clamp(v, 0.0, 1.0));
    }

} // namespace

Colors::Colors(QObject *parent)
    : QObject(parent)
{
}

QColor Colors::srlab2(double l, double a, double b)
{
    const ColorTriple rgb = srlab2ToRgb({ l, a, b });
    return QColor::fromRgbF(clamp01(rgb[0]), clamp01(rgb[1]), clamp01(rgb[2]), 1.0f);
}

QColor Colors::oklab(double l, double a, double b)
{
    // oklabToLinearRgb ends in linear light, so the transfer function has to follow; srlab2ToRgb
    // already applies it.
    const ColorTriple rgb = linearToSrgb(oklabToLinearRgb({ l, a, b }));
    return QColor::fromRgbF(clamp01(rgb[0]), clamp01(rgb[1]), clamp01(rgb[2]), 1.0f);
}

LABColor Colors::lab(double l, double a, double b)
{
    return LABColor(l, a, b);
}

LABColor Colors::labFromRgb(const QColor &color)
{
    // An invalid QColor reads as 0 in its channels and would come out as black; NaN coordinates
    // keep the two apart.
    if (!color.isValid())
        return LABColor(qQNaN(), qQNaN(), qQNaN());
    const ColorTriple lab = rgbToSrlab2({ color.redF(), color.greenF(), color.blueF() });
    return LABColor(lab[0], lab[1], lab[2]);
}

QColor Colors::contrastColor(const QColor &base)
{
    if (!base.isValid())
        return QColor();
    // This is HSL lightness, the mean of the largest and smallest channel: (0.9, 0.5, 0.3) gives
    // 0.6 and therefore black.
    return base.lightnessF() >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QString Colors::hexCode(const QColor &a)
{
    if (!a.isValid())
        return QString();
    return a.name(a.alpha() != 255 ? QColor::HexArgb : QColor::HexRgb);
}

bool Colors::isValid(const QColor &a)
{
    return a.isValid();
}

QColor Colors::invalidColor()
{
    return QColor();
}

bool Colors::colorFuzzyEqual(const QColor &a, const QColor &b)
{
    // rgba() has 8 bits per channel, so finer differences are ignored. Comparing spec() as well
    // separates an invalid colour from opaque black.
    return a.spec() == b.spec() && a.rgba() == b.rgba();
}

void Colors::dumpInfo(const QColor &c)
{
    qDebug() << "Color" << c;
}

QColor Colors::blend(const QColor &a, const QColor &b, float ratio)
{
    if (!a.isValid() || !b.isValid())
        return QColor();
    // Outside 0..1 the alpha would leave its range, and QColor answers that with an invalid
    // colour and a warning.
    const float w = std::isnan(ratio) ? 0.0f : std::clamp(ratio, 0.0f, 1.0f);
    // Mixes the encoded channels directly: red 0.2 and 0.6 at ratio 0.25 give 0.3.
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * w, a.greenF() + (b.greenF() - a.greenF()) * w,
        a.blueF() + (b.blueF() - a.blueF()) * w, a.alphaF() + (b.alphaF() - a.alphaF()) * w);
}

QColor Colors::blendAlpha(const QColor &a, float alpha)
{
    if (!a.isValid())
        return QColor();
    QColor c = a;
    // The product is tested, not alpha, because 0 times infinity is NaN too.
    const float product = a.alphaF() * alpha;
    c.setAlphaF(std::isnan(product) ? 0.0f : std::clamp(product, 0.0f, 1.0f));
    return c;
}

QColor Colors::transparent(const QColor &color, double opacity)
{
    if (!color.isValid())
        return QColor();
    const QColor rgb = color.toRgb();
    // Replaces the colour's own alpha and truncates: 0.5 gives 127. NaN fails the comparison and
    // gives 0.
    const int alpha = opacity > 0 ? int(std::min(opacity, 1.0) * 255) : 0;
    return QColor(rgb.red(), rgb.green(), rgb.blue(), alpha);
}

QColor Colors::desaturate(const QColor &color)
{
    if (!color.isValid())
        return QColor();
    // Keeps the lightness and drops both colour axes; the result is opaque whatever alpha came in.
    const ColorTriple lab = rgbToSrlab2({ color.redF(), color.greenF(), color.blueF() });
    return LABColor(lab[0], 0.0, 0.0).toRgb();
}

} // namespace zel
