/*
 * Tests what the Tile base gives to every kind of tile: defaults, recorded setters, JSON reading
 * and writing, the property binding list, and undo. The program is started once, while each case
 * gets a new dashboard with its own history. Cases about undo put a tile into that dashboard with
 * addTile(), which leaves the history empty; cases about JSON mostly use a tile on the stack with
 * neither parent nor history. Going back and forth in time is done with rewindCluster() and
 * forwardCluster().
 */
#include "../dashboardtestsupport.h"

#include "zel/core/script/propertybindinglist.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace zel;

// The plainest kind of tile: the base with nothing of its own. Its destructor completes first,
// as every kind does.
class TestTile : public Tile
{
    Q_OBJECT

public:
    // Invokable, so a tile can also be constructed through its meta-object by code that does not
    // know the type.
    Q_INVOKABLE TestTile(QObject *parent, zel::ZelHistory *history, zel::Context *context)
        : Tile(parent, history, context)
    {
    }
    // Once ~Tile() runs, the object no longer counts as a TestTile, so work that needs the whole
    // object has to happen here.
    ~TestTile() override { completeOnce(); }
};

class tst_Tile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_program.start(); }
    void cleanupTestCase() { m_program.stop(); }
    void init() { m_dashboard = m_program.dashboard(); }
    // Runs after each case and so before cleanupTestCase(): no dashboard is left when the program
    // stops.
    void cleanup() { m_dashboard.reset(); }

    void defaults();
    void recordingSetters_data();
    void recordingSetters();
    void selectionIsNotRecorded();
    void editsInOneClusterAreOneStep();
    void reader_data();
    void reader();
    void parameterMapNeedsTwoKeys();
    void undoOfDeleteRestoresTheTile();

private:
    // A tracked tile in the dashboard's list, as the dashboard's factories make one.
    TestTile *addTile()
    {
        auto *tile = new TestTile(m_dashboard->tiles(), m_dashboard->history(),
                                  m_program.s.context);
        tile->recordObjectCreated();
        m_dashboard->tiles()->append(tile);
        // Drops the records of making the tile, so a case counts its own edits alone and its first
        // undo cannot take the tile away.
        m_dashboard->history()->clear();
        return tile;
    }

    dashtest::Program m_program;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_Tile::defaults()
{
    TestTile tile(nullptr, nullptr, m_program.s.context);
    QCOMPARE(tile.width(), 140);
    QCOMPARE(tile.height(), 100);
    QCOMPARE(tile.x(), 0);
    QCOMPARE(tile.y(), 0);
    QCOMPARE(tile.title(), QString());
    QVERIFY(tile.titlebarVisible());
    QVERIFY(!tile.selected());
    QVERIFY(!tile.hasTitlebar());
    // existingPropertyBindingList() only looks, whereas propertyBindingList() creates the list on
    // first use. Tests for absence have to use the former.
    QVERIFY(!tile.existingPropertyBindingList());
    JsonContext context(m_program.s.objectFactoryRegistry);
    const QJsonObject json = tile.toJson(&context).toObject();
    // QJsonObject keeps its keys sorted, hence the alphabetical order.
    QCOMPARE(json.keys(), QStringList({ "height", "title", "titlebarVisible", "width", "x", "y" }));
    // Writing the tile must not create the list as a side effect.
    QVERIFY(!tile.existingPropertyBindingList());
    // Asking for the list makes it, once, owned by the tile.
    PropertyBindingList *list = tile.propertyBindingList();
    QVERIFY(list);
    QCOMPARE(list->parent(), &tile);
    QCOMPARE(tile.propertyBindingList(), list);
    // An empty list is not written.
    QVERIFY(!tile.toJson(&context).toObject().contains("propertyBindingList"));
}

// `before` is set up front, `value` is the write under test and `stored` is what must be read
// back. `notified` and `records` count the change signals and undo records of that one write.
void tst_Tile::recordingSetters_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("notified");
    QTest::addColumn<int>("records");

    // 10 is raised to the least width of 30; the undo then gives back 140, not the 10 asked for.
    QTest::newRow("width below the least") << QByteArray("width") << QVariant(140) << QVariant(10)
                                           << QVariant(30) << 1 << 1;
    // Compared before the clamp: 10 differs from 30, so it records and notifies again.
    QTest::newRow("width below the least at the least")
            << QByteArray("width") << QVariant(30) << QVariant(10) << QVariant(30) << 1 << 1;
    QTest::newRow("width at the least") << QByteArray("width") << QVariant(30) << QVariant(30)
                                        << QVariant(30) << 0 << 0;
    // A negative size ends at the same least value of 30.
    QTest::newRow("height negative") << QByteArray("height") << QVariant(100) << QVariant(-5)
                                     << QVariant(30) << 1 << 1;
    QTest::newRow("height large") << QByteArray("height") << QVariant(100) << QVariant(5000)
                                  << QVariant(5000) << 1 << 1;
    // Positions have no lower limit, unlike sizes.
    QTest::newRow("x negative") << QByteArray("x") << QVariant(0) << QVariant(-50)
                                << QVariant(-50) << 1 << 1;
    QTest::newRow("y same") << QByteArray("y") << QVariant(20) << QVariant(20) << QVariant(20)
                            << 0 << 0;
    QTest::newRow("title") << QByteArray("title") << QVariant(QString()) << QVariant("Reactor")
                           << QVariant("Reactor") << 1 << 1;
    QTest::newRow("titlebar off") << QByteArray("titlebarVisible") << QVariant(true)
                                  << QVariant(false) << QVariant(false) << 1 << 1;
}

void tst_Tile::recordingSetters()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, before);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    QFETCH(int, notified);
    QFETCH(int, records);

    TestTile *tile = addTile();
    // This preparing write may itself be recorded, as when 140 becomes 30, so the history is
    // cleared before the measured one.
    QVERIFY(tile->setProperty(property, before));
    ZelHistory *history = m_dashboard->history();
    history->clear();
    // The change signal is looked up by property name, which lets one test body serve all rows.
    const QMetaProperty meta =
            tile->metaObject()->property(tile->metaObject()->indexOfProperty(property));
    QSignalSpy spy(tile, meta.notifySignal());
    QVERIFY(tile->setProperty(property, value));
    QCOMPARE(tile->property(property), stored);
    QCOMPARE(spy.count(), notified);
    QCOMPARE(history->records().size(), records);
    // Rows that expect no record have nothing to undo.
    if (records > 0) {
        // Undo gives the value back.
        history->rewindCluster();
        QCOMPARE(tile->property(property), before);
    }
}

void tst_Tile::selectionIsNotRecorded()
{
    TestTile *tile = addTile();
    QSignalSpy spy(tile, &Tile::selectedChanged);
    tile->setSelected(true);
    // Repeats the same value: the signal count must stay at 1.
    tile->setSelected(true);
    QCOMPARE(spy.count(), 1);
    QVERIFY(tile->selected());
    QVERIFY(m_dashboard->history()->records().isEmpty());
    JsonContext context(m_program.s.objectFactoryRegistry);
    QVERIFY(!tile->toJson(&context).toObject().contains("selected"));
}

void tst_Tile::editsInOneClusterAreOneStep()
{
    TestTile *tile = addTile();
    // The undo below must lead back to this 40, so it is set before the cluster and its record is
    // dropped.
    tile->setX(40);
    m_dashboard->history()->clear();
    {
        // The cluster lasts as long as the guard, so the block has to close before the records are
        // counted. The five moves from 50 to 90 merge into one record: undo goes straight to 40
        // and redo straight to 90.
        const ZelHistory::ClusterGuard cluster(m_dashboard->history());
        for (int x = 50; x <= 90; x += 10)
            tile->setX(x);
    }
    QCOMPARE(m_dashboard->history()->records().size(), 1);
    m_dashboard->history()->rewindCluster();
    QCOMPARE(tile->x(), 40);
    m_dashboard->history()->forwardCluster();
    QCOMPARE(tile->x(), 90);
}

// `geometry` lists x, y, width and height in that order. Rows that expect `start` show that a
// value the reader cannot use leaves the old one in place.
void tst_Tile::reader_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<int>>("geometry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("titlebarVisible");

    // The tile starts at (5, 6) with 140 × 100, "Old" and its title bar on.
    const QList<int> start { 5, 6, 140, 100 };
    QTest::newRow("empty object") << QByteArray("{}") << start << "Old" << true;
    QTest::newRow("all keys") << QByteArray(R"({"x": -20, "y": 30, "width": 300, "height": 200,
                                              "title": "Feed", "titlebarVisible": false})")
                              << QList<int>({ -20, 30, 300, 200 }) << "Feed" << false;
    // 5 is raised to 30, as in the setter; keys that are absent keep their values.
    QTest::newRow("width below the least") << QByteArray(R"({"width": 5})")
                                           << QList<int>({ 5, 6, 30, 100 }) << "Old" << true;
    QTest::newRow("width negative") << QByteArray(R"({"width": -40, "height": 0})")
                                    << QList<int>({ 5, 6, 30, 30 }) << "Old" << true;
    // A text is not converted, even when it spells a number.
    QTest::newRow("width a string") << QByteArray(R"({"width": "200"})") << start << "Old"
                                    << true;
    // A fraction is ignored, not rounded to 150 or 151.
    QTest::newRow("width a fraction") << QByteArray(R"({"width": 150.5})") << start << "Old"
                                      << true;
    // Values beyond the range of int are ignored, not cut to its limits.
    QTest::newRow("width past int") << QByteArray(R"({"width": 1e12, "x": -1e12})") << start
                                    << "Old" << true;
    // The limits of int themselves are still accepted.
    QTest::newRow("x at the int edges") << QByteArray(R"({"x": 2147483647, "y": -2147483648})")
                                        << QList<int>({ 2147483647, -2147483648, 140, 100 }) << "Old"
                                        << true;
    QTest::newRow("wrong types") << QByteArray(R"({"title": 5, "titlebarVisible": "false",
                                                 "x": null, "y": [1]})")
                                 << start << "Old" << true;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << start << "Old" << true;
}

void tst_Tile::reader()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<int>, geometry);
    QFETCH(QString, title);
    QFETCH(bool, titlebarVisible);

    // Starting values for x, y and title differ from the defaults, so a reader that reset absent
    // keys would be noticed.
    TestTile tile(nullptr, nullptr, m_program.s.context);
    tile.setX(5);
    tile.setY(6);
    tile.setTitle(QStringLiteral("Old"));
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // object() of an array document is just an empty object, so without this choice the "not an
    // object" row would only repeat "empty object".
    const QJsonValue value = document.isArray() ? QJsonValue(document.array())
                                                : QJsonValue(document.object());
    // Guards the test data: a typing error in a row's JSON gives a null document, which would
    // otherwise pass as an empty object.
    QVERIFY(!document.isNull());
    JsonContext context(m_program.s.objectFactoryRegistry);
    tile.fromJson(value, &context);
    QCOMPARE(QList<int>({ tile.x(), tile.y(), tile.width(), tile.height() }), geometry);
    QCOMPARE(tile.title(), title);
    QCOMPARE(tile.titlebarVisible(), titlebarVisible);
    // None of the keys in these rows may bring the binding list into being.
    QVERIFY(!tile.existingPropertyBindingList());
}

void tst_Tile::parameterMapNeedsTwoKeys()
{
    JsonContext context(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry);
    TestTile one(nullptr, nullptr, m_program.s.context);
    // A map with a single key is not enough to create a binding list; the second tile, with two
    // keys, gets one.
    one.fromJson(QJsonObject { { "parameterMap", QJsonObject { { "a", 1 } } } }, &context);
    QVERIFY(!one.existingPropertyBindingList());
    TestTile two(nullptr, nullptr, m_program.s.context);
    two.fromJson(QJsonObject { { "parameterMap", QJsonObject { { "a", 1 }, { "b", 2 } } } },
                 &context);
    QVERIFY(two.existingPropertyBindingList());
}

void tst_Tile::undoOfDeleteRestoresTheTile()
{
    TestTile *tile = addTile();
    // Every value set here differs from the default, so a tile rebuilt with defaults would not
    // pass.
    tile->setX(-70);
    tile->setY(40);
    tile->setWidth(250);
    tile->setHeight(60);
    tile->setTitle(QStringLiteral("Pressures"));
    tile->setTitlebarVisible(false);
    // The restored tile is a new object but must carry the old id.
    const int id = tile->objectId();
    m_dashboard->history()->clear();

    // Becomes null when the tile is deleted, which shows that deleteSelection() really destroys it
    // and does not just take it out of the list.
    const QPointer<TestTile> old(tile);
    // Selecting is not recorded, so the deletion is the only step to undo.
    tile->setSelected(true);
    m_dashboard->deleteSelection();
    QVERIFY(!old);
    QCOMPARE(m_dashboard->tiles()->size(), 0);

    m_dashboard->history()->rewindCluster();
    QCOMPARE(m_dashboard->tiles()->size(), 1);
    auto *back = qobject_cast<TestTile *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->objectId(), id);
    QCOMPARE(QRect(back->x(), back->y(), back->width(), back->height()),
             QRect(-70, 40, 250, 60));
    QCOMPARE(back->title(), QStringLiteral("Pressures"));
    QVERIFY(!back->titlebarVisible());

    // Redo deletes it again.
    m_dashboard->history()->forwardCluster();
    QCOMPARE(m_dashboard->tiles()->size(), 0);
}

QTEST_MAIN(tst_Tile)
#include "tst_tile.moc"
