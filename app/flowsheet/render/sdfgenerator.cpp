/*
 * Measures how far each cell of an inside/outside grid lies from the outline, and packs such a
 * field into a small grayscale image. The callback form and the picture form both reduce their
 * input to one byte per cell and run the same transform. That seeds the cells beside an outline,
 * sweeps once forward and once backward to spread the nearest outline point, and adds the sign
 * last. Nothing is kept between calls.
 */
#include "sdfgenerator.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr float kSqrt2 = 1.4142135f;

struct Neighbour
{
    int dx;
    int dy;
    float length;
};

// The neighbours a scan from the top left has already visited; kBackward holds the four that a
// scan from the bottom right has. The order matches the written-out calls in the sweeps, so border
// and inner cells settle ties alike.
constexpr Neighbour kForward[4] = { { -1, -1, kSqrt2 }, { 0, -1, 1.0f }, { 1, -1, kSqrt2 },
                                    { -1, 0, 1.0f } };
constexpr Neighbour kBackward[4] = { { 1, 0, 1.0f }, { -1, 1, kSqrt2 }, { 0, 1, 1.0f },
                                     { 1, 1, kSqrt2 } };

// The distance of a cell and the outline point it was measured from, side by side: the
// passes read both of every neighbour.
struct Cell
{
    // Unsigned while the sweeps run; the sign is added on output.
    float distance;
    float x;
    float y;
};

// The single-precision hypotenuse as the C library computes it for finite values (the sum of
// squares in double, one rounding to float), without its slow path for infinities.
inline float hypotenuse(float x, float y)
{
    return float(std::sqrt(double(x) * double(x) + double(y) * double(y)));
}

// The transform over inside flags read once per cell: the callbacks of the general form cost
// more than the whole sweep otherwise.
template<typename Output>
void transform(int width, int height, const std::vector<uchar> &in, Output &&output)
{
    if (width <= 0 || height <= 0)
        return;
    const int cells = width * height;
    std::vector<Cell> grid(size_t(cells), Cell { SdfGenerator::unreached, -1.0f, -1.0f });

    for (int y = 0; y < height; ++y) {
        const int row = y * width;
        for (int x = 0; x < width; ++x) {
            const int i = row + x;
            const uchar c = in[size_t(i)];
            // Outside the grid a neighbour counts as equal, so the border is never an outline.
            const bool left = x > 0 && in[size_t(i - 1)] != c;
            const bool right = x + 1 < width && in[size_t(i + 1)] != c;
            const bool up = y > 0 && in[size_t(i - width)] != c;
            const bool down = y + 1 < height && in[size_t(i + width)] != c;
            const int n = int(left) + int(right) + int(up) + int(down);
            if (n == 0)
                continue;
            // The seed is the mean of the edge midpoints towards differing neighbours. One
            // differing side gives distance 0.5; left and up give the offset (-0.25, -0.25) and
            // about 0.354; left and right cancel out to 0.
            const float dx = (left ? -0.5f : 0.0f) + (right ? 0.5f : 0.0f);
            const float dy = (up ? -0.5f : 0.0f) + (down ? 0.5f : 0.0f);
            const float ox = dx / float(n);
            const float oy = dy / float(n);
            grid[size_t(i)] = { hypotenuse(ox, oy), float(x) + ox, float(y) + oy };
        }
    }

    // A neighbour outside the grid stands for an unreached cell, which never improves a
    // distance, so it is simply not looked at: border cells test the bounds, the others not.
    Cell *g = grid.data();
    // The step length only decides whether to take over the neighbour's outline point; the stored
    // distance is then measured afresh from that point, so step errors do not add up. An unreached
    // neighbour never passes the strict test, so its placeholder point is not spread.
    const auto relax = [g](int x, int y, int i, int q, float length) {
        if (g[i].distance > g[q].distance + length) {
            const float px = g[q].x;
            const float py = g[q].y;
            g[i] = { hypotenuse(float(x) - px, float(y) - py), px, py };
        }
    };
    const auto relaxChecked = [&](int x, int y, const Neighbour &nb) {
        const int qx = x + nb.dx;
        const int qy = y + nb.dy;
        if (qx < 0 || qx >= width || qy < 0 || qy >= height)
            return;
        relax(x, y, y * width + x, qy * width + qx, nb.length);
    };
    const int w = width;

    // Rows run down and cells run right because each cell builds on results of this same sweep
    // above and to the left of it.
    for (int y = 0; y < height; ++y) {
        const bool inner = y > 0;
        for (int x = 0; x < width; ++x) {
            const int i = y * w + x;
            if (inner && x > 0 && x + 1 < width) {
                relax(x, y, i, i - w - 1, kSqrt2);
                relax(x, y, i, i - w, 1.0f);
                relax(x, y, i, i - w + 1, kSqrt2);
                relax(x, y, i, i - 1, 1.0f);
            } else {
                for (const Neighbour &nb : kForward)
                    relaxChecked(x, y, nb);
            }
        }
    }
    // The mirrored order carries outline points up and to the left, which the first sweep could do
    // only along its upward-right diagonal reads.
    for (int y = height - 1; y >= 0; --y) {
        const bool inner = y + 1 < height;
        for (int x = width - 1; x >= 0; --x) {
            const int i = y * w + x;
            if (inner && x > 0 && x + 1 < width) {
                relax(x, y, i, i + 1, 1.0f);
                relax(x, y, i, i + w - 1, kSqrt2);
                relax(x, y, i, i + w, 1.0f);
                relax(x, y, i, i + w + 1, kSqrt2);
            } else {
                for (const Neighbour &nb : kBackward)
                    relaxChecked(x, y, nb);
            }
        }
    }

    for (int y = 0; y < height; ++y) {
        const int row = y * width;
        for (int x = 0; x < width; ++x) {
            const float d = grid[size_t(row + x)].distance;
            // In a grid without an outline this hands out plus or minus the unreached value.
            output(x, y, in[size_t(row + x)] ? d : -d);
        }
    }
}

} // namespace

void SdfGenerator::computeDistanceField(int width, int height,
                                        const std::function<bool(int x, int y)> &inside,
                                        const std::function<void(int x, int y, float distance)> &output)
{
    // Checked before the allocation, where a negative size would turn into a huge unsigned one.
    if (width <= 0 || height <= 0)
        return;
    std::vector<uchar> in(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            in[size_t(y) * size_t(width) + size_t(x)] = inside(x, y) ? 1 : 0;
    }
    transform(width, height, in, output);
}

uchar SdfGenerator::encode(float distance)
{
    // 0 gives 128, 32 gives 192 and -64 gives 0; 64 would give 256 and is held at 255. Clamping
    // comes before the conversion, since a float outside the byte's range has no defined result
    // there.
    const float value = float(((double(distance) / spread) + 1.0) * 128.0);
    return uchar(std::clamp(value, 0.0f, 255.0f));
}

QImage SdfGenerator::makeSdf(const QImage &image, const QString &name)
{
    Q_UNUSED(name)
    if (image.isNull())
        return QImage();
    const QImage doubled = image.scaled(image.width() * 2, image.height() * 2,
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage mask = doubled.createAlphaMask();
    if (mask.isNull())
        return QImage();
    const int width = mask.width();
    const int height = mask.height();
    // Rounded up to a multiple of four, so 10 cells take 12 bytes; the writing lambda and the
    // image must use the same value.
    const int stride = (width + 3) & ~3;

    std::vector<uchar> in(size_t(width) * size_t(height));
    const uchar *bits = mask.constBits();
    const qsizetype bytesPerLine = mask.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        // The mask holds eight pixels per byte, lowest bit first: pixel 10 is bit 2 of byte 1.
        const uchar *line = bits + y * bytesPerLine;
        uchar *row = in.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            row[x] = (line[x >> 3] >> (x & 7)) & 1;
    }

    auto *buffer = static_cast<uchar *>(std::malloc(size_t(stride) * size_t(height)));
    if (!buffer)
        return QImage();
    transform(width, height, in,
              [buffer, stride](int x, int y, float d) { buffer[y * stride + x] = encode(d); });
    // The image frees the buffer through its cleanup function, so it must not be freed here as
    // well.
    const QImage field(
            buffer, width, height, stride, QImage::Format_Grayscale8,
            [](void *data) { std::free(data); }, buffer);
    // An eighth of the doubled size is a quarter of the original: 256 pixels become 512, then 64.
    // The lower bound of 1 keeps a picture 3 pixels wide, doubled to 6, from shrinking to nothing.
    return field.scaled(qMax(1, width / 8), qMax(1, height / 8), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}
