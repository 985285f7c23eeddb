/*
 * Converts colour triples between encoded sRGB, linear sRGB, sRLAB2 and OKLab with fixed matrices
 * and per-channel curves. The sRLAB2 pair takes and returns encoded values and calls the transfer
 * functions itself, whereas the OKLab pair works on linear values and leaves that step to the
 * caller. Each direction undoes the other up to the rounding of the constants, so a changed
 * constant needs its counterpart changed too.
 */
#include "zel/color/colorspace.h"

#include <cmath>

namespace zel {

namespace {

    // sRLAB2's companding of the XYZ-like intermediate values.
    double srlab2Forward(double v)
    {
        // The straight segment replaces the cube root near zero, where its slope grows without
        // bound, and also takes negative input. Both branches give 0.08 at the threshold.
        if (v <= 0.008856451679035631)
            return v * 9.032962962962962;
        return 1.16 * std::pow(v, 0.3333333333333333) - 0.16;
    }

    double srlab2Inverse(double v)
    {
        // 0.08 is what srlab2Forward returns at its own threshold, and the factor is the
        // reciprocal of 9.03296.
        if (v <= 0.08)
            return v * 0.11070564598794538;
        const double t = (v + 0.16) / 1.16;
        return t * t * t;
    }

} // namespace

// These thresholds are the ones of the sRLAB2 reference, not the usual sRGB constants.
double srgbToLinear(double c)
{
    // Negative channels from out-of-gamut colours take this branch as well; pow with a fractional
    // exponent would turn them into NaN.
    if (c <= 0.03928)
        return c / 12.92;
    return std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v)
{
    // The threshold is about 0.03928 / 12.92, so both directions change branch at nearly the same
    // colour. The exponent below is 1 / 2.4.
    if (v <= 0.00304)
        return 12.92 * v;
    return 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
}

ColorTriple srgbToLinear(const ColorTriple &rgb)
{
    return { srgbToLinear(rgb[0]), srgbToLinear(rgb[1]), srgbToLinear(rgb[2]) };
}

ColorTriple linearToSrgb(const ColorTriple &linear)
{
    return { linearToSrgb(linear[0]), linearToSrgb(linear[1]), linearToSrgb(linear[2]) };
}

ColorTriple rgbToSrlab2(const ColorTriple &rgb)
{
    const ColorTriple lin = srgbToLinear(rgb);
    const double r = lin[0], g = lin[1], b = lin[2];
    // The weights in each row add up to about 1, so white gives x = y = z = 1 and the last matrix
    // turns that into L close to 100 with a and b close to 0.
    const double x = srlab2Forward(0.32053 * r + 0.63692 * g + 0.04256 * b);
    const double y = srlab2Forward(0.161987 * r + 0.756636 * g + 0.081376 * b);
    const double z = srlab2Forward(0.017228 * r + 0.10866 * g + 0.874112 * b);
    return { 37.095 * x + 62.9054 * y - 0.0008 * z, 663.4684 * x - 750.5078 * y + 87.0328 * z,
             63.9569 * x + 108.4576 * y - 172.4152 * z };
}

ColorTriple srlab2ToRgb(const ColorTriple &lab)
{
    // Brings L from 0..100 to the scale of the companded values. With a = b = 0, x, y and z are
    // equal, which gives a grey.
    const double l = lab[0] * 0.01, a = lab[1], b = lab[2];
    const double x = srlab2Inverse(l + 0.000904127 * a + 0.000456344 * b);
    const double y = srlab2Inverse(l - 0.000533159 * a - 0.000269178 * b);
    const double z = srlab2Inverse(l - 0.0058 * b);
    return linearToSrgb(ColorTriple { 5.435679 * x - 4.599131 * y + 0.163593 * z,
                                      -1.16809 * x + 2.327977 * y - 0.159798 * z,
                                      0.03784 * x - 0.198564 * y + 1.160644 * z });
}

// OKLab's published matrices, held as single-precision constants like the reference code;
// the arithmetic itself is double.
ColorTriple linearRgbToOklab(const ColorTriple &linear)
{
    const double r = linear[0], g = linear[1], b = linear[2];
    const double l
        = double(0.4122214708f) * r + double(0.5363325363f) * g + double(0.0514459929f) * b;
    const double m
        = double(0.2119034982f) * r + double(0.6806995451f) * g + double(0.1073969566f) * b;
    const double s
        = double(0.0883024619f) * r + double(0.2817188376f) * g + double(0.6299787005f) * b;
    // cbrt accepts negative input, which pow would not. The cast rounds to single precision, so a
    // round trip is exact only to about float accuracy.
    const double l_ = std::cbrt(float(l));
    const double m_ = std::cbrt(float(m));
    const double s_ = std::cbrt(float(s));
    return { double(0.2104542553f) * l_ + double(0.7936177850f) * m_ - double(0.0040720468f) * s_,
             double(1.9779984951f) * l_ - double(2.4285922050f) * m_ + double(0.4505937099f) * s_,
             double(0.0259040371f) * l_ + double(0.7827717662f) * m_ - double(0.8086757660f) * s_ };
}

ColorTriple oklabToLinearRgb(const ColorTriple &lab)
{
    const double l = lab[0], a = lab[1], b = lab[2];
    double l_ = l + double(0.3963377774f) * a + double(0.2158037573f) * b;
    double m_ = l - double(0.1055613458f) * a - double(0.0638541728f) * b;
    double s_ = l - double(0.0894841775f) * a - double(1.2914855480f) * b;
    // Cubing undoes the cube root of linearRgbToOklab and keeps the sign.
    l_ = l_ * l_ * l_;
    m_ = m_ * m_ * m_;
    s_ = s_ * s_ * s_;
    return { double(4.0767416621f) * l_ - double(3.3077115913f) * m_ + double(0.2309699292f) * s_,
             double(-1.2684380046f) * l_ + double(2.6097574011f) * m_ - double(0.3413193965f) * s_,
             double(-0.0041960863f) * l_ - double(0.7034186147f) * m_
                 + double(1.7076147010f) * s_ };
}

} // namespace zel
