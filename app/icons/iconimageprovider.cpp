/*
 * Serves icon images to QML by painting them on request. The id "shield" takes a branch of its own
 * that ignores the requested size: shieldImage() fetches the small stock icon on Windows and
 * elsewhere paints a glyph of the icon font. Other ids become a text path that is drawn enlarged
 * and then reduced to the requested size.
 */
#include "iconimageprovider.h"

#include "iconfont.h"

#include <QColorSpace>
#include <QDebug>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace {

#ifdef Q_OS_WIN
QImage shieldImage()
{
    SHSTOCKICONINFO info = {};
    // The shell reads cbSize to tell which layout of the structure it was given, so it is set
    // before the call.
    info.cbSize = sizeof(info);
    SHGetStockIconInfo(SIID_SHIELD, SHGSI_ICON | SHGSI_SMALLICON, &info);
    const QImage image = QImage::fromHICON(info.hIcon);
    // SHGSI_ICON hands over an icon handle that the caller must destroy; the image already has its
    // own copy of the pixels.
    if (info.hIcon)
        DestroyIcon(info.hIcon);
    return image;
}
#else
// The icon font's filled shield, centred on a transparent 16 by 16 image: the size of the small
// stock icon it stands for.
QImage shieldImage()
{
    constexpr int side = 16;
    // The family can be found by name only after its file is registered.
    IconFont::ensureRegistered();
    QFont font(IconFont::filledFamily());
    font.setPixelSize(side);
    font.setStyleStrategy(QFont::NoFontMerging);
    QPainterPath path;
    path.addText(0, 0, font, QString(QChar(u'\ue9e0')));
    // Text at (0, 0) stands on its baseline, mostly at negative y. Bounds centred at (8, -7) are
    // moved by (0, 15) to the image's centre (8, 8).
    path.translate(QPointF(side, side) / 2 - path.boundingRect().center());

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QGuiApplication::palette().color(QPalette::WindowText));
    return image;
}
#endif

} // namespace

IconImageProvider::IconImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

IconImageProvider::~IconImageProvider() = default;

QImage IconImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    if (id == QLatin1String("shield")) {
        const QImage image = shieldImage();
        if (size)
            *size = image.size();
        return image;
    }

    // Four times the requested size, painted in linear light and scaled down smoothly: the
    // edges come out smooth without antialiasing the path.
    qDebug() << "icons size" << requestedSize << "id" << id;
    // An Image without a sourceSize asks with an invalid size of -1 by -1, which ends here with a
    // null image.
    if (requestedSize.width() <= 0 || requestedSize.height() <= 0) {
        if (size)
            *size = QSize(0, 0);
        return QImage();
    }
    // A request for 24 by 24 gets 96 by 96 pixels; the pixel ratio of 4 keeps the painter's
    // coordinates in the requested 24 units.
    QImage canvas(requestedSize * 4, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    canvas.setDevicePixelRatio(4.0);
    canvas.setColorSpace(QColorSpace::SRgbLinear);

    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(requestedSize.height());
    QPainterPath path;
    path.addText(0, requestedSize.height(), font, id);
    QPainter painter(&canvas);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(path);
    painter.end();

    if (size)
        *size = canvas.size();
    QImage image = canvas.scaled(requestedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}
