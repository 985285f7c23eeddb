// The bytes of every project entry as the running program saves them again: the engine prepared
// by the program's own start-up loads the real main document, so that every owner of an entry
// takes part. The demo project, and the demo with one entry not JSON, of another version, empty,
// missing, or present twice in another case, are loaded from real archives and saved again; each
// saved entry's SHA-256 and size (with the test's home folder and port put back as the demo's)
// and what the entries' handlers warned are compared with the figures recorded in
// expected-entries.json. ZEL_RECORD_ENTRIES=1 writes that file instead.

#include "../demosupport.h"
#include "../programenginemain.h"
#include "../shellenginesupport.h"
#include "../temporaryhome.h"
#include "../windowitems.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/project/projectmanager.h"
#include "app/core/project/zipstorage.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/core/param/devicetree.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>

#include <algorithm>

namespace {

using Entries = QList<QPair<QString, QByteArray>>;

QTemporaryDir *s_home = nullptr;
QtMessageHandler s_previousHandler = nullptr;
QStringList *s_messages = nullptr;

// What the entries' handlers say about an entry they could not read or keep; other warnings
// (the instrument's connection, the views) are no part of the entries.
const QRegularExpression EntryMessage(QStringLiteral(
        "^\\[(history|units|settings|dashboard|flowsheet|automation|context|userconfig)\\] "));

void recordEntryMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (s_messages && (type == QtWarningMsg || type == QtCriticalMsg)
        && EntryMessage.match(text).hasMatch())
        s_messages->append(text);
    s_previousHandler(type, context, text);
}

bool writeArchive(const QString &path, const Entries &entries)
{
    Zip zip;
    if (!zip.open(path, Zip::WRITE))
        return false;
    for (const auto &[name, data] : entries)
        zip.write(name, data);
    return zip.close();
}

Entries readArchive(const QString &path)
{
    Entries entries;
    Zip zip;
    if (!zip.open(path, Zip::READ))
        return entries;
    for (const QString &name : zip.entryNames())
        entries.append({ name, zip.read(name) });
    return entries;
}

// The entry's JSON with its format version far beyond this program's.
QByteArray laterVersion(const QByteArray &data)
{
    QJsonObject json = QJsonDocument::fromJson(data).object();
    json.insert(QStringLiteral("version"), 99);
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

} // namespace

class tst_ProjectEntries : public QObject
{
    Q_OBJECT

public:
    explicit tst_ProjectEntries(QQmlApplicationEngine &engine, const StartupSingletons &singletons)
        : m_engine(engine)
        , m_s(singletons)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void savedAgain_data();
    void savedAgain();
    void pageFirstShownAfterALoadShowsThatProject();

private:
    QString path(const QString &name) const { return s_home->filePath(name); }
    void newProject();
    // The tab pages that have been made, by tab index.
    QList<int> madePages() const;
    QQuickWindow *window() const;

    QQmlApplicationEngine &m_engine;
    StartupSingletons m_s;
    ProjectManager *m_projects = nullptr;
    // Holds the instrument's port for the whole run: the demo's instrument reaches no other.
    QTcpServer m_instrument;
    QString m_demo;
    Entries m_base;
    QJsonObject m_expected;
    QJsonObject m_recorded;
    bool m_record = false;
};

void tst_ProjectEntries::newProject()
{
    m_projects->setShouldSave(false);
    QVERIFY(m_projects->createNewProject());
}

QQuickWindow *tst_ProjectEntries::window() const
{
    return qobject_cast<QQuickWindow *>(m_engine.rootObjects().value(0));
}

QList<int> tst_ProjectEntries::madePages() const
{
    QList<int> made;
    auto *pages = window()->findChild<QQuickItem *>(QStringLiteral("pageStack"));
    const QList<QQuickItem *> children = pages ? pages->childItems() : QList<QQuickItem *>();
    for (int i = 0; i < children.size(); ++i) {
        if (children.at(i)->property("item").value<QObject *>())
            made.append(i);
    }
    return made;
}

void tst_ProjectEntries::initTestCase()
{
    QCOMPARE(m_engine.rootObjects().size(), 1);
    QVERIFY(window());
    // The window opens no project here, so it makes no page ahead: every entry below is read
    // and written while no page, not even the dashboard, was ever made.
    QCOMPARE(madePages(), QList<int>());
    // After the test's own handler, which each message then passes on to.
    s_previousHandler = qInstallMessageHandler(recordEntryMessages);
    m_projects = m_s.projectManager;
    QVERIFY(m_instrument.listen(QHostAddress::LocalHost, 0));
    m_demo = path(QStringLiteral("Demo.zelp"));
    QCOMPARE(demotest::copyDemoProject(QStringLiteral(ZEL_DEMO_DIR "/Demo"), m_demo,
                                       m_instrument.serverPort()),
             QString());

    // The demo holds no programs, dashboards or flowsheet pages: those of a new project join
    // its entries, so that every kind of entry is read from something it wrote.
    newProject();
    const QString fresh = path(QStringLiteral("New.zelp"));
    QVERIFY(m_projects->saveProjectToZip(fresh));
    m_base = readArchive(m_demo);
    for (const auto &[name, data] : readArchive(fresh)) {
        if (name == QLatin1String("programs.json") || name == QLatin1String("dashboard.json")
            || name == QLatin1String("flowsheetV2.json"))
            m_base.append({ name, data });
    }

    m_record = qEnvironmentVariableIntValue("ZEL_RECORD_ENTRIES") == 1;
    if (!m_record) {
        QFile file(QStringLiteral(ZEL_EXPECTED_ENTRIES));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
        m_expected = QJsonDocument::fromJson(file.readAll()).object();
        QVERIFY(!m_expected.isEmpty());
    }
}

void tst_ProjectEntries::cleanupTestCase()
{
    qInstallMessageHandler(s_previousHandler);
    if (!m_record)
        return;
    QFile file(QStringLiteral(ZEL_EXPECTED_ENTRIES));
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    file.write(QJsonDocument(m_recorded).toJson(QJsonDocument::Indented));
}

void tst_ProjectEntries::savedAgain_data()
{
    QTest::addColumn<QString>("entry");
    // "demo" (as it is), "not-json", "later-version", "empty", "missing", "twice".
    QTest::addColumn<QString>("damage");

    QTest::newRow("demo") << QString() << QStringLiteral("demo");
    QTest::newRow("demo-and-new") << QString() << QStringLiteral("base");
    const QStringList entries { "project.json",  "units.json",     "historymanager.json",
                                "programs.json", "context.json",   "userconfig.json",
                                "dashboard.json", "flowsheetV2.json", "flowsheet.json" };
    const QStringList damages { "not-json", "later-version", "empty", "missing", "twice" };
    for (const QString &entry : entries) {
        for (const QString &damage : damages)
            QTest::addRow("%s-%s", qPrintable(entry), qPrintable(damage)) << entry << damage;
    }
}

void tst_ProjectEntries::savedAgain()
{
    QFETCH(QString, entry);
    QFETCH(QString, damage);

    QString archive = m_demo;
    if (damage != QLatin1String("demo")) {
        Entries entries = m_base;
        // The oldest flowsheet entry is read only where the newer one is missing.
        if (entry == QLatin1String("flowsheet.json")) {
            entries.removeIf([](const auto &e) { return e.first == "flowsheetV2.json"; });
            entries.append({ entry, R"({"sheets": []})" });
        }
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const auto &e) { return e.first == entry; });
        if (damage == QLatin1String("not-json")) {
            it->second = "{\n    \"@type\": \"" + entry.toUtf8() + "\",\n    \"version\": 11,\n";
        } else if (damage == QLatin1String("later-version")) {
            it->second = laterVersion(it->second);
        } else if (damage == QLatin1String("empty")) {
            it->second.clear();
        } else if (damage == QLatin1String("missing")) {
            entries.erase(it);
        } else if (damage == QLatin1String("twice")) {
            // The same name in capitals follows, holding another part's bytes.
            QString other = entry;
            other.replace(0, 1, entry.at(0).toUpper());
            entries.append({ other, R"({"defaultLogInterval": 3})" });
        }
        archive = path(QStringLiteral("Damaged.zelp"));
        QVERIFY(writeArchive(archive, entries));
    }

    QByteArray stored;
    for (const auto &[name, data] : readArchive(archive)) {
        if (name == entry)
            stored = data;
    }

    QStringList messages;
    s_messages = &messages;
    const QString saved = path(QStringLiteral("Saved.zelp"));
    const auto loadAndSave = [&] {
        QCOMPARE(m_projects->loadProjectFromZip(archive), ProjectManager::LoadOk);
        QVERIFY(m_projects->saveProjectToZip(saved));
    };
    loadAndSave();
    s_messages = nullptr;
    if (QTest::currentTestFailed())
        return;

    const Entries savedEntries = readArchive(saved);
    // What could not be read is saved as it was read.
    if (damage == QLatin1String("not-json")) {
        const auto it = std::find_if(savedEntries.begin(), savedEntries.end(),
                                     [&](const auto &e) { return e.first == entry; });
        QVERIFY(it != savedEntries.end());
        QCOMPARE(it->second, stored);
    }

    QJsonObject got;
    QJsonObject gotEntries;
    for (auto [name, data] : savedEntries) {
        // What differs from run to run: the temporary home folder, the instrument's port.
        data.replace(QFile::encodeName(s_home->path()), "$HOME");
        data.replace(R"("port": )" + QByteArray::number(m_instrument.serverPort()),
                     QByteArray(R"("port": )") + demotest::kDemoPeerPort);
        gotEntries.insert(name, QJsonObject {
                { "sha256", QString::fromLatin1(QCryptographicHash::hash(
                        data, QCryptographicHash::Sha256).toHex()) },
                { "size", data.size() } });
    }
    got.insert(QStringLiteral("entries"), gotEntries);
    got.insert(QStringLiteral("messages"), QJsonArray::fromStringList(messages));
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    newProject();
    if (m_record) {
        m_recorded.insert(row, got);
        return;
    }
    const QJsonObject expected = m_expected.value(row).toObject();
    QVERIFY2(!expected.isEmpty(), "no figures recorded for this row");
    const QJsonObject expectedEntries = expected.value(QStringLiteral("entries")).toObject();
    QCOMPARE(gotEntries.keys(), expectedEntries.keys());
    for (auto it = expectedEntries.begin(); it != expectedEntries.end(); ++it) {
        const QJsonObject want = it.value().toObject();
        const QJsonObject have = gotEntries.value(it.key()).toObject();
        QVERIFY2(have == want, qPrintable(QStringLiteral("%1: %2 bytes, recorded %3")
                                                  .arg(it.key())
                                                  .arg(have.value("size").toInt())
                                                  .arg(want.value("size").toInt())));
    }
    QCOMPARE(messages, expected.value(QStringLiteral("messages")).toVariant().toStringList());
}

// A page made for the first time after a load shows the project loaded, and a page made before
// follows the next load; the entries read and wrote every row above without any page.
void tst_ProjectEntries::pageFirstShownAfterALoadShowsThatProject()
{
    QCOMPARE(madePages(), QList<int>());
    RoleProxy *role = m_s.accountManager->activeRole();
    role->setHardwareConfiguration(true);
    role->setEditPrograms(true);
    const auto restore = qScopeGuard([role] {
        role->setHardwareConfiguration(false);
        role->setEditPrograms(false);
    });

    // A second project: a new one with a program of its own and no hardware.
    newProject();
    zel::Program *own = m_s.processManager->newProgram();
    own->setName(QStringLiteral("Second project's program"));
    const QString second = path(QStringLiteral("Second.zelp"));
    QVERIFY(m_projects->saveProjectToZip(second));
    QCOMPARE(madePages(), QList<int>());

    QCOMPARE(m_projects->loadProjectFromZip(m_demo), ProjectManager::LoadOk);
    auto *tree = zel::QmlSingletonStack::get(&m_engine)->instance<zel::DeviceTree>(
            "zel.core", "DeviceTree");
    QVERIFY(tree->deviceTree()->length() > 0);
    QObject *first = tree->deviceTree()->get(0);
    const QString device = first->property("name").toString().isEmpty()
            ? first->objectName() : first->property("name").toString();
    QVERIFY(!device.isEmpty());
    QQuickWindow *shown = window();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    // The login popup of the installation's providers would take the keys.
    for (QObject *dialog : ztest::openDialogs(shown))
        QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(ztest::openDialogs(shown).isEmpty());
    shown->requestActivate();
    QTRY_VERIFY(shown->isActive());
    const auto deviceShown = [shown](const QString &name) {
        return ztest::findItem(shown->contentItem(), [&name](QQuickItem *field) {
                   return field->objectName() == QLatin1String("deviceName")
                           && field->isVisible() && field->property("text").toString() == name;
               }) != nullptr;
    };
    QTest::keyClick(shown, Qt::Key_H, Qt::AltModifier);
    QCOMPARE(madePages(), QList<int>({ 5 }));
    QTRY_VERIFY(deviceShown(device));

    QCOMPARE(m_projects->loadProjectFromZip(second), ProjectManager::LoadOk);
    QTRY_VERIFY(!deviceShown(device));
    QTest::keyClick(shown, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(madePages(), QList<int>({ 2, 5 }));
    auto *programs = shown->findChild<QAbstractItemModel *>(
            QStringLiteral("filteredProgramsModel"));
    QVERIFY(programs);
    // The page lists the second project's programs, its own among them.
    QVERIFY(m_s.processManager->getProgram(QStringLiteral("Second project's program")));
    QCOMPARE(programs->rowCount(), m_s.processManager->programs()->length());

    // The dashboard page, made now, shows the dashboard the second project opened with.
    QTest::keyClick(shown, Qt::Key_D, Qt::AltModifier);
    QCOMPARE(madePages(), QList<int>({ 0, 2, 5 }));
    QObject *entry = shown->findChild<QObject *>(QStringLiteral("dashboardEntry"));
    QVERIFY(entry);
    QObject *opened = entry->property("openedWith").value<QObject *>();
    QVERIFY(opened);
    auto *editor = shown->findChild<QQuickItem *>(QStringLiteral("dashboardEditor"));
    QVERIFY(editor);
    QCOMPARE(editor->property("dashboard").value<QObject *>(), opened);
    // Its full-window mode takes the window's stack, which holds the pages and their tab bar.
    auto *pages = shown->findChild<QQuickItem *>(QStringLiteral("pageStack"));
    QVERIFY(pages);
    auto *page = pages->childItems().value(0)->property("item").value<QQuickItem *>();
    QVERIFY(page);
    auto *fullWindow = page->property("mainStackLayout").value<QQuickItem *>();
    QVERIFY(fullWindow && fullWindow->inherits("QQuickStackLayout"));
    QVERIFY(fullWindow->isAncestorOf(pages));
    newProject();
}

int main(int argc, char **argv)
{
    return ztest::runOverTheProgramsEngine<tst_ProjectEntries>(argc, argv, s_home, true);
}

#include "tst_projectentries.moc"
