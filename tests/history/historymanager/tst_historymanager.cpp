/*
 * Checks the history manager's settings, their JSON form, and the folder that logs and reports
 * really go to. Each test builds its own QML engine and takes the manager from it as a singleton,
 * so settings don't pass from one test to the next. The folders on disk are shared, though:
 * initTestCase() first points the home directory at a temporary one and creates a documents
 * folder, a folder outside it, a plain file and a link. Tests then set a logging path, directly or
 * through JSON, and compare the path as written with the effective directories, the note and the
 * files made.
 */
#include "zel/core/param/context.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace zel;

namespace {

// A machine without a documents folder warns whenever the path returns to it.
void expectDocumentsWarning()
{
    const QString documents = File::documentsPath();
    // The message is announced only where it will come, because an ignoreMessage() that stays
    // unmatched fails the test. Call this before the step that resets the path.
    if (!QFileInfo(documents).isDir())
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Logging path %1 doesn't exist.")
                                            .arg(QDir::toNativeSeparators(documents))));
}

} // namespace

class TestHistoryManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void singletonSharesTheContext();
    void newAndClearedSettings();
    void jsonRoundTrip();
    void missingLoggingPathWarnsAndStays();
    void projectFolderPlaces_data();
    void projectFolderPlaces();
    void confirmationTakesTheFolder();
    void clientKeepsItsOwnFolder();

private:
    struct Fixture
    {
        Fixture()
        {
            // Loading a small document that imports zel.history brings the module into the engine
            // before the singleton is requested. The object itself isn't needed.
            QQmlComponent importer(&engine);
            importer.setData("import QtQml\nimport zel.history\nQtObject {}", QUrl());
            // create() returns null if the import fails, and deleting null does nothing, so a
            // failure shows up later, in the checks on the manager.
            delete importer.create();
            stack = QmlSingletonStack::get(&engine);
            manager = stack->instance<HistoryManager>("zel.history", "HistoryManager");
        }
        // Constructed before the constructor body uses it. The two pointers below are not deleted
        // by the fixture.
        QQmlEngine engine;
        QmlSingletonStack *stack = nullptr;
        HistoryManager *manager = nullptr;
    };

    // The account's home for this run: its documents folder and a folder outside it.
    QTemporaryDir m_home;
    // Both paths are filled in by initTestCase() and stand in for @D and @O in the rows of
    // projectFolderPlaces().
    QString m_documents;
    QString m_outside;
};

void TestHistoryManager::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Has to come before the first request for the documents path, which is derived from the home
    // directory.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // QStandardPaths looks for user-dirs.dirs in this directory, where the account's own file
    // could name another documents folder. Without the variable it looks under the new home's
    // .config.
    qunsetenv("XDG_CONFIG_HOME");
    m_documents = QDir(m_home.path()).filePath("Documents");
    m_outside = QDir(m_home.path()).filePath("elsewhere");
    QCOMPARE(File::documentsPath(), m_documents);
    QVERIFY(QDir().mkpath(m_documents));
    QVERIFY(QDir().mkpath(m_outside));
    // A plain file where a folder might be expected. Its four bytes are read again after each row
    // of projectFolderPlaces() to show that logging left it alone.
    QFile file(QDir(m_documents).filePath("notes"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("kept"), 4);
    file.close();
    // The link's own path is inside the documents folder while its target is outside.
    QVERIFY(QFile::link(m_outside, QDir(m_documents).filePath("link")));
}

void TestHistoryManager::singletonSharesTheContext()
{
    Fixture f;
    QVERIFY(f.manager);
    // The manager must use the same Context object that QML gets from zel.core, not one of its
    // own.
    QCOMPARE(f.manager->context(), f.stack->instance<Context>("zel.core", "Context"));
    QCOMPARE(f.stack->instance<HistoryManager>("zel.history", "HistoryManager"), f.manager);

    QQmlComponent component(&f.engine);
    // Reads the settings through bindings, so the nested report and layout objects must be
    // reachable from QML as well as from C++.
    component.setData("import QtQml\nimport zel.history\nQtObject {\n"
                      "    property string sheet: HistoryManager.report.layout.styleSheet\n"
                      "    property string path: HistoryManager.loggingPath\n}",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("path").toString(), File::documentsPath());
}

void TestHistoryManager::newAndClearedSettings()
{
    Fixture f;
    HistoryManager *m = f.manager;
    QCOMPARE(m->defaultLogInterval(), 1.0);
    QCOMPARE(m->loggingPath(), File::documentsPath());
    // A new manager has an empty style sheet, whereas clear() below installs the default table
    // header rule: the two states differ on purpose of this check.
    QVERIFY(m->report()->layout()->styleSheet().isEmpty());

    QTemporaryDir dir;
    m->setLoggingPath(dir.path());
    m->setDefaultLogInterval(5);
    m->report()->layout()->setStyleSheet("p {}");
    // The spies are created after the changes above, so they count just what clear() emits: one
    // signal for the sheet and one for the path.
    QSignalSpy sheetSpy(m->report()->layout(), &ReportLayout::styleSheetChanged);
    QSignalSpy pathSpy(m, &HistoryManager::loggingPathChanged);
    expectDocumentsWarning();
    m->clear();
    QCOMPARE(m->defaultLogInterval(), 1.0);
    QCOMPARE(m->loggingPath(), File::documentsPath());
    QCOMPARE(m->report()->layout()->styleSheet(),
             QStringLiteral("th {\n  font-style: italic;\n  font-weight: normal;\n"
                            "  border-bottom: 1px solid black\n}"));
    QCOMPARE(sheetSpy.count(), 1);
    QCOMPARE(pathSpy.count(), 1);
    m->clearAllData();
}

void TestHistoryManager::jsonRoundTrip()
{
    Fixture f;
    QTemporaryDir dir;
    HistoryManager *m = f.manager;
    m->setLoggingPath(dir.path());
    m->setDefaultLogInterval(2.5);
    m->report()->layout()->setStyleSheet("td { color: red }");
    ObjectFactoryRegistry registry;
    JsonContext context(&registry);
    const QJsonObject json = m->toJson(&context).toObject();
    // QJsonObject returns its keys sorted, so the order here is alphabetical. A fourth key would
    // fail the comparison.
    QCOMPARE(json.keys(),
             QStringList({"defaultLogInterval", "loggingPath", "styleSheet"}));

    expectDocumentsWarning();
    // Clearing first makes sure the values checked below come from the JSON. It also puts the
    // interval back to 1.0, so reading 2.5 is one change and one signal.
    m->clear();
    QSignalSpy intervalSpy(m, &HistoryManager::defaultLogIntervalChanged);
    m->fromJson(json, &context);
    QCOMPARE(m->loggingPath(), dir.path());
    QCOMPARE(m->defaultLogInterval(), 2.5);
    QCOMPARE(m->report()->layout()->styleSheet(), QStringLiteral("td { color: red }"));
    QCOMPARE(intervalSpy.count(), 1);

    // Keys that are missing keep the current settings.
    m->fromJson(QJsonObject(), &context);
    QCOMPARE(m->defaultLogInterval(), 2.5);
    QCOMPARE(m->loggingPath(), dir.path());
}

void TestHistoryManager::missingLoggingPathWarnsAndStays()
{
    Fixture f;
    QTemporaryDir dir;
    const QString missing = dir.filePath("nowhere");
    // A plain string has to match the whole message, hence the native separators. The setter warns
    // about the missing folder but still stores the path.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Logging path %1 doesn't exist.")
                                        .arg(QDir::toNativeSeparators(missing))));
    f.manager->setLoggingPath(missing);
    QCOMPARE(f.manager->loggingPath(), missing);
}

void TestHistoryManager::projectFolderPlaces_data()
{
    // @D: the documents folder, @O: a folder outside it. folder: where logs land (empty: the
    // documents folder); note: a part of the note, "" for none.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("confirmed");
    QTest::addColumn<QString>("systemReport");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("confirmable");
    QTest::addColumn<QString>("note");
    const QStringList none;
    QTest::newRow("inside documents") << "@D/runs" << none << "" << "@D/runs" << false << "";
    QTest::newRow("relative") << "runs/a" << none << "" << "@D/runs/a" << false << "";
    // Relative paths start at the documents folder, so this one resolves to a place beside it and
    // needs confirming like an absolute path outside.
    QTest::newRow("relative leading out") << "../elsewhere/x" << none << "" << "" << true
                                          << "lies outside your documents folder";
    QTest::newRow("absolute outside") << "@O/logs" << none << "" << "" << true
                                      << "lies outside your documents folder";
    // The text of this path begins with the documents folder, but the link leads out of it. The
    // place is judged by where the link points.
    QTest::newRow("link out of documents") << "@D/link/logs" << none << "" << "" << true
                                           << "lies outside your documents folder";
    QTest::newRow("outside, confirmed") << "@O/logs" << QStringList { "@O/logs" } << ""
                                        << "@O/logs" << false << "";
    QTest::newRow("below a confirmed folder")
            << "@O/logs/b" << QStringList { "@O/logs" } << "" << "@O/logs/b" << false << "";
    // "logs2" begins with the same characters as the confirmed "logs" but isn't below it, so a
    // bare prefix comparison would wrongly accept it.
    QTest::newRow("beside a confirmed folder")
            << "@O/logs2" << QStringList { "@O/logs" } << "" << "" << true << "outside";
    // Resolved from the documents folder this confirmation would name exactly @O/logs, yet a
    // relative entry doesn't count as a confirmation.
    QTest::newRow("relative confirmation") << "@O/logs" << QStringList { "../elsewhere/logs" }
                                           << "" << "" << true << "outside";
    // A path below the system report directory is used without confirmation, although it lies
    // outside the documents folder.
    QTest::newRow("in the installation's folder")
            << "@O/sys/p" << none << "@O/sys" << "@O/sys/p" << false << "";
    QTest::newRow("outside, reports in the installation's folder")
            << "@O/logs" << none << "@O/sys" << "" << true << "; logs go to @D until";
    // Confirmation can't help where a file is in the way, so the path is neither used nor offered
    // for confirming.
    QTest::newRow("a file") << "@D/notes" << QStringList { "@D/notes" } << "" << "" << false
                            << "@D/notes is a file";
    QTest::newRow("below a file") << "@D/notes/sub" << none << "" << "" << false
                                  << "@D/notes is a file";
}

// Where a project's folder puts its logs: the folder itself where it may, the documents folder
// otherwise, and a log started there lands in that folder and makes nothing anywhere else.
void TestHistoryManager::projectFolderPlaces()
{
    QFETCH(QString, path);
    QFETCH(QStringList, confirmed);
    QFETCH(QString, systemReport);
    QFETCH(QString, folder);
    QFETCH(bool, confirmable);
    QFETCH(QString, note);
    // Takes the text by value because replace() edits in place. An empty text stays empty.
    const auto place = [this](QString text) {
        return text.replace("@D", m_documents).replace("@O", m_outside);
    };
    path = place(path);
    for (QString &c : confirmed)
        c = place(c);
    folder = folder.isEmpty() ? m_documents : place(folder);
    note = place(note);
    // Taken anew for each row, since earlier rows may have left folders here; @O/logs stays after
    // the confirmed row has logged into it.
    const QString outsideBefore = QDir(m_outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                          .join(",");

    Fixture f;
    HistoryManager *m = f.manager;
    // Confirmed folders and the system report directory are set before the path, so the one
    // setLoggingPath() call decides with both known and the spy sees a single change of the note.
    m->setConfirmedFolders(confirmed);
    m->setSystemReportDirectory(place(systemReport));
    QSignalSpy noteSpy(m, &HistoryManager::loggingPathNoteChanged);
    // filePath() returns an absolute path unchanged and joins a relative one to the documents
    // folder, so "runs/a" is looked up there. The check is made at run time because a folder left
    // by an earlier row brings no warning.
    if (!QFileInfo(QDir(m_documents).filePath(path)).isDir())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Logging path .* doesn't exist."));
    // A note is also logged as a warning starting with "[history]". It is escaped because a path
    // may contain characters special to a regular expression.
    if (!note.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[history\\] .*"
                                                + QRegularExpression::escape(note)));
    m->setLoggingPath(path);
    // The path stays as written even when the logs go elsewhere; only the folders below show the
    // decision.
    QCOMPARE(m->loggingPath(), path);
    QCOMPARE(m->projectFolder(), folder);
    QCOMPARE(m->effectiveLogDirectory(), folder);
    QCOMPARE(m->loggingPathConfirmable(), confirmable);
    QCOMPARE(noteSpy.count(), note.isEmpty() ? 0 : 1);
    if (note.isEmpty()) {
        QCOMPARE(m->loggingPathNote(), QString());
    } else {
        QVERIFY2(m->loggingPathNote().contains(note), qPrintable(m->loggingPathNote()));
        // The note has to name the folder used instead, either at its end or followed by "until"
        // and a condition.
        QVERIFY2(m->loggingPathNote().endsWith("go to " + m_documents)
                         || m->loggingPathNote().contains("go to " + m_documents + " until"),
                 qPrintable(m->loggingPathNote()));
    }

    // Starting and stopping at once is enough to create the file, which shows where a log really
    // lands, beyond what the getters report.
    m->startLogging(false, {}, QStringLiteral("run"), 1.0);
    m->stopLogging();
    QCOMPARE(m->logFile(), QDir(folder).filePath("run.csv"));
    QVERIFY(QFileInfo(m->logFile()).isFile());
    // Several rows log into the documents folder, so the file is removed before the next row
    // expects the plain name run.csv again.
    QVERIFY(QFile::remove(m->logFile()));
    QFile kept(QDir(m_documents).filePath("notes"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
    // Rows that log outside may add a folder there. The others must leave the listing as it was,
    // including those refused a path outside.
    if (!folder.startsWith(m_outside)) {
        QCOMPARE(QDir(m_outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(","),
                 outsideBefore);
    }
}

// A folder outside is taken once the person confirms it: the manager names it for the
// application to remember, moves both directories there and the note goes; a project loaded
// again with the remembered folder uses it at once, without a warning.
void TestHistoryManager::confirmationTakesTheFolder()
{
    const QString folder = QDir(m_outside).filePath("confirmed");
    QJsonObject entry { { "loggingPath", folder } };
    ObjectFactoryRegistry registry;
    JsonContext context(&registry);
    // Carries the confirmed folder from the first manager to the second, as an application would
    // between two runs.
    QString remembered;
    {
        Fixture f;
        HistoryManager *m = f.manager;
        // Two warnings are expected: the folder doesn't exist yet, and the note says it lies
        // outside.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Logging path .* doesn't exist."));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[history\\] .*outside"));
        m->fromJson(entry, &context);
        QCOMPARE(m->effectiveReportDirectory(), m_documents);
        QVERIFY(m->loggingPathConfirmable());
        QSignalSpy confirmedSpy(m, &HistoryManager::loggingPathConfirmed);
        QSignalSpy logSpy(m, &HistoryManager::effectiveLogDirectoryChanged);
        QSignalSpy reportSpy(m, &HistoryManager::effectiveReportDirectoryChanged);
        // The first call succeeds and emits the folder once. The second, below, returns false and
        // emits nothing, as there is nothing left to confirm.
        QVERIFY(m->confirmLoggingPath());
        QCOMPARE(confirmedSpy.count(), 1);
        remembered = confirmedSpy.at(0).at(0).toString();
        QCOMPARE(remembered, folder);
        QCOMPARE(m->confirmedFolders(), QStringList { folder });
        QCOMPARE(logSpy.count(), 1);
        QCOMPARE(reportSpy.count(), 1);
        QCOMPARE(m->effectiveLogDirectory(), folder);
        QCOMPARE(m->effectiveReportDirectory(), folder);
        QCOMPARE(m->loggingPathNote(), QString());
        QVERIFY(!m->confirmLoggingPath());
        QCOMPARE(confirmedSpy.count(), 1);
        QCOMPARE(m->makeReportPath("r", ".pdf"), QDir(folder).filePath("r.pdf"));
        QVERIFY(QFileInfo(folder).isDir());
        // Removes the folder again, so the second manager meets a missing one and the warning
        // expected for it does come.
        QVERIFY(QDir(folder).removeRecursively());
    }
    Fixture f;
    // The remembered folder is handed over before the project is read, so the path is accepted as
    // soon as it is loaded.
    f.manager->setConfirmedFolders({ remembered });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Logging path .* doesn't exist."));
    f.manager->fromJson(entry, &context);
    QCOMPARE(f.manager->effectiveLogDirectory(), folder);
    QCOMPARE(f.manager->loggingPathNote(), QString());
}

// A client's copy of its server's project names the server's folder: the client's logs and
// reports stay in its own documents folder, whatever it confirmed, and nothing is made there.
void TestHistoryManager::clientKeepsItsOwnFolder()
{
    const QString server = QDir(m_outside).filePath("server");
    Fixture f;
    HistoryManager *m = f.manager;
    // Set before the project is read, so the server's path is treated as foreign from the start
    // and reported as information, not as a warning.
    m->setMirrored(true);
    m->setConfirmedFolders({ server });
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[history\\] .* is the server's"));
    ObjectFactoryRegistry registry;
    JsonContext context(&registry);
    m->fromJson(QJsonObject { { "loggingPath", server } }, &context);
    // The server's path is kept as the setting; only the directories derived from it differ.
    QCOMPARE(m->loggingPath(), server);
    QCOMPARE(m->effectiveLogDirectory(), m_documents);
    QCOMPARE(m->effectiveReportDirectory(), m_documents);
    QVERIFY(!m->loggingPathConfirmable());
    // Refused although the folder is in the confirmed list: for a mirrored project confirmation
    // has no effect.
    QVERIFY(!m->confirmLoggingPath());
    QVERIFY(m->loggingPathNote().contains(m_documents));
    QCOMPARE(m->makeLogPath("x", ".csv"), QDir(m_documents).filePath("x.csv"));
    QVERIFY(!QFileInfo::exists(server));

    // The same station on its own uses the folder it confirmed.
    m->setMirrored(false);
    // The path and the confirmed list weren't set again: leaving the mirrored state is enough for
    // the manager to work out the directory anew.
    QCOMPARE(m->effectiveLogDirectory(), server);
}

// QTEST_MAIN supplies main() with an application object, which the QML engines made in the tests
// need.
QTEST_MAIN(TestHistoryManager)
#include "tst_historymanager.moc"
