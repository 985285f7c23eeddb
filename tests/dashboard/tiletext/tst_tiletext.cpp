/*
 * Checks the text tile: its defaults, the lower limit on its text size, which changes count as
 * edits, how JSON of different versions is read, and what an undone delete brings back. The
 * program is started once for all cases, while each test function and data row gets its own
 * dashboard. Tiles mostly come from addTile(), which sets the starting state through JSON and then
 * clears the history, so the record counts cover only what a case does itself.
 */
#include "../dashboardtestsupport.h"

#include "app/dashboard/tiletext.h"

#include <QSignalSpy>
#include <QTest>

using namespace zel;

class tst_TileText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_program.start(); }
    void cleanupTestCase() { m_program.stop(); }
    void init() { m_dashboard = m_program.dashboard(); }
    // Runs after each case and so before cleanupTestCase(), which means no dashboard outlives the
    // running program.
    void cleanup() { m_dashboard.reset(); }

    void defaults();
    void textSize_data();
    void textSize();
    void alignmentsAreNoEdits();
    void reader_data();
    void reader();
    void alignmentRoundTrip();
    void undoOfDeleteRestoresTheLabel();

private:
    TileText *addTile(const QJsonObject &keys = {})
    {
        auto *tile = qobject_cast<TileText *>(
                m_dashboard->createTile(dashtest::tileJson(QStringLiteral("TileText"), keys)));
        m_dashboard->history()->clear();
        return tile;
    }

    dashtest::Program m_program;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_TileText::defaults()
{
    // Built directly, without a dashboard or JSON, so these values come from the constructor
    // alone.
    TileText tile(nullptr, nullptr, m_program.s.context);
    QCOMPARE(tile.text(), QStringLiteral("Label"));
    QCOMPARE(tile.color(), QStringLiteral("Regular Text"));
    QVERIFY(tile.fontFamily().isEmpty());
    QVERIFY(!tile.relativeTextSize());
    QCOMPARE(tile.textSize(), 14);
    QVERIFY(!tile.bold());
    QCOMPARE(int(tile.horizontalAlignment()), int(Qt::AlignLeft));
    QCOMPARE(int(tile.verticalAlignment()), int(Qt::AlignTop));
    // The tile's enumeration must share its numbers with Qt's alignment flags; the integer casts
    // allow the two different types to be compared.
    QCOMPARE(int(TileText::AlignHCenter), int(Qt::AlignHCenter));
    QCOMPARE(int(TileText::AlignJustify), int(Qt::AlignJustify));
    QCOMPARE(int(TileText::AlignBottom), int(Qt::AlignBottom));
    QCOMPARE(int(TileText::AlignVCenter), int(Qt::AlignVCenter));
    QVERIFY(!tile.hasTitlebar());
    JsonContext context(m_program.s.objectFactoryRegistry);
    QCOMPARE(context.jsonType(&tile), QStringLiteral("TileText"));
}

void tst_TileText::textSize_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("emitted");

    // 14 and 2 differ, so the change goes ahead, is raised to 8 and signals once.
    QTest::newRow("2 raised to 8") << 14 << 2 << 8 << 1;
    QTest::newRow("20") << 14 << 20 << 20 << 1;
    // Equal values stop at the comparison: no signal and no record.
    QTest::newRow("8 at 8") << 8 << 8 << 8 << 0;
    // The floor comes after the comparison: 5 at 8 is a change from 8 to 8.
    QTest::newRow("5 at 8") << 8 << 5 << 8 << 1;
}

void tst_TileText::textSize()
{
    QFETCH(int, start);
    QFETCH(int, value);
    QFETCH(int, size);
    QFETCH(int, emitted);

    TileText *tile = addTile({ { "textSize", start } });
    QSignalSpy spy(tile, &TileText::textSizeChanged);
    tile->setTextSize(value);
    QCOMPARE(tile->textSize(), size);
    QCOMPARE(spy.count(), emitted);
    // The same expected number serves for signals and history records, so every announced size
    // change must also be one edit, including the one from 8 to 8.
    QCOMPARE(m_dashboard->history()->records().size(), emitted);
}

void tst_TileText::alignmentsAreNoEdits()
{
    TileText *tile = addTile();
    QSignalSpy spy(tile, &TileText::horizontalAlignmentChanged);
    QVERIFY(tile->setProperty("horizontalAlignment", int(TileText::AlignRight)));
    QVERIFY(tile->setProperty("verticalAlignment", int(TileText::AlignBottom)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(tile->verticalAlignment(), TileText::AlignBottom);
    QCOMPARE(m_dashboard->history()->records().size(), 0);
    // A text change does leave a record, which shows that the history was recording while the
    // alignments added nothing to it.
    tile->setText(QStringLiteral("Feed"));
    QCOMPARE(m_dashboard->history()->records().size(), 1);
}

void tst_TileText::reader_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("fontFamily");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("textSize");

    // The label starts with colour "Button", font "Arial", not bold, size 12.
    QTest::newRow("empty object") << QJsonObject() << 11 << "#000000" << "Arial" << false << 12;
    QTest::newRow("colour not a string") << QJsonObject { { "color", 5 } } << 11 << "#000000"
                                         << "Arial" << false << 12;
    // The floor holds for the reader as well: 2 becomes 8.
    QTest::newRow("colour") << QJsonObject { { "color", "Highlight" }, { "textSize", 2 } } << 11
                            << "Highlight" << "Arial" << false << 8;
    // Below version 10 the font keys in the JSON are passed over: "Courier" and false are given,
    // but the fixed family and bold come out. The colour is still read.
    QTest::newRow("version 9")
            << QJsonObject { { "color", "#ffffff" }, { "fontFamily", "Courier" },
                             { "bold", false } }
            << 9 << "#ffffff" << "Bahnschrift SemiBold" << true << 12;
    // From version 10 the same two keys are taken as written.
    QTest::newRow("version 10")
            << QJsonObject { { "fontFamily", "Courier" }, { "bold", true } } << 10 << "#000000"
            << "Courier" << true << 12;
}

void tst_TileText::reader()
{
    QFETCH(QJsonObject, json);
    QFETCH(int, version);
    QFETCH(QString, color);
    QFETCH(QString, fontFamily);
    QFETCH(bool, bold);
    QFETCH(int, textSize);

    TileText *tile = addTile({ { "color", "Button" }, { "fontFamily", "Arial" },
                               { "textSize", 12 }, { "text", "Feed" } });
    JsonContext context(m_program.s.objectFactoryRegistry);
    // The version belongs to the context and must be set before fromJson(), which chooses its
    // treatment of the font by it.
    context.setJsonVersion(version);
    tile->fromJson(json, &context);
    QCOMPARE(tile->color(), color);
    QCOMPARE(tile->fontFamily(), fontFamily);
    QCOMPARE(tile->bold(), bold);
    QCOMPARE(tile->textSize(), textSize);
    // No row has a "text" key, so the label must survive each read.
    QCOMPARE(tile->text(), QStringLiteral("Feed"));
}

void tst_TileText::alignmentRoundTrip()
{
    TileText *tile = addTile({ { "horizontalAlignment", 4 }, { "verticalAlignment", 128 } });
    QCOMPARE(tile->horizontalAlignment(), TileText::AlignHCenter);
    QCOMPARE(tile->verticalAlignment(), TileText::AlignVCenter);
    JsonContext context(m_program.s.objectFactoryRegistry);
    QJsonObject json = context.toJson(tile).toObject();
    QCOMPARE(json.value("horizontalAlignment"), QJsonValue(4));
    QCOMPARE(json.value("verticalAlignment"), QJsonValue(128));
    // No key of the enumeration: kept as given.
    tile->fromJson(QJsonObject { { "horizontalAlignment", 3 }, { "verticalAlignment", "64" } },
                   &context);
    QCOMPARE(int(tile->horizontalAlignment()), 3);
    QCOMPARE(tile->verticalAlignment(), TileText::AlignVCenter);
    QCOMPARE(context.toJson(tile).toObject().value("horizontalAlignment"), QJsonValue(3));
}

void tst_TileText::undoOfDeleteRestoresTheLabel()
{
    // All values arrive through JSON, and 2 and 64 are AlignRight and AlignBottom. The history is
    // empty afterwards, so the rewind below has only the deletion to undo.
    TileText *tile = addTile({ { "text", "Reactor" }, { "color", "#abcdef" },
                               { "horizontalAlignment", 2 }, { "verticalAlignment", 64 },
                               { "bold", true }, { "textSize", 30 } });
    tile->setSelected(true);
    m_dashboard->deleteSelection();
    m_dashboard->history()->rewindCluster();
    auto *back = qobject_cast<TileText *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->text(), QStringLiteral("Reactor"));
    QCOMPARE(back->color(), QStringLiteral("#abcdef"));
    QCOMPARE(back->horizontalAlignment(), TileText::AlignRight);
    QCOMPARE(back->verticalAlignment(), TileText::AlignBottom);
    QVERIFY(back->bold());
    QCOMPARE(back->textSize(), 30);
}

QTEST_MAIN(tst_TileText)
#include "tst_tiletext.moc"
