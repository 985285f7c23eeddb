#include "zel/sampleplot/imagestroke.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zel {

namespace {

    struct Vec
    {
        double x;
        double y;
    };

    // floor and ceil to int for pixel offsets, without the library call per row that the
    // baseline instruction set makes of std::floor.
    inline int floorInt(double v)
    {
        const int i = int(v);
        return i - (v < double(i));
    }
    inline int ceilInt(double v)
    {
        const int i = int(v);
        return i + (v > double(i));
    }

    // Coverage, 0..255 per pixel, summed over the shapes and held at full: shapes of one line
    // overlapping in a pixel add up, as they do in QPainter's filling of the stroke outline.
    class Coverage
    {
    public:
        Coverage(const QRect &box)
            : m_box(box)
            , m_cells(size_t(box.width()) * size_t(box.height()), 0)
        {
        }

        const QRect &box() const { return m_box; }
        // Cells are stored column by column: the steep strokes of dense series, which cost
        // the most, then walk memory in order.
        const uint8_t *column(int x) const
        {
            return m_cells.data() + size_t(x - m_box.left()) * size_t(m_box.height());
        }

        void add(int x, int y, double coverage)
        {
            const int c = int(coverage * 255.0 + 0.5);
            if (c <= 0)
                return;
            uint8_t &cell = m_cells[size_t(x - m_box.left()) * size_t(m_box.height())
                                    + size_t(y - m_box.top())];
            cell = uint8_t(std::min(255, cell + c));
        }

        // A rectangle of half width `h` around the segment a-b (flat at both ends). The
        // coverage of a pixel is the product of its overlaps across and along the segment,
        // exact for lines along the pixel grid.
        void segment(Vec a, Vec b, double h)
        {
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            const double length = std::sqrt(dx * dx + dy * dy);
            const Vec u { dx / length, dy / length };
            // Walk the axis the segment runs along most; across it, only the pixels within
            // reach of the rectangle.
            if (std::abs(u.y) >= std::abs(u.x))
                walk(a.y, a.x, u.y, u.x, length, h, m_box.top(), m_box.bottom(), m_box.left(),
                     m_box.right(), 1, ptrdiff_t(m_box.height()));
            else
                walk(a.x, a.y, u.x, u.y, length, h, m_box.left(), m_box.right(), m_box.top(),
                     m_box.bottom(), ptrdiff_t(m_box.height()), 1);
        }

        // The bevel between two segments meeting at p with directions u1 and u2: the triangle
        // of p and the two outer corners, its exact area in each pixel. Collinear segments and
        // turns back need none.
        void bevel(Vec p, Vec u1, Vec u2, double h)
        {
            const double cross = u1.x * u2.y - u1.y * u2.x;
            if (std::abs(cross) < 1e-9)
                return;
            const double s = cross > 0 ? -1.0 : 1.0;
            const Vec triangle[3] = { p,
                                      { p.x - s * u1.y * h, p.y + s * u1.x * h },
                                      { p.x - s * u2.y * h, p.y + s * u2.x * h } };
            double x0 = p.x, x1 = p.x, y0 = p.y, y1 = p.y;
            for (const Vec &v : triangle) {
                x0 = std::min(x0, v.x);
                x1 = std::max(x1, v.x);
                y0 = std::min(y0, v.y);
                y1 = std::max(y1, v.y);
            }
            const double area = std::abs((triangle[1].x - p.x) * (triangle[2].y - p.y)
                                         - (triangle[1].y - p.y) * (triangle[2].x - p.x))
                    / 2.0;
            // Less than a fiftieth of a level in any pixel.
            if (area < 1e-4)
                return;
            const int i0 = std::max(m_box.left(), floorInt(x0));
            const int i1 = std::min(m_box.right(), floorInt(x1));
            const int j0 = std::max(m_box.top(), floorInt(y0));
            const int j1 = std::min(m_box.bottom(), floorInt(y1));
            // A bevel wholly outside the box leaves nothing to add (and no cell to add it to).
            if (i0 > i1 || j0 > j1)
                return;
            if (i0 == floorInt(x0) && i0 == floorInt(x1) && j0 == floorInt(y0)
                && j0 == floorInt(y1)) {
                add(i0, j0, area);
                return;
            }
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    const double c = clippedArea(triangle, i, j);
                    if (c > 0.0)
                        add(i, j, c);
                }
            }
        }

    private:
        // One rectangle walked along its major axis (m) with the minor axis (k) across; the
        // strides step the coverage cells along each axis.
        void walk(double majorA, double minorA, double uMajor, double uMinor, double length,
                  double h, int majorLo, int majorHi, int minorLo, int minorHi,
                  ptrdiff_t majorStride, ptrdiff_t minorStride)
        {
            const double along = std::abs(uMajor);
            const double reach = h + 0.5 + 0.5 * (along + std::abs(uMinor));
            const double majorB = majorA + uMajor * length;
            const int m0 = std::max(majorLo, int(std::floor(std::min(majorA, majorB) - reach)));
            const int m1 = std::min(majorHi, int(std::floor(std::max(majorA, majorB) + reach)));
            const double slope = uMinor / uMajor;
            // Across, a pixel has coverage while its centre is nearer than h + 0.5 to the axis.
            const double halfSpan = (h + 0.5) / along;
            // The normal across the segment in (major, minor): (-uMinor, uMajor) up to sign,
            // which the symmetric overlap across does not see.
            const double nMajor = -uMinor;
            const double nMinor = uMajor;
            uint8_t *const base = m_cells.data();
            if (uMinor == 0.0) {
                // Along the pixel grid (the vertical strokes of dense columns): the same cells
                // across in every row, their coverage reckoned once.
                const int k0 = std::max(minorLo, int(std::ceil(minorA - halfSpan - 0.5)));
                const int k1 = std::min(minorHi, int(std::floor(minorA + halfSpan - 0.5)));
                if (k0 > k1)
                    return;
                double across[8];
                const int count = std::min(k1 - k0 + 1, 8);
                if (count != k1 - k0 + 1)
                    goto general;
                for (int k = 0; k < count; ++k) {
                    const double d = k0 + k + 0.5 - minorA;
                    across[k] = std::max(0.0, std::min(d + 0.5, h) - std::max(d - 0.5, -h));
                }
                // Rows away from both ends are covered whole along: their levels once.
                int whole[8];
                for (int k = 0; k < count; ++k)
                    whole[k] = int(across[k] * 255.0 + 0.5);
                for (int m = m0; m <= m1; ++m) {
                    const double t = (m + 0.5 - majorA) * uMajor;
                    uint8_t *cell = base + (m - majorLo) * majorStride + (k0 - minorLo) * minorStride;
                    if (t >= 0.5 && t <= length - 0.5) {
                        for (int k = 0; k < count; ++k, cell += minorStride)
                            *cell = uint8_t(std::min(255, *cell + whole[k]));
                        continue;
                    }
                    const double alongT = std::min(t + 0.5, length) - std::max(t - 0.5, 0.0);
                    if (alongT <= 0.0)
                        continue;
                    for (int k = 0; k < count; ++k, cell += minorStride) {
                        const int c = int(across[k] * alongT * 255.0 + 0.5);
                        *cell = uint8_t(std::min(255, *cell + c));
                    }
                }
                return;
            }
        general:
            const float hf = float(h);
            const float lengthf = float(length);
            const float uMinorf = float(uMinor);
            const float nMinorf = float(nMinor);
            for (int m = m0; m <= m1; ++m) {
                const double mc = m + 0.5;
                const double centre = minorA + (mc - majorA) * slope;
                const int k0 = std::max(minorLo, ceilInt(centre - halfSpan - 0.5));
                const int k1 = std::min(minorHi, floorInt(centre + halfSpan - 0.5));
                if (k0 > k1)
                    continue;
                // Single precision from here: offsets of a few pixels from the segment.
                const double kc = k0 + 0.5;
                float t = float((mc - majorA) * uMajor + (kc - minorA) * uMinor);
                float d = float((mc - majorA) * nMajor + (kc - minorA) * nMinor);
                uint8_t *cell = base + (m - majorLo) * majorStride + (k0 - minorLo) * minorStride;
                const float tLast = t + float(k1 - k0) * uMinorf;
                if (std::min(t, tLast) >= 0.5f && std::max(t, tLast) <= lengthf - 0.5f) {
                    // Away from both ends: whole pixels along, only the overlap across.
                    // No branch on the overlap: a cell outside it gets level 0.
                    for (int k = k0; k <= k1; ++k) {
                        const float across = std::min(d + 0.5f, hf) - std::max(d - 0.5f, -hf);
                        const int c = int(std::max(across, 0.0f) * 255.0f + 0.5f);
                        *cell = uint8_t(std::min(255, *cell + c));
                        d += nMinorf;
                        cell += minorStride;
                    }
                    continue;
                }
                for (int k = k0; k <= k1; ++k) {
                    const float across = std::min(d + 0.5f, hf) - std::max(d - 0.5f, -hf);
                    const float alongT = std::min(t + 0.5f, lengthf) - std::max(t - 0.5f, 0.0f);
                    if (across > 0.0f && alongT > 0.0f) {
                        const int c = int(across * alongT * 255.0f + 0.5f);
                        *cell = uint8_t(std::min(255, *cell + c));
                    }
                    t += uMinorf;
                    d += nMinorf;
                    cell += minorStride;
                }
            }
        }

        // Area of the triangle inside pixel (i, j), clipped against the pixel's four sides.
        static double clippedArea(const Vec (&triangle)[3], int i, int j)
        {
            Vec a[8];
            Vec b[8];
            int n = 3;
            std::copy(triangle, triangle + 3, a);
            const auto clip = [&](auto inside, auto cut) {
                int m = 0;
                for (int e = 0, f = n - 1; e < n; f = e++) {
                    const Vec &p = a[f];
                    const Vec &q = a[e];
                    const bool pin = inside(p);
                    const bool qin = inside(q);
                    if (pin)
                        b[m++] = p;
                    if (pin != qin)
                        b[m++] = cut(p, q);
                }
                n = m;
                std::copy(b, b + m, a);
            };
            const auto atX = [](double x) {
                return [x](const Vec &p, const Vec &q) {
                    const double f = (x - p.x) / (q.x - p.x);
                    return Vec { x, p.y + f * (q.y - p.y) };
                };
            };
            const auto atY = [](double y) {
                return [y](const Vec &p, const Vec &q) {
                    const double f = (y - p.y) / (q.y - p.y);
                    return Vec { p.x + f * (q.x - p.x), y };
                };
            };
            const double left = i, right = i + 1.0, top = j, bottom = j + 1.0;
            clip([=](const Vec &p) { return p.x >= left; }, atX(left));
            clip([=](const Vec &p) { return p.x <= right; }, atX(right));
            clip([=](const Vec &p) { return p.y >= top; }, atY(top));
            clip([=](const Vec &p) { return p.y <= bottom; }, atY(bottom));
            double area = 0.0;
            for (int e = 0, f = n - 1; e < n; f = e++) {
                const Vec &p = a[f];
                const Vec &q = a[e];
                area += p.x * q.y - q.x * p.y;
            }
            return std::abs(area) / 2.0;
        }

        QRect m_box;
        std::vector<uint8_t> m_cells;
    };

    // The device rectangle QPainter's raster engine clips to for the painter's clip, or an
    // empty optional-like flag when the clip is not one rectangle.
    bool deviceClip(QPainter *painter, const QTransform &transform, QRect *clip)
    {
        if (!painter->hasClipping())
            return true;
        const QRegion region = painter->clipRegion();
        if (region.rectCount() > 1)
            return false;
        if (region.isEmpty()) {
            *clip = QRect();
            return true;
        }
        const QRectF r = transform.mapRect(painter->clipBoundingRect());
        const int x1 = qRound(r.left());
        const int y1 = qRound(r.top());
        const int x2 = qRound(r.right());
        const int y2 = qRound(r.bottom());
        *clip &= QRect(x1, y1, x2 - x1, y2 - y1);
        return true;
    }

} // namespace

bool strokePolylineOnImage(QPainter *painter, PointSpan points, float width, const QColor &color)
{
    if (points.size() < 2 || !painter->isActive())
        return false;
    QPaintDevice *device = painter->device();
    if (!device || device->devType() != QInternal::Image || !painter->paintEngine()
        || painter->paintEngine()->type() != QPaintEngine::Raster)
        return false;
    QImage *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied
        && image->format() != QImage::Format_RGB32)
        return false;
    if (!(painter->renderHints() & QPainter::Antialiasing)
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform transform = painter->deviceTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() <= 0.0
        || std::abs(transform.m11() - transform.m22()) > 1e-9 * transform.m11())
        return false;
    // Lines of one device pixel or less QPainter draws with its own fast hairline stroker,
    // whose picture differs from an exact stroke's; those stay QPainter's.
    const double deviceWidth = double(width) * transform.m11();
    if (!(deviceWidth > 1.0))
        return false;
    QRect clip = image->rect();
    if (!deviceClip(painter, transform, &clip))
        return false;

    // Device points without repeats: a repeated point is no segment and no join.
    std::vector<Vec> p;
    p.reserve(size_t(points.size()));
    for (const PlotPoint &q : points) {
        const Vec v { q.x * transform.m11() + transform.dx(), q.y * transform.m22() + transform.dy() };
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            return false;
        if (!p.empty() && std::abs(p.back().x - v.x) < 1e-9 && std::abs(p.back().y - v.y) < 1e-9)
            continue;
        p.push_back(v);
    }
    if (p.size() < 2)
        return false;
    if (clip.isEmpty())
        return true;

    const double h = deviceWidth / 2.0;
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Vec &v : p) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    const double pad = h + 2.0;
    const QRect reach(QPoint(int(std::max(-1e9, std::floor(x0 - pad))),
                             int(std::max(-1e9, std::floor(y0 - pad)))),
                      QPoint(int(std::min(1e9, std::ceil(x1 + pad))),
                             int(std::min(1e9, std::ceil(y1 + pad)))));
    const QRect box = reach & clip;
    if (box.isEmpty())
        return true;

    Coverage coverage(box);
    const size_t last = p.size() - 1;
    Vec previous {};
    for (size_t i = 0; i < last; ++i) {
        Vec a = p[i];
        Vec b = p[i + 1];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        const Vec u { dx / length, dy / length };
        // Square caps: the line's ends reach half the width beyond its first and last point.
        if (i == 0) {
            a.x -= u.x * h;
            a.y -= u.y * h;
        } else {
            coverage.bevel(p[i], previous, u, h);
        }
        if (i + 1 == last) {
            b.x += u.x * h;
            b.y += u.y * h;
        }
        coverage.segment(a, b, h);
        previous = u;
    }

    // Source over with the coverage as the source's alpha, in premultiplied 8-bit channels.
    const int alpha = std::clamp(int(std::lround(color.alphaF() * painter->opacity() * 255.0)), 0, 255);
    if (alpha == 0)
        return true;
    const QRgb rgb = color.rgb();
    const int sr = qRed(rgb) * alpha;
    const int sg = qGreen(rgb) * alpha;
    const int sb = qBlue(rgb) * alpha;
    // Per coverage level: the source's alpha and premultiplied channels.
    int sourceAlpha[256];
    int sourceRed[256];
    int sourceGreen[256];
    int sourceBlue[256];
    for (int c = 0; c < 256; ++c) {
        sourceAlpha[c] = (c * alpha + 127) / 255;
        sourceRed[c] = (sr * c + 32512) / 65025;
        sourceGreen[c] = (sg * c + 32512) / 65025;
        sourceBlue[c] = (sb * c + 32512) / 65025;
    }
    const auto div255 = [](int v) { return (v + 128 + ((v + 128) >> 8)) >> 8; };
    const bool opaqueImage = image->format() == QImage::Format_RGB32;
    // In bands of eight lines: eight cells of a column are one read, the eight image lines
    // are written in order.
    const int boxWidth = box.width();
    const int boxHeight = box.height();
    for (int y0 = 0; y0 < boxHeight; y0 += 8) {
        const int rows = std::min(8, boxHeight - y0);
        QRgb *lines[8];
        for (int r = 0; r < rows; ++r)
            lines[r] = reinterpret_cast<QRgb *>(image->scanLine(box.top() + y0 + r)) + box.left();
        for (int x = 0; x < boxWidth; ++x) {
            const uint8_t *cells = coverage.column(box.left() + x) + y0;
            uint64_t eight = 0;
            std::memcpy(&eight, cells, size_t(rows));
            if (eight == 0)
                continue;
            for (int r = 0; r < rows; ++r) {
                const int c = cells[r];
                if (c == 0)
                    continue;
                QRgb &pixel = lines[r][x];
                const QRgb d = pixel;
                const int keep = 255 - sourceAlpha[c];
                const int red = sourceRed[c] + div255(qRed(d) * keep);
                const int green = sourceGreen[c] + div255(qGreen(d) * keep);
                const int blue = sourceBlue[c] + div255(qBlue(d) * keep);
                const int da = opaqueImage ? 255 : sourceAlpha[c] + div255(qAlpha(d) * keep);
                pixel = qRgba(std::min(red, 255), std::min(green, 255), std::min(blue, 255),
                              std::min(da, 255));
            }
        }
    }
    return true;
}

} // namespace zel
