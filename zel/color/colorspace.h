#pragma once

#include "zel_color_export.h"

#include <array>

namespace zel {

// Colour-space conversions behind the Colors singleton: the sRGB channel transfer functions,
// sRLAB2 (a perceptually uniform Lab space) and OKLab. Triples are {r, g, b} or {L, a, b};
// nothing is clamped here.
using ColorTriple = std::array<double, 3>;

ZEL_COLOR_EXPORT double srgbToLinear(double c);
ZEL_COLOR_EXPORT double linearToSrgb(double v);
ZEL_COLOR_EXPORT ColorTriple srgbToLinear(const ColorTriple &rgb);
ZEL_COLOR_EXPORT ColorTriple linearToSrgb(const ColorTriple &linear);

// sRGB (0..1) to sRLAB2 (L about 0..100) and back.
ZEL_COLOR_EXPORT ColorTriple rgbToSrlab2(const ColorTriple &rgb);
ZEL_COLOR_EXPORT ColorTriple srlab2ToRgb(const ColorTriple &lab);

// Linear sRGB to OKLab and back.
ZEL_COLOR_EXPORT ColorTriple linearRgbToOklab(const ColorTriple &linear);
ZEL_COLOR_EXPORT ColorTriple oklabToLinearRgb(const ColorTriple &lab);

} // namespace zel
