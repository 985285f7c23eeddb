/*
 * Checks that PaletteScheme tells dark from light by the lightness of a palette's window colour,
 * follows the application palette and can be bound from QML. The tests set palettes made by
 * paletteWithWindow() on the application and look at the scheme at once, without running the event
 * loop, so it has to react before setPalette() returns.
 */
#include "app/components/palettescheme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

QPalette paletteWithWindow(const QColor &window)
{
    // Starts from the current application palette, so only the window colour differs, in all
    // colour groups.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

} // namespace

class tst_PaletteScheme : public QObject
{
    Q_OBJECT

private slots:
    // The application palette is global. Setting a default-constructed one drops what the test
    // set, so the next test does not inherit it.
    void cleanup() { QGuiApplication::setPalette(QPalette()); }

    void darkFromWindowLightness_data();
    void darkFromWindowLightness();
    void followsApplicationPalette();
    void offeredToQml();
};

void tst_PaletteScheme::darkFromWindowLightness_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("dark");
    QTest::newRow("fusion-light") << QColor(0xef, 0xef, 0xef) << false;
    QTest::newRow("dark-grey") << QColor(0x35, 0x35, 0x35) << true;
    QTest::newRow("black") << QColor(Qt::black) << true;
    QTest::newRow("white") << QColor(Qt::white) << false;
    // Half lightness is the border: just below is dark, just above light.
    QTest::newRow("grey-7f") << QColor(0x7f, 0x7f, 0x7f) << true;
    // The greys have lightness 127/255, about 0.498, and 128/255, about 0.502.
    QTest::newRow("grey-80") << QColor(0x80, 0x80, 0x80) << false;
    // Lightness, not brightness: full blue has value 1 but lightness 0.5.
    QTest::newRow("dark-blue") << QColor(0x00, 0x00, 0xc0) << true;
    // Lightness is the mean of the largest and smallest channel: (255 + 192) / 2 / 255 is about
    // 0.88 here, and 192 / 2 / 255 about 0.38 for the blue.
    QTest::newRow("pale-yellow") << QColor(0xff, 0xff, 0xc0) << false;
}

void tst_PaletteScheme::darkFromWindowLightness()
{
    QFETCH(QColor, window);
    QFETCH(bool, dark);
    QCOMPARE(PaletteScheme::isDark(paletteWithWindow(window)), dark);
}

void tst_PaletteScheme::followsApplicationPalette()
{
    QGuiApplication::setPalette(paletteWithWindow(QColor(0xef, 0xef, 0xef)));
    PaletteScheme scheme;
    QVERIFY(!scheme.isDark());
    QSignalSpy spy(&scheme, &PaletteScheme::darkChanged);

    QGuiApplication::setPalette(paletteWithWindow(QColor(0x35, 0x35, 0x35)));
    QVERIFY(scheme.isDark());
    QCOMPARE(spy.count(), 1);

    // Another dark palette changes nothing the scheme reports.
    QPalette otherDark = paletteWithWindow(QColor(0x20, 0x20, 0x20));
    // A change to another role must not raise the signal either.
    otherDark.setColor(QPalette::WindowText, Qt::white);
    QGuiApplication::setPalette(otherDark);
    QVERIFY(scheme.isDark());
    QCOMPARE(spy.count(), 1);

    QGuiApplication::setPalette(paletteWithWindow(Qt::white));
    QVERIFY(!scheme.isDark());
    QCOMPARE(spy.count(), 2);
}

void tst_PaletteScheme::offeredToQml()
{
    QGuiApplication::setPalette(paletteWithWindow(Qt::white));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport app.components\n"
                      "QtObject { property bool dark: PaletteScheme.dark }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("dark").toBool(), false);

    // The QML binding is evaluated again only if darkChanged reaches it.
    QGuiApplication::setPalette(paletteWithWindow(QColor(0x35, 0x35, 0x35)));
    QCOMPARE(object->property("dark").toBool(), true);
    QGuiApplication::setPalette(paletteWithWindow(Qt::white));
    QCOMPARE(object->property("dark").toBool(), false);
}

QTEST_MAIN(tst_PaletteScheme)
#include "tst_palettescheme.moc"
