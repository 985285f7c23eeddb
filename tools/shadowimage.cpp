// Writes the soft shadow of a rectangle as a nine-patch PNG: black at a given opacity, blurred
// by a Gaussian whose tail reaches `blur` pixels. The rectangle's edges lie `blur` pixels inside
// the image; each border of the nine-patch is 2 × `blur` (the blurred band on both sides of an
// edge), and the middle row and column are flat.

#include <QImage>
#include <QTextStream>

#include <cmath>
#include <vector>

namespace {

// The blurred profile across one edge pair: a box of ones from `inner` to `size - inner`,
// convolved with a Gaussian of standard deviation `sigma`.
std::vector<double> profile(int size, int inner, double sigma)
{
    std::vector<double> result(size);
    const double scale = 1.0 / (sigma * std::sqrt(2.0));
    for (int i = 0; i < size; ++i) {
        const double centre = i + 0.5;
        // The integral of the Gaussian over the box, in closed form.
        result[i] = 0.5 * (std::erf((size - inner - centre) * scale)
                           - std::erf((inner - centre) * scale));
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QTextStream err(stderr);
    if (argc != 4) {
        err << "usage: zel_shadowimage <out.png> <blur pixels> <opacity 0..1>\n";
        return 2;
    }
    const int blur = QString::fromLocal8Bit(argv[2]).toInt();
    const double opacity = QString::fromLocal8Bit(argv[3]).toDouble();
    if (blur < 1 || opacity < 0 || opacity > 1) {
        err << "zel_shadowimage: blur must be at least 1 and opacity within 0..1\n";
        return 2;
    }
    // Three standard deviations fit into the blur distance.
    const double sigma = blur / 3.0;
    const int size = 4 * blur + 2;
    const std::vector<double> across = profile(size, blur, sigma);

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const int alpha = qBound(0, int(std::lround(255.0 * opacity * across[x] * across[y])),
                                     255);
            line[x] = qRgba(0, 0, 0, alpha);
        }
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        err << "zel_shadowimage: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
