// A symbol drawn from one of the project's pictures: its points follow its size, its source is
// a real ProjectImage found by name.

#include "../flowsheettestsupport.h"

#include "app/core/project/projectimage.h"
#include "app/flowsheet/customcomponent.h"
#include "app/flowsheet/symbol.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Lists the base offsets in the order the component keeps its points, so the tests can address a
// point by index: 0 to 2 left edge, 3 to 5 top, 6 to 8 right, 9 to 11 bottom. The cast is not
// checked, so each object in the list has to be a SymbolPoint.
QList<QPoint> baseOffsets(CustomComponent *component)
{
    QList<QPoint> result;
    for (QObject *object : component->symbolPoints()->objects())
        result.append(qobject_cast<SymbolPoint *>(object)->baseOffset());
    return result;
}

} // namespace

class tst_FlowsheetCustom : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void resizeSignalsInOrder();
    void passesToEveryOtherPoint();
    void source();
};

void tst_FlowsheetCustom::layout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::newRow("new") << QSize(40, 40)
                         << QList<QPoint> { { 0, 10 }, { 0, 20 }, { 0, 30 }, { 10, 0 }, { 20, 0 }, { 30, 0 },
                                            { 40, 10 }, { 40, 20 }, { 40, 30 }, { 10, 40 }, { 20, 40 }, { 30, 40 } };
    // The quarter is cut to a whole number first and then multiplied: 50 / 4 gives 12, so the
    // points sit at 12, 24 and 36, not at 37. Likewise 30 / 4 gives 7, hence 7, 14 and 21.
    QTest::newRow("truncated quarters") << QSize(50, 30)
                         << QList<QPoint> { { 0, 7 }, { 0, 14 }, { 0, 21 }, { 12, 0 }, { 24, 0 }, { 36, 0 },
                                            { 50, 7 }, { 50, 14 }, { 50, 21 }, { 12, 30 }, { 24, 30 }, { 36, 30 } };
    // Both quarters are 0 here, so the three points of an edge fall together. The right and bottom
    // edges still use the full size, 3 and 2.
    QTest::newRow("below four") << QSize(3, 2)
                         << QList<QPoint> { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 },
                                            { 3, 0 }, { 3, 0 }, { 3, 0 }, { 0, 2 }, { 0, 2 }, { 0, 2 } };
}

void tst_FlowsheetCustom::layout()
{
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, points);
    FlowSheetFixture f;
    auto *symbol = new Symbol(f.page, f.page->history(), "CustomComponent", QPoint(), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(symbol);
    auto *custom = qobject_cast<CustomComponent *>(symbol->component());
    QVERIFY(custom);
    QCOMPARE(custom->componentName(), QString("Custom"));
    QCOMPARE(custom->flags(), 4u);
    QCOMPARE(custom->areaCount(), 1);
    // The points are compared after both writes, since the width moves the right edge and the
    // height moves the bottom one.
    custom->setWidth(size.width());
    custom->setHeight(size.height());
    QCOMPARE(baseOffsets(custom), points);
    QCOMPARE(symbol->width(), size.width());

    // Read from JSON, the points follow the stored size.
    zel::JsonContext context(f.page->factoryRegistry());
    // The quarters are 120 / 4 = 30 and 80 / 4 = 20. Point 6 is the first on the right edge, (120,
    // 20), and point 11 the last on the bottom edge, (3 * 30, 80).
    custom->fromJson(QJsonObject { { "width", 120 }, { "height", 80 } }, &context);
    QCOMPARE(baseOffsets(custom).at(6), QPoint(120, 20));
    QCOMPARE(baseOffsets(custom).at(11), QPoint(90, 80));
}

void tst_FlowsheetCustom::resizeSignalsInOrder()
{
    FlowSheetFixture f;
    auto *symbol = new Symbol(f.page, f.page->history(), "CustomComponent", QPoint(), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(symbol);
    auto *custom = qobject_cast<CustomComponent *>(symbol->component());
    QStringList order;
    // Point 6 depends on both sizes: its x is the full width and its y a quarter of the height, so
    // either setter moves it.
    auto *point = qobject_cast<SymbolPoint *>(custom->symbolPoints()->get(6));
    connect(point, &SymbolPoint::offsetChanged, this, [&] { order << "offset"; });
    connect(custom, &ComponentSettings::dimensionsChanged, this, [&] { order << "dimensions"; });
    connect(custom, &CustomComponent::widthChanged, this, [&] { order << "width"; });
    connect(custom, &CustomComponent::heightChanged, this, [&] { order << "height"; });
    // A new component is already 40 wide, so this write changes nothing and must stay silent.
    custom->setWidth(40);
    QCOMPARE(order, QStringList());
    custom->setWidth(80);
    // The points move first, then the size is told, then the width.
    QCOMPARE(order.first(), QString("offset"));
    // Counting from the end leaves room for more than one "offset" entry before the two size
    // signals.
    QCOMPARE(order.mid(order.size() - 2), QStringList({ "dimensions", "width" }));
    QCOMPARE(point->absoluteLocation(), QPoint(80, 10));
    order.clear();
    custom->setHeight(60);
    // The symbol stands at the origin, so absolute location and offset agree: 60 / 4 = 15 for the
    // y, while the x stays 80.
    QCOMPARE(order.last(), QString("height"));
    QCOMPARE(point->absoluteLocation(), QPoint(80, 15));
}

void tst_FlowsheetCustom::passesToEveryOtherPoint()
{
    FlowSheetFixture f;
    auto *symbol = new Symbol(f.page, f.page->history(), "CustomComponent", QPoint(), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(symbol);
    QList<Line *> lines;
    // One line starts at each of the twelve points, so every way out of the symbol can be
    // observed.
    for (QObject *object : symbol->symbolPoints()->objects()) {
        auto *line = new Line(f.page, f.page->history(), qobject_cast<RoutePoint *>(object));
        f.page->allLines()->append(line);
        lines.append(line);
    }
    // Flow enters by the middle point of the top edge. It makes the component's single area
    // active, and from there it must reach the lines at all the points, on every edge.
    lines.at(4)->activateFlow(nullptr);
    QCOMPARE(symbol->activeArea(), QList<bool>({ true }));
    for (Line *line : lines)
        QVERIFY(line->active());
}

void tst_FlowsheetCustom::source()
{
    // Declared before the fixture, so the registry outlives the page and the components that use
    // it.
    zel::NameRegistry names;
    FlowSheetFixture f;
    auto *symbol = new Symbol(f.page, f.page->history(), "CustomComponent", QPoint(), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(symbol);
    auto *custom = qobject_cast<CustomComponent *>(symbol->component());
    zel::JsonContext writer(f.page->factoryRegistry(), &names, nullptr, true);
    // A source that is not set is left out of the JSON altogether.
    QVERIFY(!writer.toJson(custom).toObject().contains("source"));

    auto *image = new ProjectImage(nullptr, &names, nullptr);
    image->setObjectName("pump.png");
    custom->setSource(image);
    const QJsonObject json = writer.toJson(custom).toObject();
    QCOMPARE(json.value("source").toString(), QString("pump.png@ProjectImage"));

    auto *copy = new Symbol(f.page, f.page->history(), "CustomComponent", QPoint(), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(copy);
    auto *read = qobject_cast<CustomComponent *>(copy->component());
    // The reader shares the registry with the writer, so the name leads to the very same
    // ProjectImage object and the pointers can be compared.
    zel::JsonContext reader(f.page->factoryRegistry(), &names);
    read->fromJson(json, &reader);
    QCOMPARE(read->source(), image);

    QSignalSpy cleared(read, &CustomComponent::sourceChanged);
    // Two components refer to the image. Deleting it must clear both, and the one under the spy
    // tells so exactly once.
    delete image;
    QCOMPARE(read->source(), nullptr);
    QCOMPARE(custom->source(), nullptr);
    QCOMPARE(cleared.count(), 1);

    // A name that names no picture leaves the source unset.
    QJsonObject missing = json;
    missing.insert("source", "gone.png@ProjectImage");
    read->fromJson(missing, &reader);
    QCOMPARE(read->source(), nullptr);

    // An id of something that is no picture: the source is null, not that object.
    auto *picture = new ProjectImage(nullptr, &names, nullptr);
    picture->setObjectName("valve.png");
    // A valid picture is set first, so a null source afterwards proves that the read cleared it.
    read->setSource(picture);
    // Id 42 now resolves, but to a Symbol, so the type of the object found is what decides.
    reader.registerObjectId(copy, 42);
    QJsonObject wrong = json;
    wrong.insert("source", 42);
    read->fromJson(wrong, &reader);
    QCOMPARE(read->source(), nullptr);
    delete picture;
}

QTEST_GUILESS_MAIN(tst_FlowsheetCustom)
#include "tst_flowsheet_custom.moc"
