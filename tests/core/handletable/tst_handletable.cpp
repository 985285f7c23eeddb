#include "zel/core/io/handletable.h"

#include <QObject>
#include <QTest>

using zel::HandleTable;

class tst_HandleTable : public QObject
{
    Q_OBJECT

private slots:
    void handlesIncreaseAndFreedOnesReadNull();
    void handlesAreNeverReusedWithinTheRun();
    void nullAndUnknownHandles();
    void clearForgetsObjectsButKeepsCounting();
    void dumpListsLiveHandlesAndCounts();
};

void tst_HandleTable::handlesIncreaseAndFreedOnesReadNull()
{
    HandleTable table;
    QObject a, b, c, d;
    QCOMPARE(table.add(&a), 1u);
    QCOMPARE(table.add(&b), 2u);
    QCOMPARE(table.add(&c), 3u);
    table.remove(2);
    QCOMPARE(table.at(2), nullptr);
    QVERIFY(!table.contains(2));
    QCOMPARE(table.add(&d), 4u);
    QCOMPARE(table.at(1), &a);
    QCOMPARE(table.at(3), &c);
    QCOMPARE(table.at(4), &d);
    QCOMPARE(table.allocated(), 3u);
    QCOMPARE(table.freed(), 2u); // handle 2 and the reserved handle 0
}

void tst_HandleTable::handlesAreNeverReusedWithinTheRun()
{
    HandleTable table;
    QObject a, b;
    const auto ha = table.add(&a);
    const auto hb = table.add(&b);
    table.remove(ha);
    table.remove(hb);
    QCOMPARE(table.allocated(), 0u);
    // A stale handle of a script must never reach a new object.
    const auto next = table.add(&a);
    QCOMPARE(next, 3u);
    QCOMPARE(table.at(ha), nullptr);
    QCOMPARE(table.at(hb), nullptr);
    QCOMPARE(table.at(next), &a);
}

void tst_HandleTable::nullAndUnknownHandles()
{
    HandleTable table;
    QObject a;
    QCOMPARE(table.add(nullptr), 0u);
    QCOMPARE(table.at(0), nullptr);
    QCOMPARE(table.at(1), nullptr);
    QCOMPARE(table.at(0xFFFFFFFFu), nullptr);
    const auto h = table.add(&a);
    table.remove(0);
    table.remove(77);
    table.remove(h);
    table.remove(h); // already freed: ignored
    QCOMPARE(table.allocated(), 0u);
    QCOMPARE(table.freed(), 1u);
}

void tst_HandleTable::clearForgetsObjectsButKeepsCounting()
{
    HandleTable table;
    QObject a, b;
    table.add(&a);
    table.add(&b);
    table.clear();
    QCOMPARE(table.at(1), nullptr);
    QCOMPARE(table.at(2), nullptr);
    QCOMPARE(table.allocated(), 0u);
    QCOMPARE(table.add(&a), 3u);
}

void tst_HandleTable::dumpListsLiveHandlesAndCounts()
{
    HandleTable table;
    QObject a, b;
    a.setObjectName("alpha");
    table.add(&a);
    table.remove(table.add(&b));
    QTest::ignoreMessage(QtInfoMsg, "== HandleTable Dump ==");
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\t 1 QObject\\(0x[0-9a-f]+, name = alpha\\)$"));
    QTest::ignoreMessage(QtInfoMsg, "== Summary ==");
    QTest::ignoreMessage(QtInfoMsg, "\tAllocated: 1");
    QTest::ignoreMessage(QtInfoMsg, "\tFreed: 2");
    QTest::failOnWarning(QRegularExpression(".*"));
    table.dump();
}

QTEST_GUILESS_MAIN(tst_HandleTable)
#include "tst_handletable.moc"
