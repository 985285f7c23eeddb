/*
 * Puts a NamedObjectListProxyModel over a zel::ObjectListModel and checks the data it returns and
 * the dataChanged signals it sends. Before each test, init() empties the shared source and builds
 * a new proxy with a model tester and a signal spy attached; the test then sets the source itself.
 * Tests edit the list or rename its objects, and takeChanges() turns the recorded signals into
 * pairs of row and roles, in the order they were sent. The source and the objects are members, so
 * names and sections given in one test are still there in the next.
 */
#include "app/core/models/namedobjectlistproxymodel.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/objectlistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include <memory>

namespace {

class Named : public QObject, public zel::NamedObject
{
    Q_OBJECT
    Q_INTERFACES(zel::NamedObject)

public:
    Named(const QString &name, const QString &section) : m_name(name), m_section(section) {}
    QString name() const override { return m_name; }
    QString section() const override { return m_section; }
    // Both setters emit on each call, even for an unchanged value, so a test can count on one
    // signal per call.
    void setName(const QString &name) { m_name = name; emit nameChanged(); }
    void setSection(const QString &section) { m_section = section; emit sectionChanged(); }

signals:
    void nameChanged();
    void sectionChanged();

private:
    QString m_name;
    QString m_section;
};

// Named, but with no change signals of its own.
class Silent : public QObject, public zel::NamedObject
{
    Q_OBJECT
    Q_INTERFACES(zel::NamedObject)

public:
    QString name() const override { return QStringLiteral("silent"); }
};

} // namespace

// The proxy over real object list models, checked by Qt's model tester: its three roles, and the
// rows its change notifications name while the source inserts, removes, moves, resets and is
// replaced.
class TestNamedObjectProxy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // Stays ahead of the other tests: it expects the name "a" and section "s1" that m_a was built
    // with, and later tests rename m_a without putting it back.
    void rolesAndValues();
    void notificationsNameOnlyTheirRole();
    void rowFollowsStructuralChanges();
    void objectInTwoRows();
    void resetAndReplacedSource();

private:
    // The rows and roles of the proxy's dataChanged signals so far, then forgets them.
    QList<QPair<int, QList<int>>> takeChanges();

    zel::ObjectListModel m_source;
    std::unique_ptr<NamedObjectListProxyModel> m_proxy;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QSignalSpy> m_changes;
    Named m_a { "a", "s1" };
    Named m_b { "b", "s2" };
    QObject m_plain;
};

void TestNamedObjectProxy::init()
{
    // No proxy exists at this point, because cleanup() has destroyed the last one, so emptying the
    // list reaches no spy or tester.
    m_source.clear();
    m_plain.setObjectName("plain");
    m_proxy = std::make_unique<NamedObjectListProxyModel>();
    // In QtTest mode a broken model rule becomes a failure of the running test.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_proxy.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_changes = std::make_unique<QSignalSpy>(m_proxy.get(), &QAbstractItemModel::dataChanged);
}

void TestNamedObjectProxy::cleanup()
{
    // The spy and the tester both refer to the proxy, so they go before it.
    m_changes.reset();
    m_tester.reset();
    m_proxy.reset();
}

QList<QPair<int, QList<int>>> TestNamedObjectProxy::takeChanges()
{
    QList<QPair<int, QList<int>>> changes;
    for (const QList<QVariant> &arguments : std::as_const(*m_changes)) {
        const auto topLeft = arguments.at(0).toModelIndex();
        const auto bottomRight = arguments.at(1).toModelIndex();
        // A signal that spans more than one cell gives the single entry { -1, {} }. No expected
        // list holds row -1, so the comparison fails.
        if (topLeft != bottomRight)
            return { { -1, {} } };
        // A QModelIndex is a plain value that does not follow later moves, so this is the row as
        // it was when the signal was sent.
        changes.append({ topLeft.row(), arguments.at(2).value<QList<int>>() });
    }
    m_changes->clear();
    return changes;
}

void TestNamedObjectProxy::rolesAndValues()
{
    m_source.append(&m_a);
    m_source.append(nullptr);
    m_source.append(&m_plain);
    m_proxy->setSourceModel(&m_source);
    QCOMPARE(m_proxy->roleNames(),
             (QHash<int, QByteArray> { { 257, "modelData" }, { 258, "name" }, { 259, "section" } }));
    const QModelIndex first = m_proxy->index(0, 0);
    QCOMPARE(first.data(257).value<QObject *>(), &m_a);
    QCOMPARE(first.data(258).toString(), QStringLiteral("a"));
    QCOMPARE(first.data(259).toString(), QStringLiteral("s1"));
    // The source answers these; the proxy offers nothing beyond its three roles.
    QVERIFY(!first.data(Qt::DisplayRole).isValid());
    QVERIFY(!first.data(260).isValid());
    // A null entry still counts as a row, but it has no value for any of the three roles.
    for (int role : { 257, 258, 259 })
        QVERIFY(!m_proxy->index(1, 0).data(role).isValid());
    QCOMPARE(m_proxy->index(2, 0).data(258).toString(), QStringLiteral("plain"));
    // An invalid value also turns into an empty string, so this accepts either form of "no
    // section".
    QCOMPARE(m_proxy->index(2, 0).data(259).toString(), QString());

    // A model whose rows hold no objects.
    QStringListModel strings({ "x", "y" });
    m_proxy->setSourceModel(&strings);
    QCOMPARE(m_proxy->rowCount(), 2);
    QVERIFY(!m_proxy->index(0, 0).data(258).isValid());
}

void TestNamedObjectProxy::notificationsNameOnlyTheirRole()
{
    Silent silent;
    m_proxy->setSourceModel(&m_source);
    m_source.append(&m_a);
    m_source.append(&m_plain);
    m_source.append(&silent);
    m_source.append(&m_b);
    // The rows are m_a 0, m_plain 1, silent 2 and m_b 3. The expected list follows the order of
    // the calls, not of the rows.
    m_a.setName("a2");
    m_b.setSection("s3");
    m_plain.setObjectName("plain2");
    // Named objects are heard through their own signals only.
    silent.setObjectName("other");
    m_a.setObjectName("ignored");
    using Changes = QList<QPair<int, QList<int>>>;
    QCOMPARE(takeChanges(), (Changes { { 0, { 258 } }, { 3, { 259 } }, { 1, { 258 } } }));
    QCOMPARE(m_proxy->index(0, 0).data(258).toString(), QStringLiteral("a2"));
}

void TestNamedObjectProxy::rowFollowsStructuralChanges()
{
    using Changes = QList<QPair<int, QList<int>>>;
    m_proxy->setSourceModel(&m_source);
    m_source.append(&m_a);
    m_source.append(&m_b);
    m_a.setName("a1");
    // m_a starts in row 0, goes to row 1 by this insert, to row 2 by the move, and back to row 1
    // when m_plain leaves row 0.
    m_source.insert(0, &m_plain);
    m_a.setName("a2");
    m_source.move(1, 2);
    m_a.setName("a3");
    m_source.remove(0);
    m_a.setName("a4");
    m_plain.setObjectName("gone");
    QCOMPARE(takeChanges(),
             (Changes { { 0, { 258 } }, { 1, { 258 } }, { 2, { 258 } }, { 1, { 258 } } }));
}

void TestNamedObjectProxy::objectInTwoRows()
{
    using Changes = QList<QPair<int, QList<int>>>;
    m_proxy->setSourceModel(&m_source);
    m_source.append(&m_a);
    m_source.append(&m_b);
    m_source.append(&m_a);
    // With the rows a, b, a the change is reported once, for the last row that holds the object.
    m_a.setName("a1");
    QCOMPARE(takeChanges(), (Changes { { 2, { 258 } } }));
    m_source.remove(2);
    m_a.setName("a2");
    QCOMPARE(takeChanges(), (Changes { { 0, { 258 } } }));
    // This removes the last row holding m_a, so its signals must no longer reach the proxy.
    m_source.remove(0);
    m_a.setName("a3");
    QCOMPARE(takeChanges(), Changes());
}

void TestNamedObjectProxy::resetAndReplacedSource()
{
    using Changes = QList<QPair<int, QList<int>>>;
    m_source.append(&m_a);
    // Rows held before the source is set are watched as well.
    m_proxy->setSourceModel(&m_source);
    m_a.setName("a1");
    QCOMPARE(takeChanges(), (Changes { { 0, { 258 } } }));

    // The reset puts m_b in row 0 and m_a in row 1, so the renames below give row 1 first, then
    // row 0.
    m_source.setAll({ &m_b, &m_a });
    m_a.setName("a2");
    m_b.setName("b1");
    QCOMPARE(takeChanges(), (Changes { { 1, { 258 } }, { 0, { 258 } } }));
    // One use per row across the reset: a single removal releases the object.
    m_source.remove(1);
    m_a.setName("a3");
    QCOMPARE(takeChanges(), Changes());

    zel::ObjectListModel other;
    other.append(&m_plain);
    other.append(&m_a);
    m_proxy->setSourceModel(&other);
    // m_b is still in m_source but not in the new source, so its rename must stay unheard.
    m_b.setName("b2");
    m_a.setName("a4");
    m_plain.setObjectName("p");
    QCOMPARE(takeChanges(), (Changes { { 1, { 258 } }, { 0, { 258 } } }));
    // The proxy lets go of the local list here, before that list is destroyed at the end of the
    // test.
    m_proxy->setSourceModel(nullptr);
    m_a.setName("a5");
    QCOMPARE(takeChanges(), Changes());
}

QTEST_GUILESS_MAIN(TestNamedObjectProxy)
#include "tst_namedobjectproxy.moc"
