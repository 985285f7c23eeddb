#pragma once

#include "zel_color_export.h"

#include <QColor>
#include <QMetaType>

namespace zel {

// A colour as sRLAB2 coordinates (l about 0..100, a, b), as QML sees them from
// Colors.lab() and Colors.labFromRgb(). Plain value.
class ZEL_COLOR_EXPORT LABColor
{
    Q_GADGET
    Q_PROPERTY(double l MEMBER m_l FINAL)
    Q_PROPERTY(double a MEMBER m_a FINAL)
    Q_PROPERTY(double b MEMBER m_b FINAL)

public:
    LABColor() = default;
    LABColor(double l, double a, double b)
        : m_l(l)
        , m_a(a)
        , m_b(b)
    {
    }

    double l() const { return m_l; }
    double a() const { return m_a; }
    double b() const { return m_b; }

    // Unclamped: coordinates outside the sRGB gamut give an extended-RGB colour.
    Q_INVOKABLE QColor toRgb() const;

private:
    double m_l = 0.0;
    double m_a = 0.0;
    double m_b = 0.0;
};

} // namespace zel
