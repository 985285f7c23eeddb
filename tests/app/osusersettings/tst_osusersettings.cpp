/*
 * Checks how OsUserSettings loads, changes and saves its JSON file. init() gives each test an
 * empty home, so OsUserSettings::filePath() leads to a file that does not exist yet. writeFile()
 * plants one before a settings object is built, and readFile() parses what an object has saved.
 * Changes are saved when the event loop next runs, and the file is also written when the object
 * ends, so tests either wait with the QTRY macros or close the object's scope before they look at
 * the disk.
 */
#include "app/core/settings/osusersettings.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The settings of the computer account against real files under a temporary HOME and
// XDG_CONFIG_HOME: first start, broken and odd files, the writes after changes and at the end.
class TestOsUserSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstStartKeepsInitialValuesAndCreatesFolder();
    void readsFile_data();
    void readsFile();
    void changesReachDiskOncePerPass();
    void singletonWritesWhenEngineEnds();
    void confirmedFoldersByProject();

private:
    QJsonObject readFile() const;
    void writeFile(const QByteArray &text) const;

    std::unique_ptr<QTemporaryDir> m_home;
    // Handed to each settings object the tests build themselves; the singleton test goes through
    // the QML engine instead.
    zel::ObjectFactoryRegistry m_registry;
};

void TestOsUserSettings::init()
{
    // Runs before each data row too, so each row of readsFile() starts without a file. Replacing
    // the pointer also deletes the folder of the test before.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("HOME", m_home->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home->path() + "/config").toUtf8());
    // The two names become folders in the settings path, so they must be set before filePath() is
    // asked.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane Tessel"));
    QCoreApplication::setApplicationName(QStringLiteral("ZEL"));
}

QJsonObject TestOsUserSettings::readFile() const
{
    QFile file(OsUserSettings::filePath());
    // A missing file gives an empty object, and so does text that does not parse or is no JSON
    // object. That lets QTRY_COMPARE call this repeatedly until the file holds what it waits for.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void TestOsUserSettings::writeFile(const QByteArray &text) const
{
    const QString path = OsUserSettings::filePath();
    // No settings object has created the folder yet. A failing QVERIFY in this helper marks the
    // test as failed but returns only from the helper, not from the test.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void TestOsUserSettings::firstStartKeepsInitialValuesAndCreatesFolder()
{
    const QString path = OsUserSettings::filePath();
    QCOMPARE(path, m_home->path() + "/config/Orvane Tessel/ZEL/settings.json");
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
    {
        OsUserSettings settings(nullptr, &m_registry);
        QCOMPARE(settings.lastUserName(), QStringLiteral("admin"));
        QCOMPARE(settings.lastPasswordIsEmpty(), true);
        QCOMPARE(settings.lastProjectPath(), QString());
        QCOMPARE(settings.templateProject(), QString());
        QCOMPARE(settings.recentProjects(), QStringList());
        QCOMPARE(settings.bottomPanelTabIndex(), 0);
        // Reading sets nothing, so nothing is written before the end.
        QCoreApplication::processEvents();
        QVERIFY(!QFileInfo::exists(path));
    }
    // The object is compared as a whole, so a setting that is added or dropped must be added or
    // dropped here too.
    const QJsonObject expected {
        { "@type", "OsUserSettings" },   { "templateProject", "" },
        { "lastUserName", "admin" },     { "lastProjectPath", "" },
        { "bottomPanelTabIndex", 0 },    { "recentProjects", QJsonArray() },
        { "lastPasswordIsEmpty", true }, { "confirmedFolders", QJsonObject() },
    };
    QCOMPARE(readFile(), expected);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is indented text, with four spaces before each top-level key.
    QVERIFY(file.readAll().contains("\n    \"lastUserName\": \"admin\""));
    // No file with the suffix ".new" may be left beside the settings once they are written.
    QVERIFY(!QFileInfo::exists(path + ".new"));
}

void TestOsUserSettings::readsFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<bool>("passwordIsEmpty");
    QTest::addColumn<QString>("projectPath");
    QTest::addColumn<QString>("templateProject");
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<int>("tabIndex");

    QTest::newRow("all keys")
        << QByteArray(R"({"@type": "OsUserSettings", "templateProject": "/t.zel",
                          "lastUserName": "anna", "lastProjectPath": "/p.zel",
                          "bottomPanelTabIndex": 3, "recentProjects": ["/p.zel", "/q.zel"],
                          "lastPasswordIsEmpty": false})")
        << "anna" << false << "/p.zel" << "/t.zel" << QStringList { "/p.zel", "/q.zel" } << 3;
    // A value of the wrong type is not converted: the text "3" leaves the tab index at 0, and the
    // text "false" leaves lastPasswordIsEmpty true.
    QTest::newRow("wrong types keep values")
        << QByteArray(R"({"templateProject": 1, "lastUserName": null, "lastProjectPath": [],
                          "bottomPanelTabIndex": "3", "recentProjects": "a",
                          "lastPasswordIsEmpty": "false"})")
        << "admin" << true << "" << "" << QStringList() << 0;
    // Entries that are not strings become empty strings and keep their place, so three entries
    // stay three. Confirmed folders differ: there such entries are dropped.
    QTest::newRow("non-string recent entry")
        << QByteArray(R"({"recentProjects": ["a", 5, {}]})")
        << "admin" << true << "" << "" << QStringList { "a", "", "" } << 0;
    QTest::newRow("no password key") << QByteArray(R"({"lastUserName": "bert"})")
                                     << "bert" << true << "" << "" << QStringList() << 0;
    // The closing brace is missing, so nothing is taken from the file, not even the complete
    // "bert".
    QTest::newRow("unparsable") << QByteArray(R"({"lastUserName": "bert")")
                                << "admin" << true << "" << "" << QStringList() << 0;
    QTest::newRow("empty") << QByteArray() << "admin" << true << "" << "" << QStringList() << 0;
    // This is valid JSON, but its top level is an array and not an object, so the initial values
    // stay.
    QTest::newRow("array") << QByteArray(R"(["bert"])")
                           << "admin" << true << "" << "" << QStringList() << 0;
}

void TestOsUserSettings::readsFile()
{
    QFETCH(QByteArray, text);
    // The file must be there before the object is built, since the getters are asked straight
    // afterwards, with no event loop run in between.
    writeFile(text);
    OsUserSettings settings(nullptr, &m_registry);
    QTEST(settings.lastUserName(), "userName");
    QTEST(settings.lastPasswordIsEmpty(), "passwordIsEmpty");
    QTEST(settings.lastProjectPath(), "projectPath");
    QTEST(settings.templateProject(), "templateProject");
    QTEST(settings.recentProjects(), "recent");
    QTEST(settings.bottomPanelTabIndex(), "tabIndex");
}

void TestOsUserSettings::changesReachDiskOncePerPass()
{
    OsUserSettings settings(nullptr, &m_registry);
    QSignalSpy userSpy(&settings, &OsUserSettings::lastUserNameChanged);
    QSignalSpy recentSpy(&settings, &OsUserSettings::recentProjectsChanged);
    settings.setLastUserName("carla");
    // Setting an equal value must not emit again, hence one signal from each pair of calls.
    settings.setLastUserName("carla");
    settings.setRecentProjects({ "/a.zel", "/b.zel" });
    settings.setRecentProjects({ "/a.zel", "/b.zel" });
    settings.setBottomPanelTabIndex(2);
    QCOMPARE(userSpy.size(), 1);
    QCOMPARE(recentSpy.size(), 1);
    // Written after the pass, with every change of it, while the object lives on: a crash
    // from here on keeps them.
    QVERIFY(!QFileInfo::exists(OsUserSettings::filePath()));
    QTRY_VERIFY(QFileInfo::exists(OsUserSettings::filePath()));
    QJsonObject json = readFile();
    QCOMPARE(json.value("lastUserName").toString(), QStringLiteral("carla"));
    QCOMPARE(json.value("recentProjects").toArray(), QJsonArray({ "/a.zel", "/b.zel" }));
    QCOMPARE(json.value("bottomPanelTabIndex").toInt(), 2);

    settings.setRecentProjects({ "/b.zel" });
    // The file already exists, so the wait is for its content. A later change must cause another
    // write while the same object lives on.
    QTRY_COMPARE(readFile().value("recentProjects").toArray(), QJsonArray({ "/b.zel" }));

    // Reading them back in a later run.
    OsUserSettings next(nullptr, &m_registry);
    QCOMPARE(next.lastUserName(), QStringLiteral("carla"));
    QCOMPARE(next.recentProjects(), QStringList { "/b.zel" });
    QCOMPARE(next.bottomPanelTabIndex(), 2);
}

void TestOsUserSettings::singletonWritesWhenEngineEnds()
{
    // Planted before the engine exists, so the singleton finds it when QML first uses it.
    writeFile(R"({"lastProjectPath": "/old.zel"})");
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport app.core\nQtObject {\n"
                          "    property string path: OsUserSettings.lastProjectPath\n"
                          "    Component.onCompleted: OsUserSettings.templateProject = '/t.zel'\n"
                          "}",
                          QUrl());
        // Destroyed before the component and the engine, being declared last. The test runs no
        // event loop after the assignment in QML, so what it reads after this scope is there once
        // the engine has ended.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("path").toString(), QStringLiteral("/old.zel"));
    }
    const QJsonObject json = readFile();
    // Only templateProject was changed; the value loaded from the old file must survive the
    // rewrite.
    QCOMPARE(json.value("lastProjectPath").toString(), QStringLiteral("/old.zel"));
    QCOMPARE(json.value("templateProject").toString(), QStringLiteral("/t.zel"));
}

// The log folders a person took for projects: kept by project file, a folder once, carried to
// the name a project is saved under, on disk after the pass and read back in a later run; a
// file's entries that are no folder names confirm nothing.
void TestOsUserSettings::confirmedFoldersByProject()
{
    {
        OsUserSettings settings(nullptr, &m_registry);
        QSignalSpy spy(&settings, &OsUserSettings::confirmedFoldersChanged);
        settings.confirmFolder("/p.zelp", "/data/p");
        settings.confirmFolder("/p.zelp", "/data/p");
        settings.confirmFolder("/p.zelp", "/data/q");
        settings.confirmFolder("", "/data/new");
        // Four calls give three signals, because the repeated "/data/p" changes nothing. The empty
        // project name is a key like the others and gets a list of its own.
        QCOMPARE(spy.size(), 3);
        settings.carryConfirmedFolders("/p.zelp", "/copy.zelp");
        settings.carryConfirmedFolders("/p.zelp", "/copy.zelp");
        settings.carryConfirmedFolders("/none.zelp", "/other.zelp");
        // Only the first carry counts: the second finds the folders already there, and the third
        // names a project that has none.
        QCOMPARE(spy.size(), 4);
        // Carrying copies the folders, so "/p.zelp" keeps its own list.
        const QVariantMap expected {
            { "/p.zelp", QStringList { "/data/p", "/data/q" } },
            { "/copy.zelp", QStringList { "/data/p", "/data/q" } },
            { "", QStringList { "/data/new" } },
        };
        QCOMPARE(settings.confirmedFolders(), expected);
        QTRY_COMPARE(readFile().value("confirmedFolders").toObject().value("/copy.zelp"),
                     QJsonValue(QJsonArray({ "/data/p", "/data/q" })));
    }
    OsUserSettings next(nullptr, &m_registry);
    QCOMPARE(next.confirmedFolders().value("/p.zelp").toStringList(),
             QStringList({ "/data/p", "/data/q" }));
    // The empty key also survives the way through the file.
    QCOMPARE(next.confirmedFolders().size(), 3);

    // The earlier object is still alive, but it has no change to save and no event loop runs, so
    // it does not overwrite this text before it is read.
    writeFile(R"({"confirmedFolders": {"/a.zelp": ["/x", 5, "", null], "/b.zelp": "/y",
                                       "/c.zelp": [{}]}})");
    OsUserSettings odd(nullptr, &m_registry);
    // In "/a.zelp" the number, the empty text and the null are dropped. "/b.zelp" is no array and
    // "/c.zelp" has no usable entry, so neither key appears.
    QCOMPARE(odd.confirmedFolders(), QVariantMap({ { "/a.zelp", QStringList { "/x" } } }));
    writeFile(R"({"confirmedFolders": ["/x"]})");
    OsUserSettings notAMap(nullptr, &m_registry);
    QCOMPARE(notAMap.confirmedFolders(), QVariantMap());
}

QTEST_GUILESS_MAIN(TestOsUserSettings)
#include "tst_osusersettings.moc"
