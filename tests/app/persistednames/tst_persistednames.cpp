/*
 * Checks that persisted parameters keep separate database rows when their names would become equal
 * once made valid. A first Plant loads 25 parameters and stores a value for each; the SQLite file
 * is then read directly, and a second Plant on the same file must arrive at the same names and get
 * the values back. Names depend on load order, so both loads use the same array of documents.
 */
#include "../dbpersistencesupport.h"

#include "app/core/settings/dbpersistenceprovider.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/units/units.h"
#include "zel/net/net.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/zelconfig/corefactories.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>
#include <vector>

using ztest::ConnectionLines;
using ztest::SwallowLog;

namespace {

// The program's parameter context with its persistence on a real SQLite file.
struct Plant
{
    explicit Plant(const QString &file, zel::SystemIdProvider *systemId)
    {
        // Needed only while the factories are registered; load() makes a context of its own on the
        // same factories and names.
        zel::JsonContext json(&factories, &names);
        zel::registerCoreObjectFactories(&json, &context, nullptr, &names, nullptr);
        auto *provider = new DBPersistenceProvider(&persistence, systemId);
        provider->db()->setType(QStringLiteral("QSQLITE"));
        provider->db()->setDatabase(file);
        persistence.setPersistenceProvider(provider);
    }
    DBPersistenceProvider *provider() const
    {
        return qobject_cast<DBPersistenceProvider *>(persistence.persistenceProvider());
    }
    // Parameters as a project's load makes them, in document order.
    std::vector<std::unique_ptr<zel::Parameter>> load(const QJsonArray &documents)
    {
        std::vector<std::unique_ptr<zel::Parameter>> made;
        zel::JsonContext json(&factories, &names);
        for (const QJsonValue &document : documents) {
            // A null stays in the list if the result is no zel::Parameter, so callers have to
            // check. The vector owns the parameters and keeps the earlier ones alive, so that
            // later ones meet names already held.
            made.emplace_back(qobject_cast<zel::Parameter *>(
                    json.constructFromJson(QStringLiteral("zel::Parameter"), document, nullptr)));
        }
        return made;
    }

    // The order matters: the context takes the addresses of the members above it, so it is made
    // last and destroyed first.
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::Units units { nullptr };
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, &units, &persistence, &net };
};

} // namespace

// Persisted parameters keep one row each in the parameter database, also when the name rule of
// a load would have given two of them the same name.
class tst_PersistedNames : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the test function. Any warning not announced with ignoreMessage fails the test,
    // so an unexpected renaming is caught as well.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }
    void namesTheRuleWouldMergeKeepTheirRows();

private:
    // Shared by both plants, so that the second one looks for its rows under the same system id as
    // the first.
    ztest::MutableSystemId m_systemId;
};

void tst_PersistedNames::namesTheRuleWouldMergeKeepTheirRows()
{
    SwallowLog quiet(ConnectionLines);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("p.sqlite"));

    // 25 persisted parameters; "'" and "?" both become "_", and "x y" meets a parameter that
    // holds "x_y" under its own name.
    QStringList names;
    for (int i = 1; i <= 21; ++i)
        names << QStringLiteral("P%1").arg(i);
    names << QStringLiteral("a'b") << QStringLiteral("a?b") << QStringLiteral("x_y")
          << QStringLiteral("x y");
    QJsonArray documents;
    for (const QString &name : std::as_const(names))
        documents.append(QJsonObject { { "@type", "zel::Parameter" },
                                       { "name", name },
                                       { "persisted", true },
                                       { "raw", 0 } });
    // The first 21 names are valid and stay. "a'b" becomes "a_b"; "a?b" would too, so it gets
    // "_1". "x_y" is valid and loaded first, which leaves "x_y_1" for "x y".
    const QStringList expected = [&names] {
        QStringList result = names.mid(0, 21);
        result << "a_b" << "a_b_1" << "x_y" << "x_y_1";
        return result;
    }();

    {
        Plant plant(file, &m_systemId);
        // Three warnings for four special names, since "x_y" needs no change.
        QTest::ignoreMessage(QtWarningMsg, "Name changed to a valid identifier: \"a_b\"");
        QTest::ignoreMessage(QtWarningMsg,
                             "Name changed to a valid identifier: \"a_b_1\" (\"a?b\" would have "
                             "been \"a_b\", which another parameter holds)");
        QTest::ignoreMessage(QtWarningMsg,
                             "Name changed to a valid identifier: \"x_y_1\" (\"x y\" would have "
                             "been \"x_y\", which another parameter holds)");
        const auto parameters = plant.load(documents);
        QStringList loaded;
        for (const auto &p : parameters) {
            QVERIFY(p);
            loaded << p->name();
        }
        QCOMPARE(loaded, expected);
        // Every parameter gets its own number, so a value in the wrong row shows: "P1" has 100,
        // "a_b" at index 21 has 121 and "x_y_1" at index 24 has 124.
        for (int i = 0; i < int(parameters.size()); ++i)
            parameters.at(i)->assignValue(100 + i);
        QVariant stored;
        ZTEST_LOAD(*plant.provider(), QStringLiteral("a_b_1"), stored);
        QCOMPARE(stored.toInt(), 122);
    }

    QSqlDatabase peek = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
    peek.setDatabaseName(file);
    QVERIFY(peek.open());
    {
        // The query lives in a block of its own because it has to be gone before the connection is
        // removed below.
        QSqlQuery query(peek);
        QVERIFY(query.exec("SELECT name, data FROM parameters WHERE systemid = 'sys-a' "
                           "ORDER BY name"));
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString() + "=" + query.value(1).toString();
        // Had the two pairs shared their names, there would be 23 rows.
        QCOMPARE(rows.size(), 25);
        QVERIFY(rows.contains(R"(a_b={"raw":121})"));
        QVERIFY(rows.contains(R"(a_b_1={"raw":122})"));
        QVERIFY(rows.contains(R"(x_y={"raw":123})"));
        QVERIFY(rows.contains(R"(x_y_1={"raw":124})"));
    }
    peek.close();
    // Drops the last handle to the connection. Removing a connection still in use makes Qt warn,
    // and a warning fails this test.
    peek = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));

    // The next start of the program: the same document gives the same names, and every
    // parameter its own stored value.
    Plant restarted(file, &m_systemId);
    // Each call covers one message, hence three for the three renamed parameters.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Name changed to a valid identifier"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Name changed to a valid identifier"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Name changed to a valid identifier"));
    const auto parameters = restarted.load(documents);
    for (int i = 0; i < int(parameters.size()); ++i) {
        QCOMPARE(parameters.at(i)->name(), expected.at(i));
        // Waits for the value instead of expecting it at once. The documents say 0 and the numbers
        // start at 100, so a match can only have come from the database.
        QTRY_COMPARE_WITH_TIMEOUT(parameters.at(i)->raw().toInt(), 100 + i, 30000);
    }
}

// Uses QCoreApplication, so the test needs no display but still has an event loop for the waiting
// above.
QTEST_GUILESS_MAIN(tst_PersistedNames)
#include "tst_persistednames.moc"
