// The file login provider over a real users file in a private configuration folder: defaults,
// the file's layout, bad files, failed saves and the account manager's default provider.

#include "../accountstestsupport.h"
#include "app/core/accounts/fileloginprovider.h"
#include "app/core/accounts/loginrecords.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

namespace {

// The proxy has no password and no parent, and the tests hand it straight to addUser without
// deleting it. An empty role makes a user without a role, as badFiles does for "new".
UserProxy *newUser(const QString &name, const QString &role)
{
    auto *proxy = new UserProxy;
    proxy->setName(name);
    proxy->setRole(role);
    return proxy;
}

// Gives an empty object both when the file cannot be opened and when its text is not a JSON
// object, so a missing file shows up in the callers as missing keys or lists of size 0, not as an
// error of its own.
QJsonObject readFile()
{
    QFile file(FileLoginProvider::jsonPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Makes the folder first, because init starts each test with an empty configuration folder, and
// replaces the text of a file already there. A failed QVERIFY returns from this helper only; the
// calling test goes on until its own checks stop it.
void writeFile(const QByteArray &content)
{
    QDir().mkpath(QFileInfo(FileLoginProvider::jsonPath()).absolutePath());
    QFile file(FileLoginProvider::jsonPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Bare file names, not paths: a caller that opens a copy has to join the name to the folder of the
// users file, as badFiles does. A folder that does not exist gives an empty list.
QStringList corruptCopies()
{
    return QFileInfo(FileLoginProvider::jsonPath())
            .dir()
            .entryList({ QStringLiteral("users.json.corrupt-*") }, QDir::Files);
}

} // namespace

// Every test runs on its own temporary folder and its own account engine, made in init and dropped
// in cleanup. The providers are locals of the test functions, so they are gone before the engine
// whose account manager they were given.
class tst_FileLoginProvider : public QObject
{
    Q_OBJECT

private:
    // Deleting it removes the folder with the users file and the copies in it, so no test sees the
    // files of another.
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<ztest::AccountEngine> m_engine;
    // Computed once for all tests; init hands it to each new account manager, and
    // freshInstallation expects this very text as the passwordHash of admin in the file.
    QByteArray m_initialHash;

    // Two calls in one test give two providers over the same file, which is how the tests play a
    // restart. What the provider is to find on loading, and the warnings expected from it, must be
    // in place before the call.
    std::unique_ptr<FileLoginProvider> makeProvider()
    {
        return std::make_unique<FileLoginProvider>(nullptr, m_engine->accounts);
    }

private slots:
    void initTestCase()
    {
        // Both names are part of the users file's path (Orvane/ZEL/users.json), so they are set
        // before the first test asks for it.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("ZEL"));
        m_initialHash = LoginProvider::hashPassword(QStringLiteral("first-start"), 4);
    }

    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        // The path of the users file follows this variable, so it is set before anything in the
        // test asks for the path. Child processes inherit it too, which savesSurviveAKill relies
        // on.
        qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
        m_engine = std::make_unique<ztest::AccountEngine>();
        // Must come before a provider is made: the default users take their password from this
        // hash. withoutInitialPassword overrides it with an empty one.
        m_engine->accounts->setInitialPasswordHash(m_initialHash);
    }

    // Run as root under pkexec (the elevated configuration program), what the save creates in
    // the user's folders belongs to the invoking user, who must be able to save it later.
    void elevatedSaveBelongsToTheInvokingUser()
    {
        // Only root may give a file to another user, so without it the ownership checked below
        // could not come about.
        if (::geteuid() != 0)
            QSKIP("needs root");
        const uint nobody = 65534;
        qputenv("PKEXEC_UID", QByteArray::number(nobody));
        auto provider = makeProvider();
        auto *role = new RoleProxy;
        role->setName(QStringLiteral("shift"));
        // The outcome is kept and checked only after the variable is cleared: a QVERIFY that fails
        // returns at once and would leave PKEXEC_UID set for the tests that follow.
        const bool added = provider->addRole(role).result().ok;
        qunsetenv("PKEXEC_UID");
        QVERIFY(added);
        const QString path = FileLoginProvider::jsonPath();
        // Three levels are checked: users.json, the ZEL folder around it and the Orvane folder
        // around that. The temporary folder above them is made by the test itself and keeps its
        // owner.
        for (const QString &made : { path, QFileInfo(path).absolutePath(),
                                     QFileInfo(QFileInfo(path).absolutePath()).absolutePath() }) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(made).constData(), &info), 0);
            QCOMPARE(uint(info.st_uid), nobody);
        }
    }

    // A program killed while it saves leaves the last whole users file: never a cut one.
    void savesSurviveAKill()
    {
        const QString path = FileLoginProvider::jsonPath();
        // The rounds share one folder, so the child of the second round starts from the file that
        // the killed child of the first one left.
        for (int round = 0; round < 3; ++round) {
            QProcess child;
            // Starts this same test binary; main sees the argument and runs saveForEver instead of
            // the tests. The child inherits XDG_CONFIG_HOME and so writes the very file that is
            // read below.
            child.start(QCoreApplication::applicationFilePath(), { "--save-for-ever" });
            QByteArray output;
            // The output is gathered, as a line may arrive in pieces. The count starts at 0, so
            // "saved 5" ends the sixth pass of the child's endless loop: the 300 roles before that
            // loop are already done.
            QVERIFY(QTest::qWaitFor([&] {
                output += child.readAllStandardOutput();
                return output.contains("saved 5\n");
            }, 60000));
            // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up a save
            // that it is in the middle of.
            child.kill();
            QVERIFY(child.waitForFinished());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            // 3 default roles and the 300 of the child's first loop make 303. The role "extra" may
            // or may not be in the file at the moment of the kill, hence the lower bound instead
            // of an exact count.
            QVERIFY(document.object().value("roles").toArray().size() >= 303);
        }
    }

    void cleanup()
    {
        // The engine goes while its folder still exists. Qt Test calls this after a failed test as
        // well, so the order holds there too.
        m_engine.reset();
        m_config.reset();
    }

    void pathIsSharedByBothPrograms()
    {
        const QString main = FileLoginProvider::jsonPath();
        QCOMPARE(main, m_config->path() + QStringLiteral("/Orvane/ZEL/users.json"));
        // With this name set the path must still end in ZEL/users.json. The old name is put back
        // before the comparison, because a failed QCOMPARE returns and would leave the wrong name
        // for later tests.
        QCoreApplication::setApplicationName(QStringLiteral("ZELConfig"));
        const QString config = FileLoginProvider::jsonPath();
        QCoreApplication::setApplicationName(QStringLiteral("ZEL"));
        QCOMPARE(config, main);
        QCOMPARE(FileLoginProviderConstants().jsonPath(), main);
    }

    void freshInstallation()
    {
        auto provider = makeProvider();
        QVERIFY(provider->ready());
        QCOMPARE(provider->fetchRoleNames().result(), QStringList({ "admin", "user", "guest" }));
        QCOMPARE(provider->fetchUserNames(true).result(), QStringList({ "admin", "user", "guest" }));
        std::unique_ptr<UserProxy> in(provider->loginUser("admin", "first-start").result());
        QVERIFY(in);
        QCOMPARE(in->role(), QStringLiteral("admin"));
        // The initial password comes from the configured hash; a user's own name does not work in
        // its place.
        QCOMPARE(provider->loginUser("admin", "admin").result(), nullptr);
        // Loading the defaults and logging in write nothing; the first change, addUser below, is
        // what creates the file.
        QVERIFY(!QFile::exists(FileLoginProvider::jsonPath()));

        QSignalSpy changed(provider.get(), &MemoryLoginProvider::databaseChanged);
        QVERIFY(provider->addUser(newUser("eve", "user")).result().ok);
        QCOMPARE(changed.size(), 1);
        const QJsonObject file = readFile();
        // QJsonObject sorts its keys, so the order here is alphabetical. Comparing the whole list
        // also shows that there is no other top-level key.
        QCOMPARE(file.keys(), QStringList({ "roles", "users" }));
        const QJsonArray roles = file.value("roles").toArray();
        QCOMPARE(roles.size(), 3);
        // The whole object is compared, so a property added to the saved role has to be added here
        // too. The id is the role's place in the list counted from 1: admin 1, user 2, guest 3.
        QCOMPARE(roles.at(1).toObject(),
                 (QJsonObject { { "@id", 2 },
                                { "@type", "Role" },
                                { "editDashboard", true },
                                { "editGlobalSettings", true },
                                { "editPrograms", true },
                                { "grantPrivileges", false },
                                { "hardwareConfiguration", false },
                                { "manualControl", true },
                                { "name", "user" } }));
        QCOMPARE(roles.at(0).toObject().value("@id").toInt(), 1);
        QCOMPARE(roles.at(2).toObject().value("@id").toInt(), 3);
        // The fallback is true, so a missing key fails here just as a wrong value does.
        QCOMPARE(roles.at(2).toObject().value("manualControl").toBool(true), false);
        const QJsonArray users = file.value("users").toArray();
        QCOMPARE(users.size(), 4);
        // The role is stored as the "@id" of an entry in "roles", not by its name: 1 is admin. On
        // a first start the entry has no forcePwChange key.
        QCOMPARE(users.at(0).toObject(),
                 (QJsonObject { { "@type", "User" },
                                { "name", "admin" },
                                { "passwordHash", QString::fromLatin1(m_initialHash) },
                                { "role", 1 },
                                { "userPreferences", QJsonObject() } }));
        QCOMPARE(users.at(2).toObject().value("role").toInt(), 3);
        QCOMPARE(users.at(3).toObject().value("name").toString(), QStringLiteral("eve"));
        QCOMPARE(users.at(3).toObject().value("role").toInt(), 2);

        // Only the owner reads the hashes.
        QCOMPARE(QFileInfo(FileLoginProvider::jsonPath()).permissions() & 0x0077, 0);
        // Qt reports the rights twice, for the file's owner and for the current user; the test
        // runs as the owner, so both pairs are set. The exact comparison also rules out an execute
        // bit.
        QCOMPARE(QFile(FileLoginProvider::jsonPath()).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const QFileInfo folder(QFileInfo(FileLoginProvider::jsonPath()).absolutePath());
        // Each hexadecimal digit of QFile::Permissions stands for one class: 0x0070 is the group
        // and 0x0007 everyone else.
        QCOMPARE(folder.permissions() & 0x0077, 0);

        // A second provider reads what the first wrote, and loading writes nothing.
        const QDateTime written = QFileInfo(FileLoginProvider::jsonPath()).lastModified();
        auto again = makeProvider();
        QCOMPARE(again->fetchUserNames(true).result(),
                 QStringList({ "admin", "user", "guest", "eve" }));
        in.reset(again->loginUser("user", "first-start").result());
        QVERIFY(in);
        QCOMPARE(in->role(), QStringLiteral("user"));
        // Neither the second load nor the login through it may touch the file.
        QCOMPARE(QFileInfo(FileLoginProvider::jsonPath()).lastModified(), written);
    }

    // The folder is usually there before the first save, made by the program's start-up with
    // the usual mode: the save closes it to everyone but its owner, and leaves a private one be.
    void existingFolderBecomesPrivate_data()
    {
        QTest::addColumn<uint>("mode");
        QTest::newRow("0755, as the start-up makes it") << 0755u;
        QTest::newRow("0777") << 0777u;
        QTest::newRow("0710") << 0710u;
        QTest::newRow("already 0700") << 0700u;
    }

    // The mode is looked at twice: after loading it must be the one set here, after the first save
    // 0700. So 0755 stays 0755 until addUser and is 0700 afterwards.
    void existingFolderBecomesPrivate()
    {
        QFETCH(uint, mode);
        const QByteArray folder
                = QFile::encodeName(QFileInfo(FileLoginProvider::jsonPath()).absolutePath());
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(folder)));
        // chmod sets the mode exactly, while a mode given when making a folder is cut by the
        // umask: under 022, 0777 would come out as 0755.
        QCOMPARE(::chmod(folder.constData(), mode), 0);
        auto provider = makeProvider();
        struct stat info {};
        QCOMPARE(::stat(folder.constData(), &info), 0);
        // Loading changes nothing.
        QCOMPARE(uint(info.st_mode & 07777), mode);
        QVERIFY(provider->addUser(newUser("eve", "user")).result().ok);
        QCOMPARE(::stat(folder.constData(), &info), 0);
        QCOMPARE(uint(info.st_mode & 07777), 0700u);
        QCOMPARE(readFile().value("users").toArray().size(), 4);
    }

    // Ids are positions, so removing admin moves user from 2 to 1 and guest from 3 to 2, and the
    // references in "users" must move with them. The admin user stays, with role 0 for no role.
    void removedRoleRenumbers()
    {
        auto provider = makeProvider();
        QVERIFY(provider->removeRole("admin").result().ok);
        const QJsonObject file = readFile();
        const QJsonArray roles = file.value("roles").toArray();
        QCOMPARE(roles.size(), 2);
        QCOMPARE(roles.at(0).toObject().value("name").toString(), QStringLiteral("user"));
        QCOMPARE(roles.at(0).toObject().value("@id").toInt(), 1);
        QCOMPARE(roles.at(1).toObject().value("@id").toInt(), 2);
        const QJsonArray users = file.value("users").toArray();
        // The fallback of -1 tells a written 0 from a missing key, which would otherwise read as 0
        // as well.
        QCOMPARE(users.at(0).toObject().value("role").toInt(-1), 0);
        QCOMPARE(users.at(1).toObject().value("role").toInt(), 1);
        QCOMPARE(users.at(2).toObject().value("role").toInt(), 2);
    }

    // The default users still exist without a configured password, but no login as them may
    // succeed, not even with an empty password.
    void withoutInitialPassword()
    {
        m_engine->accounts->setInitialPasswordHash(QByteArray());
        QTest::ignoreMessage(QtWarningMsg,
                             "[fileloginprovider] No initial password configured; default "
                             "users cannot log in");
        auto provider = makeProvider();
        QCOMPARE(provider->fetchUserNames(true).result().size(), 3);
        // The pattern accepts any warning text, but one must come: Qt Test fails a test whose
        // expected message never appears. So each of the two refused logins has to log.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("."));
        QCOMPARE(provider->loginUser("admin", QString()).result(), nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("."));
        QCOMPARE(provider->loginUser("admin", "!").result(), nullptr);
    }

    // userRole is the role of the first listed user only. keptAsCopy says whether the next save
    // must first set the old content aside, and warnings are parts of the messages expected while
    // loading.
    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QString>("userRole");
        QTest::addColumn<bool>("keptAsCopy");
        QTest::addColumn<QStringList>("warnings");
        const QStringList defaults { "admin", "user", "guest" };
        const QStringList unreadable { "Could not read the user database" };
        const QByteArray role = R"({"@id": 1, "@type": "Role", "name": "r"})";

        const QStringList defaultsBack { "default users are back" };
        // Like a broken file this brings the defaults back, but there is no content to lose, so no
        // copy is kept.
        QTest::newRow("empty") << QByteArray() << defaults << defaults << "admin" << false
                               << QStringList { "is empty", defaultsBack.first() };
        QTest::newRow("not JSON") << QByteArray("{\"roles\": [") << defaults << defaults
                                  << "admin" << true << unreadable + defaultsBack;
        // Valid JSON without either list counts as a database with no roles and no users: no
        // defaults, no warning and no copy.
        QTest::newRow("empty object") << QByteArray("{}") << QStringList() << QStringList()
                                      << QString() << false << QStringList();
        QTest::newRow("top-level array") << QByteArray("[1, 2]") << defaults << defaults
                                         << "admin" << true << unreadable + defaultsBack;
        // The damage is partial: the readable users are kept and the defaults stay away, yet a
        // copy is made because the next save drops what could not be read.
        QTest::newRow("roles not an array")
                << QByteArray(R"({"roles": {}, "users": [{"@type": "User", "name": "u"}]})")
                << QStringList() << QStringList { "u" } << QString() << true << unreadable;
        // No role has the id 7, so the user is loaded without a role instead of being dropped.
        QTest::newRow("role id 7")
                << QByteArray(R"({"roles": [)" + role
                              + R"(], "users": [{"@type": "User", "name": "u", "role": 7}]})")
                << QStringList { "r" } << QStringList { "u" } << QString() << false
                << QStringList();
        // Id 2 belongs to the user v, not to a role, and w refers to it; w must still be loaded.
        // The role compared is that of u, whose id 1 is a real role.
        QTest::newRow("role id names a user")
                << QByteArray(R"({"roles": [)" + role
                              + R"(], "users": [{"@type": "User", "name": "u", "role": 1},
                                    {"@type": "User", "@id": 2, "name": "v"},
                                    {"@type": "User", "name": "w", "role": 2}]})")
                << QStringList { "r" } << QStringList { "u", "v", "w" } << "r" << false
                << QStringList();
        // Entries of the wrong type are left out of either list without a warning, and their
        // neighbours are loaded as usual.
        QTest::newRow("foreign type")
                << QByteArray(R"({"roles": [)" + role
                              + R"(, {"@type": "User", "name": "x"}], "users": [
                                    {"@type": "Role", "name": "y"},
                                    {"@type": "User", "name": "u", "role": 1}]})")
                << QStringList { "r" } << QStringList { "u" } << "r" << false << QStringList();
        QTest::newRow("unknown type")
                << QByteArray(R"({"roles": [)" + role
                              + R"(], "users": [{"@type": "Nobody", "name": "x"},
                                    {"@type": "User", "name": "u", "role": 1}]})")
                << QStringList { "r" } << QStringList { "u" } << "r" << false << QStringList();
        // Both entries stay in the list. Looking up "u" must find the first one, which has the
        // role r; the second has none.
        QTest::newRow("duplicate names")
                << QByteArray(R"({"roles": [)" + role
                              + R"(], "users": [{"@type": "User", "name": "u", "role": 1},
                                    {"@type": "User", "name": "u"}]})")
                << QStringList { "r" } << QStringList { "u", "u" } << "r" << false
                << QStringList { "Duplicate user u" };
    }
    void badFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, roles);
        QFETCH(QStringList, users);
        QFETCH(QString, userRole);
        QFETCH(bool, keptAsCopy);
        QFETCH(QStringList, warnings);
        writeFile(content);
        // Expected messages are registered before the provider is made, since loading logs them.
        // The text is escaped and used as a pattern, so it need only be a part of the message.
        for (const QString &warning : warnings)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QRegularExpression::escape(warning)));
        auto provider = makeProvider();
        QCOMPARE(provider->fetchRoleNames().result(), roles);
        QCOMPARE(provider->fetchUserNames(true).result(), users);
        if (!users.isEmpty()) {
            std::unique_ptr<UserProxy> first(provider->fetchUser(users.first()).result());
            QCOMPARE(first->role(), userRole);
        }
        // Nothing is written, nor copied, until a change.
        QFile file(FileLoginProvider::jsonPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        QVERIFY(corruptCopies().isEmpty());

        if (keptAsCopy)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Kept the unreadable user database"));
        // The first change after loading: this save writes the new file and, for the rows with
        // keptAsCopy, the copy of the old content.
        QVERIFY(provider->addUser(newUser("new", QString())).result().ok);
        QCOMPARE(readFile().value("users").toArray().last().toObject().value("name").toString(),
                 QStringLiteral("new"));
        const QStringList copies = corruptCopies();
        QCOMPARE(copies.size(), keptAsCopy ? 1 : 0);
        if (keptAsCopy) {
            QFile copy(QFileInfo(FileLoginProvider::jsonPath()).dir().filePath(copies.first()));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), content);
            // Kept once only.
            QVERIFY(provider->removeUser("new").result().ok);
            // The second save replaces a file that the provider wrote itself, so it has nothing
            // more to set aside.
            QCOMPARE(corruptCopies().size(), 1);
        }
    }

    // A users file that cannot be read gives back the default users with the initial password:
    // the login says so, and each of them must set a new password at its first login, also
    // after a restart that finds the file written again.
    void lostFileBringsBackDefaultsThatMustChangePassword_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("stray comma") << QByteArray(R"({"roles": [], "users": [],})");
        QTest::newRow("top-level array") << QByteArray("[]");
        QTest::newRow("0 bytes") << QByteArray();
        // The length is given because the zero byte would otherwise end the text after its first
        // byte: 6 escaped bytes and the 7 letters of "garbage" make 13.
        QTest::newRow("random bytes") << QByteArray("\x93\x00\xff\x1f\x8b\x08garbage", 13);
    }
    void lostFileBringsBackDefaultsThatMustChangePassword()
    {
        QFETCH(QByteArray, content);
        writeFile(content);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("default users are back"));
        auto provider = makeProvider();
        QVERIFY(provider->loginNotice().contains("default accounts are back"));
        for (const char *name : { "admin", "user", "guest" }) {
            std::unique_ptr<UserProxy> in(provider->loginUser(name, "first-start").result());
            QVERIFY(in);
            QVERIFY2(in->forcePwChange(), name);
        }
        // This is the first save after the loss. It lifts the demand for admin only; the file must
        // still carry it for the others.
        QVERIFY(provider->changePassword("admin", "first-start", "Own-1").result().ok);
        std::unique_ptr<UserProxy> admin(provider->loginUser("admin", "Own-1").result());
        QVERIFY(!admin->forcePwChange());
        // Nothing of the broken file is lost by the save that followed.
        const QStringList copies = corruptCopies();
        // The empty file leaves no copy, the three rows with content leave one each.
        QCOMPARE(copies.size(), content.isEmpty() ? 0 : 1);

        // The new provider reads a sound file, so the notice is gone, while the demand on guest
        // comes back from the file.
        auto restarted = makeProvider();
        QCOMPARE(restarted->loginNotice(), QString());
        admin.reset(restarted->loginUser("admin", "Own-1").result());
        QVERIFY(admin && !admin->forcePwChange());
        std::unique_ptr<UserProxy> guest(restarted->loginUser("guest", "first-start").result());
        QVERIFY(guest && guest->forcePwChange());
        const QJsonArray users = readFile().value("users").toArray();
        // The key is left out when nothing is demanded, not written as false; guest, the third
        // entry, has it as true.
        QVERIFY(!users.at(0).toObject().contains("forcePwChange"));
        QCOMPARE(users.at(2).toObject().value("forcePwChange"), QJsonValue(true));
    }

    // A missing file is a first start, not a loss: nothing to tell, nothing forced.
    void missingFileForcesNothing()
    {
        auto provider = makeProvider();
        QCOMPARE(provider->loginNotice(), QString());
        std::unique_ptr<UserProxy> in(provider->loginUser("user", "first-start").result());
        QVERIFY(in && !in->forcePwChange());
    }

    void failedSaveUndoesTheChange_data()
    {
        QTest::addColumn<bool>("pathIsFolder");
        QTest::newRow("path is a folder") << true;
        QTest::newRow("folder cannot be made") << false;
    }
    // Both rows block the path with something of the wrong kind instead of taking rights away, so
    // the save fails for root as well, whom permission bits would not stop.
    void failedSaveUndoesTheChange()
    {
        QFETCH(bool, pathIsFolder);
        const QString path = FileLoginProvider::jsonPath();
        const QString folder = QFileInfo(path).absolutePath();
        if (pathIsFolder) {
            // A folder stands where users.json should be. Loading already notices it and warns,
            // hence the message expected before the provider is made.
            QVERIFY(QDir().mkpath(path));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is a folder"));
        } else {
            // Only the outer folder is made; a plain file then takes the name of the inner one, so
            // the folder for users.json cannot be created.
            QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        auto provider = makeProvider();
        QSignalSpy changed(provider.get(), &MemoryLoginProvider::databaseChanged);
        const QString warning = "[fileloginprovider] Could not save user database " + path;
        // The lambdas passed in capture nothing and so convert to this function pointer; the
        // provider reaches them as the argument. A failed check returns from this helper only, and
        // the next change is still tried.
        const auto tryChange = [&](QFuture<LoginOutcome> (*op)(FileLoginProvider &)) {
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
            const LoginOutcome outcome = op(*provider).result();
            QVERIFY(!outcome.ok);
            QCOMPARE(outcome.error, QStringLiteral("Could not save user database"));
        };
        tryChange([](FileLoginProvider &p) { return p.addUser(newUser("eve", "user")); });
        tryChange([](FileLoginProvider &p) { return p.removeRole("admin"); });
        tryChange([](FileLoginProvider &p) { return p.changePassword("admin", "first-start", "x"); });
        QCOMPARE(provider->fetchUserNames(true).result(), QStringList({ "admin", "user", "guest" }));
        QCOMPARE(provider->fetchRoleNames().result(), QStringList({ "admin", "user", "guest" }));
        // One login covers two undone changes: the old password works, so "x" was not kept, and
        // the role is still admin although its removal was tried.
        std::unique_ptr<UserProxy> in(provider->loginUser("admin", "first-start").result());
        QVERIFY(in);
        QCOMPARE(in->role(), QStringLiteral("admin"));
        // The failed saves must not have replaced or removed the folder in the way. In the other
        // row nothing exists at the path, so isDir is false.
        QCOMPARE(QFileInfo(path).isDir(), pathIsFolder);
    }

    void accountManagerDefaultsToLocalFile()
    {
        zel::ObjectFactoryRegistry factories;
        // setDefaults is given these factories, and the account manager must end up with exactly
        // one provider, the local file one, already loaded and tied to that manager.
        factories.registerDefaultFactory<LoginProvider>(m_engine->accounts);
        m_engine->accounts->setDefaults(&factories);
        QCOMPARE(m_engine->accounts->loginProviders()->length(), 1);
        auto *local = qobject_cast<FileLoginProvider *>(m_engine->accounts->loginProviders()->get(0));
        QVERIFY(local);
        QCOMPARE(local->objectName(), QStringLiteral("Local"));
        QCOMPARE(local->accountManager(), m_engine->accounts);
        QVERIFY(local->ready());
    }
};

// The child of savesSurviveAKill: keeps changing the roles, so that the users file is saved
// over and over, and reports every save until it is killed.
int saveForEver(int argc, char **argv)
{
    // initTestCase does not run in this process, so the names are set again here; with others the
    // child would save to a different path than the one the test reads.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("ZEL"));
    ztest::AccountEngine engine;
    // The password does not matter, as nobody logs in here and the test looks only at the roles.
    engine.accounts->setInitialPasswordHash(LoginProvider::hashPassword(QStringLiteral("x"), 4));
    FileLoginProvider provider(nullptr, engine.accounts);
    // A large file takes long enough to write that a kill lands inside a save.
    for (int i = 0; i < 300; ++i) {
        auto *role = new RoleProxy;
        // 300 names with 200 filler characters each put over 60000 characters into the file.
        role->setName(QStringLiteral("role-%1-%2").arg(i).arg(QString(200, u'x')));
        provider.addRole(role).waitForFinished();
    }
    // Has no end of its own: the process runs until the test kills it. Each pass makes two
    // changes, adding "extra" and taking it out again, so the list does not grow while the file
    // keeps being rewritten.
    for (int i = 0;; ++i) {
        auto *role = new RoleProxy;
        role->setName(QStringLiteral("extra"));
        provider.addRole(role).waitForFinished();
        provider.removeRole(QStringLiteral("extra")).waitForFinished();
        std::printf("saved %d\n", i);
        // Standard output into a pipe is buffered in blocks, so without the flush the waiting test
        // would not see the line in time.
        std::fflush(stdout);
    }
}

// The argument is checked before the application object is made, because saveForEver makes its own
// and a process may have only one. Without the early return the child would run the tests itself.
int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--save-for-ever") == 0)
        return saveForEver(argc, argv);
    QCoreApplication app(argc, argv);
    tst_FileLoginProvider test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fileloginprovider.moc"
