/*
 * Checks how a handle table gives out numbers for QObject pointers, resolves them, and forgets
 * them after removal or clearing. The small tests follow a few handles by exact value, counting
 * from 1, with 0 standing for no object. The data-driven test pushes hundreds of thousands of
 * handles through one table and watches that its storage follows the live count, not the number
 * ever issued. Each test builds its own table, so numbering starts afresh and the tests can run in
 * any order.
 */
#include "zel/core/io/handletable.h"

#include <QObject>
#include <QTest>

#include <deque>
#include <memory>
#include <vector>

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
    void memoryFollowsLiveHandles_data();
    void memoryFollowsLiveHandles();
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
    // The table is empty at this point, which is the tempting moment to restart numbering; the
    // next handle must still be 3.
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
    // Handle h was freed too, yet the count is 1, so freed() is no running total of removals. In
    // the dump test handle 1 stays live and the count after one removal is 2.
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
    // Expected messages must be registered before dump() runs, and QTest fails the test if one of
    // them never arrives.
    QTest::ignoreMessage(QtInfoMsg, "== HandleTable Dump ==");
    // A pattern is needed because the object's address differs from run to run.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\t 1 QObject\\(0x[0-9a-f]+, name = alpha\\)$"));
    QTest::ignoreMessage(QtInfoMsg, "== Summary ==");
    QTest::ignoreMessage(QtInfoMsg, "\tAllocated: 1");
    QTest::ignoreMessage(QtInfoMsg, "\tFreed: 2");
    QTest::failOnWarning(QRegularExpression(".*"));
    table.dump();
}

void tst_HandleTable::memoryFollowsLiveHandles_data()
{
    // The final checks need at least one kept object, an overlap of at least 1, and more cycles
    // than overlap.
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("overlap");
    QTest::addColumn<int>("cycles");
    // One object that stays while others come and go one at a time.
    QTest::newRow("one kept, one at a time") << 1 << 1 << 1000000;
    // Each new object is made before the last one goes, so freed handles pile up between
    // live ones instead of at the end.
    QTest::newRow("a thousand kept, rolling pairs") << 1000 << 2 << 300000;
    QTest::newRow("a thousand kept, fifty rolling") << 1000 << 50 << 300000;
}

void tst_HandleTable::memoryFollowsLiveHandles()
{
    QFETCH(int, kept);
    QFETCH(int, overlap);
    QFETCH(int, cycles);

    HandleTable table;
    std::vector<std::unique_ptr<QObject>> keptObjects;
    std::vector<HandleTable::Handle> keptHandles;
    for (int i = 0; i < kept; ++i) {
        // The vector may reallocate as it grows, but that moves only the unique_ptrs, so the raw
        // pointers held by the table stay valid.
        keptObjects.push_back(std::make_unique<QObject>());
        keptHandles.push_back(table.add(keptObjects.back().get()));
    }
    // One object is registered again and again, so with an overlap of 50 it holds up to 50 handles
    // at once, each distinct.
    QObject transient;
    std::deque<HandleTable::Handle> rolling;
    quint64 highest = keptHandles.back();
    quint64 maxFreed = 0;
    quint64 maxCapacity = 0;

    for (int cycle = 0; cycle < cycles; ++cycle) {
        const HandleTable::Handle h = table.add(&transient);
        // Never one seen before, whatever was freed.
        if (h <= highest)
            QFAIL(qPrintable(QStringLiteral("handle %1 given after %2").arg(h).arg(highest)));
        highest = h;
        rolling.push_back(h);
        // Removal starts once the window is full, then each cycle adds one handle and drops the
        // oldest. With an overlap of 1 the handle just added goes in the same cycle.
        if (rolling.size() < size_t(overlap))
            continue;
        const HandleTable::Handle gone = rolling.front();
        rolling.pop_front();
        table.remove(gone);
        if (table.at(gone) != nullptr)
            QFAIL(qPrintable(QStringLiteral("freed handle %1 still resolves").arg(gone)));
        // Peaks are taken in every removing cycle, since a final reading could miss growth that
        // was later compacted away.
        maxFreed = std::max<quint64>(maxFreed, table.freed());
        maxCapacity = std::max(maxCapacity, table.slotCapacity());
    }

    const quint64 live = table.allocated();
    // The last cycle ends just after a removal, leaving overlap - 1 rolling handles: 1000 kept
    // with an overlap of 50 gives 1049.
    QCOMPARE(live, quint64(kept + overlap - 1));
    // The bounds scale with live handles: for 1049 live, at most 2198 freed and 17296 slots,
    // against 300000 cycles.
    QVERIFY2(maxFreed <= 2 * live + 100, qPrintable(QString::number(maxFreed)));
    QVERIFY2(maxCapacity <= 16 * live + 512, qPrintable(QString::number(maxCapacity)));
    for (int i = 0; i < kept; ++i)
        QCOMPARE(table.at(keptHandles[size_t(i)]), keptObjects[size_t(i)].get());
    for (HandleTable::Handle h : rolling)
        QCOMPARE(table.at(h), &transient);
    // The last cycle removed highest - overlap + 1, so this handle went one cycle earlier.
    QCOMPARE(table.at(HandleTable::Handle(highest - overlap)), nullptr);
    QCOMPARE(table.endHandle(), highest + 1);

    // Every live handle is visited once; old survivors and recent ones alike leave cleanly.
    quint64 visited = 0;
    table.forEach([&visited](HandleTable::Handle, QObject *) { ++visited; });
    QCOMPARE(visited, live);
    for (HandleTable::Handle h : keptHandles)
        table.remove(h);
    for (HandleTable::Handle h : rolling)
        table.remove(h);
    QCOMPARE(table.allocated(), 0u);
    QCOMPARE(table.at(keptHandles.front()), nullptr);
    // Emptying the table must also give back the room used for a thousand kept objects, without
    // resetting the numbering checked next.
    QVERIFY(table.slotCapacity() <= 512);
    QCOMPARE(quint64(table.add(&transient)), highest + 1);
}

QTEST_GUILESS_MAIN(tst_HandleTable)
#include "tst_handletable.moc"
