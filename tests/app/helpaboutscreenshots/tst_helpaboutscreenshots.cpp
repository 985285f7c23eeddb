/*
 * Drives a QML scene that opens a help window and an about box, and checks both by the geometry of
 * their items and by the pixels of a grabbed image. Each test function, and each data row, runs
 * between init() and cleanup() and so gets a scene of its own in m_view. call() fetches the object
 * under test from the scene's QML functions, and findItem() looks up the parts inside it. The
 * image is saved before its pixels are checked, so a failed pixel check still leaves a picture to
 * look at.
 */
#include "../pixelsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// The item named `name` among the visual descendants of `item`.
static QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // Depth first: a child's whole subtree is searched before its next sibling, and the first
    // match wins. `item` itself is not compared and must not be null.
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

class tst_HelpAboutScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void helpPageWithPicture();
    void aboutTabs_data();
    void aboutTabs();

private:
    QObject *call(const char *function, const QVariant &argument = {});
    bool save(const QImage &image, const QString &name);

    std::unique_ptr<QQuickView> m_view;
};

void tst_HelpAboutScreenshots::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane Tessel"));
    QCoreApplication::setApplicationName(QStringLiteral("ZEL"));
}

void tst_HelpAboutScreenshots::init()
{
    m_view = std::make_unique<QQuickView>();
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_HELPABOUT_SCENE)));
    QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(QDebug::toString(m_view->errors())));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_HelpAboutScreenshots::cleanup()
{
    m_view.reset();
}

QObject *tst_HelpAboutScreenshots::call(const char *function, const QVariant &argument)
{
    QVariant result;
    // An invalid `argument`, the default, selects the call without a parameter. Untyped QML
    // functions take and return QVariant, hence that type both ways. If the call fails, `result`
    // stays invalid and converts to null, which the callers check.
    if (argument.isValid())
        QMetaObject::invokeMethod(m_view->rootObject(), function, Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, argument));
    else
        QMetaObject::invokeMethod(m_view->rootObject(), function, Q_RETURN_ARG(QVariant, result));
    return result.value<QObject *>();
}

bool tst_HelpAboutScreenshots::save(const QImage &image, const QString &name)
{
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    return image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/helpabout-%1.png").arg(name));
}

// The hysteresis switch's page in the 640 x 400 window: text in the top left, 10 pixels in
// from the edges, and its picture below the text, drawn from the help folder.
void tst_HelpAboutScreenshots::helpPageWithPicture()
{
    auto *help = qobject_cast<QQuickWindow *>(call("openHelp", QStringLiteral("HysteresisSwitch.md")));
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QCOMPARE(help->width(), 640);
    QCOMPARE(help->height(), 400);
    QCOMPARE(help->title(), QStringLiteral("qrc:/doc/help/HysteresisSwitch.md - Help"));

    auto *text = findItem(help->contentItem(), QStringLiteral("helpText"));
    auto *flickable = findItem(help->contentItem(), QStringLiteral("helpFlickable"));
    QVERIFY(text && flickable);
    const QImage picture(QStringLiteral(":/doc/help/HysteresisSwitch.png"));
    QVERIFY(!picture.isNull());
    // The picture is part of the document: the text is at least as tall as it.
    QTRY_VERIFY(text->property("contentHeight").toReal() >= picture.height());
    QCOMPARE(text->x(), 10.0);
    QCOMPARE(text->y(), 10.0);
    // Ten pixels are kept free on each side: in a flickable 640 wide the text is 620 wide.
    QCOMPARE(text->width(), flickable->width() - 20);

    const QImage image = help->grabWindow();
    QVERIFY(save(image, QStringLiteral("help-page")));
    // A grab is measured in device pixels: at a ratio of 2 it is 1280 x 800, which divides back to
    // 640 x 400.
    QCOMPARE(image.size() / image.devicePixelRatio(), QSize(640, 400));
    const QRect view = ptest::sceneRect(flickable);
    // Sampled inside the 10 pixel margin, where no text lies.
    const QRgb background = image.pixel(view.left() + 3, view.top() + 3);
    // The margin above the text stays clear (the vertical bar aside); the page itself is inked.
    QCOMPARE(ptest::inkPixels(image, QRect(view.left(), view.top(), view.width() - 20, 8),
                              background),
             0);
    QVERIFY(ptest::inkPixels(image, view.adjusted(10, 10, -10, -10), background) > 500);
    help->close();
}

void tst_HelpAboutScreenshots::aboutTabs_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("area");
    QTest::newRow("license") << 0 << QStringLiteral("licenseText");
    QTest::newRow("changelog") << 1 << QStringLiteral("changelogText");
}

// Each tab of the about box in its fixed 800 x 600, centred, its page written.
void tst_HelpAboutScreenshots::aboutTabs()
{
    QFETCH(int, tab);
    QFETCH(QString, area);
    QObject *box = call("openAbout");
    QVERIFY(box);
    // A popup reports `opened` only once its enter transition is over; a grab made earlier could
    // catch it half drawn.
    QTRY_VERIFY(box->property("opened").toBool());
    QCOMPARE(box->property("width").toReal(), 800.0);
    QCOMPARE(box->property("height").toReal(), 600.0);
    auto *footer = box->property("footer").value<QQuickItem *>();
    QVERIFY(footer);
    footer->setProperty("currentIndex", tab);
    auto *contentItem = box->property("contentItem").value<QQuickItem *>();
    auto *text = findItem(contentItem, area);
    QVERIFY(text);
    QTRY_VERIFY(text->isVisible());

    const QImage image = m_view->grabWindow();
    QVERIFY(save(image, QStringLiteral("about-") + QLatin1String(QTest::currentDataTag())));
    // The content item's visual parent is the popup's own item, which spans the whole box with
    // footer and padding.
    auto *popupItem = contentItem->parentItem();
    QVERIFY(popupItem);
    const QRect frame = ptest::sceneRect(popupItem);
    QCOMPARE(frame.size(), QSize(800, 600));
    // QRect::center() works on whole pixels: (0 + 999) / 2 = 499 and (0 + 699) / 2 = 349, the same
    // as for a box from (100, 50) to (899, 649).
    QCOMPARE(frame.center(), QRect(0, 0, 1000, 700).center());
    // The text may be taller than the box, so only the part inside the frame is sampled and
    // counted.
    const QRect page = ptest::sceneRect(text).intersected(frame);
    const QRgb background = image.pixel(page.right() - 20, page.bottom() - 3);
    QVERIFY(ptest::inkPixels(image, page, background) > 300);
    QMetaObject::invokeMethod(box, "close");
}

QTEST_MAIN(tst_HelpAboutScreenshots)
#include "tst_helpaboutscreenshots.moc"
