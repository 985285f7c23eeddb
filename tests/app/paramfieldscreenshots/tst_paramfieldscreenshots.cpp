/*
 * Renders parameter fields from QML scenes in a real window and checks the grabbed pixels. Each
 * test sets the application palette, builds its parameters in an EditorFixture on the view's
 * engine, loads the scene, and waits for the window to be exposed before it grabs. State is
 * checked first through the field's properties, then as colour in the image. The last grabbed
 * frame is saved as a PNG, so a picture is written only when the checks before it pass.
 */
#include "../../qml/editorfixture.h"
#include "../pixelsupport.h"

#include "zel/drivers/kern/kerneoc.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

using ptest::distance;
using ptest::sceneRect;
using ptest::strongestInk;

class tst_ParamFieldScreenshots : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with tint() by the _data suffix and runs tint() once per row.
    void tint_data();
    void tint();
    void staleValueIsGreyed();
};

void tst_ParamFieldScreenshots::tint_data()
{
    QTest::addColumn<bool>("dark");
    // The expected pixel colour in the finished image; it is never passed to the field.
    QTest::addColumn<QColor>("tint");
    QTest::newRow("light") << false << QColor(0xE0, 0xF5, 0xF4);
    QTest::newRow("dark") << true << QColor(0x1E, 0x5C, 0x59);
}

void tst_ParamFieldScreenshots::tint()
{
    QFETCH(bool, dark);
    QFETCH(QColor, tint);

    QPalette palette;
    // The light row keeps the default palette. Highlight is not set for either row, which is why
    // the glyph check reads it back from the application.
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
        palette.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
        palette.setColor(QPalette::Text, Qt::white);
    }
    // This applies to the whole application and outlives the row, so every test sets its own
    // palette before creating its view.
    QGuiApplication::setPalette(palette);

    QQuickView view;
    // Owned by the engine's singleton stack.
    auto *fixture = new EditorFixture(view.engine());
    zel::Parameter *tinted = fixture->parameter(QStringLiteral("Tinted"), 12.5,
                                                QStringLiteral("bar"));
    // Held at its setpoint (tint) and driven by another controller (value-source glyph).
    fixture->controller(tinted, fixture->parameter(QStringLiteral("Out"), 0),
                        fixture->parameter(QStringLiteral("Sp"), 0))
            ->setState(zel::Controller::Setpoint);
    fixture->controller(fixture->parameter(QStringLiteral("In"), 0), tinted,
                        fixture->parameter(QStringLiteral("Sp2"), 0))
            ->setState(zel::Controller::Setpoint);
    QVERIFY(tinted->valueSource());

    view.setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_FIELD_SCENE)));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The root object exists only once the scene has loaded, hence the status check above.
    auto *field = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("field"));
    QVERIFY(field);
    QCOMPARE(field->implicitWidth(), 96.0);
    QVERIFY(field->property("setpointControl").toBool());

    const QRect box = sceneRect(field);
    // Inside the field, clear of the border, the top shadow, the value and the unit.
    const QPoint probe(box.left() + box.width() / 2, box.top() + 4);
    QImage image;
    // The comma operator takes a new grab on each retry before reading the probe pixel. The image
    // that finally matches is also the one searched for the glyph and saved.
    QTRY_VERIFY2((image = view.grabWindow(), distance(image.pixel(probe), tint.rgb()) < 6),
                 qPrintable(QColor(image.pixel(probe)).name()));

    // The glyph overhangs the field's top-right corner in the highlight colour.
    const QRgb highlight = QGuiApplication::palette().color(QPalette::Highlight).rgb();
    int glyphInk = 0;
    // Scans 14 rows by 15 columns around the corner, 4 pixels beyond the field's top and right
    // edges. With top 20 that is y 16 to 29.
    for (int y = box.top() - 4; y < box.top() + 10; ++y) {
        for (int x = box.right() - 10; x <= box.right() + 4; ++x)
            glyphInk += distance(image.pixel(x, y), highlight) < 80 ? 1 : 0;
    }
    QVERIFY2(glyphInk > 5, qPrintable(QString::number(glyphInk)));

    // QImage::save() does not create missing directories.
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/paramfield-%1.png")
                               .arg(QLatin1String(dark ? "dark" : "light"))));
}

// A balance that is not connected: its value is drawn in the greyed text colour, a value of no
// device in the ordinary one, and the field says why for its tooltip.
void tst_ParamFieldScreenshots::staleValueIsGreyed()
{
    QGuiApplication::setPalette(QPalette());
    QQuickView view;
    auto *fixture = new EditorFixture(view.engine());
    zel::Parameter *free = fixture->parameter(QStringLiteral("Fresh"), 57.15);
    auto *balance = new zel::KernEoc(fixture, free->context());
    balance->setObjectName(QStringLiteral("Balance"));
    QVERIFY(!balance->ready());
    zel::Parameter *weight = balance->parm(QStringLiteral("measurement"), true);
    QVERIFY(weight);
    weight->setName(QStringLiteral("Weight"));
    // The same number as the other field, so a difference in ink comes from the state and not from
    // the digits.
    weight->setRaw(57.15);
    weight->updateValueFromRaw(zel::now());

    view.setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_STALE_SCENE)));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *fresh = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("fresh"));
    auto *stale = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("stale"));
    QVERIFY(fresh && stale);
    QVERIFY(!fresh->property("stale").toBool());
    QVERIFY(stale->property("stale").toBool());
    QCOMPARE(fresh->property("staleNote").toString(), QString());
    QCOMPARE(stale->property("staleNote").toString(), QStringLiteral("Balance not connected"));

    const QPalette palette = QGuiApplication::palette();
    const QRgb base = palette.color(QPalette::Base).rgb();
    const QRgb text = palette.color(QPalette::Text).rgb();
    // Insetting by 3 on each side leaves 90 of a 96 pixel width.
    const auto ink = [&](const QImage &image, QQuickItem *field) {
        // The value's own strokes, clear of the border.
        return strongestInk(image, sceneRect(field).adjusted(3, 3, -3, -3), base);
    };
    QImage image;
    // Only the ordinary field is waited for; the greyed one is then measured in that same frame.
    QTRY_VERIFY((image = view.grabWindow(), distance(ink(image, fresh), text) < 60));
    const QRgb greyed = ink(image, stale);
    // The ordinary value lies within 60 of the text colour, so a value drawn like it fails here.
    QVERIFY2(distance(greyed, text) > 150, qPrintable(QColor(greyed).name()));
    // Still readable: grey, not gone.
    QVERIFY2(distance(greyed, base) > 150, qPrintable(QColor(greyed).name()));

    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/paramfield-stale.png")));
}

QTEST_MAIN(tst_ParamFieldScreenshots)
#include "tst_paramfieldscreenshots.moc"
