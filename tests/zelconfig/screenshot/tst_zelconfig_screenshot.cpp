#include "tests/app/pixelsupport.h"
#include "tests/app/temporaryhome.h"
#include "zelconfig/configstartup.h"

#include <QColor>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

class tst_ZelConfigScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void window();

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
    prepareConfigEngine(engine);
    engine.addImportPath(QStringLiteral(":/"));
    engine.load(QUrl(QString::fromLatin1(kConfigMainQmlUrl)));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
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

QTEST_MAIN(tst_ZelConfigScreenshot)

#include "tst_zelconfig_screenshot.moc"
