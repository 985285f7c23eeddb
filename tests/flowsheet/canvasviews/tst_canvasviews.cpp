// The mixer and nested-sheet views painted into their canvas in a shown window, read back
// pixel by pixel through the canvas context's getImageData.

#include "../componentviewfixture.h"

#include "app/flowsheet/sheet.h"

#include "zel/serialize/jsoncontext.h"

#include <QJSValue>
#include <QJsonObject>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a real symbol with its canvas view, shows it in a window and compares single painted
// pixels with expected colours. A test makes a ViewFixture first, then SheetPages if it needs a
// linked page, and the CanvasFixture last, because that one copies the symbol's size when it is
// constructed. paint() loads the view on its first call and waits for the canvas to report back;
// pixels() and at() read what that paint left behind, so they come after it.
const QColor kText(Qt::black);
const QColor kBase(Qt::white);
const QColor kBlue = QColor::fromRgbF(0.0f, 0.749f, 1.0f, 1.0f);

// Red, green and blue differences are summed, while alpha has its own limit of 60. A clear pixel
// therefore does not pass for black: (0, 0, 0, 0) has the same colour parts but is 255 off in
// alpha. An opaque (20, 20, 20) is 60 away from black and just passes.
bool near(const QColor &a, const QColor &b, int tolerance = 60)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
            + std::abs(a.blue() - b.blue()) <= tolerance
            && std::abs(a.alpha() - b.alpha()) <= 60;
}

// A symbol's canvas view, sized like the symbol in a shown window.
struct CanvasFixture
{
    explicit CanvasFixture(ztest::ViewFixture &v)
        : view(v)
    {
        window.resize(600, 400);
        // The holder belongs to the window's content item and goes with it. The canvas view is
        // only its visual child; the ViewFixture keeps ownership and has to outlive this object.
        holder = new QQuickItem(window.contentItem());
        holder->setSize(QSizeF(v.symbol->width(), v.symbol->height()));
        window.show();
    }

    bool paint()
    {
        // A second call keeps the loaded view and repaints it, so a test can change the symbol and
        // look again.
        if (!view.view && !view.load())
            return false;
        view.view->setParentItem(holder);
        // The spy listens before the paint is requested, so an early signal is not lost. wait()
        // reports only signals that arrive while it runs, hence the extra look at the count.
        QSignalSpy painted(view.view.get(), SIGNAL(painted()));
        QMetaObject::invokeMethod(view.view.get(), "requestPaint");
        return painted.wait(5000) || painted.count() > 0;
    }

    // RGBA of the canvas pixels of the rectangle, row by row.
    QList<QColor> pixels(int x, int y, int w = 1, int h = 1)
    {
        // The view is the scope object, so getContext resolves to its own method. Array.from turns
        // the typed byte array into a plain script array, which converts to a QVariantList.
        QQmlExpression expression(qmlContext(view.view.get()), view.view.get(),
                                  QStringLiteral("Array.from(getContext('2d').getImageData(%1, %2,"
                                                 " %3, %4).data)")
                                          .arg(x)
                                          .arg(y)
                                          .arg(w)
                                          .arg(h));
        QVariant result = expression.evaluate();
        if (result.metaType() == QMetaType::fromType<QJSValue>())
            result = result.value<QJSValue>().toVariant();
        const QVariantList data = result.toList();
        QList<QColor> colors;
        // Four values make one colour: a rectangle of 60 by 16 gives 3840 values and 960 colours.
        // If the expression fails, the list stays empty.
        for (qsizetype i = 0; i + 3 < data.size(); i += 4) {
            colors.append(QColor(data.at(i).toInt(), data.at(i + 1).toInt(),
                                 data.at(i + 2).toInt(), data.at(i + 3).toInt()));
        }
        return colors;
    }
    QColor at(int x, int y) { return pixels(x, y).value(0); }

    ztest::ViewFixture &view;
    QQuickWindow window;
    QQuickItem *holder = nullptr;
};

// Two pages: the sheet symbol on the first, its linked page holding the sources and sinks.
struct SheetPages
{
    explicit SheetPages(ztest::ViewFixture &v)
        : view(v)
    {
        sheet = qobject_cast<Sheet *>(v.symbol->component());
        zel::JsonContext context(&v.f.factories);
        // The size goes in through the sheet's own JSON form: its state is written out, two
        // entries are replaced and the whole is read back, so the other entries are passed on
        // unchanged.
        QJsonObject dimensions = sheet->toJson(&context).toObject();
        dimensions.insert("width", 240);
        dimensions.insert("height", 240);
        sheet->fromJson(dimensions, &context);
        v.f.flowSheet->createNewSheet(QStringLiteral("Inner"));
        // The page just created is taken to be the active one, so nothing may switch pages between
        // these two calls.
        inner = v.f.flowSheet->activeSheetSpace();
    }

    void add(const QString &kind, QPoint at, const QString &name)
    {
        auto *symbol = new Symbol(inner, inner->history(), kind, at, SheetSpaceElement::TopLeft);
        symbol->setComponentName(name);
        inner->allSymbols()->append(symbol);
    }

    ztest::ViewFixture &view;
    Sheet *sheet = nullptr;
    SheetSpace *inner = nullptr;
};

// From the first to the last column of the rectangle that holds a pixel darker than mid grey.
int inkedSpan(const QList<QColor> &pixels, int w)
{
    // -1 stands for no ink yet, since column 0 is a valid first column.
    int first = -1;
    int last = -1;
    for (int x = 0; x < w; ++x) {
        // Stepping by w stays within one column of the row-by-row list; one dark pixel is enough
        // to count the column.
        for (qsizetype i = x; i < pixels.size(); i += w) {
            const QColor c = pixels.at(i);
            if (c.alpha() > 128 && c.lightness() < 128) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    // Both ends count, so ink in columns 1 and 34 gives 34, with the gaps between letters
    // included.
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

class tst_CanvasViews : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Set before each test function because Qt drops these patterns when a test function ends.
        // A warning that mentions Context2D fails the test even where the pixels match.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Context2D")));
    }

    void mixerLightsItsActiveTriangles();
    void mixerScalesAsAWhole();
    void sheetLabels_data();
    void sheetLabels();
    void sheetNameFont();
};

void tst_CanvasViews::mixerLightsItsActiveTriangles()
{
    ztest::ViewFixture view(QStringLiteral("Mixer"), QString(), QVariant(),
                            { true, false, false, true, false });
    CanvasFixture canvas(view);
    QVERIFY(canvas.paint());
    struct Probe
    {
        const char *name;
        QPoint at;
        QColor color;
    };
    // The probes are not in the order of the area flags: area 3 lights Reactor and area 4 lights
    // Bypass. With areas 0 and 3 active, F1 and Reactor are blue and the other three keep the text
    // colour.
    const Probe probes[] = {
        { "F1", { 40, 4 }, kBlue },        { "F2", { 4, 40 }, kText },
        { "F3", { 40, 76 }, kText },       { "Bypass", { 120, 75 }, kText },
        { "Reactor", { 155, 40 }, kBlue },
    };
    for (const Probe &p : probes) {
        const QColor c = canvas.at(p.at.x(), p.at.y());
        QVERIFY2(near(c, p.color), qPrintable(QString("%1: %2").arg(p.name, c.name(QColor::HexArgb))));
    }
    // The inside stays clear between frame and triangles.
    QCOMPARE(canvas.at(80, 30).alpha(), 0);

    // The loaded view is repainted after two flags change: F1 has to fall back to the text colour,
    // so the new paint must cover the blue of the first one.
    view.symbol->setActiveArea(0, false);
    view.symbol->setActiveArea(4, true);
    QVERIFY(canvas.paint());
    QVERIFY(near(canvas.at(40, 4), kText));
    QVERIFY(near(canvas.at(120, 75), kBlue));
}

void tst_CanvasViews::mixerScalesAsAWhole()
{
    ztest::ViewFixture view(QStringLiteral("Mixer"), QString(), QVariant(), {});
    // The scale is set before the CanvasFixture exists, because the holder takes its size from the
    // symbol only once. 320 is twice the plain width of 160.
    view.symbol->setClearScale(2.0);
    CanvasFixture canvas(view);
    QCOMPARE(view.symbol->width(), 320);
    QVERIFY(canvas.paint());
    // The frame runs from (2, 2) to (318, 158), about 3 pixels wide.
    QVERIFY(near(canvas.at(2, 20), kText));
    QVERIFY(near(canvas.at(317, 20), kText));
    QVERIFY(near(canvas.at(100, 2), kText));
    QVERIFY(near(canvas.at(100, 157), kText));
    // These two pixels lie just inside the frame line; being clear, they limit how thick the
    // scaled line may get.
    QCOMPARE(canvas.at(6, 20).alpha(), 0);
    QCOMPARE(canvas.at(100, 6).alpha(), 0);
    // F1 at twice its place.
    QVERIFY(near(canvas.at(80, 8), kText));
}

// The points sit close to the slanted edges so that direction matters. A sink's triangle pointing
// the wrong way would have its tip at x 230 and reach only one unit up and down at x 231, leaving
// the dark point (231, 118) light. Light points must be opaque white, not clear as inside the
// mixer.
void tst_CanvasViews::sheetLabels_data()
{
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QList<QPoint>>("dark");
    QTest::addColumn<QList<QPoint>>("light");

    // Two sources on the left edge of 240 units: y 80 and 160.
    QTest::newRow("two inputs") << QStringList { "Source", "Source" }
                                << QList<QPoint> { { 4, 80 }, { 4, 160 }, { 0, 40 } }
                                << QList<QPoint> { { 4, 120 }, { 9, 74 }, { 120, 120 } };
    // One input at y 120: tip (10, 120), base from (2, 112) to (2, 128).
    QTest::newRow("one input") << QStringList { "Source" }
                               << QList<QPoint> { { 4, 120 }, { 8, 120 } }
                               << QList<QPoint> { { 9, 114 }, { 4, 110 } };
    // An output (a sink, on the right edge) points out: tip (238, 120), base from (230, 112)
    // to (230, 128).
    QTest::newRow("one output") << QStringList { "Sink" }
                                << QList<QPoint> { { 231, 118 }, { 231, 122 }, { 239, 40 } }
                                << QList<QPoint> { { 236, 114 }, { 120, 120 } };
}

void tst_CanvasViews::sheetLabels()
{
    QFETCH(QStringList, kinds);
    QFETCH(QList<QPoint>, dark);
    QFETCH(QList<QPoint>, light);

    ztest::ViewFixture view(QStringLiteral("Sheet"), QString(), QVariant(), {});
    SheetPages pages(view);
    for (int i = 0; i < kinds.size(); ++i)
        pages.add(kinds.at(i), QPoint(0, 10 * (kinds.size() - i)), QString());
    // The page is linked once its symbols are in place, and the labels are read from the sheet
    // after that.
    pages.sheet->setSheetSpace(pages.inner);
    QCOMPARE(pages.sheet->labels().size(), kinds.size());
    CanvasFixture canvas(view);
    QVERIFY(canvas.paint());
    for (QPoint p : dark)
        QVERIFY2(near(canvas.at(p.x(), p.y()), kText), qPrintable(QString("dark at %1,%2").arg(p.x()).arg(p.y())));
    for (QPoint p : light)
        QVERIFY2(near(canvas.at(p.x(), p.y()), kBase), qPrintable(QString("light at %1,%2").arg(p.x()).arg(p.y())));
}

void tst_CanvasViews::sheetNameFont()
{
    ztest::ViewFixture view(QStringLiteral("Sheet"), QString(), QVariant(), {});
    SheetPages pages(view);
    pages.add(QStringLiteral("Source"), QPoint(0, 0), QStringLiteral("HHHH"));
    pages.sheet->setSheetSpace(pages.inner);
    CanvasFixture canvas(view);
    QVERIFY(canvas.paint());
    // The name starts at (13, 124) on its baseline. Four capitals H of a 12 px sans-serif font
    // span about 34 pixels, those of the 10 px fallback about 28.
    const QList<QColor> name = canvas.pixels(12, 110, 60, 16);
    // The 60 must equal the width read above, or columns would mix. Reading starts at x 12, right
    // of the triangle's tip at 10, so the triangle adds nothing to the span.
    const int span = inkedSpan(name, 60);
    QVERIFY2(span >= 32 && span <= 40, qPrintable(QString::number(span)));
}

// The Q_OBJECT class is defined in a source file, so its moc output has to be included after it.
QTEST_MAIN(tst_CanvasViews)
#include "tst_canvasviews.moc"
