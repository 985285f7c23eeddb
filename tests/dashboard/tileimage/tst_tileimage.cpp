/*
 * Tests the image tile's two settings, source and stretch: their defaults, undo records, JSON
 * reading and writing, and their return after an undone deletion. Tiles come from addTile(), which
 * empties the history, so records() counts just what a test does afterwards. The defaults test
 * builds its tile directly instead, because reading JSON without a source changes that setting.
 */
#include "../tilefixture.h"

#include "app/dashboard/tileimage.h"

#include <QSignalSpy>
#include <QTest>

using namespace zel;

class tst_TileImage : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dashboard = m_program.dashboard(); }
    void cleanup() { m_dashboard.reset(); }

    void defaults();
    void recordedSettings();
    void reading_data();
    void reading();
    void undoOfDeleteRestoresTheTile();

private:
    // Creates the tile through the dashboard's JSON path, then clears the history so that the
    // creation is not counted. The result is null if the created tile is of another class.
    TileImage *addTile(const QJsonObject &keys = {})
    {
        auto *tile = qobject_cast<TileImage *>(
                m_dashboard->createTile(tiletest::tileJson(QStringLiteral("TileImage"), keys)));
        m_dashboard->history()->clear();
        return tile;
    }
    int records() const { return int(m_dashboard->history()->records().size()); }

    tiletest::Fixture m_program;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_TileImage::defaults()
{
    // Made as the program makes it, without keys: the reader's empty source shows here.
    auto tile = std::make_unique<TileImage>(nullptr, m_dashboard->history(),
                                            &m_program.context);
    QCOMPARE(tile->source(), QStringLiteral("..."));
    QVERIFY(!tile->stretch());
    QVERIFY(!tile->hasTitlebar());
    JsonContext context(&m_program.factories);
    QCOMPARE(context.jsonType(tile.get()), QStringLiteral("TileImage"));
    const QJsonObject json = context.toJson(tile.get()).toObject();
    QCOMPARE(json.value("source"), QJsonValue("..."));
    QCOMPARE(json.value("stretch"), QJsonValue(false));
}

void tst_TileImage::recordedSettings()
{
    TileImage *tile = addTile({ { "source", "Logo" } });
    QSignalSpy sourceSpy(tile, &TileImage::sourceChanged);
    QSignalSpy stretchSpy(tile, &TileImage::stretchChanged);
    // Both writes repeat the current values, so neither may signal or record.
    tile->setSource(QStringLiteral("Logo"));
    tile->setStretch(false);
    QCOMPARE(sourceSpy.count(), 0);
    QCOMPARE(stretchSpy.count(), 0);
    QCOMPARE(records(), 0);

    tile->setSource(QStringLiteral("file:///srv/plant/overview.png"));
    QCOMPARE(records(), 1);
    tile->setStretch(true);
    QCOMPARE(records(), 2);
    QCOMPARE(sourceSpy.count(), 1);
    QCOMPARE(stretchSpy.count(), 1);
    // One rewind takes back both records, so the two edits belong to the same cluster.
    m_dashboard->history()->rewindCluster();
    QCOMPARE(tile->source(), QStringLiteral("Logo"));
    QVERIFY(!tile->stretch());
}

void tst_TileImage::reading_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("stretch");

    QTest::newRow("both") << QJsonObject { { "source", "https://plant/a.png" },
                                           { "stretch", false } }
                          << QStringLiteral("https://plant/a.png") << false;
    // The tile starts with "Logo" and stretch true. A missing source empties the text, while a
    // missing stretch leaves true.
    QTest::newRow("absent") << QJsonObject() << QString() << true;
    // Values are not converted: the number 3 reads as an empty source, and the text "false" does
    // not switch stretch off.
    QTest::newRow("wrong types") << QJsonObject { { "source", 3 }, { "stretch", "false" } }
                                 << QString() << true;
    QTest::newRow("stretch null") << QJsonObject { { "source", "Logo" },
                                                   { "stretch", QJsonValue::Null } }
                                  << QStringLiteral("Logo") << true;
}

void tst_TileImage::reading()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, source);
    QFETCH(bool, stretch);

    TileImage *tile = addTile({ { "source", "Logo" }, { "stretch", true } });
    JsonContext reader(m_dashboard->factoryRegistry());
    tile->fromJson(json, &reader);
    QCOMPARE(tile->source(), source);
    QCOMPARE(tile->stretch(), stretch);
    // Writes the tile back to show that an emptied source is stored as empty, not as the "..." of
    // a new tile.
    JsonContext writer(&m_program.factories);
    const QJsonObject written = writer.toJson(tile).toObject();
    QCOMPARE(written.value("source"), QJsonValue(source));
    QCOMPARE(written.value("stretch"), QJsonValue(stretch));
}

void tst_TileImage::undoOfDeleteRestoresTheTile()
{
    TileImage *tile = addTile({ { "source", "Logo" }, { "stretch", true } });
    // deleteSelection() works on selected tiles, so the tile has to be selected first.
    tile->setSelected(true);
    m_dashboard->deleteSelection();
    m_dashboard->history()->rewindCluster();
    auto *back = qobject_cast<TileImage *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->source(), QStringLiteral("Logo"));
    QVERIFY(back->stretch());
    // Drops the dashboard with the restored tile still on it; `back` is invalid from here. The
    // reset in cleanup() then finds an empty pointer and does nothing.
    m_dashboard.reset();
}

QTEST_MAIN(tst_TileImage)
#include "tst_tileimage.moc"
