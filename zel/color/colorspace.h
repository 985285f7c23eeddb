#pragma once

#include <array>

namespace zel {

// Colour-space conversions behind the Colors singleton: the sRGB channel transfer functions,
// sRLAB2 (a perceptually uniform Lab space) and OKLab. Triples are {r, g, b} or {L, a, b};
// nothing is clamped here.
using ColorTriple = std::array<double, 3>;

double srgbToLinear(double c);
double linearToSrgb(double v);
ColorTriple srgbToLinear(const ColorTriple &rgb);
ColorTriple linearToSrgb(const ColorTriple &linear);

// sRGB (0..1) to sRLAB2 (L about 0..100) and back.
ColorTriple rgbToSrlab2(const ColorTriple &rgb);
ColorTriple srlab2ToRgb(const ColorTriple &lab);

// Linear sRGB to OKLab and back.
ColorTriple linearRgbToOklab(const ColorTriple &linear);
ColorTriple oklabToLinearRgb(const ColorTriple &lab);

} // namespace zel
