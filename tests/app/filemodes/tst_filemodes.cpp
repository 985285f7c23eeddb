#include "../dbpersistencesupport.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/dbauditlogprovider.h"
#include "app/core/accounts/loginprovider.h"
#include "app/core/project/projectmanager.h"
#include "app/core/project/projectstorage.h"
#include "app/core/settings/config.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"
#include "zel/utils/debuglogfile.h"
#include "zel/utils/debuglogmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using ztest::SwallowLog;

namespace {

// The mode bits of `path` as stat(2) has them, -1 when there is nothing.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QString octal(int mode)
{
    return mode < 0 ? QStringLiteral("<missing>") : QString::number(mode, 8).rightJustified(4, '0');
}

// A file or folder the user made beforehand and opened to the group, a mode that no umask of 022
// gives: what the program keeps is the user's choice, not its own default.
void prepare(const QString &path, bool folder)
{
    if (folder) {
        QVERIFY(QDir().mkpath(path));
        QVERIFY(QFile::setPermissions(path, QFile::Permissions(0x7775)));
        return;
    }
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::setPermissions(path, QFile::Permissions(0x6664)));
}

// A group other than this process's own that it may give its files to (any group for root, else
// one of its supplementary groups): that the file has it shows it was given. -1 when none.
gid_t otherGroup(QString *name)
{
    QList<gid_t> allowed;
    if (::geteuid() != 0) {
        gid_t groups[256];
        const int count = ::getgroups(256, groups);
        for (int i = 0; i < count; ++i)
            allowed.append(groups[i]);
    }
    gid_t found = gid_t(-1);
    ::setgrent();
    while (const struct group *entry = ::getgrent()) {
        if (entry->gr_gid != ::getegid() && (::geteuid() == 0 || allowed.contains(entry->gr_gid))) {
            found = entry->gr_gid;
            *name = QString::fromLocal8Bit(entry->gr_name);
            break;
        }
    }
    ::endgrent();
    return found;
}

} // namespace

// Under a umask of 022, what the program writes for its user (project saves and backups, the
// persisted values, the audit database, the program log) is the user's alone, in folders it
// makes for the user alone; a file or folder the user opened up to others keeps its mode. The
// installation's configuration, read by every account, is readable by the group the installation
// names, or as the umask makes it without one.
class tst_FileModes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void modes_data();
    void modes();
    void configurationForAMissingGroup();

private:
    Config *makeConfig(QQmlEngine *engine);
    // Runs the real code that writes `what`; the file it wrote (a backup's name is found).
    QString write(const QString &what);
    // Where `what` goes: the file, and the folder when the program makes it.
    QString file(const QString &what) const;
    QString folder(const QString &what) const;

    mode_t m_umask = 0;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_groupName;
    gid_t m_group = gid_t(-1);
};

void tst_FileModes::initTestCase()
{
    m_umask = ::umask(022);
    m_group = otherGroup(&m_groupName);
    QCoreApplication::setApplicationName("ZelFileModesTest");
}

void tst_FileModes::cleanupTestCase()
{
    ::umask(m_umask);
}

void tst_FileModes::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    qputenv("HOME", QFile::encodeName(m_root->filePath("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath("home/.config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root->filePath("etc/xdg")));
    QVERIFY(QDir().mkpath(m_root->filePath("home/projects")));
    QVERIFY(QDir().mkpath(m_root->filePath("home/audit")));
}

QString tst_FileModes::file(const QString &what) const
{
    if (what == "project")
        return m_root->filePath("home/projects/Reactor.zelp");
    if (what == "persisted values")
        return folder(what) + "/persistent_data.sqlite";
    if (what == "audit database")
        return m_root->filePath("home/audit/audit.sqlite");
    if (what == "program log")
        return folder(what) + "/log-001.txt";
    if (what.startsWith("configuration"))
        return QDir::fromNativeSeparators(Config::configFilePath());
    return QString(); // a backup's name has the time in it
}

QString tst_FileModes::folder(const QString &what) const
{
    if (what == "backup")
        return m_root->filePath("home/Documents/ZEL Project Backups");
    if (what == "persisted values")
        return m_root->filePath("home/.config/ZEL");
    if (what == "program log")
        return m_root->filePath("home/.config/ZelFileModesTest/logs");
    if (what.startsWith("configuration"))
        return Config::machineConfigFolder();
    return QString(); // the user's own
}

Config *tst_FileModes::makeConfig(QQmlEngine *engine)
{
    QQmlComponent importer(engine);
    importer.setData("import QtQml\nimport app.core\nQtObject {}", QUrl());
    delete importer.create();
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
    Config *config = stack->instance<Config>("app.core", "Config");
    auto *factories
        = stack->instance<zel::ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    factories->registerDefaultFactory<LoginProvider>(config->accounts());
    return config;
}

QString tst_FileModes::write(const QString &what)
{
    SwallowLog quiet(ztest::ConnectionLines
                     + "|^FileLoginProvider::|^\\[fileloginprovider\\]|^\\[config\\] load |"
                       "^\\[project\\]|^Make backup|^\\[auditlogprovider\\]|^zel::DebugLogFile");
    if (what == "project" || what == "backup") {
        ProjectManager manager;
        QObject::connect(&manager, &ProjectManager::saveToZip,
                         [](ProjectStorage *storage) { storage->write("state.txt", "state"); });
        if (what == "project") {
            if (!manager.saveProjectToZip(file(what), ProjectManager::Regular))
                return QString();
            return file(what);
        }
        manager.setShouldSave();
        if (!manager.makeBackup())
            return QString();
        const QStringList backups = QDir(folder(what)).entryList(QDir::Files);
        return backups.size() == 1 ? folder(what) + "/" + backups.first() : QString();
    }
    if (what.startsWith("configuration")) {
        QQmlEngine engine;
        Config *config = makeConfig(&engine);
        if (what == "configuration for a group")
            config->setConfigFileGroup(m_groupName);
        return config->save() ? file(what) : QString();
    }
    if (what == "persisted values") {
        QQmlEngine engine;
        Config *config = makeConfig(&engine);
        config->load(); // no configuration: the defaults, with the default database
        config->persistence()->storeParameter("p", 2.5);
        QVariant loaded;
        [&] { ZTEST_LOAD(*config->persistence()->persistenceProvider(), "p", loaded); }();
        return loaded == QVariant(2.5) ? file(what) : QString();
    }
    if (what == "audit database") {
        ztest::MutableSystemId systemId;
        DbAuditLogProvider provider(nullptr, &systemId, nullptr);
        provider.db()->setType(QStringLiteral("QSQLITE"));
        provider.db()->setDatabase(file(what));
        provider.createTables();
        provider.log(zel::now(), "alice", "bench", "Login OK");
        [&] { QTRY_COMPARE_WITH_TIMEOUT(provider.pendingCount(), 0, 30000); }();
        return file(what);
    }
    zel::DebugLogFile log;
    log.setLogDirectory(folder(what));
    auto *row = new zel::DebugLogRow;
    row->time = 1741940813.589;
    row->type = QtInfoMsg;
    row->text = QStringLiteral("[accountmanager] Login OK. User: alice");
    zel::DebugLogModel::instance()->append(row);
    return file(what);
}

void tst_FileModes::modes_data()
{
    QTest::addColumn<QString>("what");
    // What the user made beforehand: "", "file" or "folder".
    QTest::addColumn<QString>("existing");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");

    QTest::newRow("project saved new") << "project" << "" << 0600 << -1;
    QTest::newRow("project saved over a shared file") << "project" << "file" << 0664 << -1;
    QTest::newRow("timed backup") << "backup" << "" << 0600 << 0700;
    QTest::newRow("timed backup into a shared folder") << "backup" << "folder" << 0600 << 0775;
    QTest::newRow("persisted values") << "persisted values" << "" << 0600 << 0700;
    QTest::newRow("persisted values in a shared file")
        << "persisted values" << "file" << 0664 << 0755;
    QTest::newRow("audit database") << "audit database" << "" << 0600 << -1;
    QTest::newRow("audit database in a shared file") << "audit database" << "file" << 0664 << -1;
    QTest::newRow("program log") << "program log" << "" << 0600 << 0700;
    QTest::newRow("program log appended to a shared file")
        << "program log" << "file" << 0664 << 0755;
    // Read by every account's program: as the umask makes it, or the chosen group's.
    QTest::newRow("configuration") << "configuration" << "" << 0644 << 0755;
    QTest::newRow("configuration over a shared file") << "configuration" << "file" << 0664 << 0755;
    QTest::newRow("configuration for a group")
        << "configuration for a group" << "" << 0640 << 0755;
    QTest::newRow("configuration for a group over a shared file")
        << "configuration for a group" << "file" << 0640 << 0755;
}

void tst_FileModes::modes()
{
    QFETCH(QString, what);
    QFETCH(QString, existing);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    if (what == "configuration for a group" && m_group == gid_t(-1))
        QSKIP("no other group to give the file to");
    if (existing == "file")
        prepare(file(what), false);
    else if (existing == "folder")
        prepare(folder(what), true);
    if (QTest::currentTestFailed())
        return;

    const QString written = write(what);
    QVERIFY2(!written.isEmpty(), "nothing was written");
    QCOMPARE(octal(modeOf(written)), octal(fileMode));
    const QFileInfo info(written);
    // The same through Qt, as the program's own checks read it.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(bool(info.permissions() & others), (fileMode & 077) != 0);
    if (folderMode >= 0)
        QCOMPARE(octal(modeOf(folder(what))), octal(folderMode));
    if (what == "configuration for a group") {
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(written).constData(), &status), 0);
        QCOMPARE(status.st_gid, m_group);
    }
}

// A group that does not exist saves nothing: the file in place keeps its text and mode.
void tst_FileModes::configurationForAMissingGroup()
{
    const QString path = file("configuration");
    prepare(path, false);
    if (QTest::currentTestFailed())
        return;
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("{}");
    }
    QQmlEngine engine;
    Config *config = makeConfig(&engine);
    config->setConfigFileGroup("no-such-group-zel");
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("[config] save " + Config::configFilePath()
                                    + " : there is no group no-such-group-zel ; the file is "
                                      "unchanged"));
    QVERIFY(!config->save());
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("{}"));
    QCOMPARE(octal(modeOf(path)), octal(0664));
    QCOMPARE(QDir(folder("configuration")).entryList(QDir::Files), QStringList({ "config.json" }));
}

QTEST_MAIN(tst_FileModes)
#include "tst_filemodes.moc"
