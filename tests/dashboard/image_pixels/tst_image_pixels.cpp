#include "../../app/pixelsupport.h"
#include "../../app/shellenginesupport.h"
#include "../../app/temporaryhome.h"
#include "../pixeltestmain.h"

#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/kern/kerneoc.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using ptest::distance;
using ptest::inkPixels;
using ptest::sceneRect;

class tst_ImagePixels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void letterboxedAndStretched();
    void placeholderAt300();
    void groupBackgrounds();
    void staleRowIsGreyed();
    void screenshot();
    void cleanupTestCase() { delete m_view; }

private:
    QQuickItem *part(const char *name) const
    {
        return m_view->rootObject()->property(name).value<QQuickItem *>();
    }

    QTemporaryDir m_folder;
    QQuickView *m_view = nullptr;
};

static const QRgb Ground = qRgb(0xff, 0x00, 0xff);
static const QRgb Red = qRgb(0xd0, 0x10, 0x10);

void tst_ImagePixels::initTestCase()
{
    // Four times as wide as high: a square view fits it with bands above and below.
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(QColor(Red));
    const QString path = m_folder.filePath(QStringLiteral("wide.png"));
    QVERIFY(wide.save(path));

    m_view = new QQuickView;
    ztest::prepareEngineAsTheProgram(*m_view->engine());
    m_view->rootContext()->setContextProperty(QStringLiteral("widePicture"),
                                              QUrl::fromLocalFile(path).toString());
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_IMAGE_PIXELS_SCENE)));
    QCOMPARE(m_view->status(), QQuickView::Ready);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

// Aspect kept: the picture's band across the middle, the ground above and below it. Stretched:
// the picture everywhere.
void tst_ImagePixels::letterboxedAndStretched()
{
    const QRect fitted = sceneRect(part("fitted"));
    const QRect stretched = sceneRect(part("stretched"));
    QCOMPARE(fitted.size(), QSize(200, 200));
    QImage image;
    QTRY_VERIFY2((image = m_view->grabWindow(),
                  distance(image.pixel(fitted.center()), Red) < 12),
                 qPrintable(QColor(image.pixel(fitted.center())).name()));
    // The band is 50 high around the centre.
    QVERIFY(distance(image.pixel(fitted.center().x(), fitted.top() + 10), Ground) < 12);
    QVERIFY(distance(image.pixel(fitted.center().x(), fitted.bottom() - 10), Ground) < 12);
    QVERIFY(distance(image.pixel(fitted.center().x(), fitted.center().y() - 20), Red) < 12);
    QVERIFY(distance(image.pixel(fitted.center().x(), fitted.center().y() - 30), Ground) < 12);
    QVERIFY(distance(image.pixel(fitted.left() + 2, fitted.center().y()), Red) < 12);

    QTRY_VERIFY((image = m_view->grabWindow(),
                 distance(image.pixel(stretched.center().x(), stretched.top() + 10), Red) < 12));
    QVERIFY(distance(image.pixel(stretched.center().x(), stretched.bottom() - 2), Red) < 12);
    QVERIFY(distance(image.pixel(stretched.left() + 2, stretched.top() + 2), Red) < 12);
}

// Light grey with a grey glyph of 100 pixels in the middle and a text of 37 pixels whose
// bottom is 15 above the view's.
void tst_ImagePixels::placeholderAt300()
{
    QQuickItem *view = part("placeholder");
    QCOMPARE(view->property("glyphPixelSize").toInt(), 100);
    QCOMPARE(view->property("textPixelSize").toInt(), 37);
    const QRect box = sceneRect(view);
    const QRgb lightgrey = QColor(QStringLiteral("lightgrey")).rgb();
    QImage image;
    QTRY_VERIFY((image = m_view->grabWindow(),
                 distance(image.pixel(box.left() + 20, box.top() + 20), lightgrey) < 6));
    // The glyph's ink in a square of 100 around the centre, none near the corners.
    const QRect glyphArea(box.center().x() - 50, box.center().y() - 50, 100, 100);
    const int glyphInk = ptest::inkPixels(image, glyphArea, lightgrey);
    QVERIFY2(glyphInk > 500, qPrintable(QString::number(glyphInk)));
    QCOMPARE(inkPixels(image, QRect(box.left() + 5, box.top() + 5, 60, 60), lightgrey), 0);
    // The text: ink in the strip above the bottom margin, none inside the margin.
    QVERIFY(inkPixels(image, QRect(box.left(), box.bottom() - 15 - 37, box.width(), 37),
                      lightgrey) > 100);
    QCOMPARE(inkPixels(image, QRect(box.left() + 4, box.bottom() - 12, box.width() - 8, 10),
                       lightgrey), 0);
    // The corners are rounded by 2: the very corner pixel shows the ground.
    QVERIFY(distance(image.pixel(box.topLeft()), lightgrey) > 0);
}

// A transparent panel shows what lies behind; an opaque one its colour.
void tst_ImagePixels::groupBackgrounds()
{
    const QRect clear = sceneRect(part("clearGroup"));
    const QRect opaque = sceneRect(part("opaqueGroup"));
    QImage image;
    QTRY_VERIFY((image = m_view->grabWindow(),
                 distance(image.pixel(opaque.center()), qRgb(0x20, 0x40, 0xa0)) < 6));
    QVERIFY2(distance(image.pixel(clear.center()), Ground) < 6,
             qPrintable(QColor(image.pixel(clear.center())).name()));
}

// In a group tile, the value of a balance that is not connected is greyed beside a value of no
// device, and its field says why.
void tst_ImagePixels::staleRowIsGreyed()
{
    auto *context = zel::QmlSingletonStack::get(m_view->engine())
                            ->instance<zel::Context>("zel.core", "Context");
    QVERIFY(context);
    auto *balance = new zel::KernEoc(m_view, context);
    balance->setObjectName(QStringLiteral("Balance"));
    zel::Parameter *weight = balance->parm(QStringLiteral("measurement"), true);
    weight->setName(QStringLiteral("Weight"));
    auto *fresh = new zel::Parameter(m_view, context);
    fresh->setName(QStringLiteral("Fresh"));
    for (zel::Parameter *p : { fresh, weight }) {
        p->setRaw(57.15);
        p->updateValueFromRaw(zel::now());
    }
    QQuickItem *group = part("clearGroup");
    QObject *tile = group->property("tile").value<QObject *>();
    QVERIFY(tile);
    for (zel::Parameter *p : { fresh, weight })
        QVERIFY(QMetaObject::invokeMethod(tile, "add", Q_ARG(zel::Parameter *, p)));

    // Rows are visual children only: walked through the item tree.
    const std::function<QQuickItem *(QQuickItem *, zel::Parameter *)> find
            = [&find](QQuickItem *item, zel::Parameter *p) -> QQuickItem * {
        if (item->objectName() == QLatin1String("textField")
            && item->property("param").value<zel::Parameter *>() == p)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = find(child, p))
                return found;
        }
        return nullptr;
    };
    const auto field = [&](zel::Parameter *p) { return find(group, p); };
    QTRY_VERIFY(field(fresh) && field(weight));
    QVERIFY(!field(fresh)->property("stale").toBool());
    QVERIFY(field(weight)->property("stale").toBool());
    QCOMPARE(field(weight)->property("staleNote").toString(),
             QStringLiteral("Balance not connected"));

    const auto ink = [&](const QImage &image, QQuickItem *item) {
        const QRect box = sceneRect(item).adjusted(3, 3, -3, -3);
        return ptest::strongestInk(image, box, image.pixel(box.left() + 1, box.top() + 1));
    };
    QImage image;
    QTRY_VERIFY((image = m_view->grabWindow(),
                 distance(ink(image, field(fresh)), ink(image, field(weight))) > 150));
    const QRgb background = image.pixel(sceneRect(field(weight)).adjusted(4, 4, 0, 0).topLeft());
    // The greyed value lies between the background and the ordinary text.
    QVERIFY(distance(ink(image, field(weight)), background)
            < distance(ink(image, field(fresh)), background));
    QVERIFY(distance(ink(image, field(weight)), background) > 100);
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/image-tiles-stale.png")));

    delete balance;
    delete fresh;
}

void tst_ImagePixels::screenshot()
{
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(m_view->grabWindow().save(QStringLiteral(ZEL_SCREENSHOT_DIR "/image-tiles.png")));
}

ZTEST_PIXELS_MAIN(tst_ImagePixels)

#include "tst_image_pixels.moc"
