/*
 * Shows a QML scene of icons and lamps, grabs it as an image and compares single pixels and ink
 * counts with the colours expected from the palette. The screenshot test runs once with a light
 * and once with a dark palette and saves a picture for each; the hover test moves the mouse over a
 * lamp instead. Each run makes its own view with showScene() and finds its items by object name
 * with item(). The view is local to the test function, so it is gone before cleanup() resets the
 * palette.
 */
#include "../pixelsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

namespace {

// Both palettes set fixed colours, so the pixels expected below do not depend on the desktop's
// theme.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    return palette;
}

QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(0x10, 0x10, 0x10));
    return palette;
}

using ptest::distance;
using ptest::inkPixels;
using ptest::sceneRect;
using ptest::strongestInk;

} // namespace

class tst_IconScreenshots : public QObject
{
    Q_OBJECT

private slots:
    // Keeps the palette of the last row from reaching the next test function.
    void cleanup() { QGuiApplication::setPalette(QPalette()); }

    void screenshot_data();
    void screenshot();
    void lampHover();

private:
    std::unique_ptr<QQuickView> showScene();
    QQuickItem *item(QQuickView *view, const char *name);
};

std::unique_ptr<QQuickView> tst_IconScreenshots::showScene()
{
    auto view = std::make_unique<QQuickView>();
    view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_SCENE)));
    // QVERIFY contains a plain return and cannot be used in a function with a result, so a failure
    // is handed back as null for the caller to verify.
    if (view->status() != QQuickView::Ready) {
        qWarning() << view->errors();
        return nullptr;
    }
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

QQuickItem *tst_IconScreenshots::item(QQuickView *view, const char *name)
{
    // Searches the QObject children of the root at any depth, not the root itself. The name must
    // exist in the scene, since the result is null otherwise.
    return view->rootObject()->findChild<QQuickItem *>(QLatin1String(name));
}

void tst_IconScreenshots::screenshot_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << lightPalette();
    QTest::newRow("dark") << darkPalette();
}

void tst_IconScreenshots::screenshot()
{
    QFETCH(QPalette, palette);
    // Set before the scene is made, so that its first frame already has these colours.
    QGuiApplication::setPalette(palette);
    const std::unique_ptr<QQuickView> view = showScene();
    QVERIFY(view);
    QTRY_VERIFY(item(view.get(), "filled")->property("status").toInt() == 1); // Loader.Ready

    const QImage image = view->grabWindow();
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    const QString file = QStringLiteral(ZEL_SCREENSHOT_DIR "/icons-%1.png")
                             .arg(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(image.save(file));
    // No pixel ratio is divided out: the checks below use scene coordinates directly as image
    // coordinates, which needs a ratio of 1.
    QCOMPARE(image.size(), QSize(320, 120));
    const QRgb background = palette.color(QPalette::Window).rgb();
    QCOMPARE(image.pixel(300, 5), background);

    // The same glyph, outlined and filled: the filled one has far more ink, in the window text
    // colour.
    const QRect outlinedCell = sceneRect(item(view.get(), "outlined"));
    const QRect filledCell = sceneRect(item(view.get(), "filled"));
    const int outlinedInk = inkPixels(image, outlinedCell, background);
    const int filledInk = inkPixels(image, filledCell, background);
    QVERIFY2(outlinedInk > 100, qPrintable(QString::number(outlinedInk)));
    // Half as much ink again, in whole numbers: with 101 outlined pixels the limit is 303 / 2 =
    // 151, so the filled glyph needs 152.
    QVERIFY2(filledInk > outlinedInk * 3 / 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(filledInk).arg(outlinedInk)));
    const QColor windowText = palette.color(QPalette::WindowText);
    // Glyph edges are blended with the background, so the colour only has to come close.
    QVERIFY(distance(strongestInk(image, filledCell, background), windowText.rgb()) < 24);

    // The text icon: a 24 px glyph in the text colour, overhanging its item.
    QQuickItem *textIcon = item(view.get(), "textIcon");
    QCOMPARE(textIcon->width(), textIcon->property("contentWidth").toReal() - 6);
    // Takes in the 6 pixels by which the glyph is wider than its item, 3 on each side: content 24
    // wide gives an item of 18 and a box of 24 again.
    const QRect glyphBox = sceneRect(textIcon).adjusted(-3, -3, 3, 3);
    QVERIFY(inkPixels(image, glyphBox, background) > 40);
    QVERIFY(distance(strongestInk(image, glyphBox, background),
                     palette.color(QPalette::Text).rgb())
            < 24);

    // The lamps: their centres, and the width of the large one across its middle.
    const auto centre = [&](const char *name) {
        return image.pixelColor(sceneRect(item(view.get(), name)).center());
    };
    QCOMPARE(centre("off"), QColor(Qt::black));
    QCOMPARE(centre("on"), QColor(0x00, 0x80, 0x00));
    QCOMPARE(centre("red"), QColor(Qt::red));
    const QRect large = sceneRect(item(view.get(), "large"));
    QCOMPARE(large.size(), QSize(20, 20));
    int lit = 0;
    // Starts and ends 2 pixels outside the box, so 24 pixels are looked at and a lamp drawn too
    // wide is counted as such.
    for (int x = large.left() - 2; x <= large.right() + 2; ++x)
        lit += image.pixelColor(x, large.center().y()) == QColor(0x00, 0x80, 0x00) ? 1 : 0;
    // Only the exact green counts. Up to three blended pixels at the rim may be missing, but more
    // than 20 would mean that the lamp spills over its box.
    QVERIFY2(lit >= 17 && lit <= 20, qPrintable(QString::number(lit)));
    // Round: the corner of its box is background.
    QCOMPARE(image.pixel(large.topLeft()), background);
}

void tst_IconScreenshots::lampHover()
{
    const std::unique_ptr<QQuickView> view = showScene();
    QVERIFY(view);
    QQuickItem *lamp = item(view.get(), "large");
    QVERIFY(!lamp->property("hovered").toBool());
    // Starts from a spot away from the lamp, so that the next move really enters it.
    QTest::mouseMove(view.get(), QPoint(200, 60));
    QTest::mouseMove(view.get(), sceneRect(lamp).center());
    QTRY_VERIFY(lamp->property("hovered").toBool());
    // Hovering belongs to the one lamp under the pointer; the others must not react.
    QVERIFY(!item(view.get(), "on")->property("hovered").toBool());
    QTest::mouseMove(view.get(), QPoint(200, 60));
    QTRY_VERIFY(!lamp->property("hovered").toBool());
}

QTEST_MAIN(tst_IconScreenshots)
#include "tst_iconscreenshots.moc"
