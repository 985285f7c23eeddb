// The label beside a symbol: its anchor around the turned box, its recorded settings, its JSON.

#include "../flowsheettestsupport.h"

#include "app/flowsheet/componentsettings.h"
#include "app/flowsheet/symbol.h"
#include "app/flowsheet/symbollabel.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/zelhistory.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Puts a real Symbol on a page of the fixture and drives the label that the symbol holds. Two
// tests run over tables: the anchor for a kind, size, rotation and position, and the settings left
// after reading JSON. The other two follow undo, change signals and the reset when the symbol
// goes. Qt Test calls a slot ending in _data first and then runs its partner once per row, so the
// columns and the QFETCH names have to agree.
class tst_FlowsheetLabel : public QObject
{
    Q_OBJECT

private slots:
    void anchor_data();
    void anchor();
    void setters();
    void json_data();
    void json();
    void destructorRestoresDefaults();
};

void tst_FlowsheetLabel::anchor_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size"); // empty: the kind's own
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("position");
    QTest::addColumn<QPoint>("anchor");

    // The numbers fit a box of 40 by 40 and a gap of 10: the bottom anchor lies at the middle, 20,
    // and at 40 + 10 = 50, the top one at 0 - 10 = -10.
    QTest::newRow("bottom") << "Valve" << QSize() << 0 << int(SymbolLabel::Bottom) << QPoint(20, 50);
    QTest::newRow("right") << "Valve" << QSize() << 0 << int(SymbolLabel::Right) << QPoint(50, 20);
    QTest::newRow("top") << "Valve" << QSize() << 0 << int(SymbolLabel::Top) << QPoint(20, -10);
    QTest::newRow("left") << "Valve" << QSize() << 0 << int(SymbolLabel::Left) << QPoint(-10, 20);
    // A 40 by 20 box turned a quarter about its centre (20,10) spans x 10 to 30 and y -10 to 30.
    // With the gap that gives (20,40) at the bottom and (40,10) at the right.
    QTest::newRow("turned bottom") << "CheckValve" << QSize() << 1 << int(SymbolLabel::Bottom) << QPoint(20, 40);
    QTest::newRow("turned right") << "CheckValve" << QSize() << 1 << int(SymbolLabel::Right) << QPoint(40, 10);
    QTest::newRow("odd width") << "Valve" << QSize(41, 40) << 0 << int(SymbolLabel::Right) << QPoint(51, 20);
    // -1 is no quarter turn. The expected y of 30 is the centre, 20, plus the gap, as if the box
    // had no height.
    QTest::newRow("no direction") << "Valve" << QSize() << -1 << int(SymbolLabel::Bottom) << QPoint(20, 30);
    QTest::newRow("custom") << "Valve" << QSize() << 0 << int(SymbolLabel::Custom) << QPoint(0, 0);
    // 2147483647 + 10 has to come out as -2147483639, while half the width is cut to 1073741823.
    QTest::newRow("huge wraps in 32 bits") << "Valve" << QSize(2147483647, 2147483647) << 0
                                           << int(SymbolLabel::Bottom)
                                           << QPoint(1073741823, -2147483639);
}

void tst_FlowsheetLabel::anchor()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    QFETCH(int, rotation);
    QFETCH(int, position);
    QFETCH(QPoint, anchor);

    FlowSheetFixture f;
    auto *symbol = new Symbol(f.page, f.page->history(), kind, QPoint(), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(symbol);
    if (size.isValid()) {
        zel::JsonContext context(f.page->factoryRegistry());
        symbol->component()->fromJson(
            QJsonObject { { "width", size.width() }, { "height", size.height() } }, &context);
    }
    symbol->setRotation(Angles::Angle(rotation));
    symbol->label()->setPosition(SymbolLabel::Position(position));
    // Called outright, so the comparison does not depend on which setter recomputes the anchor.
    symbol->label()->updateLabelLocation();
    QCOMPARE(symbol->label()->anchor(), anchor);
}

void tst_FlowsheetLabel::setters()
{
    ManualClock clock;
    FlowSheetFixture f;
    auto *symbol = new Symbol(f.page, f.page->history(), "Valve", QPoint(), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(symbol);
    SymbolLabel *label = symbol->label();
    // Time has to pass between creating the symbol and setting the width, so that rewindCluster()
    // takes back the width alone.
    clock.advance(10);

    QSignalSpy width(label, &SymbolLabel::widthChanged);
    // 5 is raised to the least width of 10, so setting 10 next changes nothing and the spy stays
    // at one signal.
    label->setWidth(5);
    QCOMPARE(label->width(), 10);
    label->setWidth(10);
    QCOMPARE(width.count(), 1);
    clock.advance(10);
    f.page->history()->rewindCluster();
    QCOMPARE(label->width(), 40);
    f.page->history()->forwardCluster();
    QCOMPARE(label->width(), 10);

    QSignalSpy selected(label, &SymbolLabel::selectedChanged);
    // Unlike the width, the selection is announced by both calls, though the second changes
    // nothing.
    label->setSelected(false);
    label->setSelected(false);
    QCOMPARE(selected.count(), 2);

    // A scale change moves the anchor with it.
    QSignalSpy anchor(label, &SymbolLabel::anchorChanged);
    symbol->setClearScale(2.0);
    // The 40 by 40 box doubles to 80 by 80 while the gap stays 10: x = 80 / 2 = 40, y = 80 + 10 =
    // 90.
    QCOMPARE(label->anchor(), QPoint(40, 90));
    QVERIFY(anchor.count() >= 1);
}

void tst_FlowsheetLabel::json_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("descriptionsBefore");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("paramVisible");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("descriptions");
    QTest::addColumn<bool>("labels");

    // Missing keys do not keep what the label had: visible reads as false, and the width ends at
    // its minimum of 10 instead of the 40 a new label has.
    QTest::newRow("empty") << QJsonObject() << false << false << false << 10 << false << false;
    // Without its key showDescriptions keeps its earlier value, and the missing showLabels then
    // follows it.
    QTest::newRow("empty keeps descriptions") << QJsonObject() << true << false << false << 10 << true << true;
    QTest::newRow("labels take descriptions")
        << QJsonObject { { "showDescriptions", true }, { "visible", true }, { "width", 70 } }
        << false << true << false << 70 << true << true;
    QTest::newRow("all given")
        << QJsonObject { { "paramVisible", true }, { "visible", true }, { "width", 3 },
                         { "showDescriptions", false }, { "showLabels", true } }
        << true << true << true << 10 << false << true;
}

void tst_FlowsheetLabel::json()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, descriptionsBefore);
    QFETCH(bool, visible);
    QFETCH(bool, paramVisible);
    QFETCH(int, width);
    QFETCH(bool, descriptions);
    QFETCH(bool, labels);

    FlowSheetFixture f;
    auto *symbol = new Symbol(f.page, f.page->history(), "Valve", QPoint(), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(symbol);
    SymbolLabel *label = symbol->label();
    label->setShowDescriptions(descriptionsBefore);
    zel::JsonContext context(f.page->factoryRegistry());
    context.fromJson(label, json);
    QCOMPARE(label->visible(), visible);
    QCOMPARE(label->paramVisible(), paramVisible);
    QCOMPARE(label->width(), width);
    QCOMPARE(label->showDescriptions(), descriptions);
    QCOMPARE(label->showLabels(), labels);
    QCOMPARE(label->position(), SymbolLabel::Bottom);

    // Written and read back, nothing changes and nothing is announced.
    const QJsonValue written = context.toJson(label);
    QCOMPARE(written.toObject().value("@type").toString(), QString("SymbolLabel"));
    // The spies start after the first read, so they count what the second one changes.
    QSignalSpy visibleSpy(label, &SymbolLabel::visibleChanged);
    QSignalSpy widthSpy(label, &SymbolLabel::widthChanged);
    context.fromJson(label, written);
    QCOMPARE(visibleSpy.count(), 0);
    QCOMPARE(widthSpy.count(), 0);
}

void tst_FlowsheetLabel::destructorRestoresDefaults()
{
    FlowSheetFixture f;
    auto *symbol = new Symbol(f.page, f.page->history(), "Valve", QPoint(), SheetSpaceElement::TopLeft);
    f.page->allSymbols()->append(symbol);
    SymbolLabel *label = symbol->label();
    label->setVisible(false);
    label->setWidth(90);
    label->setShowLabels(true);
    // By now the three settings have left their defaults, so a count of 1 is the way back to the
    // default.
    QSignalSpy visible(label, &SymbolLabel::visibleChanged);
    QSignalSpy width(label, &SymbolLabel::widthChanged);
    QSignalSpy labels(label, &SymbolLabel::showLabelsChanged);
    // No event loop runs before the counts are compared, so the reset has to happen during this
    // call.
    f.page->allSymbols()->remove(0);
    QCOMPARE(visible.count(), 1);
    QCOMPARE(width.count(), 1);
    QCOMPARE(labels.count(), 1);
}

QTEST_GUILESS_MAIN(tst_FlowsheetLabel)
#include "tst_flowsheet_label.moc"
