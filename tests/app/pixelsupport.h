#pragma once

// Pixel checks shared by the screenshot tests: colour distance, an item's rectangle in the
// scene, and the ink that a glyph leaves on a background.

#include <QImage>
#include <QQuickItem>
#include <QRect>
#include <QRgb>
#include <QtGlobal>

namespace ptest {

// The sum of the channel differences.
inline int distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

inline QRect sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

// Pixels of `area` that differ clearly from the background.
inline int inkPixels(const QImage &image, const QRect &area, QRgb background)
{
    int ink = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            ink += distance(image.pixel(x, y), background) > 96 ? 1 : 0;
    }
    return ink;
}

// The colour of the pixel of `area` farthest from the background: the glyph's own colour where
// its strokes cover whole pixels.
inline QRgb strongestInk(const QImage &image, const QRect &area, QRgb background)
{
    QRgb strongest = background;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (distance(pixel, background) > distance(strongest, background))
                strongest = pixel;
        }
    }
    return strongest;
}

} // namespace ptest
