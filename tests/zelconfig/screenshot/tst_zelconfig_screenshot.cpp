#include "tests/app/pixelsupport.h"
#include "tests/app/temporaryhome.h"
#include "zelconfig/configstartup.h"

#include <QColor>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

namespace {

// The configuration window as the elevated program loads it.
QQuickWindow *openWindow(QQmlApplicationEngine &engine)
{
    prepareConfigEngine(engine);
    engine.addImportPath(QStringLiteral(":/"));
    engine.load(QUrl(QString::fromLatin1(kConfigMainQmlUrl)));
    return qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
}

} // namespace

class tst_ZelConfigScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void window();
    void showMoreFitsTheWindow_data();
    void showMoreFitsTheWindow();

private:
    QTemporaryDir m_home;
};

void tst_ZelConfigScreenshot::initTestCase()
{
    QVERIFY(m_home.isValid());
    ztest::useTemporaryHome(m_home.path());
    // As the elevated program draws it.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

void tst_ZelConfigScreenshot::window()
{
    QQmlApplicationEngine engine;
    QQuickWindow *window = openWindow(engine);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QImage image;
    QTRY_VERIFY(!(image = window->grabWindow()).isNull());
    QVERIFY(QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR)));
    image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/zelconfig-window.png"));
    QCOMPARE(image.size(), QSize(640, 480));

    const QColor base = QQmlProperty::read(window, QStringLiteral("palette.base")).value<QColor>();
    QVERIFY(base.isValid());
    QCOMPARE(window->color(), base);
    // The 10-pixel margin left of the editor's column, near the bottom: the window's own colour.
    const QRgb margin = image.pixel(4, image.height() - 6);
    QVERIFY2(ptest::distance(margin, base.rgb()) <= 6,
             qPrintable(QStringLiteral("%1 is not the base colour %2")
                                .arg(QColor(margin).name(), base.name())));
}

namespace {

// The visible items below `item` whose right edge lies beyond `right` (window coordinates).
void collectOverflow(QQuickItem *item, qreal right, QStringList *out)
{
    if (!item->isVisible() || item->opacity() == 0)
        return;
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (box.width() > 0 && box.right() > right + 0.5 && item->inherits("QQuickControl"))
        out->append(QStringLiteral("%1 \"%2\" %3..%4")
                        .arg(QString::fromLatin1(item->metaObject()->className()),
                             item->property("text").toString())
                        .arg(box.left())
                        .arg(box.right()));
    for (QQuickItem *child : item->childItems())
        collectOverflow(child, right, out);
}

} // namespace

void tst_ZelConfigScreenshot::showMoreFitsTheWindow_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrowest") << 0;
    QTest::newRow("wide") << 1000;
}

// After "Show more..." every row still fits the window, at its narrowest and wider: the
// "Explore..." buttons and the provider boxes lie inside, left of the scroll bar.
void tst_ZelConfigScreenshot::showMoreFitsTheWindow()
{
    QFETCH(int, width);
    QQmlApplicationEngine engine;
    QQuickWindow *window = openWindow(engine);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->minimumWidth(), 640);
    window->resize(std::max(width, window->minimumWidth()), window->height());
    QTRY_COMPARE(window->width(), std::max(width, 640));

    // Every editor's "Show more...", the nested ones too, one after the other.
    for (int round = 0; round < 8; ++round) {
        QQuickItem *button = nullptr;
        for (QQuickItem *item : window->findChildren<QQuickItem *>()) {
            if (item->objectName() == QLatin1String("propertyEditorShowMore") && item->isVisible())
                button = item;
        }
        if (!button)
            break;
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QTRY_VERIFY(!button->isVisible());
    }
    // The rows settle over a few passes: the label column follows its widest label one pass
    // after the labels, and the rows follow the column.
    for (int pass = 0; pass < 4; ++pass) {
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QCoreApplication::processEvents();
    }
    auto *scrollView = window->findChild<QQuickItem *>(QStringLiteral("configScrollView"));
    QVERIFY(scrollView);
    qreal right = window->width();
    for (QQuickItem *item : scrollView->findChildren<QQuickItem *>()) {
        if (item->inherits("QQuickScrollBar") && item->parentItem() == scrollView
            && item->property("orientation").toInt() == Qt::Vertical)
            right = item->mapRectToScene(QRectF(0, 0, 1, 1)).left();
    }
    QVERIFY(right < window->width());
    auto *editor = window->findChild<QQuickItem *>(QStringLiteral("configEditor"));
    QVERIFY(editor);
    QStringList beyond;
    collectOverflow(editor, right, &beyond);
    QVERIFY2(beyond.isEmpty(), qPrintable(beyond.join(QLatin1Char('\n'))));

    QImage image;
    QTRY_VERIFY(!(image = window->grabWindow()).isNull());
    if (window->width() == 640)
        image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/zelconfig-show-more.png"));
    QCOMPARE(image.width(), window->width());
}

QTEST_MAIN(tst_ZelConfigScreenshot)

#include "tst_zelconfig_screenshot.moc"
