// Symbol drawing on the processor: the distance transform, a provider picture turned into a
// layer, a texture cache hit, and a line's point list with rounded corners.

#include "app/flowsheet/line.h"
#include "app/flowsheet/render/linerenderer.h"
#include "app/flowsheet/render/sdfgenerator.h"
#include "app/flowsheet/render/texturecache.h"

#include <QPainter>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A ring and a bar: outlines in every direction.
bool shape(int x, int y, int size)
{
    const double cx = x - size / 2.0;
    const double cy = y - size / 2.0;
    const double r2 = cx * cx + cy * cy;
    // The measures scale with the size. At 1024 the ring lies between the radii 256 and 409.6
    // around the centre, and the bar covers the columns 461 to 563 (|cx| < 51.2) over the full
    // height, crossing the ring and its hole.
    const double outer = size * 0.4;
    const double inner = size * 0.25;
    return (r2 < outer * outer && r2 > inner * inner) || (std::abs(cx) < size * 0.05);
}

void BM_ComputeDistanceField(benchmark::State &state)
{
    const int size = int(state.range(0));
    // The shape is drawn into a mask beforehand, so the loop reads stored bytes instead of timing
    // the arithmetic of shape(). Pixels lie row by row, at y * size + x, in the mask and in the
    // output alike.
    std::vector<uchar> mask(size_t(size) * size_t(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            mask[size_t(y) * size_t(size) + size_t(x)] = shape(x, y, size) ? 1 : 0;
    }
    std::vector<float> out(mask.size());
    for (auto _ : state) {
        // The transform sees its input and output through these two callbacks: the first tells
        // whether a pixel is set, the second receives its distance. Each pass overwrites the same
        // output buffer, so allocating that buffer is not timed.
        SdfGenerator::computeDistanceField(
                size, size, [&](int x, int y) { return mask[size_t(y) * size_t(size) + size_t(x)] != 0; },
                [&](int x, int y, float d) { out[size_t(y) * size_t(size) + size_t(x)] = d; });
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ComputeDistanceField)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_MakeSdf(benchmark::State &state)
{
    const int size = int(state.range(0));
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it has to be cleared before the outlines are
    // drawn over it.
    picture.fill(Qt::transparent);
    {
        // The block ends the painter before the picture is read: its destructor finishes the
        // painting, and the loop must not start while a painter is still active on the image.
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, size * 0.04));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8));
        p.drawLine(QPointF(size * 0.5, 0), QPointF(size * 0.5, size));
    }
    for (auto _ : state) {
        QImage sdf = SdfGenerator::makeSdf(picture, "bench");
        benchmark::DoNotOptimize(sdf.constBits());
    }
}
BENCHMARK(BM_MakeSdf)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_TextureCacheHit(benchmark::State &state)
{
    QQuickWindow window;
    const QVariantList layers { QVariantList { "valve_closed.png", "valve_needle.png" },
                                QVariantList { "valve_open.png", "valve_needle.png" },
                                "valve_left_fill.png", "valve_right_fill.png" };
    const QString assets = QStringLiteral(":/app/flowsheet/assets/");
    // This lookup pays for the first load outside the timing. The result is held over the whole
    // loop, so the texture stays in use between passes, even if a cache kept its entries just as
    // long as somebody uses them.
    const auto held = TextureCache::texture(&window, assets, layers);
    for (auto _ : state) {
        auto texture = TextureCache::texture(&window, assets, layers);
        benchmark::DoNotOptimize(texture.get());
    }
    // The rate, iterations per second, is inverted into seconds per lookup: 1000 lookups in 0.002
    // s are reported as 2e-6.
    state.counters["per_lookup"] = benchmark::Counter(
            double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TextureCacheHit)->Unit(benchmark::kMicrosecond);

void BM_BuildPolyline(benchmark::State &state)
{
    // A staircase of 50 render points: 48 corners to round.
    QList<RenderPoint> points;
    for (int i = 0; i < 50; ++i) {
        RenderPoint p;
        // The integer divisions come before the multiplications, so x and y advance in turn: (0,
        // 0), (40, 0), (40, 30), (80, 30) and so on to (1000, 720). Each inner point is therefore
        // a right angle.
        p.location = QPoint((i + 1) / 2 * 40, i / 2 * 30);
        points << p;
    }
    for (auto _ : state) {
        auto built = LineRenderer::buildPolyline(points, QPoint(-20, -20), LineRenderer::cornerRadius);
        benchmark::DoNotOptimize(built.data());
    }
}
BENCHMARK(BM_BuildPolyline)->Unit(benchmark::kNanosecond);

} // namespace
