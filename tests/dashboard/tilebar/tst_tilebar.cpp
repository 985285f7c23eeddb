/*
 * Tests the bar tile's own properties, its two colours and its border switch, on top of what the
 * tile base does. Bars are made by addBar() from JSON through the dashboard's createTile(), so the
 * type name and the reader are exercised in each case. A case then changes, writes, reads or
 * deletes the bar and looks at the properties and at the dashboard's history.
 */
#include "../dashboardtestsupport.h"

#include "app/dashboard/tilebar.h"

#include <QSignalSpy>
#include <QTest>

using namespace zel;

class tst_TileBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_program.start(); }
    void cleanupTestCase() { m_program.stop(); }
    void init() { m_dashboard = m_program.dashboard(); }
    void cleanup() { m_dashboard.reset(); }

    void defaults();
    void setters_data();
    void setters();
    void roundTrip();
    void reader_data();
    void reader();
    void undoOfDeleteRestoresTheLook();

private:
    // `keys` are added to the JSON of a plain bar. The result is null if the dashboard made no
    // TileBar, and it belongs to the dashboard.
    TileBar *addBar(const QJsonObject &keys = {})
    {
        auto *bar = qobject_cast<TileBar *>(
                m_dashboard->createTile(dashtest::tileJson(QStringLiteral("TileBar"), keys)));
        // Creating a tile may leave records; without this the counts in setters() would include
        // them.
        m_dashboard->history()->clear();
        return bar;
    }

    dashtest::Program m_program;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_TileBar::defaults()
{
    TileBar *bar = addBar();
    QVERIFY(bar);
    QCOMPARE(bar->color(), QStringLiteral("Titlebar"));
    QCOMPARE(bar->borderColor(), QStringLiteral("#000000"));
    QVERIFY(!bar->border());
    QVERIFY(!bar->hasTitlebar());
    // Asked once more through the property system, the way QML reads it.
    QVERIFY(!bar->property("hasTitlebar").toBool());
    JsonContext context(m_program.s.objectFactoryRegistry);
    QCOMPARE(context.jsonType(bar), QStringLiteral("TileBar"));
}

// `records` stands for both the undo records and the change signals, as a write does either both
// or neither.
void tst_TileBar::setters_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("records");

    QTest::newRow("same colour") << QByteArray("color") << QVariant("Titlebar") << 0;
    QTest::newRow("colour literal") << QByteArray("color") << QVariant("#ff8000") << 1;
    // Names the project may not hold are kept as they are.
    QTest::newRow("unknown colour name") << QByteArray("borderColor") << QVariant("No Such")
                                         << 1;
    QTest::newRow("border on") << QByteArray("border") << QVariant(true) << 1;
    QTest::newRow("border off") << QByteArray("border") << QVariant(false) << 0;
}

void tst_TileBar::setters()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(int, records);

    TileBar *bar = addBar();
    const QVariant before = bar->property(property);
    const QMetaProperty meta =
            bar->metaObject()->property(bar->metaObject()->indexOfProperty(property));
    QSignalSpy spy(bar, meta.notifySignal());
    QVERIFY(bar->setProperty(property, value));
    // Compared with the value written, so rows can only hold values that are stored unchanged.
    QCOMPARE(bar->property(property), value);
    QCOMPARE(spy.count(), records);
    QCOMPARE(m_dashboard->history()->records().size(), records);
    // In rows without a record the history is empty, and going back must then leave the value
    // alone.
    m_dashboard->history()->rewindCluster();
    QCOMPARE(bar->property(property), before);
}

void tst_TileBar::roundTrip()
{
    TileBar *bar = addBar();
    // All four values differ from the defaults; a key lost in writing or reading would show up as
    // a default in the copy.
    bar->setColor(QStringLiteral("#112233"));
    bar->setBorderColor(QStringLiteral("Button"));
    bar->setBorder(true);
    bar->setTitle(QStringLiteral("Band"));
    JsonContext context(m_program.s.objectFactoryRegistry);
    const QJsonObject json = context.toJson(bar).toObject();
    QCOMPARE(json.value("@type"), QJsonValue("TileBar"));
    QCOMPARE(json.value("color"), QJsonValue("#112233"));
    QCOMPARE(json.value("borderColor"), QJsonValue("Button"));
    QCOMPARE(json.value("border"), QJsonValue(true));

    QJsonObject extra = json;
    // A key the reader does not know must neither stop the tile from being created nor reappear
    // when the copy is written.
    extra.insert("unknownKey", 7);
    TileBar *copy = qobject_cast<TileBar *>(m_dashboard->createTile(extra));
    QVERIFY(copy);
    QCOMPARE(copy->color(), bar->color());
    QCOMPARE(copy->borderColor(), bar->borderColor());
    QCOMPARE(copy->border(), bar->border());
    QCOMPARE(copy->title(), QStringLiteral("Band"));
    QJsonObject again = context.toJson(copy).toObject();
    // Compares whole objects, so it also covers the geometry keys that are not checked one by one.
    QCOMPARE(again, json);
}

// The start values are not the defaults: a reader that reset absent or unusable keys would turn
// "Button" into "Titlebar" and fail.
void tst_TileBar::reader_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("borderColor");
    QTest::addColumn<bool>("border");

    // The bar starts with "Button", "#ffffff" and a border.
    QTest::newRow("no keys") << QJsonObject() << "Button" << "#ffffff" << true;
    QTest::newRow("border a string") << QJsonObject { { "border", "false" } } << "Button"
                                     << "#ffffff" << true;
    // Neither the number nor the array is converted to text; both colours stay.
    QTest::newRow("colours not strings")
            << QJsonObject { { "color", 12 }, { "borderColor", QJsonArray() } } << "Button"
            << "#ffffff" << true;
    QTest::newRow("all keys")
            << QJsonObject { { "color", "Titlebar" }, { "borderColor", "#000000" },
                             { "border", false } }
            << "Titlebar" << "#000000" << false;
}

void tst_TileBar::reader()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, color);
    QFETCH(QString, borderColor);
    QFETCH(bool, border);

    TileBar *bar = addBar({ { "color", "Button" }, { "borderColor", "#ffffff" },
                            { "border", true } });
    JsonContext context(m_program.s.objectFactoryRegistry);
    // Reads into an existing bar, while addBar() above has already used the reader to create one.
    bar->fromJson(json, &context);
    QCOMPARE(bar->color(), color);
    QCOMPARE(bar->borderColor(), borderColor);
    QCOMPARE(bar->border(), border);
}

void tst_TileBar::undoOfDeleteRestoresTheLook()
{
    // Mixes the bar's own keys with x and width from the base, to show that undo restores both
    // parts.
    TileBar *bar = addBar({ { "color", "#abcdef" }, { "borderColor", "Button Text" },
                            { "border", true }, { "x", 30 }, { "width", 200 } });
    bar->setSelected(true);
    m_dashboard->deleteSelection();
    QCOMPARE(m_dashboard->tiles()->size(), 0);
    m_dashboard->history()->rewindCluster();
    // The cast fails if undo brings back a tile of another kind.
    auto *back = qobject_cast<TileBar *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->color(), QStringLiteral("#abcdef"));
    QCOMPARE(back->borderColor(), QStringLiteral("Button Text"));
    QVERIFY(back->border());
    QCOMPARE(back->x(), 30);
    QCOMPARE(back->width(), 200);
}

QTEST_MAIN(tst_TileBar)
#include "tst_tilebar.moc"
