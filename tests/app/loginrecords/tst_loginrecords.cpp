// Role and User records: their JSON inside one pass (ids, late and foreign role references,
// rights that follow grantPrivileges) and the proxies they hand out.

#include "app/core/accounts/loginrecords.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

// Role and User records are written through one JsonContext and read back through another, so each
// case sees ids as one pass hands them out: objects get theirs in the order they are written, and
// a reference waits until its target registers. The remaining cases call fromJson or toProxy
// directly and compare the result field by field. Records live on the stack, while objects built
// from JSON and proxies belong to the case through unique_ptr. The one state shared between cases
// is the test clock, which has to be reset after use.
class tst_LoginRecords : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this after every test function and data row, also when a check has failed and
    // returned early, so the fixed time set in userProxy cannot reach the next case.
    void cleanup() { zel::TimeBase::resetTestClock(); }

    // Two of the six rights are switched on and the rest left off, so two keys mixed up on either
    // side of the trip would show: manualControl swapped with editPrograms, for instance, fails
    // both of their comparisons.
    void roleRoundTrip()
    {
        zel::ObjectFactoryRegistry factories;
        Role role;
        role.setName(QStringLiteral("operator"));
        role.setManualControl(true);
        role.setEditGlobalSettings(true);
        zel::JsonContext writer(&factories);
        const QJsonObject json = writer.toJson(&role).toObject();
        // Ids count from 1 in each writer, and this role is the first object it sees.
        QCOMPARE(json.value("@id").toInt(), 1);
        QCOMPARE(json.value("@type").toString(), QStringLiteral("Role"));
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. The
        // comparison is exact: a key added to the record's JSON, or renamed, has to be changed
        // here too.
        QStringList keys = json.keys();
        QCOMPARE(keys,
                 QStringList({ "@id", "@type", "editDashboard", "editGlobalSettings",
                               "editPrograms", "grantPrivileges", "hardwareConfiguration",
                               "manualControl", "name" }));

        zel::JsonContext reader(&factories);
        // The object comes back as a plain QObject without a parent, so the case has to own it.
        // The cast then proves that a Role was built.
        std::unique_ptr<QObject> read(reader.constructFromJson(QString(), json, nullptr));
        auto *copy = qobject_cast<Role *>(read.get());
        QVERIFY(copy);
        QCOMPARE(copy->name(), QStringLiteral("operator"));
        QCOMPARE(copy->grantPrivileges(), false);
        QCOMPARE(copy->hardwareConfiguration(), false);
        QCOMPARE(copy->manualControl(), true);
        QCOMPARE(copy->editPrograms(), false);
        QCOMPARE(copy->editDashboard(), false);
        QCOMPARE(copy->editGlobalSettings(), true);

        // The proxy has no parent either; whoever calls toProxy deletes it.
        const std::unique_ptr<RoleProxy> proxy(copy->toProxy());
        QVERIFY(!proxy->parent());
        QCOMPARE(proxy->name(), QStringLiteral("operator"));
        QCOMPARE(proxy->manualControl(), true);
        // The record's JSON has no key of this name. The proxy still answers true here, with
        // editGlobalSettings on and grantPrivileges off.
        QCOMPARE(proxy->editUserProfile(), true);
        QCOMPARE(proxy->grantPrivileges(), false);
        QVERIFY(proxy->roleData().isEmpty());
    }

    // The column "others" is the value expected of all six rights, grantPrivileges included.
    void missingRightsFollowGrantPrivileges_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("others");
        QTest::newRow("granted") << QJsonObject { { "grantPrivileges", true } } << true;
        QTest::newRow("not granted") << QJsonObject { { "grantPrivileges", false } } << false;
        QTest::newRow("grant missing") << QJsonObject {} << false;
        // Neither value is a JSON bool and neither is converted: "yes" leaves the grant false, and
        // manualControl then follows the grant instead of reading 1 as true.
        QTest::newRow("grant not a bool")
                << QJsonObject { { "grantPrivileges", "yes" }, { "manualControl", 1 } } << false;
        // A right of the wrong type counts as missing. With the grant true, both "no" and null end
        // as true, so a malformed right does not mean a refused one.
        QTest::newRow("rights not bools")
                << QJsonObject { { "grantPrivileges", true }, { "manualControl", "no" },
                                 { "editPrograms", QJsonValue() } }
                << true;
    }
    // Each row is read into a new Role without a context; the rows hold no id and no reference
    // that would need one.
    void missingRightsFollowGrantPrivileges()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, others);
        Role role;
        role.fromJson(json, nullptr);
        QCOMPARE(role.grantPrivileges(), others);
        QCOMPARE(role.hardwareConfiguration(), others);
        QCOMPARE(role.manualControl(), others);
        QCOMPARE(role.editPrograms(), others);
        QCOMPARE(role.editDashboard(), others);
        QCOMPARE(role.editGlobalSettings(), others);
    }

    // Writing goes from role to user and reading from user to role, so the same JSON covers a
    // reference whose target is known and one whose target comes later.
    void userRoundTripWithRole()
    {
        zel::ObjectFactoryRegistry factories;
        Role role;
        role.setName(QStringLiteral("admin"));
        // Written first only to take id 1. The role then gets 2, and a reference that merely held
        // the first id would be noticed.
        Role other;
        User user;
        user.setName(QStringLiteral("alice"));
        user.setPasswordHash(QByteArrayLiteral("$2b$04$abcdefghijklmnopqrstuu"));
        user.setRole(&role);
        user.setUserPreferences(QJsonObject { { "saveOnExit", true } });
        User nobody;
        nobody.setName(QStringLiteral("bob"));

        zel::JsonContext writer(&factories);
        writer.toJson(&other);
        const QJsonObject roleJson = writer.toJson(&role).toObject();
        // The role already has its id in this writer, so the user stores the number 2 and not the
        // role's contents.
        const QJsonObject userJson = writer.toJson(&user).toObject();
        const QJsonObject nobodyJson = writer.toJson(&nobody).toObject();
        QCOMPARE(roleJson.value("@id").toInt(), 2);
        // The whole object is compared, which also shows that a user carries no "@id" of its own.
        QCOMPARE(userJson,
                 (QJsonObject { { "@type", "User" },
                                { "name", "alice" },
                                { "role", 2 },
                                { "passwordHash", "$2b$04$abcdefghijklmnopqrstuu" },
                                { "userPreferences", QJsonObject { { "saveOnExit", true } } } }));
        // The default of -1 tells a written 0 from a missing key: no role is stored as the number
        // 0.
        QCOMPARE(nobodyJson.value("role").toInt(-1), 0);

        // The user comes before its role: the reference is set when the role registers.
        zel::JsonContext reader(&factories);
        std::unique_ptr<QObject> readUser(reader.constructFromJson(QString(), userJson, nullptr));
        std::unique_ptr<QObject> readNobody(
                reader.constructFromJson(QString(), nobodyJson, nullptr));
        auto *copy = qobject_cast<User *>(readUser.get());
        QVERIFY(copy);
        // Id 2 is still unknown to this reader, so the reference is pending and the role reads as
        // null.
        QVERIFY(!copy->role());
        std::unique_ptr<QObject> readRole(reader.constructFromJson(QString(), roleJson, nullptr));
        QCOMPARE(copy->role(), qobject_cast<Role *>(readRole.get()));
        QCOMPARE(copy->name(), QStringLiteral("alice"));
        QCOMPARE(copy->passwordHash(), user.passwordHash());
        QCOMPARE(copy->userPreferences(), user.userPreferences());
        // A stored 0 is no pending reference: this user stays without a role after one has
        // registered.
        QVERIFY(!qobject_cast<User *>(readNobody.get())->role());

        // A deleted role leaves no dangling reference.
        readRole.reset();
        QVERIFY(!copy->role());
    }

    void roleReferenceTakesOnlyRoles_data()
    {
        QTest::addColumn<int>("id");
        // Id 1 is registered before the user is read, but to a User, so the lookup finds an object
        // of the wrong type.
        QTest::newRow("names a user") << 1;
        QTest::newRow("never registers") << 7;
    }
    void roleReferenceTakesOnlyRoles()
    {
        QFETCH(int, id);
        zel::ObjectFactoryRegistry factories;
        zel::JsonContext reader(&factories);
        User someone;
        reader.registerObjectId(&someone, 1);
        User user;
        user.fromJson(QJsonObject { { "name", "x" }, { "role", id } }, &reader);
        Role late;
        // A Role does register later, under id 2. It must not fill a reference to 1 or 7 just
        // because its type fits.
        reader.registerObjectId(&late, 2);
        QVERIFY(!user.role());
    }

    void userProxy_data()
    {
        QTest::addColumn<QByteArray>("hash");
        QTest::addColumn<QString>("password");
        QTest::newRow("no password") << QByteArray() << QString();
        // The proxy shows a fixed mask, not the hash: eight asterisks for a hash of fifteen
        // characters.
        QTest::newRow("hash") << QByteArrayLiteral("$2b$04$whatever") << QStringLiteral("********");
    }
    void userProxy()
    {
        QFETCH(QByteArray, hash);
        QFETCH(QString, password);
        // The proxy's password time comes from this clock; standing still, it can be compared
        // exactly below.
        zel::TimeBase::setTestClock([] { return 1234.5; });
        Role role;
        role.setName(QStringLiteral("user"));
        User user;
        user.setName(QStringLiteral("alice"));
        user.setPasswordHash(hash);
        user.setRole(&role);
        user.setUserPreferences(QJsonObject { { "a", 1 } });
        const std::unique_ptr<UserProxy> proxy(user.toProxy());
        QVERIFY(!proxy->parent());
        QCOMPARE(proxy->name(), QStringLiteral("alice"));
        QCOMPARE(proxy->password(), password);
        QCOMPARE(proxy->role(), QStringLiteral("user"));
        QCOMPARE(proxy->preferences(), user.userPreferences());
        QCOMPARE(proxy->passwordTime(), 1234.5);
        QCOMPARE(proxy->pwExpires(), false);
        QCOMPARE(proxy->forcePwChange(), false);
        QCOMPARE(proxy->locked(), false);
        // Filling a proxy from a record is no edit, so none of its change marks may be set.
        QVERIFY(!proxy->roleModified());
        QVERIFY(!proxy->passwordModified());
        QVERIFY(!proxy->lockedModified());
        QVERIFY(!proxy->preferencesModified());
        QVERIFY(!proxy->forcePwChangeModified());
        QVERIFY(!proxy->pwExpiresModified());

        // The second proxy is made from the same user after its role was taken away; the role name
        // is then empty and the missing role is not followed.
        user.setRole(nullptr);
        const std::unique_ptr<UserProxy> roleless(user.toProxy());
        QCOMPARE(roleless->role(), QString());
    }
};

// Runs on a QCoreApplication, so the cases need no display.
QTEST_GUILESS_MAIN(tst_LoginRecords)
#include "tst_loginrecords.moc"
