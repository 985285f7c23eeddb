/*
 * Drives one QML scene through Qt Test and checks what it draws, by item geometry and by pixels of
 * the grabbed window, saving the pictures on the way. initTestCase loads the scene once into a
 * shared QQuickView, and the tests run against that view. A test calls a function of the scene's
 * root object, gets the editor item back in a QVariant, finds its parts by objectName and waits
 * with QTRY_ macros until the layout has settled. Geometry comes from the live items and colours
 * from the grab, so nothing may move between the two.
 */
#include "../pixelsupport.h"
#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The rows stand in loaders: items of the scene, not object children of the editor.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    // The walk is depth first, so a match comes before the matches inside it and a caller's
    // first() is the first in child order. The root itself is not tested; without a match the list
    // is empty.
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        // A match does not end the descent, so equally named items deeper down are found as well;
        // callers that want one editor's rows filter with ownRow.
        found += itemsNamed(child, name);
    }
    return found;
}

// Whether `item` stands in `editor` itself rather than in the editor of an owned object in it.
bool ownRow(QQuickItem *editor, QQuickItem *item)
{
    // The nearest ancestor with a displayModel property counts as the item's editor; property()
    // gives an invalid QVariant where there is no such property. For a label in editor B that
    // stands inside editor A the walk stops at B, so ownRow(A, label) is false although A is an
    // ancestor too.
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->property("displayModel").isValid())
            return up == editor;
    }
    return false;
}

} // namespace

// Qt Test runs the private slots in the order declared here, initTestCase first and
// cleanupTestCase last. A slot ending in _data is no test of its own: it fills the table whose
// rows the test of that name runs through. Since the tests share one view, each starts by asking
// the scene for its own editor and keeps no item pointers for the next.
class tst_PropertyEditorScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void editors_data();
    void editors();
    void kinds_data();
    void kinds();
    void extraEditors_data();
    void extraEditors();
    void helpImages_data();
    void helpImages();
    void devicePage();
    void listTree();

private:
    // Declared before m_view: members are destroyed in reverse order, so a view that still exists
    // goes before its home directory is deleted.
    QTemporaryDir m_home;
    std::unique_ptr<QQuickView> m_view;
};

void tst_PropertyEditorScreenshots::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The order counts. The home is redirected before the view creates its engine, and the engine
    // is prepared before setSource, which builds the scene with whatever the engine holds at that
    // moment.
    ztest::useTemporaryHome(m_home.path());
    m_view = std::make_unique<QQuickView>();
    ztest::prepareEngineAsTheProgram(*m_view->engine());
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_EDITOR_SCENE)));
    QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(QDebug::toString(m_view->errors())));
    m_view->show();
    // Frames are drawn once the window is exposed, and the later waits for layouts and paint
    // counts depend on such frames.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_PropertyEditorScreenshots::cleanupTestCase()
{
    // Deletes the view while the application object and the temporary home still exist. On an
    // empty pointer reset() does nothing, so this also holds when initTestCase stopped early.
    m_view.reset();
}

void tst_PropertyEditorScreenshots::editors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("someLabel");
    QTest::addColumn<bool>("hasSectionBar");
    // A lower bound that tells the test when enough rows have been loaded, not the exact number of
    // labels.
    QTest::addColumn<int>("minLabels");
    // Owned objects open their own editors inside, with their own label columns: only the
    // editor's own rows count.
    QTest::newRow("software PID") << "zel::SoftPIDController" << "softpid"
                                  << "Safe State: Output =" << true << 1;
    QTest::newRow("WAGO coupler") << "zel::WagoFieldbus" << "wago"
                                  << "Desired connection (ready) state" << false << 1;
    QTest::newRow("configuration") << "Config" << "config" << "Backup period (minutes)" << true
                                   << 5;
}

// Every label of one editor takes the group's margin, the widest label's width capped at 200;
// the value column starts right of it; the section bar is drawn in the highlight colour.
void tst_PropertyEditorScreenshots::editors()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, someLabel);
    QFETCH(bool, hasSectionBar);
    QFETCH(int, minLabels);

    QVariant result;
    // invokeMethod returns false if the root object has no matching function; untyped QML
    // parameters and results appear to C++ as QVariant. A result that holds no item turns into a
    // null editor, which the second check catches.
    QVERIFY(QMetaObject::invokeMethod(m_view->rootObject(), "show", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, kind)));
    auto *editor = qobject_cast<QQuickItem *>(result.value<QObject *>());
    QVERIFY(editor);

    QList<QQuickItem *> labels;
    // QTRY_VERIFY evaluates its expression again until it is true or the time is up. The list is
    // therefore emptied on each try, or the same label would be counted once per try.
    QTRY_VERIFY([&] {
        labels.clear();
        for (QQuickItem *label : itemsNamed(editor, QStringLiteral("propertyEditLabel"))) {
            if (label->isVisible() && ownRow(editor, label))
                labels.append(label);
        }
        return labels.size() >= minLabels;
    }());
    qreal widest = 0;
    for (QQuickItem *label : std::as_const(labels))
        widest = std::max(widest, label->implicitWidth());
    // Labels of 90, 140 and 120 give a margin of 140; with one of 260 among them it is 200.
    const qreal margin = std::min<qreal>(widest, 200);
    // The implicit widths are known before the layout has handed the common width back to the
    // labels, so the result is awaited rather than compared once.
    QTRY_VERIFY(std::all_of(labels.cbegin(), labels.cend(),
                            [margin](QQuickItem *label) { return qFuzzyCompare(label->width(), margin); }));
    bool named = false;
    const int column = ptest::sceneRect(labels.first()).left();
    for (QQuickItem *label : std::as_const(labels)) {
        named = named || label->property("text").toString() == someLabel;
        QCOMPARE(ptest::sceneRect(label).left(), column);
        // The row's next item (value, field, switch) starts past the label column.
        const QList<QQuickItem *> row = label->parentItem()->childItems();
        // The siblings after the label are searched for the first that is visible and has a width;
        // hidden or empty ones are passed over. With the column at 12 and a margin of 140, that
        // item has to start at 152 or further right.
        const qsizetype at = row.indexOf(label);
        for (qsizetype i = at + 1; i < row.size(); ++i) {
            if (row.at(i)->isVisible() && row.at(i)->width() > 0) {
                QVERIFY2(ptest::sceneRect(row.at(i)).left() >= column + qRound(margin),
                         qPrintable(label->property("text").toString()));
                break;
            }
        }
    }
    QVERIFY2(named, qPrintable(someLabel));

    QList<QQuickItem *> bars;
    // An inner editor may hold a bar of the same name, so only direct children of this editor
    // count. The bar exists without sections too and is then hidden, hence exactly one for both
    // values of hasSectionBar.
    for (QQuickItem *bar : itemsNamed(editor, QStringLiteral("propertyEditorShowMore"))) {
        if (bar->parentItem() == editor)
            bars.append(bar);
    }
    QCOMPARE(bars.size(), 1);
    QQuickItem *showMore = bars.first();
    QCOMPARE(showMore->isVisible(), hasSectionBar);

    QImage image;
    // grabWindow() can give a null image, so it is repeated. The assignment keeps the last grab,
    // which serves both the saved file and the pixel check, so a failure can be looked up in the
    // picture.
    QTRY_VERIFY(!(image = m_view->grabWindow()).isNull());
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/propertyeditor-%1.png").arg(file)));
    if (!hasSectionBar)
        return;
    // The expected colour comes from the bar's own palette, which keeps the check independent of
    // the theme in use.
    const QColor highlight =
            showMore->property("palette").value<QObject *>()->property("highlight").value<QColor>();
    const QRect bar = ptest::sceneRect(showMore);
    QCOMPARE(bar.height(), 20);
    // Left of the text, away from the rounded corners.
    const QPoint pixel(bar.left() + 1, bar.center().y());
    QVERIFY2(ptest::distance(image.pixel(pixel), highlight.rgb()) <= 6,
             qPrintable(QStringLiteral("%1 against %2")
                                .arg(QColor(image.pixel(pixel)).name(), highlight.name())));
}

void tst_PropertyEditorScreenshots::kinds_data()
{
    QTest::addColumn<QString>("kind");
    // A kind added here also needs a branch in kinds(); without one only its size above zero and
    // the saving of its picture are checked.
    for (const char *kind : { "text", "textarea", "expression", "quantity", "bool", "array",
                              "enum", "color", "projectcolor", "font", "filename", "path",
                              "password", "binding" })
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// One row editor of each kind, drawn and saved (screenshots/propertyeditor-kind-*.png), each
// with one fact of its size or of its pixels.
void tst_PropertyEditorScreenshots::kinds()
{
    QFETCH(QString, kind);
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(m_view->rootObject(), "showKind",
                                      Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, kind)));
    auto *editor = qobject_cast<QQuickItem *>(result.value<QObject *>());
    QVERIFY(editor);
    // The first item of that name, or null. Branches that use the pointer directly rely on the
    // item being part of that kind's row.
    const auto one = [editor](const char *name) {
        const QList<QQuickItem *> found = itemsNamed(editor, QString::fromLatin1(name));
        return found.isEmpty() ? nullptr : found.first();
    };
    // A new row has no size until its first layout, and a grab taken before that would not show
    // it.
    QTRY_VERIFY(editor->width() > 0 && editor->height() > 0);

    QImage image;
    QTRY_VERIFY(!(image = m_view->grabWindow()).isNull());
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/propertyeditor-kind-%1.png").arg(kind)));
    const auto colorOf = [](QObject *object, const char *name) {
        return object->property(name).value<QColor>();
    };
    // Reads the image by reference, so it is of use only after the grab above. The warning gives
    // both colours, since the QVERIFY around the call reports no more than a false.
    const auto pixelIs = [&image](const QPoint &at, const QColor &expected) {
        const int d = ptest::distance(image.pixel(at), expected.rgb());
        if (d > 12)
            qWarning() << "pixel" << at << QColor(image.pixel(at)).name() << "expected"
                       << expected.name();
        return d <= 12;
    };
    // A missing item gives -1, which fails every width check below instead of dereferencing null.
    const auto widthOf = [&](const char *name) {
        QQuickItem *item = one(name);
        return item ? item->width() : -1;
    };

    if (kind == QLatin1String("text")) {
        QCOMPARE(widthOf("propertyEditTextField"), 200.0);
    } else if (kind == QLatin1String("textarea")) {
        QQuickItem *area = one("propertyEditTextArea");
        QVERIFY(area);
        QObject *background = area->property("background").value<QObject *>();
        const QColor border = colorOf(background->property("border").value<QObject *>(), "color");
        const QRect rect = ptest::sceneRect(area);
        // The middle of the left edge lies on the border line and away from the corners.
        QVERIFY(pixelIs(QPoint(rect.left(), rect.center().y()), border));
    } else if (kind == QLatin1String("expression")) {
        QVERIFY(widthOf("propertyEditExpression") >= 400);
    } else if (kind == QLatin1String("quantity")) {
        QQuickItem *value = one("propertyEditQuantity");
        QCOMPARE(value->property("text").toString(), QStringLiteral("1.54 kB/s"));
        // QRect::right() is the last column inside the rectangle: a label at 10 with a width of
        // 100 ends at 109, so the value may start at 109 or later.
        QVERIFY(ptest::sceneRect(value).left()
                >= ptest::sceneRect(one("propertyEditLabel")).right());
    } else if (kind == QLatin1String("bool")) {
        QQuickItem *button = one("propertyBindingButton");
        QVERIFY(button);
        QVERIFY(ptest::sceneRect(button).left()
                >= ptest::sceneRect(one("propertyEditBoolSwitch")).right());
    } else if (kind == QLatin1String("array")) {
        QCOMPARE(widthOf("propertyEditArrayField"), 300.0);
    } else if (kind == QLatin1String("enum")) {
        QQuickItem *box = one("propertyEditEnumBox");
        // The box's own font is used, so that the measured widths are those of the text it draws.
        QFontMetricsF metrics(box->property("font").value<QFont>());
        qreal widest = 0;
        const int count = box->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QString text;
            QMetaObject::invokeMethod(box, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
        // Without entries the widest text would be 0 and the width check would compare with the
        // bare 32.
        QVERIFY(count > 0);
        // The values in front make the widest text outgrow the style's own width.
        QVERIFY2(qAbs(box->width() - (std::ceil(widest) + 32)) <= 2,
                 qPrintable(QStringLiteral("%1 against %2").arg(box->width()).arg(widest)));
    } else if (kind == QLatin1String("color")) {
        QQuickItem *indicator = one("propertyEditColorIndicator");
        QCOMPARE(indicator->width(), 16.0);
        QVERIFY(pixelIs(ptest::sceneRect(indicator).center(), QColor(0x20, 0xc0, 0x40)));
    } else if (kind == QLatin1String("projectcolor")) {
        QQuickItem *swatch = one("propertyEditProjectColorSwatch");
        QCOMPARE(swatch->width(), 25.0);
        // Two checks on one pixel: the first ties the drawing to the swatch's color property, the
        // second ties it to the expected colour, so a wrong property value cannot pass by being
        // drawn faithfully.
        QVERIFY(pixelIs(ptest::sceneRect(swatch).center(), colorOf(swatch, "color")));
        QVERIFY(pixelIs(ptest::sceneRect(swatch).center(), QColor(0x15, 0x60, 0xab)));
    } else if (kind == QLatin1String("font")) {
        QQuickItem *button = one("propertyEditFontButton");
        QCOMPARE(button->property("text").toString(), QStringLiteral("(default font)"));
        // A narrower button would have to cut its text.
        QVERIFY(button->width() >= button->property("implicitContentWidth").toReal());
    } else if (kind == QLatin1String("filename")) {
        QCOMPARE(widthOf("propertyEditFileField"), 300.0);
    } else if (kind == QLatin1String("path")) {
        // The field takes what the buttons leave of the row.
        QVERIFY(widthOf("propertyEditPathField") > 300);
        QVERIFY(ptest::sceneRect(one("propertyEditPathExplore")).right()
                >= ptest::sceneRect(editor).right() - 1);
    } else if (kind == QLatin1String("password")) {
        QQuickItem *field = one("propertyEditPasswordField");
        QCOMPARE(field->width(), 200.0);
        QCOMPARE(field->property("text").toString(), QStringLiteral("secret"));
    } else if (kind == QLatin1String("binding")) {
        QQuickItem *expression = one("propertyBindingExpression");
        QVERIFY(expression && expression->isVisible());
        // The expression field's orange frame, left of its text.
        const QRect rect = ptest::sceneRect(expression);
        QVERIFY(pixelIs(QPoint(rect.left() + 1, rect.center().y()), QColor(0xff, 0xa5, 0x00)));
    }
}

void tst_PropertyEditorScreenshots::extraEditors_data()
{
    QTest::addColumn<QString>("kind");
    // The names are passed to showExtra unchanged and also choose the branch in extraEditors:
    // table, plot, and hysteresis for the rest.
    QTest::newRow("table") << "table";
    QTest::newRow("plot") << "plot";
    QTest::newRow("hysteresis switching") << "hysteresis switching";
    QTest::newRow("hysteresis crossfade") << "hysteresis crossfade";
}

// The editors that the catalogue attaches below a class's rows, drawn for real: the table's
// header cells in the window colour, a pixel of the dashed fit between two calibration points,
// the hysteresis bars in their colours and, with crossfade, the upright labels.
void tst_PropertyEditorScreenshots::extraEditors()
{
    QFETCH(QString, kind);
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(m_view->rootObject(), "showExtra",
                                      Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, kind)));
    auto *editor = qobject_cast<QQuickItem *>(result.value<QObject *>());
    QVERIFY(editor);
    const QRgb window = m_view->rootObject()->property("color").value<QColor>().rgb();

    if (kind == QLatin1String("table")) {
        QList<QQuickItem *> labels;
        // The header cells appear over several frames, so their number is awaited before one is
        // picked by its text.
        QTRY_VERIFY((labels = itemsNamed(editor, QStringLiteral("tableHeaderLabel"))).size() >= 5);
        QQuickItem *flow = nullptr;
        for (QQuickItem *label : std::as_const(labels)) {
            if (label->property("text").toString() == QLatin1String("Flow [l/min]"))
                flow = label;
        }
        QVERIFY(flow);
        // The cell is two levels above its label; a change in how the header delegate nests its
        // items has to be followed here.
        QQuickItem *header = flow->parentItem()->parentItem();
        QCOMPARE(header->size(), QSizeF(120, 32));
        const QImage image = m_view->grabWindow();
        QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/propertyeditor-table.png")));
        // The header's own background, right of its text and left of its button.
        const QRect rect = ptest::sceneRect(header);
        const QRgb background = image.pixel(rect.left() + 1, rect.top() + 1);
        QVERIFY2(ptest::distance(background, window) <= 6,
                 qPrintable(QColor(background).name()));
        // Counts pixels that differ from the cell's background, which shows that the text was
        // really painted and not just set.
        QVERIFY(ptest::inkPixels(image, ptest::sceneRect(flow), background) > 10);
        return;
    }

    if (kind == QLatin1String("plot")) {
        QQuickItem *plot = nullptr;
        // value(0) gives null for an empty list, so the wait goes on until the plot exists.
        QTRY_VERIFY((plot = itemsNamed(editor, QStringLiteral("calibrationPlot")).value(0)));
        QCOMPARE(plot->size(), QSizeF(400, 200));
        QObject *target = m_view->rootObject()->property("target").value<QObject *>();
        const QList<qreal> c = target->property("coefficients").value<QList<qreal>>();
        QCOMPARE(c.size(), 2);
        // Between the points at 0 and 5, where the fit runs well below the line of points.
        const double x = 4;
        const QRgb base = plot->property("backgroundColor").value<QColor>().rgb();
        QImage image;
        // The axes know their pixels once the plot has been laid out and drawn.
        QTRY_VERIFY([&] {
            // Both projections are asked again on each try, because an answer from before the
            // layout would point to the wrong pixel.
            double px = 0;
            double py = 0;
            QMetaObject::invokeMethod(plot, "xproj", Q_RETURN_ARG(double, px), Q_ARG(double, x));
            // The constant term comes first, then the slope: coefficients 1 and 2 give 1 + 2 * 4 =
            // 9 at x = 4.
            QMetaObject::invokeMethod(plot, "yproj", Q_RETURN_ARG(double, py),
                                      Q_ARG(double, c[0] + c[1] * x));
            // The scene position is used directly as an image position, which needs a grab with
            // one pixel per scene unit.
            const QPoint at = plot->mapToScene(QPointF(px, py)).toPoint();
            image = m_view->grabWindow();
            // Darker than any grid line: the curve itself.
            const QRgb ink = ptest::strongestInk(image, QRect(at - QPoint(4, 4), QSize(9, 9)), base);
            return ptest::distance(ink, base) > 300;
        }());
        QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/propertyeditor-plot.png")));
        return;
    }

    auto *canvas = itemsNamed(editor, QStringLiteral("hysteresisCanvas")).value(0);
    QVERIFY(canvas);
    QCOMPARE(canvas->size(), QSizeF(800, 240));
    // A Canvas paints some time after it is created; until then the grab shows an empty area.
    QTRY_VERIFY(canvas->property("paintCount").toInt() >= 1);
    const QRect rect = ptest::sceneRect(canvas);
    QImage image;
    // The first bar, red at half opacity over the window colour.
    QTRY_VERIFY([&] {
        image = m_view->grabWindow();
        const QRgb bar = image.pixel(rect.left() + 300, rect.top() + 10);
        // Pure red at half opacity over a window of 240, 240, 240 gives about 247, 120, 120, well
        // beyond the margin of 60. Comparing channels leaves room for other window colours.
        return qRed(bar) > qGreen(bar) + 60 && qRed(bar) > qBlue(bar) + 60;
    }());
    const QString file = kind.endsWith(QLatin1String("crossfade")) ? QStringLiteral("crossfade")
                                                                   : QStringLiteral("switching");
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/propertyeditor-hysteresis-%1.png")
                               .arg(file)));
    // Above the 100 % line and below the bars' boxes, around the crossfade bounds 80 to 100:
    // the upright labels.
    const int ink = ptest::inkPixels(image, QRect(rect.left() + 500, rect.top() + 36, 50, 79),
                                     window);
    if (file == QLatin1String("crossfade"))
        QVERIFY2(ink > 20, qPrintable(QString::number(ink)));
    else
        QCOMPARE(ink, 0);
}

void tst_PropertyEditorScreenshots::helpImages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    // The width is handed to the scene, which lays the editor out to it; the height only sets how
    // much of the grab is cut out.
    QTest::newRow("software PID") << "zel::SoftPIDController" << "SoftPIDController.png"
                                  << QSize(469, 599);
    QTest::newRow("hysteresis switch") << "zel::HysteresisSwitch" << "HysteresisSwitch.png"
                                       << QSize(197, 350);
}

// The help pages' images are the property editors of the two devices, taken at the pages'
// sizes (screenshots/help-*.png; the copies under doc/help were taken from these).
void tst_PropertyEditorScreenshots::helpImages()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(m_view->rootObject(), "showForHelp",
                                      Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, kind),
                                      Q_ARG(QVariant, size.width())));
    auto *editor = qobject_cast<QQuickItem *>(result.value<QObject *>());
    QVERIFY(editor);
    QTRY_COMPARE(editor->width(), qreal(size.width()));
    // Taken once the label column has settled, as in the editors' test, and the drawing of the
    // extra editor is there.
    QTRY_VERIFY([&] {
        QList<QQuickItem *> labels;
        for (QQuickItem *label : itemsNamed(editor, QStringLiteral("propertyEditLabel"))) {
            if (label->isVisible() && ownRow(editor, label))
                labels.append(label);
        }
        if (labels.isEmpty())
            return false;
        // The margin is worked out anew on each try, because labels that appear late can change
        // the widest one.
        qreal widest = 0;
        for (QQuickItem *label : std::as_const(labels))
            widest = std::max(widest, label->implicitWidth());
        const qreal margin = std::min<qreal>(widest, 200);
        return std::all_of(labels.cbegin(), labels.cend(), [margin](QQuickItem *label) {
            return qFuzzyCompare(label->width(), margin);
        });
    }());
    // An editor without such a canvas passes straight through the loop.
    for (QQuickItem *canvas : itemsNamed(editor, QStringLiteral("hysteresisCanvas")))
        QTRY_VERIFY(canvas->property("paintCount").toInt() >= 1);
    QImage image;
    QTRY_VERIFY(!(image = m_view->grabWindow()).isNull());
    const QPoint origin = ptest::sceneRect(editor).topLeft();
    // Cut out from the editor's top left corner, so the scene around it stays out of the help
    // picture.
    const QImage shot = image.copy(QRect(origin, size));
    QCOMPARE(shot.size(), size);
    const QRgb window = m_view->rootObject()->property("color").value<QColor>().rgb();
    // Guards against saving an empty picture: more than 100 pixels have to differ from the window
    // colour.
    QVERIFY(ptest::inkPixels(shot, shot.rect(), window) > 100);
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(shot.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/help-%1").arg(file)));
    // The shipped image has the page's size too.
    const QImage shipped(QStringLiteral(":/doc/help/%1").arg(file));
    // An image missing from the resources loads as null with size 0 x 0 and fails here. The sizes
    // are compared, not the pixels.
    QCOMPARE(shipped.size(), size);
}

// The hardware tree's list with an open balance and the Add menu open
// (screenshots/propertyeditor-tree.png): the guide line beside the open editor at x = 10 of the
// row, half the highlight over the window, and the menu 250 px wide.
// A device's page under a role without the hardware-configuration right: one parameter row per
// named parameter, each as high as its tallest control, with the lock glyph drawn in the
// disabled button-text colour.
void tst_PropertyEditorScreenshots::devicePage()
{
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(m_view->rootObject(), "showDevicePage",
                                      Q_RETURN_ARG(QVariant, result)));
    // QVERIFY and its kin leave the function by return, so the rights are given back by a guard
    // that runs on every way out. Otherwise a failure here would leave the following test with the
    // reduced rights.
    auto restore = qScopeGuard([this] {
        QMetaObject::invokeMethod(m_view->rootObject(), "restoreRights");
    });
    auto *editor = qobject_cast<QQuickItem *>(result.value<QObject *>());
    QVERIFY(editor);
    QList<QQuickItem *> locks;
    QTRY_VERIFY([&] {
        locks.clear();
        // Locks that are hidden or have no width yet are left out, so the wait ends when exactly
        // two are really on show.
        for (QQuickItem *lock : itemsNamed(editor, QStringLiteral("parameterLock"))) {
            if (lock->isVisible() && lock->width() > 0)
                locks.append(lock);
        }
        return locks.size() == 2;
    }());
    QImage image;
    QTRY_VERIFY(!(image = m_view->grabWindow()).isNull());
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/propertyeditor-devicepage.png")));

    const QColor background = m_view->rootObject()->property("color").value<QColor>();
    for (QQuickItem *lock : std::as_const(locks)) {
        // isEnabled() takes the ancestors into account, so a lock in a disabled row counts as
        // disabled too.
        QVERIFY(!lock->isEnabled());
        // The row: the lock's layout, as high as its tallest control.
        QQuickItem *row = lock->parentItem();
        // Visible controls of 24 and 28 call for a row of 28; hidden ones must not stretch it.
        qreal tallest = 0;
        for (QQuickItem *control : row->childItems()) {
            if (control->isVisible())
                tallest = std::max(tallest, control->height());
        }
        QVERIFY(tallest >= 24);
        QCOMPARE(row->height(), tallest);
        auto *palette = lock->property("palette").value<QObject *>();
        QVERIFY(palette);
        const QColor disabled = palette->property("disabled").value<QObject *>()
                                        ->property("buttonText").value<QColor>();
        // The edges of a glyph are blended with the background, so the strongest colour in the
        // rectangle is the one to compare with the palette.
        const QRgb ink = ptest::strongestInk(image, ptest::sceneRect(lock), background.rgb());
        QVERIFY2(ptest::distance(ink, disabled.rgb()) <= 24,
                 qPrintable(QStringLiteral("%1 against %2").arg(QColor(ink).name(),
                                                                 disabled.name())));
    }
}

// Waits for two things the scene opens on its own time, the inner editor with its guide line and
// the Add menu, and grabs the window when both are there. The line's colour is then worked out
// from the palette.
void tst_PropertyEditorScreenshots::listTree()
{
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(m_view->rootObject(), "showTree",
                                      Q_RETURN_ARG(QVariant, result)));
    auto *editor = qobject_cast<QQuickItem *>(result.value<QObject *>());
    QVERIFY(editor);
    QQuickItem *guide = nullptr;
    // The guide is looked up afresh on each try, so no pointer from an earlier state of the list
    // is kept. A height above 20 shows that the editor beside it has opened.
    QTRY_VERIFY([&] {
        const QList<QQuickItem *> guides = itemsNamed(editor, QStringLiteral("listDelegateGuide"));
        guide = guides.isEmpty() ? nullptr : guides.first();
        return guide && guide->isVisible() && guide->height() > 20;
    }());
    const QList<QQuickItem *> loaders = itemsNamed(editor, QStringLiteral("listEditorAddMenuLoader"));
    QCOMPARE(loaders.size(), 1);
    // The menu is a popup and not an item among the editor's children, so itemsNamed cannot find
    // it; the way to it is the loader's item property.
    QObject *menu = loaders.first()->property("item").value<QObject *>();
    QVERIFY(menu);
    // opened turns true when the opening transition has ended, so the grab does not catch a
    // half-faded menu.
    QTRY_VERIFY(menu->property("opened").toBool());
    QCOMPARE(menu->property("width").toReal(), 250.0);

    QImage image;
    QTRY_VERIFY(!(image = m_view->grabWindow()).isNull());
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/propertyeditor-tree.png")));

    const QRect line = ptest::sceneRect(guide);
    QQuickItem *row = guide->parentItem();
    QCOMPARE(line.left() - ptest::sceneRect(row).left(), 10);
    QCOMPARE(line.width(), 1);
    const QObject *palette = guide->property("palette").value<QObject *>();
    const QColor highlight = palette->property("highlight").value<QColor>();
    const QColor window = palette->property("window").value<QColor>();
    // The mean of each channel equals the highlight at half opacity over the window: 198 over 240
    // gives 219.
    const QColor half = QColor::fromRgbF((highlight.redF() + window.redF()) / 2,
                                         (highlight.greenF() + window.greenF()) / 2,
                                         (highlight.blueF() + window.blueF()) / 2);
    const QPoint pixel(line.left(), line.center().y());
    QVERIFY2(ptest::distance(image.pixel(pixel), half.rgb()) <= 12,
             qPrintable(QStringLiteral("%1 against %2")
                                .arg(QColor(image.pixel(pixel)).name(), half.name())));
    // Beside the line, the window itself.
    QVERIFY(ptest::distance(image.pixel(pixel + QPoint(3, 0)), window.rgb()) <= 12);
}

QTEST_MAIN(tst_PropertyEditorScreenshots)
#include "tst_propertyeditorscreenshots.moc"
