/*
 * Tests a list model of QObject pointers: rows, signals, use counts, the watch on destroyed and
 * deletion by an owning list. init connects loggers to the model's signals, so a test clears
 * m_log, performs a step and compares the whole sequence of lines, which fixes the order of
 * signals as well as their number. Members are made in a pool that parents them until an owning
 * list takes them over, and their names are kept by address so that a deleted member can still be
 * named. A warning that was not announced fails the test.
 */
#include "zel/serialize/namedobject.h"
#include "zel/serialize/objectlistmodel.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using zel::ObjectListModel;

namespace {

// A member that can report how many receivers its `destroyed` signal has.
class Item : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // receivers() is protected in QObject, so the count needs a subclass. It counts connections
    // from any source, the tests' own included.
    int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject *))); }
};

// A member that keeps its name through the NamedObject interface, not objectName.
class Named : public QObject, public zel::NamedObject
{
    Q_OBJECT
    Q_INTERFACES(zel::NamedObject)

public:
    explicit Named(const QString &name, QObject *parent = nullptr)
        : QObject(parent)
        , m_name(name)
    {
        // The two names differ so that a check can tell which of them was read.
        setObjectName(QStringLiteral("objectName-of-") + name);
    }
    QString name() const override { return m_name; }

private:
    QString m_name;
};

// A member of no class of its own: its meta-object is QObject's.
class Plain : public QObject
{
public:
    using QObject::QObject;
    int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject *))); }
};

// A member whose class has signals of its own before `destroyed` is reached in its meta-object,
// and a second base: the watch must find QObject's signal in any class.
class Busy : public QObject, public zel::NamedObject
{
    Q_OBJECT
    Q_INTERFACES(zel::NamedObject)

public:
    using QObject::QObject;
    QString name() const override { return objectName(); }
    int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject *))); }

signals:
    void first();
    void second(int);
    void third(const QString &);
};

// A list class of its own with slots ahead of the base's: the watch's slot must still be the
// base's handler.
class DerivedList : public ObjectListModel
{
    Q_OBJECT

public:
    using ObjectListModel::ObjectListModel;
    // Counts calls to either slot below; it has to stay 0, since a watch bound to a slot by a
    // wrong index would land in one of them.
    int calls = 0;

public slots:
    void ownSlot(QObject *) { ++calls; }
    void anotherSlot() { ++calls; }
};

// Records the child events the objects it filters receive, in order.
class ChildEvents : public QObject
{
public:
    // Pointers are only compared, not followed: a ChildRemoved can be about an object that is
    // being destroyed.
    struct Seen
    {
        QObject *receiver;
        QEvent::Type type;
        QObject *child;
        bool operator==(const Seen &) const = default;
    };
    QList<Seen> seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
            seen.append({ watched, event->type(), static_cast<QChildEvent *>(event)->child() });
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Each test function and each data row runs between init and cleanup and so gets a fresh model,
// pool and log.
class tst_ObjectListModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultsAndProperties();
    void insertAtIndex_data();
    void insertAtIndex();
    void insertSignals();
    void removeSignals();
    void repeatedObjectSharesOneConnection();
    void unwatchedRowsCountWithoutAConnection_data();
    void unwatchedRowsCountWithoutAConnection();
    void manyMembersKeepTheirCounts_data();
    void manyMembersKeepTheirCounts();
    void ownershipReparentsAndDeletes();
    void ownershipChangeAffectsOnlyLaterInsertions();
    void takeMovesBetweenOwningLists();
    void setReplacesWithoutDeleting();
    void setAllKeepsSharedObjects();
    void clearSignals();
    void move_data();
    void move();
    void accessors();
    void destroyedMember_data();
    void destroyedMember();
    void watchFiresInConnectionOrder_data();
    void watchFiresInConnectionOrder();
    void memberDeletedByAnotherMemberDuringClear();
    void destructorDeletesOwnedMembersOnce();
    void itemModelSide();
    void removalFindsTheRightEntryInAnyOrder_data();
    void removalFindsTheRightEntryInAnyOrder();
    void removeEveryTakesRunsFromTheBack_data();
    void removeEveryTakesRunsFromTheBack();
    void ownedMembersSendTheListNoChildEvents_data();
    void ownedMembersSendTheListNoChildEvents();
    void unwatchedRangeIsOneInsertion_data();
    void unwatchedRangeIsOneInsertion();

private:
    Item *item(const QString &name);
    QString label(QObject *o) const;
    QStringList order() const;

    // Parent of the members a test makes, so that whatever no list deletes is deleted with it.
    std::unique_ptr<QObject> m_pool;
    std::unique_ptr<ObjectListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Keyed by address and filled when a member is made; the entry outlives the object.
    QHash<QObject *, QString> m_labels;
    QStringList m_log;
};

// The member starts out as a child of the pool. Its label is stored as well as set as objectName,
// because a signal about a deleted member gives no more than its address.
Item *tst_ObjectListModel::item(const QString &name)
{
    auto *o = new Item(m_pool.get());
    o->setObjectName(name);
    m_labels.insert(o, name);
    return o;
}

QString tst_ObjectListModel::label(QObject *o) const
{
    // Looks the address up without following it, so it works for a deleted object. "?" marks an
    // object without a stored label.
    return o ? m_labels.value(o, QStringLiteral("?")) : QStringLiteral("null");
}

QStringList tst_ObjectListModel::order() const
{
    QStringList names;
    for (QObject *o : m_model->objects())
        names << label(o);
    return names;
}

void tst_ObjectListModel::init()
{
    // Set anew for every run, because the test framework drops the setting when a function ends.
    // From here a warning fails the test unless ignoreMessage announced it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    m_pool = std::make_unique<QObject>();
    m_model = std::make_unique<ObjectListModel>();
    // Checks the begin and end signals and the indexes on each change and reports an inconsistency
    // as a test failure.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_labels.clear();
    m_log.clear();

    ObjectListModel *model = m_model.get();
    auto rows = [this](const char *what) {
        return [this, what](const QModelIndex &, int first, int last) {
            m_log << QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(first).arg(last);
        };
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, rows("inserted"));
    connect(model, &QAbstractItemModel::rowsRemoved, this, rows("removed"));
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_log << "reset"; });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &tl, const QModelIndex &br, const QList<int> &roles) {
                // The roles are noted only when the list is not empty, so a plain "changed 0-0" in
                // an expected log also says that no role list was sent.
                m_log << QStringLiteral("changed %1-%2%3")
                             .arg(tl.row())
                             .arg(br.row())
                             .arg(roles.isEmpty() ? QString() : QStringLiteral(" roles"));
            });
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int start, int end, const QModelIndex &, int row) {
                // The target row is logged as rowsMoved gives it, counted before the row has left:
                // moving 0 to 2 is logged as 0-0>3.
                m_log << QStringLiteral("moved %1-%2>%3").arg(start).arg(end).arg(row);
            });
    // length() is read inside the slot, so the line shows that the new length is in force when the
    // signal comes.
    connect(model, &ObjectListModel::lengthChanged, this,
            [this, model] { m_log << QStringLiteral("length %1").arg(model->length()); });
    connect(model, &ObjectListModel::objectAdded, this,
            [this](QObject *o) { m_log << "objectAdded " + label(o); });
    connect(model, &ObjectListModel::objectRemoved, this,
            [this](QObject *o) { m_log << "objectRemoved " + label(o); });
}

void tst_ObjectListModel::cleanup()
{
    // The model has to go before the pool: it then lets go of its members while they still exist,
    // whereas rows without a watch would be left with addresses of deleted objects.
    m_tester.reset();
    m_model.reset();
    m_pool.reset();
}

void tst_ObjectListModel::defaultsAndProperties()
{
    ObjectListModel *model = m_model.get();
    QCOMPARE(model->length(), 0);
    QCOMPARE(model->jsonType(), QString());
    QCOMPARE(model->objectOwnership(), false);
    QCOMPARE(model->objectParent(), model);
    QCOMPARE(model->removeOnDestroy(), true);
    // Qt::UserRole is 256, so the model's only named role is the first one above it.
    QCOMPARE(model->roleNames(), (QHash<int, QByteArray> { { 257, "object" } }));
    QCOMPARE(int(ObjectListModel::ObjectRole), 257);

    QSignalSpy jsonType(model, &ObjectListModel::jsonTypeChanged);
    QSignalSpy ownership(model, &ObjectListModel::objectOwnershipChanged);
    QSignalSpy parent(model, &ObjectListModel::objectParentChanged);
    QSignalSpy removeOnDestroy(model, &ObjectListModel::removeOnDestroyChanged);
    // The second round sets the values already in place, so a count of 1 shows that an unchanged
    // value sends no signal.
    for (int round = 0; round < 2; ++round) {
        model->setJsonType(QStringLiteral("zel::Filter"));
        model->setObjectOwnership(true);
        model->setObjectParent(m_pool.get());
        model->setRemoveOnDestroy(false);
    }
    QCOMPARE(jsonType.size(), 1);
    QCOMPARE(ownership.size(), 1);
    QCOMPARE(parent.size(), 1);
    QCOMPARE(removeOnDestroy.size(), 1);
    QCOMPARE(model->property("jsonType").toString(), QStringLiteral("zel::Filter"));
    QCOMPARE(model->property("objectParent").value<QObject *>(), m_pool.get());
}

void tst_ObjectListModel::insertAtIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("warning");

    // Two rows exist before the insertion: 0 to 2 are valid, 2 being the append position, and 3
    // and -1 must change nothing.
    QTest::newRow("front") << 0 << QStringList { "x", "a", "b" } << QString();
    QTest::newRow("middle") << 1 << QStringList { "a", "x", "b" } << QString();
    QTest::newRow("at-length-appends") << 2 << QStringList { "a", "b", "x" } << QString();
    QTest::newRow("past-length") << 3 << QStringList { "a", "b" }
                                 << "zel::ObjectListModel::insert Index out of bounds 3";
    QTest::newRow("negative") << -1 << QStringList { "a", "b" }
                              << "zel::ObjectListModel::insert Index out of bounds -1";
}

void tst_ObjectListModel::insertAtIndex()
{
    QFETCH(int, index);
    QFETCH(QStringList, expected);
    QFETCH(QString, warning);

    m_model->append(item("a"));
    m_model->append(item("b"));
    Item *x = item("x");
    m_log.clear();
    // Announced before the call; this also fails the test if the warning never comes.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    m_model->insert(index, x);
    QCOMPARE(order(), expected);
    QCOMPARE(m_model->useCount(x), warning.isEmpty() ? 1 : 0);
    QCOMPARE(m_log.isEmpty(), !warning.isEmpty());
}

void tst_ObjectListModel::insertSignals()
{
    Item *a = item("a");
    m_model->append(a);
    QCOMPARE(m_log, (QStringList { "inserted 0-0", "objectAdded a", "length 1" }));

    m_log.clear();
    m_model->insert(0, nullptr);
    // A null entry is a row like any other for the length but is not reported as an added object.
    QCOMPARE(m_log, (QStringList { "inserted 0-0", "length 2" }));

    m_log.clear();
    Item *b = item("b");
    Item *c = item("c");
    m_model->appendAll({ b, nullptr, c });
    // appendAll announces its entries one by one, each with its own length, unlike the unwatched
    // range append, which is one insertion.
    QCOMPARE(m_log,
             (QStringList { "inserted 2-2", "objectAdded b", "length 3", "inserted 3-3", "length 4",
                            "inserted 4-4", "objectAdded c", "length 5" }));
    QCOMPARE(order(), (QStringList { "null", "a", "b", "null", "c" }));
}

void tst_ObjectListModel::removeSignals()
{
    Item *a = item("a");
    m_model->appendAll({ a, nullptr });
    m_log.clear();

    m_model->remove(1);
    // remove reports the departed entry even when it is null; clear, set and setAll stay silent
    // about nulls.
    QCOMPARE(m_log, (QStringList { "removed 1-1", "length 1", "objectRemoved null" }));

    m_log.clear();
    QTest::ignoreMessage(QtWarningMsg, "zel::ObjectListModel::removeImpl Index out of bounds 1");
    m_model->remove(1);
    QTest::ignoreMessage(QtWarningMsg, "zel::ObjectListModel::removeImpl Index out of bounds -1");
    m_model->remove(-1);
    QVERIFY(m_log.isEmpty());
    // Looking for an object that is not held is an ordinary miss: false, without a warning or a
    // signal.
    QCOMPARE(m_model->removeOne(item("absent")), false);
    QCOMPARE(m_model->take(item("absent2")), false);
    QVERIFY(m_log.isEmpty());

    QVERIFY(m_model->removeOne(a));
    QCOMPARE(m_log, (QStringList { "removed 0-0", "length 0", "objectRemoved a" }));
    QCOMPARE(m_model->useCount(a), 0);
    QCOMPARE(a->destroyedReceivers(), 0);
}

void tst_ObjectListModel::repeatedObjectSharesOneConnection()
{
    m_model->setObjectOwnership(true);
    QPointer<Item> a = item("a");
    Item *b = item("b");
    // The count follows the rows, while the connection is made once per object: two rows of a, one
    // receiver.
    m_model->appendAll({ a, b, a });
    QCOMPARE(m_model->useCount(a), 2);
    QCOMPARE(a->destroyedReceivers(), 1);

    // a still has the row behind b, so the owning list must neither delete it nor drop the watch.
    m_model->remove(0);
    QVERIFY(a);
    QCOMPARE(m_model->useCount(a), 1);
    QCOMPARE(a->destroyedReceivers(), 1);
    QCOMPARE(order(), (QStringList { "b", "a" }));

    m_model->remove(1);
    QVERIFY(!a); // the last entry left an owning list
    QCOMPARE(m_model->useCount(b), 1);
}

void tst_ObjectListModel::unwatchedRowsCountWithoutAConnection_data()
{
    // appends: "u" through appendUnwatched, "w" through append, "-" removes the first row.
    // receivers: the list's destroyed connections to the object after the steps.
    QTest::addColumn<QString>("appends");
    QTest::addColumn<int>("uses");
    QTest::addColumn<int>("receivers");
    QTest::newRow("unwatched") << "u" << 1 << 0;
    QTest::newRow("unwatched-twice") << "uu" << 2 << 0;
    QTest::newRow("unwatched-then-watched") << "uw" << 2 << 1;
    QTest::newRow("watched-then-unwatched") << "wu" << 2 << 1;
    // The watched row at the front leaves, yet the watch stays with the unwatched row that
    // remains: the connection belongs to the object, not to the row.
    QTest::newRow("watched-row-leaves") << "wu-" << 1 << 1;
    QTest::newRow("all-leave") << "uw--" << 0 << 0;
}

void tst_ObjectListModel::unwatchedRowsCountWithoutAConnection()
{
    QFETCH(QString, appends);
    QFETCH(int, uses);
    QFETCH(int, receivers);
    Item *a = item("a");
    for (const QChar step : appends) {
        if (step == QLatin1Char('u'))
            m_model->appendUnwatched(a);
        else if (step == QLatin1Char('w'))
            m_model->append(a);
        else
            m_model->remove(0);
    }
    QCOMPARE(m_model->useCount(a), uses);
    QCOMPARE(m_model->length(), uses);
    QCOMPARE(a->destroyedReceivers(), receivers);

    // A watched object takes every row with it, unwatched ones included; unwatched rows alone
    // are their adder's to take out.
    Item *b = item("b");
    m_model->append(b);
    delete a;
    // Worked through for "uw": one watch, so both rows of a go and only b is left, 1. For "uu": no
    // watch, both rows stay, 2 + 1 = 3.
    QCOMPARE(m_model->length(), (receivers ? 0 : uses) + 1);
    QCOMPARE(m_model->objects().last(), b);
    // The rows left hold the address of a deleted object, so they are taken out by row number
    // before cleanup; b, the last row, stays.
    if (!receivers) {
        while (m_model->length() > 1)
            m_model->remove(0);
    }
}

void tst_ObjectListModel::manyMembersKeepTheirCounts_data()
{
    // Enough members that the table of use counts grows several times and entries of
    // neighbouring members move when one leaves. copies: entries per member (1, or 1 to 3);
    // leave: "front", "back", "shuffled" removals, or "destroyed" (watched members deleted in
    // a shuffled order, the rest then removed from the front).
    QTest::addColumn<bool>("copies");
    QTest::addColumn<QString>("leave");
    QTest::newRow("once-front") << false << "front";
    QTest::newRow("once-back") << false << "back";
    QTest::newRow("once-shuffled") << false << "shuffled";
    QTest::newRow("repeated-front") << true << "front";
    QTest::newRow("repeated-shuffled") << true << "shuffled";
    QTest::newRow("repeated-destroyed") << true << "destroyed";
}

void tst_ObjectListModel::manyMembersKeepTheirCounts()
{
    QFETCH(bool, copies);
    QFETCH(QString, leave);
    constexpr int Members = 600;
    // A fixed seed makes a failing run repeat with the same sequence.
    QRandomGenerator random(89);
    QList<Item *> items;
    // uses and watched are the test's own tally, kept beside the model: entries per member, and
    // how many of its appends were watched since it last left the list.
    QHash<QObject *, int> uses;
    QHash<QObject *, int> watched;
    for (int i = 0; i < Members; ++i)
        items << item(QStringLiteral("m%1").arg(i));
    // Entries of one member are spread over the list, watched and unwatched mixed.
    QList<QPair<Item *, bool>> entries;
    for (Item *o : std::as_const(items)) {
        // bounded(3) gives 0, 1 or 2, so a member gets one to three entries, and below about two
        // thirds of the entries are watched.
        const int n = copies ? 1 + random.bounded(3) : 1;
        for (int k = 0; k < n; ++k)
            entries.append({ o, random.bounded(3) != 0 });
    }
    std::shuffle(entries.begin(), entries.end(), random);
    for (const auto &[o, watch] : std::as_const(entries)) {
        if (watch)
            m_model->append(o);
        else
            m_model->appendUnwatched(o);
        ++uses[o];
        watched[o] += watch ? 1 : 0;
    }
    // A failed QCOMPARE returns from this lambda only, so the test function has to ask
    // currentTestFailed() itself.
    const auto check = [&] {
        for (Item *o : std::as_const(items)) {
            // Looked up by address before anything is called on the object, which may be deleted
            // already.
            if (!uses.contains(o))
                continue; // deleted
            QCOMPARE(m_model->useCount(o), uses.value(o));
            // A member keeps its watch while it has any entry left once watched.
            QCOMPARE(o->destroyedReceivers(), uses.value(o) && watched.value(o) ? 1 : 0);
            QCOMPARE(m_model->objects().count(o), uses.value(o));
        }
    };
    check();
    if (QTest::currentTestFailed())
        return;

    const auto removeRow = [&](int row) {
        QObject *o = m_model->get(row);
        m_model->remove(row);
        // The tally of watches is cleared only with the last entry: losing a watched row while an
        // unwatched one remains keeps the connection.
        if (--uses[o] == 0)
            watched[o] = 0;
    };
    int steps = 0;
    if (leave == QLatin1String("destroyed")) {
        QList<Item *> order = items;
        std::shuffle(order.begin(), order.end(), random);
        for (Item *o : std::as_const(order)) {
            // Without a watch the list would not notice the deletion and would keep rows with a
            // dead address.
            if (!watched.value(o))
                continue;
            delete o; // takes every entry, unwatched ones too
            uses.remove(o);
            // Each check goes through the whole list once per member, so it is made on every
            // fiftieth step only.
            if (++steps % 50 == 0)
                check();
        }
        // The deleted members leave the list of items, so that later loops handle live objects.
        items.removeIf([&](Item *o) { return !uses.contains(o); });
        check();
    }
    while (m_model->length() > 0) {
        const int rows = m_model->length();
        // Row 0 stands for "front" and also for what "destroyed" leaves over.
        int row = 0;
        if (leave == QLatin1String("back"))
            row = rows - 1;
        else if (leave == QLatin1String("shuffled"))
            row = int(random.bounded(rows));
        removeRow(row);
        if (++steps % 50 == 0)
            check();
        if (QTest::currentTestFailed())
            return;
    }
    check();
    for (Item *o : std::as_const(items))
        QCOMPARE(m_model->useCount(o), 0);
}

void tst_ObjectListModel::ownershipReparentsAndDeletes()
{
    // Not owning: neither reparents nor deletes.
    QPointer<Item> a = item("a");
    m_model->append(a);
    QCOMPARE(a->parent(), m_pool.get());
    m_model->remove(0);
    QVERIFY(a);

    // Owning: each entering object is reparented (each time it enters); a removed one is deleted.
    m_model->setObjectOwnership(true);
    m_model->append(a);
    QCOMPARE(a->parent(), m_model.get());
    // Taken away from outside, to show that a second entry of an object already in the list
    // reparents it again.
    a->setParent(m_pool.get());
    m_model->insert(0, a);
    QCOMPARE(a->parent(), m_model.get());
    // The first removal leaves one entry, so a survives; the second takes the last one and deletes
    // it.
    QVERIFY(m_model->removeOne(a));
    QVERIFY(a);
    QVERIFY(m_model->removeOne(a));
    QVERIFY(!a);
}

void tst_ObjectListModel::ownershipChangeAffectsOnlyLaterInsertions()
{
    QObject otherParent;
    QPointer<Item> a = item("a");
    m_model->append(a);
    m_model->setObjectOwnership(true);
    QCOMPARE(a->parent(), m_pool.get()); // nothing reparented at the change

    // Both ownership and parent take effect when an object enters: b goes to the new parent, while
    // a, already in the list, stays where it was.
    m_model->setObjectParent(&otherParent);
    Item *b = item("b");
    m_model->append(b);
    QCOMPARE(b->parent(), &otherParent);
    QCOMPARE(a->parent(), m_pool.get());

    m_model->setObjectOwnership(false);
    // Whether to delete is decided by the setting at the time of removal, not the one under which
    // b entered.
    QVERIFY(m_model->removeOne(b)); // not owning any more: not deleted
    QCOMPARE(b->parent(), &otherParent);
    // Back to the pool, since otherParent is a local and would delete b on return.
    b->setParent(m_pool.get());
    QVERIFY(a);
}

void tst_ObjectListModel::takeMovesBetweenOwningLists()
{
    QObject otherParent;
    ObjectListModel other;
    other.setObjectOwnership(true);
    other.setObjectParent(&otherParent);
    QAbstractItemModelTester otherTester(&other);

    m_model->setObjectOwnership(true);
    QPointer<Item> a = item("a");
    m_model->append(a);
    m_log.clear();

    QVERIFY(m_model->take(a));
    QVERIFY(a);
    QCOMPARE(m_log, (QStringList { "removed 0-0", "length 0", "objectRemoved a" }));
    QCOMPARE(m_model->useCount(a), 0);
    QCOMPARE(a->destroyedReceivers(), 0);
    QCOMPARE(a->parent(), m_model.get()); // take does not reparent

    // Until this append a was out of the first list but still its QObject child; the owning second
    // list reparents it, and its clear then deletes it.
    other.append(a);
    QCOMPARE(a->parent(), &otherParent);
    other.clear();
    QVERIFY(!a);
}

void tst_ObjectListModel::setReplacesWithoutDeleting()
{
    m_model->setObjectOwnership(true);
    QPointer<Item> a = item("a");
    Item *b = item("b");
    m_model->appendAll({ a, nullptr });
    m_log.clear();

    m_model->set(0, a); // same entry: nothing
    QVERIFY(m_log.isEmpty());

    m_model->set(0, b);
    // dataChanged comes first, then the old object and the new one.
    QCOMPARE(m_log, (QStringList { "changed 0-0", "objectRemoved a", "objectAdded b" }));
    // Replacing an entry does not delete even in an owning list; whoever calls set decides what
    // becomes of the old object.
    QVERIFY(a);
    QCOMPARE(a->parent(), m_model.get()); // released, still a child of objectParent
    QCOMPARE(m_model->useCount(a), 0);
    QCOMPARE(a->destroyedReceivers(), 0);
    QCOMPARE(b->parent(), m_model.get());

    m_log.clear();
    m_model->set(1, b); // b now twice
    // The replaced entry was null, so only the arrival is reported; b now has two rows and still
    // one watch.
    QCOMPARE(m_log, (QStringList { "changed 1-1", "objectAdded b" }));
    QCOMPARE(m_model->useCount(b), 2);
    QCOMPARE(b->destroyedReceivers(), 1);

    m_log.clear();
    m_model->set(0, nullptr);
    // b is reported as removed although its other row remains: the signal is per row, not per
    // object.
    QCOMPARE(m_log, (QStringList { "changed 0-0", "objectRemoved b" }));
    QCOMPARE(m_model->useCount(b), 1);

    m_log.clear();
    QTest::ignoreMessage(QtWarningMsg, "zel::ObjectListModel::setImpl index out of range 2");
    m_model->set(2, a);
    QTest::ignoreMessage(QtWarningMsg, "zel::ObjectListModel::setImpl index out of range -1");
    m_model->set(-1, a);
    QVERIFY(m_log.isEmpty());
    QCOMPARE(order(), (QStringList { "null", "b" }));
    delete a;
}

void tst_ObjectListModel::setAllKeepsSharedObjects()
{
    m_model->setObjectOwnership(true);
    QPointer<Item> a = item("a");
    QPointer<Item> b = item("b");
    QPointer<Item> c = item("c");
    QPointer<Item> d = item("d");
    m_model->appendAll({ a, b, nullptr, c, a });
    m_log.clear();

    m_model->setAll({ c, d, nullptr, a });
    // Every old object is reported as removed and every new one as added, row by row, even a and
    // c, which stay; a had two rows and is removed twice. Nulls count for the length only.
    QCOMPARE(
        m_log,
        (QStringList { "reset", "length 4", "objectRemoved a", "objectRemoved b", "objectRemoved c",
                       "objectRemoved a", "objectAdded c", "objectAdded d", "objectAdded a" }));
    QVERIFY(a);
    QVERIFY(!b); // owned and not in the new list
    QVERIFY(c);
    QCOMPARE(order(), (QStringList { "c", "d", "null", "a" }));
    // a drops from two entries to one, and being reported as removed costs no member that stays
    // its watch or its parent.
    for (Item *o : { a.data(), c.data(), d.data() }) {
        QCOMPARE(m_model->useCount(o), 1);
        QCOMPARE(o->destroyedReceivers(), 1);
        QCOMPARE(o->parent(), m_model.get());
    }
}

void tst_ObjectListModel::clearSignals()
{
    m_model->clear();
    QVERIFY(m_log.isEmpty()); // empty list: nothing at all

    Item *a = item("a");
    m_model->appendAll({ a, nullptr, a });
    m_log.clear();
    m_model->clear();
    // One reset stands for all rows, then each non-null entry is reported, so a appears twice.
    QCOMPARE(m_log, (QStringList { "reset", "length 0", "objectRemoved a", "objectRemoved a" }));
    QCOMPARE(m_model->useCount(a), 0);
    QCOMPARE(a->destroyedReceivers(), 0);
    QCOMPARE(a->parent(), m_pool.get());
}

void tst_ObjectListModel::move_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("result"); // the rowsMoved line or the warning

    const QStringList unchanged { "a", "b", "c", "d" };
    // The "to" column is the row the object has afterwards; for moveUp and moveDown it is unused
    // and set to -1.
    QTest::newRow("2-to-0") << "move" << 2 << 0 << QStringList { "c", "a", "b", "d" }
                            << "moved 2-2>0";
    // Going down, rowsMoved names the row the object is put in front of, counted before the move:
    // a ends in row 2, the signal says 3.
    QTest::newRow("0-to-2") << "move" << 0 << 2 << QStringList { "b", "c", "a", "d" }
                            << "moved 0-0>3";
    QTest::newRow("0-to-3") << "move" << 0 << 3 << QStringList { "b", "c", "d", "a" }
                            << "moved 0-0>4";
    QTest::newRow("3-to-0") << "move" << 3 << 0 << QStringList { "d", "a", "b", "c" }
                            << "moved 3-3>0";
    QTest::newRow("up-2") << "moveUp" << 2 << -1 << QStringList { "a", "c", "b", "d" }
                          << "moved 2-2>1";
    QTest::newRow("down-1") << "moveDown" << 1 << -1 << QStringList { "a", "c", "b", "d" }
                            << "moved 1-1>3";
    QTest::newRow("no-op") << "move" << 1 << 1 << unchanged
                           << "zel::ObjectListModel::move No-op move";
    QTest::newRow("to-negative") << "move" << 0 << -1 << unchanged
                                 << "zel::ObjectListModel::move Index out of bounds (0) -1";
    // The warning shows the target even when the source is out of range.
    QTest::newRow("from-negative")
        << "move" << -2 << 1 << unchanged << "zel::ObjectListModel::move Index out of bounds (0) 1";
    QTest::newRow("up-first") << "moveUp" << 0 << -1 << unchanged
                              << "zel::ObjectListModel::move Index out of bounds (0) -1";
    // The upper-bound warning prints the target plus one: moving row 3 down aims at 4 and prints
    // 5, and from row 4 to 0 prints 1.
    QTest::newRow("down-last") << "moveDown" << 3 << -1 << unchanged
                               << "zel::ObjectListModel::move Index out of bounds (Capacity) 5";
    QTest::newRow("to-length") << "move" << 0 << 4 << unchanged
                               << "zel::ObjectListModel::move Index out of bounds (Capacity) 5";
    QTest::newRow("from-length") << "move" << 4 << 0 << unchanged
                                 << "zel::ObjectListModel::move Index out of bounds (Capacity) 1";
}

void tst_ObjectListModel::move()
{
    QFETCH(QString, op);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, expected);
    QFETCH(QString, result);

    Item *a = item("a");
    m_model->appendAll({ a, item("b"), item("c"), item("d") });
    m_model->append(a);
    m_model->remove(4); // a is used once, b…d once: counts must not change by moving
    m_log.clear();

    // The result column holds either the expected log line or the warning; the class name prefix
    // tells them apart.
    const bool warns = result.startsWith(QLatin1String("zel::"));
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(result));
    if (op == QLatin1String("move"))
        m_model->move(from, to);
    else if (op == QLatin1String("moveUp"))
        m_model->moveUp(from);
    else
        m_model->moveDown(from);

    QCOMPARE(order(), expected);
    QCOMPARE(m_log, warns ? QStringList() : QStringList { result });
    for (QObject *o : m_model->objects())
        QCOMPARE(m_model->useCount(o), 1);
}

void tst_ObjectListModel::accessors()
{
    Named *n1 = new Named(QStringLiteral("first"), m_pool.get());
    m_labels.insert(n1, QStringLiteral("n1"));
    Item *a = item("a");
    Item *unnamed = item(QString());
    // Rows: 0 a, 1 null, 2 n1, 3 unnamed, 4 a again; the row numbers below refer to this.
    m_model->appendAll({ a, nullptr, n1, unnamed, a });

    QCOMPARE(m_model->get(2), n1);
    QCOMPARE(m_model->get(1), nullptr);
    QTest::ignoreMessage(QtWarningMsg, "zel::ObjectListModel::get index out of range 5");
    QCOMPARE(m_model->get(5), nullptr);
    QTest::ignoreMessage(QtWarningMsg, "zel::ObjectListModel::get index out of range -1");
    QCOMPARE(m_model->get(-1), nullptr);

    QCOMPARE(m_model->indexOf(a), 0);
    QCOMPARE(m_model->indexOf(nullptr), 1);
    QCOMPARE(m_model->indexOf(m_pool.get()), -1);
    QVERIFY(m_model->contains(n1));
    QVERIFY(!m_model->contains(m_pool.get()));

    // Names are read through NamedObject, else objectName; exact and case-sensitive.
    QCOMPARE(m_model->indexOfName(QStringLiteral("first")), 2);
    // NamedObject wins outright: a name kept only in objectName is not tried as a second choice.
    QCOMPARE(m_model->indexOfName(QStringLiteral("objectName-of-first")), -1);
    QCOMPARE(m_model->indexOfName(QStringLiteral("a")), 0);
    QCOMPARE(m_model->indexOfName(QStringLiteral("A")), -1);
    // Two entries have an empty name, the null in row 1 and unnamed in row 3: the index search
    // stops at the first, the lookup below goes on to the object.
    QCOMPARE(m_model->indexOfName(QString()), 1); // the null entry's name is empty

    QCOMPARE(m_model->lookup(QStringLiteral("first")), n1);
    QCOMPARE(m_model->lookup(QStringLiteral("a")), a);
    QCOMPARE(m_model->lookup(QString()), unnamed); // lookup skips null entries
    QCOMPARE(m_model->lookup(QStringLiteral("none")), nullptr);

    QCOMPARE(zel::NamedObject::nameOf(n1), QStringLiteral("first"));
    QCOMPARE(zel::NamedObject::nameOf(a), QStringLiteral("a"));
    QCOMPARE(zel::NamedObject::nameOf(nullptr), QString());
    QCOMPARE(zel::NamedObject::sectionOf(n1), QString());
    QCOMPARE(zel::NamedObject::sectionOf(a), QString());
    // The interface is found by its id string, which Named declares through Q_INTERFACES; a plain
    // Item does not have it.
    QVERIFY(n1->qt_metacast("zel.NamedObject"));
    QVERIFY(!a->qt_metacast("zel.NamedObject"));
}

void tst_ObjectListModel::destroyedMember_data()
{
    QTest::addColumn<bool>("removeOnDestroy");
    QTest::addColumn<bool>("owning");
    // removeOnDestroy decides whether the rows vanish or turn null; ownership must make no
    // difference, since the object is already dying.
    QTest::newRow("remove") << true << false;
    QTest::newRow("remove-owning") << true << true;
    QTest::newRow("null") << false << false;
    QTest::newRow("null-owning") << false << true;
}

void tst_ObjectListModel::destroyedMember()
{
    QFETCH(bool, removeOnDestroy);
    QFETCH(bool, owning);
    m_model->setRemoveOnDestroy(removeOnDestroy);
    m_model->setObjectOwnership(owning);

    Item *a = item("a");
    Item *b = item("b");
    m_model->appendAll({ a, a, b, a });
    m_log.clear();
    delete a; // from outside; the model must not delete it again

    if (removeOnDestroy) {
        // Rows a a b a: the first two removals both say 0, because the second a has moved up, and
        // the last says 1, behind b. Length and object are reported after each.
        QCOMPARE(
            m_log,
            (QStringList { "removed 0-0", "length 3", "objectRemoved a", "removed 0-0", "length 2",
                           "objectRemoved a", "removed 1-1", "length 1", "objectRemoved a" }));
        QCOMPARE(order(), QStringList { "b" });
    } else {
        // The rows stay in place here, so the numbers are 0, 1 and 3 and the length is not
        // reported.
        QCOMPARE(m_log,
                 (QStringList { "changed 0-0", "objectRemoved a", "changed 1-1", "objectRemoved a",
                                "changed 3-3", "objectRemoved a" }));
        QCOMPARE(order(), (QStringList { "null", "null", "b", "null" }));
    }
    // The address of a serves only as a key from here on.
    QCOMPARE(m_model->useCount(a), 0);
    QCOMPARE(m_model->useCount(b), 1);
    m_model->clear(); // must not touch the destroyed object again
}

void tst_ObjectListModel::watchFiresInConnectionOrder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");
    // Each row: the member's class, and how it reaches lists A (owning, removes rows) and B
    // (keeps null entries); listeners "before" and "after" are connected around A's watch.
    const QStringList both { "before", "A removed 0", "A length 1", "A objectRemoved",
                             "B changed 1", "B objectRemoved", "after" };
    // B holds another object in row 0, so its member sits in row 1, while A has the member in row
    // 0.
    const QStringList onlyB { "before", "B changed 1", "B objectRemoved", "after" };
    const QStringList onlyA { "before", "A removed 0", "A length 1", "A objectRemoved", "after" };
    // The three kinds differ in what their meta-object adds to QObject's: no class of its own, a
    // class without signals, and a class with signals and a second base.
    for (const QString kind : { "QObject", "Item", "Busy" }) {
        QTest::addRow("%s in both", qPrintable(kind)) << kind << "both" << both;
        QTest::addRow("%s taken from A into B", qPrintable(kind)) << kind << "moved" << onlyB;
        QTest::addRow("%s removed from B", qPrintable(kind)) << kind << "leftB" << onlyA;
        QTest::addRow("%s twice in A, set away once", qPrintable(kind))
            << kind << "twice"
            << QStringList { "before", "A removed 0", "A length 2", "A objectRemoved", "after" };
        // Leaving gives up the connection and coming back makes a new one, which now sits behind
        // the listener "after"; A's lines therefore come last.
        QTest::addRow("%s left A and came back", qPrintable(kind))
            << kind << "back"
            << QStringList { "before", "B changed 1", "B objectRemoved", "after",
                             "A removed 0", "A length 1", "A objectRemoved" };
    }
}

void tst_ObjectListModel::watchFiresInConnectionOrder()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QStringList, expected);

    QStringList log; // outlives the lists, which log while they clear
    QObject pool;
    QObject *member = nullptr;
    // receivers() is reached through the concrete class, so its call is wrapped before the pointer
    // becomes a plain QObject.
    std::function<int()> watches;
    if (kind == "Busy") {
        auto *busy = new Busy(&pool);
        watches = [busy] { return busy->destroyedReceivers(); };
        member = busy;
    } else if (kind == "Item") {
        auto *i = new Item(&pool);
        watches = [i] { return i->destroyedReceivers(); };
        member = i;
    } else {
        auto *plain = new Plain(&pool);
        watches = [plain] { return plain->destroyedReceivers(); };
        member = plain;
    }
    QObject *other = new QObject(&pool);
    // Declared after log and pool, so both lists are gone before what their slots and rows refer
    // to.
    DerivedList a;
    ObjectListModel b;
    b.setRemoveOnDestroy(false);
    for (auto [list, tag] : { std::pair { static_cast<ObjectListModel *>(&a), QStringLiteral("A") },
                              std::pair { &b, QStringLiteral("B") } }) {
        connect(list, &QAbstractItemModel::rowsRemoved, this,
                [&log, tag](const QModelIndex &, int first) {
                    log << QStringLiteral("%1 removed %2").arg(tag).arg(first);
                });
        connect(list, &QAbstractItemModel::dataChanged, this,
                [&log, tag](const QModelIndex &index) {
                    log << QStringLiteral("%1 changed %2").arg(tag).arg(index.row());
                });
        connect(list, &ObjectListModel::lengthChanged, this, [&log, tag, list] {
            log << QStringLiteral("%1 length %2").arg(tag).arg(list->length());
        });
        connect(list, &ObjectListModel::objectRemoved, this, [&log, tag, member](QObject *o) {
            if (o == member)
                log << tag + QStringLiteral(" objectRemoved");
        });
    }
    // Slots run in the order in which they were connected, so this listener and the one after the
    // appends bracket the lists' watches.
    connect(member, &QObject::destroyed, this, [&log] { log << "before"; });
    a.append(member);
    a.append(other);
    if (path == "twice") {
        // Rows become member, member, other, then member, other, other: the object has lost one of
        // two rows and must keep its first watch.
        a.insert(1, member);
        a.set(1, other);
    } else if (path == "moved") {
        QVERIFY(a.take(member));
    } else if (path == "back") {
        QVERIFY(a.take(member));
    }
    b.append(other);
    // On "leftB" and "twice" the member never enters b, which then holds other alone.
    if (path != "leftB" && path != "twice")
        b.append(member);
    connect(member, &QObject::destroyed, this, [&log] { log << "after"; });
    if (path == "back")
        a.insert(0, member);
    if (path == "leftB")
        QCOMPARE(b.length(), 1);

    // The two listeners make 2; each list that holds the member adds one watch: both lists on
    // "both" and "back", one list otherwise.
    const int receivers = path == "both" || path == "back" ? 4 : 3;
    QCOMPARE(watches(), receivers);
    // Drops what the setup logged, such as the rows removed by take.
    log.clear();
    delete member;

    QCOMPARE(log, expected);
    QCOMPARE(a.calls, 0);
    QCOMPARE(a.useCount(member), 0);
    QCOMPARE(b.useCount(member), 0);
    QCOMPARE(a.objects().contains(member), false);
    QCOMPARE(a.objects().last(), other);
    QCOMPARE(a.useCount(other), path == "twice" ? 2 : 1);
    if (path == "leftB" || path == "twice")
        QCOMPARE(b.objects(), QList<QObject *> { other });
    else
        QCOMPARE(b.objects(), (QList<QObject *> { other, nullptr }));
    // A watch given up before the member dies is gone, not left dangling on either list.
    auto *late = new Item(&pool);
    a.append(late);
    b.append(late);
    QCOMPARE(late->destroyedReceivers(), 2);
    a.take(late);
    b.take(late);
    QCOMPARE(late->destroyedReceivers(), 0);
}

void tst_ObjectListModel::memberDeletedByAnotherMemberDuringClear()
{
    // An owned member that is the QObject child of another member dies with it; the list must
    // not delete it a second time.
    m_model->setObjectOwnership(true);
    QPointer<Item> a = item("a");
    QPointer<Item> b = item("b");
    m_model->appendAll({ a, b });
    // Deleting a now deletes b through QObject's parentage, while b is also a member due to be
    // deleted itself.
    b->setParent(a);
    m_model->clear();
    QVERIFY(!a);
    QVERIFY(!b);

    QPointer<Item> c = item("c");
    QPointer<Item> d = item("d");
    m_model->appendAll({ c, d });
    d->setParent(c);
    // The same through setAll, which deletes what is not in the new, empty list.
    m_model->setAll({});
    QVERIFY(!c);
    QVERIFY(!d);
}

void tst_ObjectListModel::destructorDeletesOwnedMembersOnce()
{
    int destroyed = 0;
    int removed = 0;
    int resets = 0;
    QPointer<Item> a = item("a");
    QPointer<Item> b = item("b");
    for (Item *o : { a.data(), b.data() })
        connect(o, &QObject::destroyed, this, [&destroyed] { ++destroyed; });
    {
        ObjectListModel owning;
        owning.setObjectOwnership(true);
        // With the pool as parent the members are not children of the list, so their deletion can
        // come only from the list itself and not from QObject's destructor deleting its children.
        owning.setObjectParent(m_pool.get());
        owning.appendAll({ a, nullptr, b, a });
        connect(&owning, &ObjectListModel::objectRemoved, this, [&removed] { ++removed; });
        connect(&owning, &QAbstractItemModel::modelReset, this, [&resets] { ++resets; });
    }
    // Three non-null rows are reported, a twice, under a single reset, and the two objects die
    // once each.
    QCOMPARE(removed, 3);
    QCOMPARE(resets, 1);
    QCOMPARE(destroyed, 2);
    QVERIFY(!a);
    QVERIFY(!b);

    // A list that does not own leaves its members alone.
    Item *c = item("c");
    {
        ObjectListModel plain;
        plain.append(c);
    }
    QCOMPARE(c->parent(), m_pool.get());
    QCOMPARE(c->destroyedReceivers(), 0);
}

void tst_ObjectListModel::itemModelSide()
{
    Item *a = item("a");
    m_model->appendAll({ a, nullptr });
    const QModelIndex first = m_model->index(0);
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->rowCount(first), 0); // a flat list
    QCOMPARE(m_model->data(first, ObjectListModel::ObjectRole).value<QObject *>(), a);
    // A higher user role gives the object as well, while the display and tooltip roles below give
    // nothing.
    QCOMPARE(m_model->data(first, Qt::UserRole + 7).value<QObject *>(), a);
    const QVariant nullEntry = m_model->data(m_model->index(1), ObjectListModel::ObjectRole);
    // A null entry yields a valid variant holding a null pointer, which tells it from an index
    // without a row.
    QVERIFY(nullEntry.isValid());
    QCOMPARE(nullEntry.value<QObject *>(), nullptr);
    QVERIFY(!m_model->data(QModelIndex(), ObjectListModel::ObjectRole).isValid());
    QVERIFY(!m_model->data(first, Qt::DisplayRole).isValid());
    QVERIFY(!m_model->data(first, Qt::ToolTipRole).isValid());
}

namespace {

// Positions 0..n-1 in the order named by `how`: "front", "back", "odd-then-even", "outward"
// (from the middle both ways), "shuffled".
QList<int> leaveOrder(const QString &how, int n, QRandomGenerator &random)
{
    QList<int> order;
    for (int i = 0; i < n; ++i)
        order << i;
    if (how == QLatin1String("back")) {
        std::reverse(order.begin(), order.end());
    } else if (how == QLatin1String("odd-then-even")) {
        // The partition is stable, so 0 to 4 become 1, 3, 0, 2, 4.
        std::stable_partition(order.begin(), order.end(), [](int i) { return i % 2 == 1; });
    } else if (how == QLatin1String("outward")) {
        QList<int> outward;
        // With n = 5 the middle is 2 and the result 2, 3, 1, 4, 0. The test on d keeps the middle
        // from being added twice, and the bounds let one side go on when the other has run out.
        for (int d = 0; outward.size() < n; ++d) {
            if (n / 2 + d < n)
                outward << n / 2 + d;
            if (d > 0 && n / 2 - d >= 0)
                outward << n / 2 - d;
        }
        order = outward;
    } else if (how == QLatin1String("shuffled")) {
        std::shuffle(order.begin(), order.end(), random);
    }
    return order;
}

} // namespace

void tst_ObjectListModel::removeEveryTakesRunsFromTheBack_data()
{
    // entries: labels in row order, "-" for a null entry; leaving: the labels picked.
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("leaving");
    QTest::addColumn<bool>("owning");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("after");
    // Nothing picked means no signal at all, not even a length.
    QTest::newRow("none") << "a b c" << "" << false << QStringList {} << "a b c";
    QTest::newRow("all-one-range")
        << "a b c" << "a b c" << false
        << QStringList { "removed 0-2", "length 0", "objectRemoved a", "objectRemoved b",
                         "objectRemoved c" }
        << "";
    // Rows 1, 2 and 4 leave. The run at the back goes first, so the numbers of the rows in front
    // stay valid: 4-4, then 1-2. Within a run the objects are reported from front to back.
    QTest::newRow("two-runs")
        << "a b c d e f" << "b c e" << false
        << QStringList { "removed 4-4", "length 5", "objectRemoved e", "removed 1-2", "length 3",
                         "objectRemoved b", "objectRemoved c" }
        << "a d f";
    QTest::newRow("first-and-last")
        << "a b c d" << "a d" << false
        << QStringList { "removed 3-3", "length 3", "objectRemoved d", "removed 0-0", "length 2",
                         "objectRemoved a" }
        << "b c";
    // The null is not offered for removal, so rows 0 and 2 do not form one range.
    QTest::newRow("null-splits-a-run-and-stays")
        << "a - b" << "a b" << false
        << QStringList { "removed 2-2", "length 2", "objectRemoved b", "removed 0-0", "length 1",
                         "objectRemoved a" }
        << "null";
    QTest::newRow("held-twice-both-entries")
        << "a b a" << "a" << false
        << QStringList { "removed 2-2", "length 2", "objectRemoved a", "removed 0-0", "length 1",
                         "objectRemoved a" }
        << "b";
    // Unlike remove, this leaves the objects alive in an owning list too.
    QTest::newRow("owning-list-deletes-nothing")
        << "a b c" << "a b" << true
        << QStringList { "removed 0-1", "length 1", "objectRemoved a", "objectRemoved b" } << "c";
}

void tst_ObjectListModel::removeEveryTakesRunsFromTheBack()
{
    QFETCH(QString, entries);
    QFETCH(QString, leaving);
    QFETCH(bool, owning);
    QFETCH(QStringList, log);
    QFETCH(QString, after);
    m_model->setObjectOwnership(owning);
    m_model->setObjectParent(m_pool.get());
    QHash<QString, Item *> byLabel;
    QObjectList list;
    for (const QString &label : entries.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (label == QLatin1String("-")) {
            list << nullptr;
            continue;
        }
        // A repeated label stands for the same object, which is how a row set holds a member
        // twice.
        if (!byLabel.contains(label))
            byLabel.insert(label, item(label));
        list << byLabel.value(label);
    }
    for (QObject *o : std::as_const(list))
        m_model->append(o);
    const QStringList picked = leaving.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<QPointer<Item>> alive;
    for (Item *o : std::as_const(byLabel))
        alive << o;
    m_log.clear();

    bool offeredNull = false;
    const int removed = m_model->removeEvery([&](QObject *o) {
        offeredNull |= !o;
        return picked.contains(label(o));
    });

    QCOMPARE(m_log, log);
    QCOMPARE(order().join(QLatin1Char(' ')), after);
    QVERIFY(!offeredNull);
    // Counts rows, not objects: "a b a" with a picked gives 2.
    int expectedRemoved = 0;
    for (QObject *o : std::as_const(list))
        expectedRemoved += o && picked.contains(label(o)) ? 1 : 0;
    QCOMPARE(removed, expectedRemoved);
    for (const QPointer<Item> &o : std::as_const(alive))
        QVERIFY(o); // nothing deleted, owning or not
    for (auto it = byLabel.cbegin(); it != byLabel.cend(); ++it) {
        const bool left = picked.contains(it.key());
        QCOMPARE(m_model->useCount(it.value()), left ? 0 : int(list.count(it.value())));
        // The watch goes with the last entry; the others keep theirs.
        QCOMPARE(it.value()->destroyedReceivers(), left ? 0 : 1);
    }
    // A later removal by identity finds what is left, and nothing of what left.
    for (const QString &label : picked)
        QCOMPARE(m_model->removeOne(byLabel.value(label)), false);
}

void tst_ObjectListModel::removalFindsTheRightEntryInAnyOrder_data()
{
    // Members leave by identity one at a time, in an order unlike the list's; a member held
    // twice (repeated) leaves from its first entry each time, as it always did.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("repeated");
    QTest::addColumn<bool>("take");
    for (const char *how : { "front", "back", "odd-then-even", "outward", "shuffled" }) {
        QTest::addRow("%s", how) << how << false << false;
        QTest::addRow("%s-repeated", how) << how << true << false;
        QTest::addRow("%s-take", how) << how << false << true;
    }
}

void tst_ObjectListModel::removalFindsTheRightEntryInAnyOrder()
{
    QFETCH(QString, how);
    QFETCH(bool, repeated);
    QFETCH(bool, take);
    constexpr int Members = 40;
    QRandomGenerator random(7);
    // The expected row order, changed in step with the model by plain list operations.
    QList<QObject *> reference;
    QList<QObject *> members;
    for (int i = 0; i < Members; ++i) {
        Item *o = item(QStringLiteral("m%1").arg(i));
        members << o;
        reference << o;
    }
    // Member 0 gets its copy at row 11 and member 5 at row 16, so a copy lies behind its original
    // with other members in between.
    if (repeated) {
        // Every fifth member is held a second time, further on.
        for (int i = 0; i < Members; i += 5)
            reference.insert(std::min<qsizetype>(reference.size(), i + 11), members.at(i));
    }
    for (QObject *o : std::as_const(reference))
        m_model->append(o);
    QList<QObject *> leaving;
    for (const int i : leaveOrder(how, Members, random))
        leaving << members.at(i);
    // A second pass takes out the copies, which became the first entries once the originals had
    // left.
    if (repeated) {
        for (int i = 0; i < Members; i += 5)
            leaving << members.at(i);
    }
    for (QObject *o : std::as_const(leaving)) {
        // Computed before the call: the row of the first entry is what the model is expected to
        // report.
        const int row = int(reference.indexOf(o));
        m_log.clear();
        QVERIFY(take ? m_model->take(o) : m_model->removeOne(o));
        reference.removeAt(row);
        QCOMPARE(m_log.first(), QStringLiteral("removed %1-%1").arg(row));
        QCOMPARE(m_model->objects(), reference);
        QCOMPARE(m_model->useCount(o), int(reference.count(o)));
    }
    QCOMPARE(m_model->length(), 0);
    QCOMPARE(m_model->removeOne(members.first()), false);
}

void tst_ObjectListModel::ownedMembersSendTheListNoChildEvents_data()
{
    QTest::addColumn<QString>("leave");
    for (const char *leave : { "remove", "removeOne", "take", "set", "setAll", "destroy" })
        QTest::newRow(leave) << QString::fromLatin1(leave);
}

void tst_ObjectListModel::ownedMembersSendTheListNoChildEvents()
{
    // Members enter an owning list and leave it as its QObject children, in the list's order,
    // and tell every other parent as before; only the list itself hears nothing of them.
    QFETCH(QString, leave);
    m_model->setObjectOwnership(true);
    QList<QObject *> destroyed;
    // A member the list deletes has left it by then; one deleted by others is told to the
    // list through its watch, connected after this one.
    bool listDeletes = leave != "destroy";
    // Declared after what its connections use, so that they go first when the test returns.
    QObject receiver;
    const auto watch = [this, &destroyed, &listDeletes, &receiver](Item *o) {
        connect(o, &QObject::destroyed, &receiver, [this, &destroyed, &listDeletes](QObject *gone) {
            QCOMPARE(m_model->useCount(gone), listDeletes ? 0 : 1);
            destroyed << gone;
        });
        return o;
    };
    Item *a = watch(item("a"));
    Item *b = watch(item("b"));
    Item *c = watch(item("c"));
    ChildEvents events;
    // Installed after the members were made, so their arrival in the pool is not among the
    // recorded events.
    m_model->installEventFilter(&events);
    m_pool->installEventFilter(&events);
    m_model->appendAll({ a, b });
    m_model->insert(1, c);
    QCOMPARE(order(), (QStringList { "a", "c", "b" }));
    for (Item *o : { a, b, c })
        QCOMPARE(o->parent(), m_model.get());
    // The children stand in the order of entry, a, b, c, although the rows are a, c, b.
    QCOMPARE(m_model->children(), (QObjectList { a, b, c }));
    using Seen = ChildEvents::Seen;
    // The pool hears each member leave; a ChildAdded at the model would show up here as an extra
    // entry.
    QCOMPARE(events.seen,
             (QList<Seen> { { m_pool.get(), QEvent::ChildRemoved, a },
                            { m_pool.get(), QEvent::ChildRemoved, b },
                            { m_pool.get(), QEvent::ChildRemoved, c } }));
    events.seen.clear();

    // c leaves: deleted, or (take, set) kept and moved to the pool, which hears it arrive.
    QList<Seen> pool;
    if (leave == "remove") {
        m_model->remove(1);
    } else if (leave == "removeOne") {
        QVERIFY(m_model->removeOne(c));
    } else if (leave == "take") {
        QVERIFY(m_model->take(c));
    } else if (leave == "set") {
        // Setting null frees c without deleting it; the null row is then removed so that a and b
        // are left, as on the other paths.
        m_model->set(1, nullptr);
        m_model->remove(1);
    } else if (leave == "setAll") {
        m_model->setAll({ a, b });
    } else {
        delete c;
    }
    if (leave == "take" || leave == "set") {
        // take and set leave the parent alone, so c is still the model's child; moving it to the
        // pool tells the pool but not the model.
        QCOMPARE(c->parent(), m_model.get());
        c->setParent(m_pool.get());
        pool = { { m_pool.get(), QEvent::ChildAdded, c } };
        QVERIFY(destroyed.isEmpty());
    } else {
        QCOMPARE(destroyed, (QList<QObject *> { c }));
    }
    QCOMPARE(events.seen, pool);
    QCOMPARE(m_model->children(), (QObjectList { a, b }));
    QCOMPARE(order(), (QStringList { "a", "b" }));

    // The clear deletes the rest in the list's order, after a member moved to the front.
    m_model->move(1, 0);
    destroyed.clear();
    // Now the list does the deleting on the "destroy" path too, so the slot above must expect a
    // count of 0.
    listDeletes = true;
    m_model->clear();
    // The rows are b, a after the move while the children were a, b: deletion follows the rows.
    QCOMPARE(destroyed, (QList<QObject *> { b, a }));
    QVERIFY(m_model->children().isEmpty());
    QCOMPARE(events.seen, pool);
    m_model->removeEventFilter(&events);
    m_pool->removeEventFilter(&events);
}

void tst_ObjectListModel::unwatchedRangeIsOneInsertion_data()
{
    // before: entries appended one by one first; range: entries appended at once ("-" a null).
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QStringList>("log");
    // An empty range sends no signal, not even a length.
    QTest::newRow("nothing") << "a" << "" << QStringList {};
    // Unlike appendAll, the range is one rowsInserted and one length, with the objects reported in
    // between.
    QTest::newRow("into-empty")
        << "" << "a b c"
        << QStringList { "inserted 0-2", "objectAdded a", "objectAdded b", "objectAdded c",
                         "length 3" };
    QTest::newRow("behind-rows")
        << "a b" << "c d"
        << QStringList { "inserted 2-3", "objectAdded c", "objectAdded d", "length 4" };
    // One row before and four in the range make length 5; the null counts as a row but is not
    // reported, and b is reported for each of its two rows.
    QTest::newRow("repeated-and-null")
        << "a" << "b a - b"
        << QStringList { "inserted 1-4", "objectAdded b", "objectAdded a", "objectAdded b",
                         "length 5" };
}

void tst_ObjectListModel::unwatchedRangeIsOneInsertion()
{
    QFETCH(QString, before);
    QFETCH(QString, range);
    QFETCH(QStringList, log);
    QHash<QString, Item *> byLabel;
    // Both calls share byLabel, so an "a" in the range is the same object as the "a" appended
    // before.
    const auto entries = [&](const QString &labels) {
        QObjectList list;
        for (const QString &l : labels.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (l == QLatin1String("-")) {
                list << nullptr;
                continue;
            }
            if (!byLabel.contains(l))
                byLabel.insert(l, item(l));
            list << byLabel.value(l);
        }
        return list;
    };
    for (QObject *o : entries(before))
        m_model->append(o);
    const QObjectList added = entries(range);
    // Taken after the range's members exist and before they are appended, so members new to the
    // list start at 0.
    QHash<QObject *, int> usesBefore;
    for (Item *o : std::as_const(byLabel))
        usesBefore.insert(o, m_model->useCount(o));
    // Every row is in place, and counted, when the insertion is announced.
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) {
                QCOMPARE(m_model->objects().mid(first, last - first + 1), added);
                for (QObject *o : added) {
                    if (o)
                        QCOMPARE(m_model->useCount(o), usesBefore.value(o) + added.count(o));
                }
            });
    m_log.clear();

    m_model->appendUnwatched(added);

    QCOMPARE(m_log, log);
    const QString expected = (before + QLatin1Char(' ') + range).trimmed();
    QCOMPARE(order().join(QLatin1Char(' ')), QString(expected).replace(QLatin1Char('-'), "null"));
    for (Item *o : std::as_const(byLabel)) {
        QCOMPARE(m_model->useCount(o), usesBefore.value(o) + int(added.count(o)));
        // The range brings no watch: only entries appended watched have one.
        QCOMPARE(o->destroyedReceivers(), before.contains(byLabel.key(o)) ? 1 : 0);
    }
    // Unwatched entries leave as any other, by identity (a null stays).
    QStringList left = before.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Removal by identity takes the first row of an object: in "a" with "b a - b" it is the
    // earlier, watched row of a that goes, but the labels left still read a, null.
    for (QObject *o : added) {
        if (o)
            QVERIFY(m_model->removeOne(o));
        else
            left << QStringLiteral("null");
    }
    QCOMPARE(order(), left);
}

QTEST_GUILESS_MAIN(tst_ObjectListModel)
#include "tst_objectlistmodel.moc"
