/*
 * Exercises the table tile inside a live dashboard: its defaults, its property changes, its
 * reference to a table, its JSON form and its return after an undone delete. A fresh dashboard is
 * made for every test function and data row. addTile() builds the tile from JSON and then empties
 * the history, so records() counts only later edits. The tables themselves are locals of the test
 * functions, so each case that shows one lets go of it, or drops the tile, before the local ends.
 */
#include "../tilefixture.h"

#include "app/dashboard/tiletable.h"
#include "zel/core/param/parameter.h"
#include "zel/core/tables/basictable.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace zel;

class tst_TileTable : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dashboard = m_program.dashboard(); }
    void cleanup() { m_dashboard.reset(); }

    void defaults();
    void settingsAreNotRecorded_data();
    void settingsAreNotRecorded();
    void tableReference();
    void json_data();
    void json();
    void undoOfDeleteRestoresTableAndColours();

private:
    TileTable *addTile(const QJsonObject &keys = {})
    {
        // The cast gives null when the factory built another type, which the QVERIFY in the
        // callers reports. Clearing the history afterwards makes zero the starting point for
        // records().
        auto *tile = qobject_cast<TileTable *>(
                m_dashboard->createTile(tiletest::tileJson(QStringLiteral("TileTable"), keys)));
        m_dashboard->history()->clear();
        return tile;
    }
    int records() const { return int(m_dashboard->history()->records().size()); }

    tiletest::Fixture m_program;
    // Declared after m_program so that it is destroyed first, should a dashboard still be alive
    // when the test object goes.
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_TileTable::defaults()
{
    TileTable *tile = addTile();
    QVERIFY(tile);
    QVERIFY(!tile->table());
    QCOMPARE(tile->titlebarColor(), QStringLiteral("Titlebar"));
    QCOMPARE(tile->titleTextColor(), QStringLiteral("Titlebar Text"));
    QVERIFY(tile->hasTitlebar());
    JsonContext context(&m_program.factories);
    QCOMPARE(context.jsonType(tile), QStringLiteral("TileTable"));
    const QJsonObject json = context.toJson(tile).toObject();
    // QJsonObject gives an undefined value, not null, for a missing key, so this passes only if
    // the tile writes "table" explicitly as null.
    QVERIFY(json.value("table").isNull());
    QCOMPARE(json.value("titlebarColor"), QJsonValue("Titlebar"));
    QCOMPARE(json.value("titleTextColor"), QJsonValue("Titlebar Text"));
}

void tst_TileTable::settingsAreNotRecorded_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("titlebarColor") << QStringLiteral("titlebarColor") << QVariant("#102030");
    QTest::newRow("titleTextColor") << QStringLiteral("titleTextColor") << QVariant("Highlight");
}

void tst_TileTable::settingsAreNotRecorded()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);

    TileTable *tile = addTile();
    const QByteArray name = property.toLatin1();
    // The property is looked up by name at run time, so one body serves both rows and the spy can
    // attach to whichever notify signal belongs to it.
    const QMetaProperty meta =
            tile->metaObject()->property(tile->metaObject()->indexOfProperty(name));
    QSignalSpy spy(tile, meta.notifySignal());
    QVERIFY(tile->setProperty(name, value));
    // Writing the same value again must succeed yet stay silent: two writes, one signal.
    QVERIFY(tile->setProperty(name, value));
    QCOMPARE(tile->property(name), value);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(records(), 0);
}

void tst_TileTable::tableReference()
{
    BasicTable first(nullptr, &m_program.context);
    auto second = std::make_unique<BasicTable>(nullptr, &m_program.context);
    TileTable *tile = addTile();
    QSignalSpy spy(tile, &TileTable::tableChanged);
    tile->setTable(&first);
    tile->setTable(&first);
    QCOMPARE(spy.count(), 1);
    // Replacing one table by another is a single change, so the count goes from 1 to 2, with no
    // extra signal for an empty state in between.
    tile->setTable(second.get());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(records(), 0);

    // Destroying the shown table must empty the tile's reference and announce it, which takes the
    // count from 2 to 3.
    second.reset();
    QVERIFY(!tile->table());
    QCOMPARE(spy.count(), 3);

    // A table no longer shown does not reach the tile when it goes.
    auto third = std::make_unique<BasicTable>(nullptr, &m_program.context);
    tile->setTable(third.get());
    tile->setTable(&first);
    // Starts the count again after the two assignments, so the zero below speaks for the deletion
    // of `third` alone.
    spy.clear();
    third.reset();
    QCOMPARE(tile->table(), &first);
    QCOMPARE(spy.count(), 0);
    // `first` ends with this function while the tile lives on in the dashboard until cleanup(), so
    // the reference is dropped here.
    tile->setTable(nullptr);
}

void tst_TileTable::json_data()
{
    QTest::addColumn<QJsonValue>("reference");
    QTest::addColumn<bool>("isTable");
    QTest::addColumn<QJsonObject>("colours");
    QTest::addColumn<QString>("titlebarColor");
    QTest::addColumn<QString>("titleTextColor");

    // 11 is the object id that json() later registers, and `isTable` chooses whether a table or a
    // parameter stands behind it.
    QTest::newRow("table, colours") << QJsonValue(11) << true
                                    << QJsonObject { { "titlebarColor", "#010203" },
                                                     { "titleTextColor", "Highlight" } }
                                    << QStringLiteral("#010203") << QStringLiteral("Highlight");
    // The id resolves, but to an object that is no table, so the tile stays empty. The number and
    // the array are not strings, so both colours keep their defaults.
    QTest::newRow("a parameter, colours of the wrong type")
            << QJsonValue(11) << false
            << QJsonObject { { "titlebarColor", 3 }, { "titleTextColor", QJsonArray() } }
            << QStringLiteral("Titlebar") << QStringLiteral("Titlebar Text");
    // A boolean is not an id, so nothing is awaited, and registering an object under 11 leaves the
    // tile without a table.
    QTest::newRow("reference of the wrong type") << QJsonValue(true) << false << QJsonObject()
                                                 << QStringLiteral("Titlebar")
                                                 << QStringLiteral("Titlebar Text");
}

void tst_TileTable::json()
{
    QFETCH(QJsonValue, reference);
    QFETCH(bool, isTable);
    QFETCH(QJsonObject, colours);
    QFETCH(QString, titlebarColor);
    QFETCH(QString, titleTextColor);

    BasicTable table(nullptr, &m_program.context);
    Parameter parameter(nullptr, &m_program.context);
    QJsonObject json = colours;
    json.insert("table", reference);

    // The tile comes first in the document, what it names later.
    JsonContext reader(m_dashboard->factoryRegistry());
    auto *tile = qobject_cast<TileTable *>(reader.constructFromJson(
            QString(), tiletest::tileJson(QStringLiteral("TileTable"), json),
            m_dashboard->tiles()));
    QVERIFY(tile);
    QVERIFY(!tile->table());
    QCOMPARE(tile->titlebarColor(), titlebarColor);
    QCOMPARE(tile->titleTextColor(), titleTextColor);
    // Registering the id completes the reference left open while the tile was read. In the first
    // row table() goes from null to &table here. The cast gives both branches of the conditional a
    // common pointer type.
    reader.registerObjectId(isTable ? static_cast<QObject *>(&table) : &parameter, 11);
    QCOMPARE(tile->table(), isTable ? &table : nullptr);

    JsonContext writer(&m_program.factories);
    const QJsonObject written = writer.toJson(tile).toObject();
    QCOMPARE(written.value("table").isNull(), !isTable);
    QCOMPARE(written.value("titlebarColor"), QJsonValue(titlebarColor));
    QCOMPARE(written.value("titleTextColor"), QJsonValue(titleTextColor));
    // The tile goes before `table` and `parameter`, which end with this function.
    delete tile;
}

void tst_TileTable::undoOfDeleteRestoresTableAndColours()
{
    BasicTable table(nullptr, &m_program.context);
    TileTable *tile = addTile({ { "x", 40 }, { "title", "Samples" } });
    tile->setTable(&table);
    tile->setTitlebarColor(QStringLiteral("#abcdef"));
    tile->setTitleTextColor(QStringLiteral("Highlight"));
    // None of the three setters left a record, so the deletion below is the first edit in the
    // history.
    QCOMPARE(records(), 0);
    tile->setSelected(true);
    m_dashboard->deleteSelection();
    QCOMPARE(m_dashboard->tiles()->size(), 0);

    m_dashboard->history()->rewindCluster();
    // The tile is fetched from the list again, as the pointer from before the deletion must not be
    // used any more.
    auto *back = qobject_cast<TileTable *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->table(), &table);
    QCOMPARE(back->titlebarColor(), QStringLiteral("#abcdef"));
    QCOMPARE(back->titleTextColor(), QStringLiteral("Highlight"));
    QCOMPARE(back->x(), 40);
    QCOMPARE(back->title(), QStringLiteral("Samples"));

    // Redo deletes it again, and the second undo gives the same back.
    m_dashboard->history()->forwardCluster();
    QCOMPARE(m_dashboard->tiles()->size(), 0);
    m_dashboard->history()->rewindCluster();
    back = qobject_cast<TileTable *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->table(), &table);
    QCOMPARE(back->titlebarColor(), QStringLiteral("#abcdef"));
    // The dashboard goes while `table` still exists, because the restored tile refers to it. The
    // reset in cleanup() then finds a null pointer and does nothing.
    m_dashboard.reset();
}

QTEST_MAIN(tst_TileTable)
#include "tst_tiletable.moc"
