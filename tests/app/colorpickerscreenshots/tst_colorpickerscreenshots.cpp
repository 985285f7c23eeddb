/*
 * Opens a color picker once from a QML scene, grabs the window into one image and saves it as a
 * PNG, then checks single pixels of that image against computed or queried colors. Setup fills the
 * shared view, picker pointer and image, and the test cases only read them, so they depend on
 * setup but not on each other. Swatches are found by object name in the visual item tree, and
 * their scene rectangles say which pixels to sample.
 */
#include "../pixelsupport.h"
#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include "zel/color/colors.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

class tst_ColorPickerScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void paletteSwatch_data();
    void paletteSwatch();
    void checkerboard();
    void customColors();
    void cleanupTestCase();

private:
    QQuickItem *child(const char *name) const;
    QColor call(const char *function, QQuickItem *item) const;

    QTemporaryDir m_home;
    std::unique_ptr<QQuickView> m_view;
    // Not owned here: it comes from the scene's openPicker function, and this class never deletes
    // it.
    QObject *m_picker = nullptr;
    // The last grab made in initTestCase; changes to the scene after that do not show in it.
    QImage m_image;
};

// One picker for every case, opened once on a project with custom colours and saved.
void tst_ColorPickerScreenshots::initTestCase()
{
    // Comes before the view and its engine exist, so that nothing they set up runs ahead of the
    // temporary home.
    ztest::useTemporaryHome(m_home.path());
    m_view = std::make_unique<QQuickView>();
    ztest::prepareEngineAsTheProgram(*m_view->engine());
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_PICKER_SCENE)));
    QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(QDebug::toString(m_view->errors())));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));

    QVariant dialog;
    QMetaObject::invokeMethod(m_view->rootObject(), "openPicker", Q_RETURN_ARG(QVariant, dialog));
    m_picker = dialog.value<QObject *>();
    QVERIFY(m_picker);
    QVERIFY(QTest::qWaitFor([this] { return m_picker->property("opened").toBool(); }));
    QQuickItem *custom = child("custom:2");
    QVERIFY(custom);
    QTRY_VERIFY(custom->width() > 24);
    // Drawn as laid out: the last custom swatch shows its colour.
    const QRect last = ptest::sceneRect(custom);
    // The assignment sits inside the retried condition, so each attempt grabs the window afresh
    // and m_image ends up holding the grab that passed.
    QTRY_VERIFY((m_image = m_view->grabWindow()).pixel(last.left() + 3, last.top() + 3)
                == QColor(QStringLiteral("#e0e0e0")).rgb());
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(m_image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/colorpicker-custom.png")));
}

void tst_ColorPickerScreenshots::cleanupTestCase()
{
    m_view.reset();
}

namespace {

// Repeaters leave their items outside the object tree: the scene's tree holds them.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    // A null root ends the search, so a picker without a content item gives null from child()
    // instead of a crash.
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        // Depth first, a parent before its children: with duplicate names the first match in that
        // order wins.
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

QQuickItem *tst_ColorPickerScreenshots::child(const char *name) const
{
    return findItem(m_picker->property("contentItem").value<QQuickItem *>(),
                    QLatin1String(name));
}

QColor tst_ColorPickerScreenshots::call(const char *function, QQuickItem *item) const
{
    QVariant color;
    // Arguments and result travel as QVariant, the type QML functions declared without type
    // annotations use. If the call fails, color stays empty and an invalid QColor is returned.
    QMetaObject::invokeMethod(m_view->rootObject(), function, Q_RETURN_ARG(QVariant, color),
                              Q_ARG(QVariant, QVariant::fromValue(item)));
    return color.value<QColor>();
}

void tst_ColorPickerScreenshots::paletteSwatch_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // One case for each of the four rows, with columns spread over the hues at 22.5 degrees a
    // step: column 5 is 112.5.
    QTest::newRow("darkest row, hue 0") << 0 << 0;
    QTest::newRow("second row, hue 112.5") << 1 << 5;
    QTest::newRow("third row, hue 225") << 2 << 10;
    QTest::newRow("lightest row, last hue") << 3 << 15;
}

// The middle of a swatch, inside its border, in the sRLAB2 colour of its row and column.
void tst_ColorPickerScreenshots::paletteSwatch()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QQuickItem *swatch = child(qPrintable(QStringLiteral("palette:%1").arg(row * 16 + column)));
    QVERIFY(swatch);
    // Row 1, column 5 is palette:21: lightness (1.5 / 4)^(1 / 2.2) * 100, about 64, and a hue of
    // 112.5 degrees on a circle of radius 50.
    const double l = std::pow((row + 0.5) / 4, 1 / 2.2) * 100;
    const double h = column / 16.0 * 2 * std::numbers::pi;
    const QColor expected = zel::Colors::srlab2(l, 50 * std::cos(h), 50 * std::sin(h));
    const QPoint middle = ptest::sceneRect(swatch).center();
    QCOMPARE(QColor(m_image.pixel(middle)).name(), expected.name());
}

// Dark squares of 6 pixels in the palette's dark colour, the top-left one dark; between them
// the dialog's own background shows through the transparent face.
void tst_ColorPickerScreenshots::checkerboard()
{
    QQuickItem *fill = child("transparentFill");
    QVERIFY(fill);
    const QRect area = ptest::sceneRect(fill);
    QCOMPARE(area.size(), QSize(20, 20));
    const QRgb dark = call("darkOf", fill).rgb();
    const QRgb window = call("windowOf", fill).rgb();
    // Were the two colors nearly alike, the comparisons below could not tell a square from a gap.
    QVERIFY(ptest::distance(dark, window) > 30);
    const struct
    {
        int x, y;
        bool dark;
    } squares[] = { { 1, 1, true }, { 7, 1, false }, { 13, 1, true }, { 1, 7, false },
                    { 7, 7, true }, { 19, 19, true }, { 13, 19, false } };
    for (const auto &square : squares) {
        const QRgb pixel = m_image.pixel(area.left() + square.x, area.top() + square.y);
        QVERIFY2(pixel == (square.dark ? dark : window),
                 qPrintable(QStringLiteral("(%1, %2): %3").arg(square.x).arg(square.y)
                                    .arg(QColor(pixel).name())));
    }
}

// Each custom colour in its swatch, its name in the contrasting colour; an empty name leaves
// a plain swatch of 24.
void tst_ColorPickerScreenshots::customColors()
{
    QQuickItem *pump = child("custom:0");
    QQuickItem *unnamed = child("custom:1");
    QVERIFY(pump && unnamed);
    QCOMPARE(unnamed->width(), 24.0);
    const QRect pumpArea = ptest::sceneRect(pump);
    const QRgb navy = QColor(QStringLiteral("#1a237e")).rgb();
    QCOMPARE(QColor(m_image.pixel(pumpArea.left() + 3, pumpArea.top() + 3)).name(),
             QStringLiteral("#1a237e"));
    // Three pixels off each side keep the border out of the ink count, which should see only the
    // name.
    const QRect inside = pumpArea.adjusted(3, 3, -3, -3);
    QVERIFY(ptest::inkPixels(m_image, inside, navy) > 10);
    QVERIFY(qGray(ptest::strongestInk(m_image, inside, navy)) > 200);
    const QRect unnamedArea = ptest::sceneRect(unnamed).adjusted(3, 3, -3, -3);
    QCOMPARE(ptest::inkPixels(m_image, unnamedArea, QColor(QStringLiteral("#ffeb3b")).rgb()), 0);
}

QTEST_MAIN(tst_ColorPickerScreenshots)
#include "tst_colorpickerscreenshots.moc"
