/*
 * Turns the stored sRLAB2 coordinates into an opaque QColor by way of srlab2ToRgb.
 */
#include "zel/color/labcolor.h"

#include "zel/color/colorspace.h"

namespace zel {

QColor LABColor::toRgb() const
{
    const ColorTriple rgb = srlab2ToRgb({ m_l, m_a, m_b });
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f);
}

} // namespace zel
