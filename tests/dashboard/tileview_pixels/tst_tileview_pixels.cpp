/*
 * Renders a QML scene in a real window and compares single pixels of the grabbed image with
 * computed colours. The view is loaded once and shared by both cases, each of which finds its item
 * through a property of the scene's root object. Colours are compared by distance, not equality,
 * and each awaited one is grabbed repeatedly until it appears or the time runs out.
 */
#include "../../app/pixelsupport.h"
#include "../../app/shellenginesupport.h"
#include "../../app/temporaryhome.h"
#include "../pixeltestmain.h"

#include "app/core/project/project.h"
#include "app/main/startup.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using ptest::distance;
using ptest::sceneRect;

class tst_TileViewPixels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void titleBar();
    void legendBackground();
    void cleanupTestCase() { delete m_view; }

private:
    // Starts as null so that the delete in cleanupTestCase() is harmless even if no view was made.
    QQuickView *m_view = nullptr;
    Project *m_project = nullptr;
};

void tst_TileViewPixels::initTestCase()
{
    m_view = new QQuickView;
    // The engine is prepared before the source is set, since the scene's bindings are evaluated
    // while it loads.
    m_project = ztest::prepareEngineAsTheProgram(*m_view->engine()).project;
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_TILEVIEW_SCENE)));
    QCOMPARE(m_view->status(), QQuickView::Ready);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

// 32 pixels high over the full width, its background in the resolved title bar colour, which
// follows the project colour it names.
void tst_TileViewPixels::titleBar()
{
    auto *bar = m_view->rootObject()->property("bar").value<QQuickItem *>();
    QVERIFY(bar);
    const QRect box = sceneRect(bar);
    QCOMPARE(box.height(), 32);
    QCOMPARE(box.width(), 300);

    // Right of the title, clear of any tool, and below it the ground again.
    const QPoint probe(box.right() - 4, box.top() + 16);
    const QPoint below(box.right() - 4, box.bottom() + 3);
    QImage image;
    const QRgb titlebar = QColor(QStringLiteral("#38b6ab")).rgb();
    // The comma expression takes a new image on every retry, so a frame drawn late is still seen.
    // The failure text names the colour last found.
    QTRY_VERIFY2((image = m_view->grabWindow(), distance(image.pixel(probe), titlebar) < 6),
                 qPrintable(QColor(image.pixel(probe)).name()));
    QVERIFY(distance(image.pixel(below), qRgb(0xff, 0x00, 0xff)) < 6);

    // Only the colour table changes and the scene is not reloaded, so the new colour must reach
    // the bar through its binding.
    m_project->colors()->insert(QStringLiteral("Titlebar"), QStringLiteral("#204080"));
    const QRgb changed = qRgb(0x20, 0x40, 0x80);
    QTRY_VERIFY2((image = m_view->grabWindow(), distance(image.pixel(probe), changed) < 6),
                 qPrintable(QColor(image.pixel(probe)).name()));
    // The project is shared with the other case, so the first colour is put back.
    m_project->colors()->insert(QStringLiteral("Titlebar"), QStringLiteral("#38b6ab"));
}

// The empty box is 16 by 16; its fill is the palette's base at 0.75 over the ground.
void tst_TileViewPixels::legendBackground()
{
    auto *legend = m_view->rootObject()->property("legend").value<QQuickItem *>();
    QVERIFY(legend);
    const QRect box = sceneRect(legend);
    QCOMPARE(box.size(), QSize(16, 16));
    // The item's own palette is used if it has one as an object, otherwise the application's.
    const QColor base = legend->property("palette").value<QObject *>()
                                ? legend->property("palette").value<QObject *>()
                                          ->property("base").value<QColor>()
                                : QGuiApplication::palette().color(QPalette::Base);
    const QColor ground(0xff, 0x00, 0xff);
    // Each channel is mixed separately. A white base over the ground gives 255, 191, 255, as green
    // is 255 * 0.75 + 0 = 191.25, rounded.
    const QRgb expected = qRgb(qRound(base.red() * 0.75 + ground.red() * 0.25),
                               qRound(base.green() * 0.75 + ground.green() * 0.25),
                               qRound(base.blue() * 0.75 + ground.blue() * 0.25));
    const QPoint centre = box.center();
    QImage image;
    QTRY_VERIFY2((image = m_view->grabWindow(), distance(image.pixel(centre), expected) < 8),
                 qPrintable(QColor(image.pixel(centre)).name() + QStringLiteral(" for ")
                            + QColor(expected).name()));
}

ZTEST_PIXELS_MAIN(tst_TileViewPixels)

#include "tst_tileview_pixels.moc"
