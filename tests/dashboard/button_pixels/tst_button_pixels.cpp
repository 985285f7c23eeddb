/*
 * Shows the button's QML scene in a real window, drives it with mouse events and property changes,
 * and judges the result by pixel colours in grabbed frames. One view, made in initTestCase(),
 * serves all tests, so init() brings pointer, tile and program back to a known state before each
 * function or data row. A change reaches the screen only with a later frame, so checks that follow
 * one grab a new image on each try until it fits or the time runs out.
 */
#include "../../app/pixelsupport.h"
#include "../../app/shellenginesupport.h"
#include "../../app/temporaryhome.h"
#include "../pixeltestmain.h"

#include "app/main/startup.h"
#include "zel/automation/program.h"
#include "zel/color/colors.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using ptest::distance;
using ptest::sceneRect;
using ptest::strongestInk;

namespace {

const QColor plain(0x20, 0x60, 0xa0);
const QColor checkedColour(0xa0, 0x40, 0x20);
// White is the glyph's ink and yellow the label's, so the two can be counted separately.
const QRgb white = qRgb(0xff, 0xff, 0xff);
const QRgb yellow = qRgb(0xff, 0xff, 0x00);
const QRgb ground = qRgb(0xff, 0x00, 0xff);
const QRgb teal = qRgb(0x38, 0xb6, 0xab);

// Pixels of `area` within a small distance of `colour`.
int pixelsNear(const QImage &image, const QRect &area, QRgb colour, int within = 24)
{
    int count = 0;
    // QImage::pixel() must not be asked for points outside the image. If nothing is left after
    // clipping, the loops do not run and the count is 0.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += distance(image.pixel(x, y), colour) < within ? 1 : 0;
    }
    return count;
}

// Searches depth first through the visual children, since an item's visual parent need not be its
// QObject parent. The first match wins; a null root gives null.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

class tst_ButtonPixels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void colourStates_data();
    void colourStates();
    void roundedCorners();
    void glyphByName_data();
    void glyphByName();
    void chooserGrid();
    // Deleting a null pointer does nothing, so this also holds if initTestCase() stopped before
    // making the view.
    void cleanupTestCase() { delete m_view; }

private:
    QQuickItem *button() const;
    QObject *tile() const { return m_view->rootObject()->property("tile").value<QObject *>(); }
    zel::Program *action() const
    {
        return tile()->property("action").value<zel::Program *>();
    }
    // Inside the button, clear of its glyph and label.
    QPoint backgroundProbe() const { return sceneRect(button()).topLeft() + QPoint(6, 6); }
    // Has to lie clear of the button, or init() would wait in vain for `hovered` to become false.
    QPoint away() const { return { 700, 500 }; }

    QQuickView *m_view = nullptr;
};

void tst_ButtonPixels::initTestCase()
{
    m_view = new QQuickView;
    // The engine has to be prepared before setSource(), which already creates the scene's objects.
    StartupSingletons singletons = ztest::prepareEngineAsTheProgram(*m_view->engine());
    ztest::useMemoryLoginProviders(singletons.accountManager);
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_BUTTON_PIXELS_SCENE)));
    QCOMPARE(m_view->status(), QQuickView::Ready);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    QVERIFY(button());
    // The tests rely on this size: the probe points are fixed offsets, and the rounded corners
    // must leave a straight edge between them.
    QCOMPARE(sceneRect(button()).size(), QSize(200, 100));
}

void tst_ButtonPixels::init()
{
    QTest::mouseMove(m_view, away());
    // Hover changes the background, so the pointer must be seen to have left before a test takes
    // its colours.
    QTRY_VERIFY(!button()->property("hovered").toBool());
    tile()->setProperty("checked", false);
    tile()->setProperty("enabled", true);
    tile()->setProperty("radius", 0);
    tile()->setProperty("icon", QStringLiteral("help"));
    // A click in the row before may have started the program; it must end before the next row
    // begins.
    QTRY_VERIFY(!action()->running());
}

QQuickItem *tst_ButtonPixels::button() const
{
    auto *view = m_view->rootObject()->property("view").value<QQuickItem *>();
    return view ? view->property("button").value<QQuickItem *>() : nullptr;
}

// The first state that applies colours the background: disabled greys the base colour (also
// under the pointer), the pointer lightens it, a press darkens it; checked changes the base.
void tst_ButtonPixels::colourStates_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QColor>("expected");

    const auto rows = { false, true };
    for (const bool checked : rows) {
        const QColor base = checked ? checkedColour : plain;
        const QByteArray prefix = checked ? "checked " : "";
        QTest::newRow(prefix + "normal") << checked << true << "away" << base;
        // Both calls scale the HSV value and keep hue and saturation: for `plain`, 160 becomes 200
        // with lighter(125) and 128 with darker(125).
        QTest::newRow(prefix + "hovered") << checked << true << "over" << base.lighter(125);
        QTest::newRow(prefix + "pressed") << checked << true << "pressed" << base.darker(125);
        QTest::newRow(prefix + "disabled") << checked << false << "away"
                                           << zel::Colors::desaturate(base);
        // The expected colour is the same as without the pointer, so hover or press effects that
        // get past the disabled state show up here.
        QTest::newRow(prefix + "disabled under the pointer")
                << checked << false << "over" << zel::Colors::desaturate(base);
        QTest::newRow(prefix + "disabled and pressed")
                << checked << false << "pressed" << zel::Colors::desaturate(base);
    }
}

void tst_ButtonPixels::colourStates()
{
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    QFETCH(QString, pointer);
    QFETCH(QColor, expected);

    tile()->setProperty("checked", checked);
    tile()->setProperty("enabled", enabled);
    QCOMPARE(button()->isEnabled(), enabled);
    const QPoint centre = sceneRect(button()).center();
    if (pointer != QLatin1String("away")) {
        QTest::mouseMove(m_view, centre);
        // Only an enabled button is waited for; whether a disabled one reports hover is left open,
        // as only its colour counts.
        if (enabled)
            QTRY_VERIFY(button()->property("hovered").toBool());
    }
    if (pointer == QLatin1String("pressed")) {
        QTest::mousePress(m_view, Qt::LeftButton, {}, centre);
        // A disabled button must not take the press.
        QCOMPARE(button()->property("pressed").toBool(), enabled);
    }

    const QPoint probe = backgroundProbe();
    QImage image;
    // The comma operator grabs a new frame on each try and keeps it in `image`, so the message and
    // the checks below look at the frame that was judged last.
    QTRY_VERIFY2((image = m_view->grabWindow(), distance(image.pixel(probe), expected.rgb()) < 6),
                 qPrintable(QColor(image.pixel(probe)).name() + QStringLiteral(" for ")
                            + expected.name()));
    // Glyph and label keep their colours in every state.
    const QRect box = sceneRect(button());
    // Either colour may come out as the strongest ink; the two counts below then ask for glyph and
    // label both.
    QVERIFY(distance(strongestInk(image, box, expected.rgb()), white) < 24
            || distance(strongestInk(image, box, expected.rgb()), yellow) < 24);
    QVERIFY(pixelsNear(image, box, white) > 30);
    QVERIFY(pixelsNear(image, box, yellow) > 10);

    if (pointer == QLatin1String("pressed"))
        QTest::mouseRelease(m_view, Qt::LeftButton, {}, centre);
    // A press on the enabled button was a click: its (empty) program ran and ended.
    QTRY_VERIFY(!action()->running());
}

// The corners take the tile's radius: the ground shows at the very corner, the base colour
// along the edge's middle.
void tst_ButtonPixels::roundedCorners()
{
    const QRect box = sceneRect(button());
    const QPoint corner = box.topLeft() + QPoint(1, 1);
    const QPoint edge(box.left() + 1, box.center().y());
    QImage image;
    // With radius 0 the same pixel shows the base colour first, so the change below can only come
    // from the radius.
    QTRY_VERIFY((image = m_view->grabWindow(), distance(image.pixel(corner), plain.rgb()) < 6));
    // The corner point is about 26 pixels from the centre of its arc, beyond the radius of 20, so
    // the ground shows. The edge point is halfway down the 100-pixel side, past the curve.
    tile()->setProperty("radius", 20);
    QTRY_VERIFY2((image = m_view->grabWindow(), distance(image.pixel(corner), ground) < 6),
                 qPrintable(QColor(image.pixel(corner)).name()));
    QVERIFY(distance(image.pixel(edge), plain.rgb()) < 6);
}

// A name the icon font does not have leaves the label alone on the button.
void tst_ButtonPixels::glyphByName_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("glyph");

    QTest::newRow("stop") << "stop" << true;
    QTest::newRow("help") << "help" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("unknown") << "nonexistent" << false;
    // Names are matched with regard to case: "help" has a glyph, "Help" has none.
    QTest::newRow("wrong case") << "Help" << false;
}

void tst_ButtonPixels::glyphByName()
{
    QFETCH(QString, icon);
    QFETCH(bool, glyph);

    // init() left "help" on the tile, so in the rows without a glyph one has to disappear.
    tile()->setProperty("icon", icon);
    const QRect box = sceneRect(button());
    QImage image;
    QTRY_VERIFY((image = m_view->grabWindow(), (pixelsNear(image, box, white) > 30) == glyph));
    // The wait above accepts up to 30 white pixels as "no glyph"; this check then asks for none at
    // all.
    QCOMPARE(pixelsNear(image, box, white) > 0, glyph);
    QVERIFY(pixelsNear(image, box, yellow) > 10);
}

// 35 cells of 40 by 40 pixels, seven to a row and filled row by row, each a white glyph on
// teal; the teal holds under the pointer and while pressed, and the release picks the glyph.
void tst_ButtonPixels::chooserGrid()
{
    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(m_view->rootObject(), "openChooser",
                                      Q_RETURN_ARG(QVariant, opened)));
    // Becomes null when the chooser is destroyed, which the end of the test waits for.
    QPointer<QObject> chooser(opened.value<QObject *>());
    QVERIFY(chooser);
    QTRY_VERIFY(chooser->property("opened").toBool());
    auto *content = chooser->property("contentItem").value<QQuickItem *>();
    QQuickItem *grid = findItem(content, QStringLiteral("iconGrid"));
    QVERIFY(grid);
    QList<QQuickItem *> cells;
    for (QQuickItem *child : grid->childItems()) {
        // The grid may have other children besides the cells; the name prefix picks out the cells.
        if (child->objectName().startsWith(QLatin1String("icon_")))
            cells.append(child);
    }
    QCOMPARE(cells.size(), 35);
    QTRY_VERIFY(cells.first()->isVisible());

    QImage image = m_view->grabWindow();
    QList<int> columns;
    QList<int> rows;
    for (int i = 0; i < cells.size(); ++i) {
        const QRect box = sceneRect(cells.at(i));
        const QString name = cells.at(i)->objectName();
        QCOMPARE(box.size(), QSize(40, 40));
        // The first seven cells set the column positions and the first cell of each row sets that
        // row's position; the others are measured against them. Cell 17 belongs to column 17 % 7 =
        // 3 and row 17 / 7 = 2, counted from 0.
        if (i < 7)
            columns.append(box.x());
        if (i % 7 == 0)
            rows.append(box.y());
        QCOMPARE(box.x(), columns.at(i % 7));
        QCOMPARE(box.y(), rows.at(i / 7));
        // A cell has 40 * 40 = 1600 pixels, so more than a quarter must be teal, with a tighter
        // tolerance than for the glyph.
        QVERIFY2(pixelsNear(image, box, teal, 12) > 400, qPrintable(name));
        QVERIFY2(pixelsNear(image, box, white) > 20, qPrintable(name));
        QVERIFY2(distance(strongestInk(image, box, teal), white) < 24, qPrintable(name));
    }
    // The comparisons above would also hold if columns or rows lay on top of each other; strictly
    // rising positions rule that out.
    for (int c = 1; c < columns.size(); ++c)
        QVERIFY(columns.at(c) > columns.at(c - 1));
    for (int r = 1; r < rows.size(); ++r)
        QVERIFY(rows.at(r) > rows.at(r - 1));
    QCOMPARE(rows.size(), 5);

    // "stop", fourth of the third row: the same teal under the pointer and pressed.
    QQuickItem *stop = cells.at(17);
    QCOMPARE(stop->objectName(), QStringLiteral("icon_stop"));
    const QRect stopBox = sceneRect(stop);
    const int tealAtRest = pixelsNear(image, stopBox, teal, 12);
    QTest::mouseMove(m_view, stopBox.center());
    QTRY_VERIFY(stop->property("hovered").toBool());
    image = m_view->grabWindow();
    // The exact count is compared, not a lower bound, so a slight tint under the pointer would be
    // noticed.
    QCOMPARE(pixelsNear(image, stopBox, teal, 12), tealAtRest);
    QTest::mousePress(m_view, Qt::LeftButton, {}, stopBox.center());
    QVERIFY(stop->property("pressed").toBool());
    image = m_view->grabWindow();
    QCOMPARE(pixelsNear(image, stopBox, teal, 12), tealAtRest);
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, stopBox.center());
    // The release must destroy the chooser and not just hide it. `stop` and the other cells must
    // not be used after this.
    QTRY_VERIFY(chooser.isNull());
    // init() had set "help", so "stop" can only come from the click.
    QCOMPARE(tile()->property("icon").toString(), QStringLiteral("stop"));
}

ZTEST_PIXELS_MAIN(tst_ButtonPixels)

#include "tst_button_pixels.moc"
