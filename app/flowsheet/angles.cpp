/*
 * Calculates with quarter turns as integers modulo 4 and turns them into unit vectors through one
 * small table.
 */
#include "app/flowsheet/angles.h"

namespace {

// One table shared by every user; Unknown (and anything outside it) is tested before.
constexpr int kNormals[4][2] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };

bool isDirection(int a)
{
    return a >= 0 && a <= 3;
}

} // namespace

Angles::Angles(QObject *parent)
    : QObject(parent)
{
}

Angles::~Angles() = default;

Angles::Angle Angles::add(Angle a, Angle b)
{
    if (a == Unknown || b == Unknown)
        return Unknown;
    // Unsigned arithmetic: any int wraps without overflow, and AND 3 is modulo 4.
    return Angle((unsigned(a) + unsigned(b)) & 3u);
}

Angles::Angle Angles::sub(Angle a, Angle b)
{
    if (a == Unknown || b == Unknown)
        return Unknown;
    // Right minus Angle_90 is 0 - 1, which wraps to a number whose low two bits are 3, so the
    // result is Up.
    return Angle((unsigned(a) - unsigned(b)) & 3u);
}

Angles::Angle Angles::neg(Angle a)
{
    if (a == Unknown)
        return Unknown;
    // Angle_90 becomes Angle_270, while 0 and 2 map to themselves.
    return Angle((0u - unsigned(a)) & 3u);
}

QVector2D Angles::normal(Angle a)
{
    const QPoint n = normalPoint(a);
    return QVector2D(float(n.x()), float(n.y()));
}

QVector2D Angles::rotate(QVector2D vec, Angle angle)
{
    if (!isDirection(angle))
        return QVector2D(0.0f, 0.0f);
    // The table entry is cosine and sine of the angle: (1, 0) turned by Angle_90 gives (0, 1),
    // which is down on the page.
    const float c = float(kNormals[angle][0]);
    const float s = float(kNormals[angle][1]);
    const float x = vec.x();
    const float y = vec.y();
    return QVector2D(c * x - s * y, s * x + c * y);
}

Angles::Angle Angles::normalize(Angle a)
{
    // Has no case for Unknown: 5 becomes 1, and -1 becomes 3.
    return Angle(unsigned(a) & 3u);
}

QPoint Angles::normalPoint(Angle a)
{
    if (!isDirection(a))
        return QPoint(0, 0);
    return QPoint(kNormals[a][0], kNormals[a][1]);
}
