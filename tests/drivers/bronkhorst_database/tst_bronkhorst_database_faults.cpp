/*
 * Runs the catalogue's static queries first with its resource table gone and then with a small
 * damaged one in its place. The setup unregisters the embedded table, so that the first case sees
 * every lookup fail softly with a warning and an empty result. The second case registers a
 * replacement resource, and the next query loads it and reports the rows and names it could not
 * use. This works in one process because a failed load is not kept, while a successful one is. The
 * cleanup puts the embedded table back.
 */
#include "zel/drivers/bronkhorst/bronkhorstdatabase.h"

#include <QResource>
#include <QtTest/QtTest>

// The registration functions of the table that zel_drivers embeds.
int qInitResources_zel_drivers_bronkhorst();
int qCleanupResources_zel_drivers_bronkhorst();

using zel::BhtRecord;
using zel::BronkhorstDatabase;

namespace {

// The trailing .+ demands some reason after the path, whatever its wording on the platform.
const QRegularExpression CannotOpen(
    QStringLiteral("^Couldn't open BHT database :/zel/drivers/bronkhorst/allparameters.csv: .+"));

} // namespace

// The catalogue before and instead of its embedded table. The catalogue is loaded once per
// process, so the cases run in order: no table at all, then a damaged one.
class tst_BronkhorstDatabaseFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void missingTable();
    void shortRowsAndMissingNames();
};

void tst_BronkhorstDatabaseFaults::initTestCase()
{
    // Dropping the resource must come before the first query, since a table that has loaded once
    // would answer all later ones. The check below stops the run if the file is still visible.
    qCleanupResources_zel_drivers_bronkhorst();
    QVERIFY(!QFile::exists(QStringLiteral(":/zel/drivers/bronkhorst/allparameters.csv")));
}

void tst_BronkhorstDatabaseFaults::cleanupTestCase()
{
    QResource::unregisterResource(QStringLiteral(SHORT_ROWS_RCC));
    qInitResources_zel_drivers_bronkhorst();
}

void tst_BronkhorstDatabaseFaults::missingTable()
{
    // Every query tries again, and warns again.
    QTest::ignoreMessage(QtWarningMsg, CannotOpen);
    QCOMPARE(BronkhorstDatabase::count(), 0);
    QTest::ignoreMessage(QtWarningMsg, CannotOpen);
    QCOMPARE(BronkhorstDatabase::firstParamId(), 0);
    QTest::ignoreMessage(QtWarningMsg, CannotOpen);
    QCOMPARE(BronkhorstDatabase::lastParamId(), 0);
    QTest::ignoreMessage(QtWarningMsg, CannotOpen);
    QCOMPARE(BronkhorstDatabase::nextParamId(1), 0);
    QTest::ignoreMessage(QtWarningMsg, CannotOpen);
    QVERIFY(BronkhorstDatabase::paramKeys().isEmpty());
    QTest::ignoreMessage(QtWarningMsg, CannotOpen);
    QVERIFY(BronkhorstDatabase::records().isEmpty());
    QTest::ignoreMessage(QtWarningMsg, CannotOpen);
    QTest::ignoreMessage(QtWarningMsg, "BronkhorstDatabase::find(): 205 not found");
    // The reference is kept for its address: a miss returns one shared empty record with paramId
    // 0, and the lookup by name below must return that same object.
    const BhtRecord &miss = BronkhorstDatabase::find(205);
    QCOMPARE(miss.paramId, 0);
    QTest::ignoreMessage(QtWarningMsg, CannotOpen);
    QCOMPARE(&BronkhorstDatabase::find(QStringLiteral("OP_FMEASURE")), &miss);
    QTest::ignoreMessage(QtWarningMsg, CannotOpen);
    QTest::ignoreMessage(QtWarningMsg, "BronkhorstDatabase::findByProcFbNr(): 1/0 not found");
    QCOMPARE(BronkhorstDatabase::findByProcFbNr(1, 0).paramId, 0);
    // The control-mode texts need no table.
    QCOMPARE(BronkhorstDatabase::controlModeList().size(), 23);
}

void tst_BronkhorstDatabaseFaults::shortRowsAndMissingNames()
{
    QVERIFY(QResource::registerResource(QStringLiteral(SHORT_ROWS_RCC)));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^BronkhorstDatabase: skipping line 3 "
                                                           ".*: 10 cells instead of 22$")));
    for (int id :
         { 1,   2,   3,   4,   5,   7,   10,  11,  12,  21,  22,  23,  24,  25,  28,  50,  51,  55,
           56,  57,  58,  72,  73,  74,  86,  90,  91,  92,  93,  105, 114, 115, 116, 117, 118, 120,
           121, 122, 123, 124, 126, 127, 128, 129, 130, 139, 141, 142, 156, 157, 158, 165, 167, 168,
           169, 175, 176, 182, 183, 205, 206, 247, 248, 254, 270, 274, 275, 301, 329, 432 }) {
        // 205 is the one id in the list that the damaged table does contain. An expected message
        // that fails to arrive fails the case, so the list also proves that each of the others is
        // reported.
        if (id != 205)
            QTest::ignoreMessage(
                QtWarningMsg,
                qPrintable(
                    QStringLiteral("BronkhorstDatabase: Couldn't annotate external parameter %1")
                        .arg(id)));
    }
    // Rows 8, 205 and 999, the two added records and the copies of 8 and 205.
    QCOMPARE(BronkhorstDatabase::count(), 9);
    // Five keys for nine records: 8, its two copies and 999 have no key, yet they count and can be
    // found by id.
    QCOMPARE(BronkhorstDatabase::paramKeys(),
             QStringList({ "OP_FMEASURE", "P1_OP_FMEASURE", "P2_OP_FMEASURE", "X_IDENTSTR",
                           "X_MODULEID" }));
    QCOMPARE(BronkhorstDatabase::firstParamId(), 8);
    // The highest id is a copy: 2000 for the second channel plus 205.
    QCOMPARE(BronkhorstDatabase::lastParamId(), 2205);
    QCOMPARE(BronkhorstDatabase::find(999).longName, QStringLiteral("Spare"));
    // The unit names a record this table lacks: the copy keeps the name unchanged.
    QCOMPARE(BronkhorstDatabase::find(QStringLiteral("P1_OP_FMEASURE")).unit,
             QStringLiteral("OP_CAP_UNIT"));
    QTest::ignoreMessage(QtWarningMsg, "BronkhorstDatabase::find(): 12 not found");
    QCOMPARE(BronkhorstDatabase::find(12).paramId, 0);
}

QTEST_GUILESS_MAIN(tst_BronkhorstDatabaseFaults)
#include "tst_bronkhorst_database_faults.moc"
