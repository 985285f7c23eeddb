/*
 * Checks a tile that shows a flowsheet page: how its title tracks the page, how view changes enter
 * the history, and how the page reference survives JSON and undo. The objects come from a fixture
 * of registries and a context with no program to start, and init() makes a new dashboard over it
 * for each test function and data row. A page change reaches the tile either through
 * setSheetSpace() or from the page itself being renamed or destroyed, and the tests tell these
 * apart by title, signal count and record count.
 */
#include "../tilefixture.h"

#include "app/dashboard/tileflowsheet.h"
#include "app/flowsheet/sheetspace.h"
#include "zel/core/param/parameter.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace zel;

class tst_TileFlowsheet : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dashboard = m_program.dashboard(); }
    void cleanup() { m_dashboard.reset(); }

    void defaults();
    void titleFollowsPage();
    void deletedPageKeepsTitle();
    void viewWritesAreRecordedAndMerged();
    void scale_data();
    void scale();
    void json_data();
    void json();
    void undoOfDeleteRestoresTheTile();

private:
    TileFlowsheet *addTile(const QJsonObject &keys = {})
    {
        auto *tile = qobject_cast<TileFlowsheet *>(m_dashboard->createTile(
                tiletest::tileJson(QStringLiteral("TileFlowsheet"), keys)));
        // Empties the history so that records() counts from the moment the test receives its tile.
        m_dashboard->history()->clear();
        return tile;
    }
    int records() const { return int(m_dashboard->history()->records().size()); }

    // Declared before the dashboard, which is built on pointers to the fixture's registries, so
    // that the fixture is also destroyed after it.
    tiletest::Fixture m_program;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_TileFlowsheet::defaults()
{
    TileFlowsheet *tile = addTile();
    QVERIFY(tile);
    QVERIFY(!tile->sheetSpace());
    QCOMPARE(tile->titlebarColor(), QStringLiteral("Titlebar"));
    QCOMPARE(tile->titleTextColor(), QStringLiteral("Titlebar Text"));
    QCOMPARE(tile->xSheet(), 0);
    QCOMPARE(tile->ySheet(), 0);
    QCOMPARE(tile->scale(), 1.0);
    QVERIFY(!tile->showGrid());
    QVERIFY(!tile->locked());
    QVERIFY(tile->hasTitlebar());
    JsonContext context(&m_program.factories);
    QCOMPARE(context.jsonType(tile), QStringLiteral("TileFlowsheet"));
    const QJsonObject json = context.toJson(tile).toObject();
    // A tile without a page still writes the key, with an explicit null. The key is "sheet",
    // although the property is called sheetSpace.
    QVERIFY(json.contains("sheet"));
    QVERIFY(json.value("sheet").isNull());
    QVERIFY(!json.contains("sheetSpace"));
    QCOMPARE(json.value("scale"), QJsonValue(1.0));
}

void tst_TileFlowsheet::titleFollowsPage()
{
    SheetSpace page(nullptr, QStringLiteral("Reactor"));
    SheetSpace other(nullptr, QStringLiteral("Feed"));
    TileFlowsheet *tile = addTile({ { "title", "Old" } });
    QSignalSpy spy(tile, &TileFlowsheet::sheetSpaceChanged);
    tile->setSheetSpace(&page);
    QCOMPARE(tile->title(), QStringLiteral("Reactor"));
    QCOMPARE(spy.count(), 1);
    page.setName(QStringLiteral("Reactor 2"));
    QCOMPARE(tile->title(), QStringLiteral("Reactor 2"));

    // A page no longer shown renames without reaching the tile.
    tile->setSheetSpace(&other);
    page.setName(QStringLiteral("Elsewhere"));
    QCOMPARE(tile->title(), QStringLiteral("Feed"));

    // Unsetting the page by hand empties the title, whereas destroying the page keeps it, as
    // deletedPageKeepsTitle() checks.
    tile->setSheetSpace(nullptr);
    QCOMPARE(tile->title(), QString());
    // The three signals are for page, other and null; the two renames add none.
    QCOMPARE(spy.count(), 3);
}

void tst_TileFlowsheet::deletedPageKeepsTitle()
{
    auto page = std::make_unique<SheetSpace>(nullptr, QStringLiteral("Column"));
    TileFlowsheet *tile = addTile();
    tile->setSheetSpace(page.get());
    // Drops the record of the assignment, so the zero at the end speaks for the page's destruction
    // alone.
    m_dashboard->history()->clear();
    QSignalSpy spy(tile, &TileFlowsheet::sheetSpaceChanged);
    page.reset();
    QVERIFY(!tile->sheetSpace());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(tile->title(), QStringLiteral("Column"));
    QCOMPARE(records(), 0);
}

void tst_TileFlowsheet::viewWritesAreRecordedAndMerged()
{
    // Starts at 5 rather than the default 0, so that an undo which merely reset the position would
    // fail.
    TileFlowsheet *tile = addTile({ { "xSheet", 5 } });
    // A drag: the view writes the position many times in one gesture.
    for (int x = 6; x <= 40; ++x)
        QVERIFY(tile->setProperty("xSheet", x));
    QVERIFY(tile->setProperty("scale", 1.5));
    QVERIFY(tile->setProperty("scale", 2.0));
    QVERIFY(tile->setProperty("locked", true));
    QCOMPARE(tile->xSheet(), 40);
    // One record per property: the gesture's writes merge.
    QCOMPARE(records(), 3);
    // One rewind takes back all three records. A merged record must hold the value before its
    // first write and the one after its last, so xSheet goes from 40 to 5 and forward to 40,
    // skipping the 34 positions between, and scale returns to 1.0 without stopping at 1.5.
    m_dashboard->history()->rewindCluster();
    QCOMPARE(tile->xSheet(), 5);
    QCOMPARE(tile->scale(), 1.0);
    QVERIFY(!tile->locked());
    m_dashboard->history()->forwardCluster();
    QCOMPARE(tile->xSheet(), 40);
    QCOMPARE(tile->scale(), 2.0);
    QVERIFY(tile->locked());
}

void tst_TileFlowsheet::scale_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("records");

    QTest::newRow("0.75") << QVariant(0.75) << 0.75 << 1;
    QTest::newRow("same") << QVariant(1.25) << 1.25 << 0;
    QTest::newRow("NaN from QML")
            << QVariant(std::numeric_limits<double>::quiet_NaN()) << 1.25 << 0;
    QTest::newRow("infinity") << QVariant(-std::numeric_limits<double>::infinity()) << 1.25 << 0;
}

void tst_TileFlowsheet::scale()
{
    QFETCH(QVariant, value);
    QFETCH(double, scale);
    QFETCH(int, records);

    // 1.25 differs from the default 1.0, so a rejected NaN or infinity that reset the scale would
    // be noticed.
    TileFlowsheet *tile = addTile({ { "scale", 1.25 } });
    QSignalSpy spy(tile, &TileFlowsheet::scaleChanged);
    QVERIFY(tile->setProperty("scale", value));
    QCOMPARE(tile->scale(), scale);
    QCOMPARE(spy.count(), records);
    // The fetched local hides the member function of the same name, hence the explicit this.
    QCOMPARE(this->records(), records);
}

void tst_TileFlowsheet::json_data()
{
    // The JSON key that carries the reference; "none" is a marker that makes json() leave the
    // reference out.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("reference");
    QTest::addColumn<QString>("kind");
    // Also tells whether the page should resolve: "Reactor", the page's own name, appears only
    // when it does, and "From file" means the tile stays without a page.
    QTest::addColumn<QString>("title");

    QTest::newRow("sheet names the page") << "sheet" << QJsonValue(21) << "page" << "Reactor";
    QTest::newRow("sheet null") << "sheet" << QJsonValue(QJsonValue::Null) << "page"
                                << "From file";
    QTest::newRow("no sheet") << "none" << QJsonValue(21) << "page" << "From file";
    QTest::newRow("under sheetSpace") << "sheetSpace" << QJsonValue(21) << "page"
                                      << "From file";
    // Id 21 resolves here, but to an object of the wrong class, so the tile must not take it as
    // its page.
    QTest::newRow("a parameter") << "sheet" << QJsonValue(21) << "parameter" << "From file";
    QTest::newRow("wrong JSON type") << "sheet" << QJsonValue(true) << "page" << "From file";
}

void tst_TileFlowsheet::json()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, reference);
    QFETCH(QString, kind);
    QFETCH(QString, title);

    SheetSpace page(nullptr, QStringLiteral("Reactor"));
    Parameter parameter(nullptr, &m_program.context);
    QJsonObject json { { "title", "From file" }, { "scale", 0.75 }, { "xSheet", -30 },
                       { "ySheet", 12 }, { "showGrid", true }, { "locked", true },
                       { "titlebarColor", "#202020" } };
    if (key != QLatin1String("none"))
        json.insert(key, reference);

    JsonContext reader(m_dashboard->factoryRegistry());
    auto *tile = qobject_cast<TileFlowsheet *>(reader.constructFromJson(
            QString(), tiletest::tileJson(QStringLiteral("TileFlowsheet"), json),
            m_dashboard->tiles()));
    QVERIFY(tile);
    // The page is read later in the same document.
    reader.registerObjectId(kind == QLatin1String("page") ? static_cast<QObject *>(&page)
                                                          : &parameter,
                            21);
    QCOMPARE(tile->sheetSpace() != nullptr, title == QLatin1String("Reactor"));
    // The title from the JSON stands until a page attaches, and then the page's name replaces it.
    QCOMPARE(tile->title(), title);
    QCOMPARE(tile->scale(), 0.75);
    QCOMPARE(tile->xSheet(), -30);
    QCOMPARE(tile->ySheet(), 12);
    QVERIFY(tile->showGrid());
    QVERIFY(tile->locked());
    QCOMPARE(tile->titlebarColor(), QStringLiteral("#202020"));
    QCOMPARE(tile->titleTextColor(), QStringLiteral("Titlebar Text"));

    JsonContext writer(&m_program.factories);
    const QJsonObject written = writer.toJson(tile).toObject();
    QCOMPARE(written.value("sheet").isNull(), !tile->sheetSpace());
    QCOMPARE(written.value("scale"), QJsonValue(0.75));
    // Deleted while the local page still exists, since the tile may refer to it; the dashboard
    // lives on until cleanup().
    delete tile;
}

void tst_TileFlowsheet::undoOfDeleteRestoresTheTile()
{
    SheetSpace page(nullptr, QStringLiteral("Dryer"));
    TileFlowsheet *tile = addTile({ { "xSheet", 7 }, { "scale", 0.5 }, { "showGrid", true },
                                    { "titleTextColor", "#fefefe" } });
    tile->setSheetSpace(&page);
    tile->setSelected(true);
    m_dashboard->deleteSelection();
    m_dashboard->history()->rewindCluster();
    // Looks the tile up again, because the old pointer cannot be relied on after the delete. Index
    // 0 is right as the dashboard held a single tile.
    auto *back = qobject_cast<TileFlowsheet *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->sheetSpace(), &page);
    QCOMPARE(back->title(), QStringLiteral("Dryer"));
    QCOMPARE(back->xSheet(), 7);
    QCOMPARE(back->scale(), 0.5);
    QVERIFY(back->showGrid());
    QCOMPARE(back->titleTextColor(), QStringLiteral("#fefefe"));
    // The restored tile shows the local page, so the dashboard has to go before the page does on
    // return.
    m_dashboard.reset();
}

QTEST_MAIN(tst_TileFlowsheet)
#include "tst_tileflowsheet.moc"
