// The configuration program as pkexec runs it: root, with PKEXEC_UID naming the user who asked
// and that user's home. Links planted in the home must lead nowhere outside it, and what is
// made there must be the user's.

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/fileloginprovider.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/settings/config.h"
#include "tests/app/temporaryhome.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/param/persistenceprovider.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zelconfig/configstartup.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These paths are relative: home() puts the temporary home in front of them, both to plant a link
// and to build the path that the refusal message must name.
const QString DataFolder = QStringLiteral("config/Orvane Tessel/ZEL");
// Built from DataFolder, so the order of these definitions matters: globals of one source file are
// initialised from top to bottom.
const QString Database = DataFolder + QStringLiteral("/persistent_data.sqlite");
const QString UsersFile = DataFolder + QStringLiteral("/users.json");

// The elevated program's engine and singletons, as its start-up prepares them.
struct ElevatedRun
{
    // The engine has to be prepared before the singleton stack is asked for the Config that
    // belongs to it. The tests plant their links before they construct the run that must refuse
    // them, so the start-up already meets them.
    ElevatedRun()
    {
        prepareConfigEngine(engine);
        config = zel::QmlSingletonStack::get(&engine)->instance<Config>("app.core", "Config");
    }

    FileLoginProvider *users() const
    {
        // Row 0 is taken to be the file-based provider. The cast gives null if the object there is
        // of another type.
        return qobject_cast<FileLoginProvider *>(config->accounts()->loginProviders()->get(0));
    }

    QQmlEngine engine;
    Config *config = nullptr;
};

// Waits until the database connection has tried to open the database (its first job).
bool databaseTried(Config *config)
{
    zel::PersistenceProvider *provider = config->persistence()->persistenceProvider();
    if (!provider)
        return false;
    // The parameter's value is of no interest. Only the end of the job counts, because it cannot
    // come before the attempt to open the database.
    QFuture<QVariant> loaded = provider->loadParameter(QStringLiteral("probe"));
    // qWaitFor() keeps handling events while it polls, and returns false if the job has not ended
    // after 30 seconds.
    return QTest::qWaitFor([&] { return loaded.isFinished(); }, 30000);
}

// Describes the entry itself, so a link is reported as a link and not as its target. A failure is
// not reported separately: the struct starts zeroed, so a missing path has mode 0, which fails
// S_ISREG, and owner 0, which fails a comparison with nobody's id.
struct stat lstatOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        info.st_ino = 0;
    return info;
}

// Every entry below `root` (links not followed) with its type, mode, owner, size, time and
// content.
QStringList snapshot(const QString &root)
{
    QStringList entries;
    // System is needed for dangling links, which Qt otherwise leaves out of the listing, and
    // Hidden for names that start with a dot.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The root is listed too, so an entry made and removed again still shows through the folder's
    // own modification time.
    QStringList paths { root };
    while (it.hasNext())
        paths.append(it.next());
    // The iterator promises no order, and two snapshots are compared line by line.
    paths.sort();
    for (const QString &path : std::as_const(paths)) {
        const struct stat info = lstatOf(path);
        QFile file(path);
        QByteArray content;
        // Only regular files are opened: opening a link would read its target, and opening a FIFO
        // could block.
        if (S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly))
            content = file.readAll();
        // The mode is octal and includes the file type, so a plain file with mode 0644 reads
        // 100644. Nanoseconds help to reveal a rewrite that leaves the same bytes. The access time
        // is not part of the line, since reading the content may change it.
        entries.append(QStringLiteral("%1 %2 %3 %4 %5.%6 %7")
                           .arg(path)
                           .arg(info.st_mode, 0, 8)
                           .arg(info.st_uid)
                           .arg(info.st_size)
                           .arg(info.st_mtim.tv_sec)
                           .arg(info.st_mtim.tv_nsec)
                           .arg(QString::fromLatin1(content.toHex())));
    }
    return entries;
}

// A link the user made: the user's own.
void makeLink(const QString &target, const QString &link, uint user)
{
    // The place must be free, because QFile::link() does not replace an existing entry. remove()
    // takes a file or a link and must come first: on a link to a folder, removeRecursively() would
    // empty the folder behind it. What is left for the second call is a real folder, such as the
    // data folder of a first run.
    QFile::remove(link);
    QDir(link).removeRecursively();
    // The target need not exist, which is how the dangling rows are made. A failed check returns
    // from this helper only: the test is marked as failed, but its caller runs on.
    QVERIFY2(QFile::link(target, link), qPrintable(link));
    // lchown() changes the link itself, whereas chown() would follow it and fail on a dangling one
    // or give root's file away. The group id -1 leaves the group as it is.
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), user, uid_t(-1)), 0);
}

} // namespace

// init() and cleanup() run around every data row, so no row sees files or links of another. The
// link tests take a snapshot of the outside folder after planting and compare it after the run, so
// any write through a link shows up.
class tst_ZelConfigElevated : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void plantedLinksLeadNowhere_data();
    void plantedLinksLeadNowhere();
    void exportBelongsToTheInvokingUser_data();
    void exportBelongsToTheInvokingUser();
    void uidWithoutUser();

private:
    QString home(const QString &relative) const { return m_home->path() + '/' + relative; }
    QString outside(const QString &relative) const { return m_outside->path() + '/' + relative; }

    uint m_nobody = 0;
    uint m_nobodyGroup = 0;
    // Held by pointer because both folders are made anew for each row; resetting a pointer deletes
    // the folder from the disk.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_outside;
};

void tst_ZelConfigElevated::initTestCase()
{
    // A skip in initTestCase() skips the whole class. Without root, init() could not give the home
    // to another user.
    if (::geteuid() != 0)
        QSKIP("plays pkexec: needs root");
    const struct passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    // getpwnam() returns a pointer to storage that later lookups may overwrite, so the ids are
    // copied out at once.
    m_nobody = nobody->pw_uid;
    m_nobodyGroup = nobody->pw_gid;
    // The organisation name is also the folder name inside DataFolder, so the two must stay equal.
    // The application name is not part of that path, which ends in ZEL.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane Tessel"));
    QCoreApplication::setApplicationName(QStringLiteral("ZELConfig"));
}

void tst_ZelConfigElevated::init()
{
    // The user's home, the user's own; outside it a folder of root's with a file of root's.
    m_home = std::make_unique<QTemporaryDir>();
    m_outside = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid() && m_outside->isValid());
    // The test runs as root, so the new folder is root's until this call. The outside folder is
    // deliberately not handed over.
    QCOMPARE(::chown(QFile::encodeName(m_home->path()).constData(), m_nobody, m_nobodyGroup), 0);
    ztest::useTemporaryHome(m_home->path());
    QVERIFY(QDir().mkpath(outside("folder")));
    // "file" is the target for rows that plant a link in place of a file, "folder" for those that
    // replace a folder.
    for (const QString &name : { QStringLiteral("file"), QStringLiteral("folder/inside") }) {
        QFile file(outside(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("root's own\n");
    }
    qputenv("PKEXEC_UID", QByteArray::number(m_nobody));
}

void tst_ZelConfigElevated::cleanup()
{
    qunsetenv("PKEXEC_UID");
    m_home.reset();
    m_outside.reset();
}

void tst_ZelConfigElevated::plantedLinksLeadNowhere_data()
{
    QTest::addColumn<QString>("planted"); // below the home
    QTest::addColumn<QString>("target"); // below the folder outside; absent or there
    QTest::addColumn<bool>("afterFirstRun"); // swapped in between two runs
    QTest::addColumn<QString>("exported"); // below the home; empty: no export
    QTest::addColumn<QString>("refused"); // the path the message names

    QTest::newRow("database, dangling") << Database << "absent" << false << "" << Database;
    QTest::newRow("database, root's file") << Database << "file" << false << "" << Database;
    // In the swapped rows a first run creates the real entry, which is then replaced by the link.
    // The other rows plant the link before the program has ever run in this home.
    QTest::newRow("database, swapped") << Database << "file" << true << "" << Database;
    QTest::newRow("users file, dangling") << UsersFile << "absent" << false << "" << UsersFile;
    QTest::newRow("users file, root's file") << UsersFile << "file" << false << "" << UsersFile;
    QTest::newRow("users file, swapped") << UsersFile << "file" << true << "" << UsersFile;
    QTest::newRow("data folder") << DataFolder << "folder" << false << "" << DataFolder;
    QTest::newRow("data folder, swapped") << DataFolder << "folder" << true << "" << DataFolder;
    // The link sits above the data folder, and the message must name the link itself, not the
    // database or users file below it.
    QTest::newRow("folder above") << "config/Orvane Tessel"
                                  << "folder" << false << ""
                                  << "config/Orvane Tessel";
    QTest::newRow("folder above, dangling") << "config"
                                            << "absent" << false << ""
                                            << "config";
    QTest::newRow("export, dangling") << "export.json"
                                      << "absent" << false << "export.json"
                                      << "export.json";
    QTest::newRow("export, root's file") << "export.json"
                                         << "file" << false << "export.json"
                                         << "export.json";
    // The export goes to out/export.json, but the link is its folder, so the message must name
    // "out".
    QTest::newRow("export folder") << "out"
                                   << "folder" << false << "out/export.json"
                                   << "out";
}

void tst_ZelConfigElevated::plantedLinksLeadNowhere()
{
    QFETCH(QString, planted);
    QFETCH(QString, target);
    QFETCH(bool, afterFirstRun);
    QFETCH(QString, exported);
    QFETCH(QString, refused);

    // The first run's engine is destroyed at the end of this block, before the link is planted.
    if (afterFirstRun) {
        ElevatedRun first;
        QVERIFY(!first.config->load());
        QVERIFY(first.users());
        auto *role = new RoleProxy;
        role->setName(QStringLiteral("shift"));
        // Adding a role and probing the database give the first run cause to create its files. The
        // existence check below then proves that there is something real to swap.
        QVERIFY(first.users()->addRole(role).result().ok);
        QVERIFY(databaseTried(first.config));
        QVERIFY(QFileInfo::exists(home(planted)));
    } else {
        // Only the parent is created, since the link takes the planted name. For "config" the
        // parent is the home itself.
        QVERIFY(QDir().mkpath(QFileInfo(home(planted)).absolutePath()));
    }
    makeLink(outside(target), home(planted), m_nobody);
    const QStringList before = snapshot(m_outside->path());

    // Must be registered before the run, as the warning may come at any point of the start-up. Qt
    // Test fails the test if the message never arrives. The path is escaped because its dots would
    // otherwise match any character.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QRegularExpression::escape(home(refused))
                                            + " is a symbolic link; not (written|read)$"));
    ElevatedRun run;
    QVERIFY(!run.config->load());
    QVERIFY(databaseTried(run.config));
    auto *role = new RoleProxy;
    role->setName(QStringLiteral("night"));
    // Only the end of the job is awaited; its result is not checked, since the rows differ in
    // whether the users file can be stored.
    run.users()->addRole(role).waitForFinished();
    if (!exported.isEmpty()) {
        QVERIFY(!run.config->saveToFile(home(exported)));
        // What the window's export failure shows.
        QCOMPARE(run.config->exportProblem(),
                 home(refused) + QStringLiteral(" is a symbolic link; not written"));
    }

    QCOMPARE(snapshot(m_outside->path()), before);
    // The program goes on: its accounts are there and an export elsewhere in the home works.
    QCOMPARE(run.config->accounts()->loginProviders()->rowCount(), 1);
    // Saving beside the planted link shows that a refusal concerns one path and does not disable
    // exports as such.
    QVERIFY(run.config->saveToFile(home("elsewhere.json")));
    QCOMPARE(uint(lstatOf(home("elsewhere.json")).st_uid), m_nobody);
}

void tst_ZelConfigElevated::exportBelongsToTheInvokingUser_data()
{
    QTest::addColumn<bool>("inHome");
    QTest::addColumn<bool>("replacesRootsFile");
    QTest::newRow("new, in the home") << true << false;
    QTest::newRow("over root's file, in the home") << true << true;
    // Ownership follows the user who asked, not the folder: even in root's folder the new file
    // must belong to nobody.
    QTest::newRow("new, in root's folder") << false << false;
}

void tst_ZelConfigElevated::exportBelongsToTheInvokingUser()
{
    QFETCH(bool, inHome);
    QFETCH(bool, replacesRootsFile);
    const QString path = inHome ? home("exported.json") : outside("exported.json");
    if (replacesRootsFile) {
        // Written by root, so the file starts out as root's and the export has to change the
        // owner. It is closed at the end of the block, before the program starts.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("{}");
    }
    ElevatedRun run;
    run.config->load();
    // A recognisable value, read back from the file below to prove that the configuration was
    // really written and not just an empty file.
    run.config->setSystemId(QStringLiteral("plant-7"));
    QVERIFY(run.config->saveToFile(path));

    const struct stat info = lstatOf(path);
    QVERIFY(S_ISREG(info.st_mode));
    QCOMPARE(uint(info.st_uid), m_nobody);
    QCOMPARE(uint(info.st_gid), m_nobodyGroup);
    // The mask drops the file type and keeps the permission and special bits: 0100644 & 07777 is
    // 0644, while a set-user-ID bit would make the comparison fail.
    QCOMPARE(info.st_mode & 07777, mode_t(0644));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("systemId").toString(),
             QStringLiteral("plant-7"));
    // Nothing is left beside it.
    QCOMPARE(QFileInfo(path).dir().entryList({ ".exported.json.*" }, QDir::Files | QDir::Hidden),
             QStringList());
}

// A PKEXEC_UID that names no user: still no link is followed, and the program goes on.
void tst_ZelConfigElevated::uidWithoutUser()
{
    // Climbs from a high number until the lookup finds no account, so the test does not depend on
    // which users the machine has.
    uint unknown = 4000000;
    while (::getpwuid(unknown))
        ++unknown;
    // Replaces the valid id that init() has set for this test.
    qputenv("PKEXEC_UID", QByteArray::number(unknown));
    QVERIFY(QDir().mkpath(home(DataFolder)));
    makeLink(outside("absent"), home(Database), m_nobody);
    const QStringList before = snapshot(m_outside->path());

    // Only the "not written" wording is accepted here, unlike in the data-driven test, which also
    // allows "not read".
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QRegularExpression::escape(home(Database))
                                            + " is a symbolic link; not written$"));
    ElevatedRun run;
    QVERIFY(!run.config->load());
    QVERIFY(databaseTried(run.config));
    QCOMPARE(snapshot(m_outside->path()), before);
    QVERIFY(run.users());
    // Only success is asked for; the file's owner is not checked, as the id names no account.
    QVERIFY(run.config->saveToFile(home("exported.json")));
}

QTEST_MAIN(tst_ZelConfigElevated)

#include "tst_zelconfig_elevated.moc"
