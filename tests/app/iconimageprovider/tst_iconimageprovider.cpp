#include "app/icons/iconfont.h"
#include "app/icons/iconimageprovider.h"

#include <QColorSpace>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

namespace {

QStringList messages;

void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages.append(message);
}

// Requests an image with every message of the request collected.
QImage request(const QString &id, QSize *size, const QSize &requestedSize)
{
    messages.clear();
    IconImageProvider provider;
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    const QImage image = provider.requestImage(id, size, requestedSize);
    qInstallMessageHandler(previous);
    return image;
}

struct Ink
{
    int pixels = 0;
    int notBlack = 0;
    QList<QRgb> opaque; // colours of the fully covered pixels
};

Ink inkOf(const QImage &image)
{
    Ink ink;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            ++ink.pixels;
            if (qRed(pixel) || qGreen(pixel) || qBlue(pixel))
                ++ink.notBlack;
            if (qAlpha(pixel) == 255)
                ink.opaque.append(pixel);
        }
    }
    return ink;
}

bool topCornersTransparent(const QImage &image)
{
    return qAlpha(image.pixel(0, 0)) == 0 && qAlpha(image.pixel(image.width() - 1, 0)) == 0;
}

} // namespace

class tst_IconImageProvider : public QObject
{
    Q_OBJECT

private slots:
    // The program's singleton registers the fonts before any view asks for an image.
    void initTestCase() { IconFont::ensureRegistered(); }
    void cleanup() { QGuiApplication::setPalette(QPalette()); }

    void text_data();
    void text();
    void noSize_data();
    void noSize();
    void shield_data();
    void shield();
    void shieldThroughQml();
};

void tst_IconImageProvider::text_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::newRow("home 24") << "home" << QSize(24, 24);
    QTest::newRow("aspect not kept") << "home" << QSize(10, 20);
    QTest::newRow("wide") << "settings" << QSize(64, 16);
    // Only the exact id is the shield.
    QTest::newRow("Shield") << "Shield" << QSize(16, 16);
    QTest::newRow("SHIELD") << "SHIELD" << QSize(32, 32);
}

void tst_IconImageProvider::text()
{
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QSize size;
    const QImage image = request(id, &size, requested);

    QCOMPARE(image.size(), requested);
    QCOMPARE(size, requested * 4); // the canvas, before scaling
    QCOMPARE(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    QVERIFY(image.hasAlphaChannel());
    // Text stands on the bottom edge: the top corners are background.
    QVERIFY(topCornersTransparent(image));
    // Black shapes on a transparent background: ink, and none of it coloured.
    const Ink ink = inkOf(image);
    QVERIFY(ink.pixels > 0);
    QCOMPARE(ink.notBlack, 0);
    QCOMPARE(messages,
             QStringList { QStringLiteral("icons size QSize(%1, %2) id \"%3\"")
                               .arg(requested.width())
                               .arg(requested.height())
                               .arg(id) });
}

void tst_IconImageProvider::noSize_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::newRow("0x0") << QSize(0, 0);
    QTest::newRow("none") << QSize();
    QTest::newRow("no width") << QSize(0, 24);
    QTest::newRow("no height") << QSize(24, 0);
    QTest::newRow("negative") << QSize(-5, 10);
}

void tst_IconImageProvider::noSize()
{
    QFETCH(QSize, requested);
    QSize size(7, 7);
    const QImage image = request(QStringLiteral("home"), &size, requested);
    QVERIFY(image.isNull());
    QCOMPARE(size, QSize(0, 0));
    // A text request still logs its line, and nothing else (no painter on a null image).
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.front().startsWith(QLatin1String("icons size")));
}

void tst_IconImageProvider::shield_data()
{
    QTest::addColumn<QColor>("windowText");
    QTest::addColumn<QSize>("requested");
    QTest::newRow("light palette") << QColor(0x10, 0x20, 0x30) << QSize(24, 24);
    QTest::newRow("dark palette") << QColor(0xf0, 0xe0, 0xd0) << QSize(64, 64);
    QTest::newRow("no size asked") << QColor(Qt::black) << QSize();
}

void tst_IconImageProvider::shield()
{
    QFETCH(QColor, windowText);
    QFETCH(QSize, requested);
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::WindowText, windowText);
    QGuiApplication::setPalette(palette);

    QSize size;
    const QImage image = request(QStringLiteral("shield"), &size, requested);
    QCOMPARE(image.size(), QSize(16, 16)); // the small icon size, whatever was asked
    QCOMPARE(size, QSize(16, 16));
    QVERIFY(messages.isEmpty());
    QVERIFY(topCornersTransparent(image));
    QCOMPARE(qAlpha(image.pixel(0, 15)), 0);
    QCOMPARE(qAlpha(image.pixel(15, 15)), 0);

    // The filled glyph: a solid body in the window text colour, more than a third of the square.
    const Ink ink = inkOf(image);
    QVERIFY2(ink.opaque.size() > 16 * 16 / 3, qPrintable(QString::number(ink.opaque.size())));
    for (const QRgb pixel : ink.opaque)
        QCOMPARE(QColor(pixel), windowText);
    // Centred: the ink's middle row and column are both within a pixel of the image's middle.
    int left = 16, right = -1, top = 16, bottom = -1;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (qAlpha(image.pixel(x, y)) > 127) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    QVERIFY(qAbs(left + right - 15) <= 2);
    QVERIFY(qAbs(top + bottom - 15) <= 2);
    // Every request gives the same picture.
    QSize again;
    QCOMPARE(request(QStringLiteral("shield"), &again, requested), image);
}

void tst_IconImageProvider::shieldThroughQml()
{
    QQmlEngine engine;
    engine.addImageProvider(QStringLiteral("icons"), new IconImageProvider);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nImage { source: \"image://icons/shield\" }", QUrl());
    std::unique_ptr<QObject> image(component.create());
    QVERIFY2(image, qPrintable(component.errorString()));
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(image->property("implicitWidth").toReal(), 16.0);
    QCOMPARE(image->property("implicitHeight").toReal(), 16.0);
}

QTEST_MAIN(tst_IconImageProvider)
#include "tst_iconimageprovider.moc"
