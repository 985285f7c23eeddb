/*
 * Loads three QML scenes into real windows, grabs them, compares single pixels and small areas
 * with the palette and parameter colours, and saves the grabs as PNG files. Each test makes its
 * own view and an EditorFixture on that view's engine, and adds its first parameters before it
 * sets the scene. Pixel checks grab inside a QTRY macro, so a frame that is not finished yet leads
 * to another grab, and the image that passed is the one saved. The settings folder is redirected
 * once before the tests, so they start without the user's stored state.
 */
#include "../../qml/editorfixture.h"
#include "../pixelsupport.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using ptest::distance;
using ptest::sceneRect;
using ptest::strongestInk;

namespace {

const QColor kFlowColor(0xC0, 0x10, 0x10);

// Follows QObject ownership to any depth and returns null if nothing has that name. The root
// itself must not be null, so an outer lookup has to succeed before its result is passed to an
// inner one.
QQuickItem *child(QQuickItem *root, const char *name)
{
    return root->findChild<QQuickItem *>(QLatin1String(name));
}

// The items called `name` under `root` in the item tree (a repeater's rows are not QObject
// children of the view that shows them).
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *item : children) {
        // A match is searched further as well, so nested items of the same name are found too,
        // parents before their children. The root's own name is not looked at.
        if (item->objectName() == name)
            found << item;
        found << itemsNamed(item, name);
    }
    return found;
}

// The colour that covers most of `area`.
QRgb commonest(const QImage &image, const QRect &area)
{
    // Pixels are counted with alpha forced to opaque, so two that differ in alpha alone count as
    // one colour. An area wholly outside the image leaves the table empty and gives 0.
    QHash<QRgb, int> counts;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return best;
}

// `over` seen through a colour of alpha `alpha`.
QRgb blend(QRgb colour, int alpha, QRgb over)
{
    // Integer mix per channel, rounded down. Blue 0x80 at alpha 0x60 over white gives (128 * 96 +
    // 255 * 159) / 255 = 207; the whole colour 004080 over white becomes (159, 183, 207).
    const auto mix = [&](int c, int o) { return (c * alpha + o * (255 - alpha)) / 255; };
    return qRgb(mix(qRed(colour), qRed(over)), mix(qGreen(colour), qGreen(over)),
                mix(qBlue(colour), qBlue(over)));
}

// The length of the run of pixels close to `colour` down the column `x` through `y`.
int runDown(const QImage &image, int x, int y, QRgb colour)
{
    // The start pixel is counted without being compared, so the result is at least 1 even on a
    // foreign colour. The run ends at the image border or at the first pixel that is 24 or more
    // away.
    int top = y;
    while (top > 0 && distance(image.pixel(x, top - 1), colour) < 24)
        --top;
    int bottom = y;
    while (bottom + 1 < image.height() && distance(image.pixel(x, bottom + 1), colour) < 24)
        ++bottom;
    return bottom - top + 1;
}

} // namespace

// The checks return from the test function when they fail, so a picture is written only after the
// checks on it have passed.
class tst_BottomPanelScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layouts();
    void parametersTab();
    void bottomPanel();

private:
    // The panel stores its tab in the per-user settings.
    QTemporaryDir m_home;
};

// Has to run before any panel is created: bottomPanel() expects to start on tab 0, which a tab
// remembered in the real settings could change.
void tst_BottomPanelScreenshots::initTestCase()
{
    QVERIFY(m_home.isValid());
    ztest::useTemporaryHome(m_home.path());
}

void tst_BottomPanelScreenshots::layouts()
{
    // The view is declared first and lives on the stack, so its engine stays alive for the raw
    // pointers taken from it below.
    QQuickView view;
    // Owned by the engine's singleton stack.
    auto *fixture = new EditorFixture(view.engine());
    zel::Parameter *flow = fixture->parameter(QStringLiteral("Flow"), 12.5, QStringLiteral("bar"));
    auto *gui = qobject_cast<zel::ParamGuiData *>(flow->createComponent(zel::Parameter::CID_Gui));
    gui->setColor(kFlowColor);
    gui->setDescription(QStringLiteral("Feed flow"));
    fixture->parameter(QStringLiteral("Pump"), true);

    // A local file is loaded synchronously, so the status can be compared at once; an error in the
    // scene shows here instead of as a missing item later.
    view.setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_ROWS_SCENE)));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();

    // Every layout's control stays within twice the control width (160 at 20 px).
    for (const char *name : {"edit", "stacked", "horizontal", "row"}) {
        QQuickItem *delegate = child(root, name);
        QVERIFY2(delegate, name);
        // Existence and width are waited for separately, because an item gets its size from a
        // later layout pass. With a control width of 160 the limit below is 320 px, inclusive.
        QTRY_VERIFY2(delegate->findChild<QQuickItem *>(QStringLiteral("controlLoader")), name);
        auto *loader = delegate->findChild<QQuickItem *>(QStringLiteral("controlLoader"));
        QTRY_VERIFY2(loader->width() > 0, name);
        const int controlWidth = delegate->property("controlWidth").toInt();
        QCOMPARE(controlWidth, 160);
        QVERIFY2(loader->width() <= 2 * controlWidth,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(loader->width())));
    }
    // Pump is the one boolean parameter of this test and was made with true, so the switch has to
    // come up checked.
    QQuickItem *toggle = child(child(root, "row"), "switch");
    QVERIFY(toggle);
    QVERIFY(toggle->property("checked").toBool());

    // The stacked name label and the horizontal label draw the name in the parameter's colour.
    const QRgb base = QGuiApplication::palette().color(QPalette::Base).rgb();
    const QRgb window = QGuiApplication::palette().color(QPalette::Window).rgb();
    // The two labels lie on different backgrounds, Base and Window, and the ink of each is
    // measured against its own.
    QQuickItem *nameLabel = child(child(root, "stacked"), "nameLabel");
    QQuickItem *horizontalLabel = child(child(root, "horizontal"), "horizontalLabel");
    QVERIFY(nameLabel && horizontalLabel);
    QImage image;
    QRgb nameInk = base;
    QRgb labelInk = window;
    // The comma expression grabs, measures both labels and then compares, all again on each try.
    // Both inks start as their background colour, which stands for nothing drawn yet.
    QTRY_VERIFY2((image = view.grabWindow(),
                  nameInk = strongestInk(image, sceneRect(nameLabel), base),
                  labelInk = strongestInk(image, sceneRect(horizontalLabel), window),
                  distance(nameInk, kFlowColor.rgb()) < 60
                          && distance(labelInk, kFlowColor.rgb()) < 60),
                 qPrintable(QColor(nameInk).name() + QLatin1Char(' ') + QColor(labelInk).name()));

    // Saving an image does not create folders, so the target folder is made first; mkpath() also
    // succeeds if it exists.
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/parameterrows.png")));
}

void tst_BottomPanelScreenshots::parametersTab()
{
    QQuickView view;
    auto *fixture = new EditorFixture(view.engine());
    // Two sections make two groups: Flow and Pump share Feed, Level is alone in Tank. Feed needs
    // its second row so that the selection further down has to pick the right one.
    for (const char *name : {"Flow", "Pump"})
        fixture->parameter(QLatin1String(name), 1.5, QStringLiteral("bar"))->setSection("Feed");
    fixture->parameter(QStringLiteral("Level"), 40.0, QStringLiteral("%"))->setSection("Tank");

    view.setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_TAB_SCENE)));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();
    QQuickItem *tab = child(root, "tab");
    QVERIFY(tab);

    // Searches afresh on each call instead of keeping pointers, and passes over hidden groups that
    // carry the same title. Null means not there yet, which the wait below relies on.
    const auto groupTitled = [&](const QString &title) -> QQuickItem * {
        for (QQuickItem *group : itemsNamed(tab, QStringLiteral("parameterGroup"))) {
            if (group->property("title").toString() == title && group->isVisible())
                return group;
        }
        return nullptr;
    };
    QTRY_VERIFY(groupTitled(QStringLiteral("Feed")) && groupTitled(QStringLiteral("Tank")));
    QQuickItem *feed = groupTitled(QStringLiteral("Feed"));
    auto *header = qvariant_cast<QQuickItem *>(feed->property("header"));
    QVERIFY(header);
    QCOMPARE(header->height(), 24.0);

    // The header strip is 24 px of the highlight colour, left of the centred title.
    const QRgb highlight = header->property("color").value<QColor>().rgb();
    QCOMPARE(header->property("color").value<QColor>(),
             QGuiApplication::palette().color(QPalette::Highlight));
    // The column 3 px from the left edge keeps clear of the title, so the run of highlight colour
    // is broken only by the strip's upper and lower edge and must be exactly 24 px long.
    const QRect strip = sceneRect(header);
    QImage image;
    QTRY_VERIFY((image = view.grabWindow(),
                 runDown(image, strip.left() + 3, strip.center().y(), highlight) == 24));
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/parameterstab.png")));

    // In edit mode a selected row lies under "#60004080" over the group's own background; the
    // row's fields cover its middle, so the band along its top edge is what shows.
    QVERIFY(QMetaObject::invokeMethod(root, "grantEditing"));
    child(tab, "editmodeCheckbox")->setProperty("checked", true);
    QTRY_VERIFY(tab->property("editMode").toBool());
    // A QML function without typed parameters takes its arguments as QVariant, so the name is
    // wrapped in one; otherwise the call would not match.
    QVERIFY(QMetaObject::invokeMethod(root, "select", Q_ARG(QVariant, QStringLiteral("Flow"))));
    QQuickItem *flowItem = nullptr;
    // Both rows of the group have the same object name, so the row is recognised by the parameter
    // in its modelData.
    for (QQuickItem *item : itemsNamed(feed, QStringLiteral("parameterItem"))) {
        auto *parameter = qvariant_cast<QObject *>(item->property("modelData"));
        if (parameter && parameter->property("name").toString() == QLatin1String("Flow"))
            flowItem = item;
    }
    QVERIFY(flowItem);
    QQuickItem *selection = child(flowItem, "selectionRect");
    QVERIFY(selection && selection->isVisible());
    const QRect selected = sceneRect(selection);
    // The group without its header. Its lower left corner, one pixel in, serves as the sample of
    // the plain background that the selection colour is blended over.
    const QRect content = sceneRect(feed).adjusted(0, int(header->height()), 0, 0);
    QRgb seen = 0;
    QRgb background = 0;
    // Background and selection are read from the same grab, so they belong to one frame. The band
    // is 2 px high and leaves out 3 px at either end; taking its commonest colour ignores stray
    // edge pixels.
    QTRY_VERIFY2((image = view.grabWindow(),
                  background = image.pixel(content.left() + 1, content.bottom() - 1),
                  seen = commonest(image, QRect(selected.left() + 3, selected.top(),
                                                selected.width() - 6, 2)),
                  distance(seen, blend(qRgb(0x00, 0x40, 0x80), 0x60, background)) < 12),
                 qPrintable(QColor(seen).name() + QLatin1Char(' ') + QColor(background).name()));
    // Same image as above: edit mode and the selection must not have changed the height of the
    // header strip.
    QCOMPARE(runDown(image, strip.left() + 3, strip.center().y(), highlight), 24);
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/parameterstab-edit.png")));
}

void tst_BottomPanelScreenshots::bottomPanel()
{
    QQuickView view;
    auto *fixture = new EditorFixture(view.engine());
    view.setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_PANEL_SCENE)));
    QCOMPARE(view.status(), QQuickView::Ready);
    QVERIFY(QMetaObject::invokeMethod(view.rootObject(), "grant"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem *panel = child(view.rootObject(), "panel");
    QVERIFY(panel);
    QQuickItem *tabBar = child(panel, "tabBar");
    QQuickItem *badge = child(panel, "msgCounter");
    QVERIFY(tabBar && badge);
    QCOMPARE(tabBar->property("currentIndex").toInt(), 0);
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));

    // A warning while the messages are out of sight: the badge turns orange.
    QTest::ignoreMessage(QtWarningMsg, "pressure high");
    // The warning goes through Qt's logging, not straight to the badge. The expectation set before
    // it keeps it out of the test's output and fails the test if it is not issued.
    qWarning("pressure high");
    QTRY_VERIFY(badge->isVisible());
    const QRect badgeArea = sceneRect(badge);
    QImage image;
    // The area is drawn in by 4 px to leave out the badge's rim, and the commonest colour is the
    // fill, not the digits on it.
    QTRY_VERIFY2((image = view.grabWindow(),
                  distance(commonest(image, badgeArea.adjusted(4, 4, -4, -4)),
                           QColor("orange").rgb()) < 24),
                 qPrintable(QColor(commonest(image, badgeArea)).name()));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/bottompanel-docked.png")));

    // Three controllers: the row bands alternate base and alternate base.
    for (const char *name : {"T", "P", "F"}) {
        // Gives names such as TIn, TOut and TSp, nine different parameters for the three
        // controllers.
        const QString n = QLatin1String(name);
        fixture->controller(fixture->parameter(n + QLatin1String("In"), 1.0),
                            fixture->parameter(n + QLatin1String("Out"), 2.0),
                            fixture->parameter(n + QLatin1String("Sp"), 3.0));
    }
    tabBar->setProperty("currentIndex", 1);
    QQuickItem *list = child(panel, "controllerList");
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 3);
    const QPalette palette = QGuiApplication::palette();
    const QRgb bands[] = {palette.color(QPalette::Base).rgb(),
                          palette.color(QPalette::AlternateBase).rgb(),
                          palette.color(QPalette::Base).rgb()};
    QRgb seen[3] = {};
    // Takes one grab for the three rows. A row that the list has not created yet comes back as
    // null and counts as not shown, so the caller tries again; the colours in seen serve the
    // failure message.
    const auto bandsShown = [&] {
        image = view.grabWindow();
        for (int i = 0; i < 3; ++i) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                                      Q_ARG(int, i));
            if (!row)
                return false;
            const QRect area = sceneRect(row);
            // Right of the row's controls only the band shows.
            seen[i] = commonest(image, QRect(area.right() - 40, area.top() + 2, 30,
                                             area.height() - 4));
            if (distance(seen[i], bands[i]) >= 8)
                return false;
        }
        return true;
    };
    QTRY_VERIFY2(bandsShown(), qPrintable(QColor(seen[0]).name() + QLatin1Char(' ')
                                          + QColor(seen[1]).name() + QLatin1Char(' ')
                                          + QColor(seen[2]).name()));
    // If the palette gave both bands the same colour, the comparison above would hold without any
    // alternation.
    QVERIFY(distance(bands[0], bands[1]) > 0);
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/bottompanel-controllers.png")));

    // The detach button opens the panel in a window of its own.
    QQuickItem *detach = child(panel, "detachButton");
    QVERIFY(detach && detach->isVisible());
    QTest::mouseClick(&view, Qt::LeftButton, {}, sceneRect(detach).center());
    QQuickWindow *popOut = nullptr;
    // The panel item itself moves to the new window, so its window() changing from the view shows
    // that it was detached.
    QTRY_VERIFY((popOut = panel->window()) != &view);
    QVERIFY(QTest::qWaitForWindowExposed(popOut));
    QCOMPARE(popOut->title(), QStringLiteral("Parameters"));
    QCOMPARE(popOut->size(), QSize(640, 400));
    QTRY_COMPARE(panel->size(), QSizeF(640, 400));
    QImage popped;
    // The grab is measured in device pixels, so the size matches the window at a pixel ratio of 1.
    // Base is expected to prevail in the list, being the band of two of the three rows.
    QTRY_VERIFY((popped = popOut->grabWindow(), popped.size() == QSize(640, 400)
                 && distance(commonest(popped, sceneRect(child(panel, "controllerList"))),
                             bands[0]) < 8));
    QVERIFY(popped.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/bottompanel-popout.png")));
    // Closing the window must hand the panel back to the view instead of destroying it with the
    // window.
    popOut->close();
    QTRY_COMPARE(panel->window(), &view);
}

QTEST_MAIN(tst_BottomPanelScreenshots)
#include "tst_bottompanelscreenshots.moc"
