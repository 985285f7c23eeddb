#include "../pixelsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

namespace {

using ptest::distance;
using ptest::inkPixels;
using ptest::sceneRect;
using ptest::strongestInk;

int brightness(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

const QRgb buttonText = qRgb(0x20, 0x20, 0x20);
const QRgb highlight = qRgb(0x10, 0x60, 0xd0);

} // namespace

class tst_ComponentScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void buttons();
    void dialogFrame();

private:
    static std::unique_ptr<QQuickView> show(const char *scene);
    static QQuickItem *item(QQuickView *view, const char *name);
    static bool save(const QImage &image, const char *name);
};

std::unique_ptr<QQuickView> tst_ComponentScreenshots::show(const char *scene)
{
    auto view = std::make_unique<QQuickView>();
    view->setSource(QUrl::fromLocalFile(QString::fromUtf8(scene)));
    if (view->status() != QQuickView::Ready) {
        qWarning() << view->errors();
        return nullptr;
    }
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

QQuickItem *tst_ComponentScreenshots::item(QQuickView *view, const char *name)
{
    return view->rootObject()->findChild<QQuickItem *>(QLatin1String(name));
}

bool tst_ComponentScreenshots::save(const QImage &image, const char *name)
{
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    return image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/components-%1.png")
                              .arg(QLatin1String(name)));
}

void tst_ComponentScreenshots::buttons()
{
    const std::unique_ptr<QQuickView> view = show(ZEL_BUTTON_SCENE);
    QVERIFY(view);
    QQuickItem *hover = item(view.get(), "hover");
    QQuickItem *focus = item(view.get(), "focus");
    QTest::mouseMove(view.get(), sceneRect(hover).center());
    QTRY_VERIFY(hover->property("hovered").toBool());
    focus->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(focus->property("visualFocus").toBool());

    QImage image;
    const QRgb background = qRgb(0xf0, 0xf0, 0xf0);
    // The hover and focus colours reach the picture with the next frame.
    QTRY_VERIFY((image = view->grabWindow(),
                 distance(strongestInk(image, sceneRect(hover), background), highlight) < 40));
    QVERIFY(save(image, "buttons"));

    const auto glyphBox = [&](const char *name) {
        return sceneRect(qobject_cast<QQuickItem *>(
                item(view.get(), name)->property("contentItem").value<QObject *>()));
    };
    const auto ink = [&](const char *name) { return inkPixels(image, glyphBox(name), background); };
    const auto colour = [&](const char *name) {
        return strongestInk(image, glyphBox(name), background);
    };

    // One glyph outlined and filled: the filled one has clearly more ink, in the same colour.
    const int outlined = ink("outlined");
    QVERIFY2(outlined > 100, qPrintable(QString::number(outlined)));
    QVERIFY2(ink("filled") > outlined * 3 / 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(ink("filled")).arg(outlined)));
    QVERIFY(distance(colour("outlined"), buttonText) < 40);
    QVERIFY(distance(colour("filled"), buttonText) < 40);
    // Hovered: outlined, in the highlight colour.
    QVERIFY(qAbs(ink("hover") - outlined) < outlined / 5);
    // Keyboard focus on the tool button: the highlight colour, still outlined.
    QVERIFY(distance(colour("focus"), highlight) < 40);
    QVERIFY(ink("focus") < outlined * 6 / 5);
    // Disabled and highlighted: filled, in the icon colour, not the highlight.
    QVERIFY(ink("disabled") > outlined * 3 / 2);
    QVERIFY(distance(colour("disabled"), buttonText) < 40);
    // The round button draws its background; its checked glyph is filled.
    QVERIFY(inkPixels(image, sceneRect(item(view.get(), "round")), background) > outlined * 3 / 2);
    // The icon button shows its glyph and its label.
    QVERIFY(inkPixels(image, sceneRect(item(view.get(), "iconButton")), background) > 100);
}

void tst_ComponentScreenshots::dialogFrame()
{
    const std::unique_ptr<QQuickView> view = show(ZEL_DIALOG_SCENE);
    QVERIFY(view);
    QObject *dialog = view->rootObject()->findChild<QObject *>(QStringLiteral("dialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    const QImage image = view->grabWindow();
    QVERIFY(save(image, "dialog"));

    // Centred: (500 − 300) / 2, (400 − 200) / 2.
    const QRect frame(100, 100, 300, 200);
    QCOMPARE(QPoint(dialog->property("x").toInt(), dialog->property("y").toInt()),
             frame.topLeft());
    const QRgb background = qRgb(0xd0, 0xd0, 0xd0);
    const QRgb panel = qRgb(0xff, 0xff, 0xff);
    QCOMPARE(image.pixel(5, 5), background);
    QCOMPARE(image.pixel(frame.center().x(), frame.bottom() - 10), panel);

    // Below the lower edge the shadow darkens the background, less and less outwards, and is
    // gone past the blur.
    const int x = frame.center().x();
    const int near = brightness(image.pixel(x, frame.bottom() + 2));
    const int middle = brightness(image.pixel(x, frame.bottom() + 14));
    const int far = brightness(image.pixel(x, frame.bottom() + 28));
    const int bare = brightness(background);
    QVERIFY2(near < middle && middle < far && far <= bare,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(near).arg(middle).arg(far).arg(bare)));
    QVERIFY(bare - near > 40);
    QCOMPARE(brightness(image.pixel(x, frame.bottom() + 45)), bare);
    // Less shadow above the dialog than below it: it falls 4 pixels down.
    QVERIFY(brightness(image.pixel(x, frame.top() - 6))
            > brightness(image.pixel(x, frame.bottom() + 6)));

    // Rounded lower corners: the corner pixel shows the (shadowed) background, not the panel,
    // while 5 pixels in along the edge it is the panel.
    const QRgb corner = image.pixel(frame.left(), frame.bottom());
    QVERIFY2(distance(corner, panel) > 60, qPrintable(QString::number(corner, 16)));
    QVERIFY(brightness(corner) < bare);
    QCOMPARE(image.pixel(frame.left() + 6, frame.bottom()), panel);
    QVERIFY(distance(image.pixel(frame.right(), frame.bottom()), panel) > 60);

    // The header bar in the highlight colour, its upper corners rounded too.
    const QRgb headerColour = image.pixel(frame.left() + 20, frame.top() + 2);
    QVERIFY(distance(headerColour, panel) > 60);
    QVERIFY(distance(image.pixel(frame.left(), frame.top()), headerColour) > 30);
}

QTEST_MAIN(tst_ComponentScreenshots)
#include "tst_componentscreenshots.moc"
