/*
 * Checks the contract between an audit log and its generic log interface, using the in-memory log
 * as the implementation. The cases cover casting by interface name, reading rows through the base
 * interface, and the entries a log has in a name registry while it is named, renamed and deleted.
 * Each test builds its own log and registry, so the order of the tests does not matter.
 */
#include "../accountstestsupport.h"

#include "zel/serialize/nameregistry.h"
#include "zel/utils/logmodel.h"

#include <QDateTime>
#include <QTest>

using namespace ztest;

class tst_AuditLogInterfaces : public QObject
{
    Q_OBJECT

private slots:
    void castNames();
    void readsGiveRowsOrAnError();
    void withoutANameRegistryNothingIsListed();
    void listedUnderItsNameInBothCategories();
};

void tst_AuditLogInterfaces::castNames()
{
    FixedSystemId systemId;
    RecordingAuditLog log(nullptr, &systemId, nullptr);
    // Going through QObject makes the casts depend on the runtime meta-object information instead
    // of the static type.
    QObject *object = &log;
    // Interface names have to be found with both separators, "::" and ".".
    for (const char *name : { "AuditLogProvider", "zel::JsonSerializable", "zel.JsonSerializable",
                              "zel::LogModel", "zel.LogModel" })
        QVERIFY2(object->qt_metacast(name), name);
    zel::LogModel *model = qobject_cast<zel::LogModel *>(object);
    // The cast must arrive at the same subobject as the compiler's own conversion, not just at
    // something other than null.
    QCOMPARE(model, static_cast<zel::LogModel *>(&log));
    QCOMPARE(log.systemIdProvider(), &systemId);

    QObject plain;
    QVERIFY(!qobject_cast<zel::LogModel *>(&plain));
}

void tst_AuditLogInterfaces::readsGiveRowsOrAnError()
{
    FixedSystemId systemId;
    RecordingAuditLog log(nullptr, &systemId, nullptr);
    log.log(1.7e9, "alice", "host", "first");
    log.log(1.7e9 + 1, "bob", "host", "second");
    // An entry without a user name still counts and gets id 3.
    log.log(1.7e9 + 2, "", "host", "third");
    zel::LogModel *model = &log;

    // Of 3 entries the last 2 are ids 2 and 3, oldest first, so rows[0] is bob's entry and rows[1]
    // the one without a user.
    const zel::LogReadResult last = model->browseLast(2).result();
    QVERIFY(std::holds_alternative<zel::LogRows>(last));
    const zel::LogRows rows = std::get<zel::LogRows>(last);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].size(), 5);
    QCOMPARE(rows[0][0].value<qint64>(), 2);
    QCOMPARE(rows[0][1].toDateTime(), QDateTime::fromSecsSinceEpoch(1700000001, Qt::UTC));
    QCOMPARE(rows[0][2].toString(), QStringLiteral("test-system"));
    QCOMPARE(rows[0][3].toString(), QStringLiteral("bob"));
    QCOMPARE(rows[1][4].toString(), QStringLiteral("third"));
    // The upper id is exclusive: 1 to 2 covers entry 1 alone.
    QCOMPARE(std::get<zel::LogRows>(model->browse(1, 2).result()).size(), 1);

    // The same result type carries an error text instead.
    const zel::LogReadResult failed = QStringLiteral("DB connection not open");
    QVERIFY(std::holds_alternative<QString>(failed));
}

void tst_AuditLogInterfaces::withoutANameRegistryNothingIsListed()
{
    FixedSystemId systemId;
    zel::NameRegistry registry;
    RecordingAuditLog log(nullptr, &systemId, nullptr);
    log.setObjectName("audit");
    // The registry exists but the log was not given it, so naming the log must leave both
    // categories without it.
    QVERIFY(!registry.lookup("zel::LogModel", "audit"));
    QVERIFY(!registry.lookup("AuditLogProvider", "audit"));
}

void tst_AuditLogInterfaces::listedUnderItsNameInBothCategories()
{
    FixedSystemId systemId;
    zel::NameRegistry registry;
    // Created on the heap so that the test can delete it while the registry is still there to be
    // asked.
    auto *log = new RecordingAuditLog(nullptr, &systemId, &registry);
    // Named later, as JSON reading does.
    log->setObjectName("audit");
    QCOMPARE(registry.lookup("zel::LogModel", "audit"), log);
    QCOMPARE(registry.lookup("AuditLogProvider", "audit"), log);
    QVERIFY(registry.map()->contains("zel::LogModel"));
    QVERIFY(registry.map()->contains("AuditLogProvider"));

    // Renaming has to move the entry: the old name stops resolving and the new one works in both
    // categories.
    log->setObjectName("renamed");
    QVERIFY(!registry.lookup("zel::LogModel", "audit"));
    QCOMPARE(registry.lookup("zel::LogModel", "renamed"), log);
    QCOMPARE(registry.lookup("AuditLogProvider", "renamed"), log);
    // Deletion must remove both entries, or lookups would return a dangling pointer.
    delete log;
    QVERIFY(!registry.lookup("zel::LogModel", "renamed"));
    QVERIFY(!registry.lookup("AuditLogProvider", "renamed"));
}

QTEST_MAIN(tst_AuditLogInterfaces)
#include "tst_auditlog_interfaces.moc"
