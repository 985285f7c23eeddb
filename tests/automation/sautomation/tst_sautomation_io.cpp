/*
 * Runs scripts that write logs and reports or send HTTP requests, and checks the effect outside
 * the script: the files in a temporary folder, the contents of the Report and the requests that a
 * local HttpResponder received. Tables, templates and HTTP clients are created and named by the
 * test before the run, because scripts refer to them by name. The tests that save below the
 * logging path pass the folder to setConfirmedFolders before they set that path. A failed save or
 * request comes back as the call's result, while a refused file name ends the run with an
 * exception.
 */
#include "sautomationtestsupport.h"

#include "httpresponder/httpresponder.h"

#include "zel/core/param/paramguidata.h"
#include "zel/core/tables/basictable.h"
#include "zel/drivers/net/httpclient.h"
#include "zel/history/historymanager.h"
#include "zel/history/report.h"
#include "zel/history/reporttemplate.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace zel;
using sautomationtest::Rig;

class TestSAutomationIo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void logging();
    void reportContents();
    void reportSave();
    void reportSaveFails();
    void fileNamesStayInTheirFolder_data();
    void fileNamesStayInTheirFolder();
    void reportObjects();
    void reportTemplateAtDisplayPrecision_data();
    void reportTemplateAtDisplayPrecision();
    void http_data();
    void http();
    void httpStoppedInFlight();
    void savedProgramKeepsSecretHeadersScrambled();
};

// One script starts the log twice and stops it, with long waits between the steps so that the test
// can look at the HistoryManager after each. cancelWaits() moves it on without any time passing.
void TestSAutomationIo::logging()
{
    QTemporaryDir dir;
    Rig rig;
    HistoryManager *history = rig.programs.manager->historyManager();
    history->setConfirmedFolders({ dir.path() });
    history->setLoggingPath(dir.path());
    history->setDefaultLogInterval(2);
    Parameter *b = rig.parameter("b", 1);
    Parameter *a = rig.parameter("a", 2);
    Program *p = rig.program(
        "P",
        { "Automation.cmdLogParameter(b)", "Automation.cmdLogParameter(undefined)",
          "Automation.cmdLogParameter(a)", "Automation.cmdLogStart('log_', true, false, 0)",
          "Automation.wait(1000)", "Automation.cmdLogStart('plain', false, false, 0.5)",
          "Automation.wait(1000)", "Automation.cmdLogStop()" });
    // The run ends itself: held by a guarded pointer, never read after it went.
    QPointer<UserThread> t = rig.start(p);
    QTRY_VERIFY(t && t->waiting());
    QVERIFY(history->logging());
    // b was created and logged before a, yet a comes first, so the list does not keep the order of
    // the calls. The call with undefined added nothing.
    QCOMPARE(history->loggedParameters(), QList<ParamHandle>({ a->handle(), b->handle() }));
    // An interval of 0 falls back to the default of 2, held by the timer as 2000 milliseconds; the
    // 0.5 of the second start gives 500.
    QCOMPARE(history->logTimerInterval(), 2000);
    // With true as second argument the name gets a date, a time without colons and the offset from
    // UTC. The second start passes false and gets plain.csv.
    QVERIFY2(QRegularExpression("/log_\\d{4}-\\d\\d-\\d\\dT\\d{6}[+-]\\d{4}\\.csv$")
                 .match(history->logFile())
                 .hasMatch(),
             qPrintable(history->logFile()));

    // The list was used up by the first start.
    QVERIFY(t);
    t->cancelWaits();
    // A second start without a stop in between switches the running log to the new file. Polling
    // for the name also tells when the script has gone past its first wait.
    QTRY_VERIFY(history->logFile().endsWith("/plain.csv"));
    QVERIFY(history->logging());
    QVERIFY(history->loggedParameters().isEmpty());
    QCOMPARE(history->logTimerInterval(), 500);

    QTRY_VERIFY(t && t->waiting());
    t->cancelWaits();
    QTRY_VERIFY(!p->running());
    // The thread object may outlive the end of the run by some turns of the event loop, so its
    // deletion is polled for separately.
    QTRY_VERIFY(!t);
    QVERIFY(!history->logging());
}

void TestSAutomationIo::reportContents()
{
    Rig rig;
    Report *report = rig.programs.manager->historyManager()->report();
    report->clear();
    Parameter *temp = rig.parameter("temp", 21.5);
    temp->guiData()->setUnit("K");
    const ProgramResult r = rig.runToEnd(
        rig.program("P",
                    { "Automation.reportTitle('Run 7')",
                      "Automation.reportData('T', temp, 'the temperature', 'plant')",
                      "Automation.reportData('n', 3, 'a count', 'plant')",
                      "Automation.reportData('ref', {handle: 1}, '', 'other')", "return 1" }));
    QCOMPARE(r.result, QVariant(1));
    QVERIFY(report->hasContents());
    QCOMPARE(report->content().title, QString("Run 7"));
    // The fourth argument of reportData is the section, and items keep the order of the calls
    // within it.
    const QList<ReportDataItem> plant = report->content().sections().value("plant");
    QCOMPARE(plant.size(), 2);
    // A parameter is entered as its display text with its unit, whereas a plain number becomes "3"
    // without one.
    QCOMPARE(plant[0].value, temp->guiData()->display());
    QCOMPARE(plant[0].unit, QString("K"));
    QCOMPARE(plant[0].description, QString("the temperature"));
    QCOMPARE(plant[1].value, QString("3"));
    QCOMPARE(plant[1].unit, QString());
    // An object that merely has a handle property is not taken for a parameter; it goes through
    // JavaScript's string conversion.
    QCOMPARE(report->content().sections().value("other").first().value, QString("[object Object]"));

    rig.runToEnd(rig.program("C", { "Automation.reportClear()" }));
    QVERIFY(!report->hasContents());
}

void TestSAutomationIo::reportSave()
{
    QTemporaryDir dir;
    Rig rig;
    HistoryManager *history = rig.programs.manager->historyManager();
    history->setConfirmedFolders({ dir.path() });
    history->setLoggingPath(dir.path());
    Report *report = history->report();
    // Three PDF pages drawn by a debug build on a busy machine can use more than a program's
    // default half second of CPU time; the limit is not what this case is about.
    Program *program
        = rig.program("P",
                      { "Automation.reportTitle('one')",
                        "var e1 = Automation.reportSave('report.pdf', {formatJson: true,"
                        " clearOnSave: false})",
                        "var e2 = Automation.reportSave('again')",
                        "var e3 = Automation.reportSave('third', {formatJson: false, foo: 1})",
                        "return [e1, e2, e3]" });
    program->setTimeout(20000);
    const ProgramResult r = rig.runToEnd(program);
    // An empty string means that the save succeeded. The unknown option foo in the third call must
    // therefore be no error.
    QCOMPARE(r.result, QVariant(QVariantList { "", "", "" }));
    QVERIFY(QFile::exists(dir.filePath("report.pdf")));
    // A name that already ends in ".pdf" does not get the ending twice, and the JSON file takes
    // the same stem: report.pdf goes with report.json.
    QVERIFY(!QFile::exists(dir.filePath("report.pdf.pdf")));
    QVERIFY(QFile::exists(dir.filePath("report.json")));
    // The switches stay for later saves until an option changes them.
    QVERIFY(QFile::exists(dir.filePath("again.json")));
    QVERIFY(QFile::exists(dir.filePath("third.pdf")));
    // Here formatJson: false ends what the first save had switched on, so only the PDF is written.
    QVERIFY(!QFile::exists(dir.filePath("third.json")));
    // The first save turned clearOnSave off and no later one turned it on again, which is why the
    // title set at the start is still in the report after three saves.
    QVERIFY(!report->clearOnSave);
    QVERIFY(report->hasContents());
    report->clearOnSave = true;
    report->formatJson = false;
}

// Puts an ordinary file where the report folder should be. No folder can be made at that path,
// whatever rights the test runs with, so the failure does not depend on permissions. It has to
// reach the script as the returned text and not as an exception.
void TestSAutomationIo::reportSaveFails()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Rig rig;
    HistoryManager *history = rig.programs.manager->historyManager();
    // The installation's folder: a project's folder that is a file is never used.
    history->setSystemReportDirectory(dir.filePath("file"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*file/r\\.pdf.*"));
    const ProgramResult r
        = rig.runToEnd(rig.program("P", { "return Automation.reportSave('r.pdf')" }));
    QCOMPARE(r.exception, QString());
    // The folder that could not be made is named, not the file's "No such file or directory".
    QCOMPARE(r.result.toString(), dir.filePath("file/r.pdf") + ": The folder "
                     + QDir::toNativeSeparators(dir.filePath("file")) + " does not exist");
}

void TestSAutomationIo::fileNamesStayInTheirFolder_data()
{
    // The second column is a part of the expected error text.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why"); // empty: accepted
    QTest::newRow("up") << "../x.csv" << "leads out of the folder";
    // @ROOT@ stands for the temporary folder, whose path is known only when the test runs.
    QTest::newRow("absolute") << "@ROOT@/abs/x.csv" << "an absolute path";
    // Counted step by step, this goes down one folder and up two, so it ends one above the start
    // although it begins with a harmless-looking name.
    QTest::newRow("down and up") << "a/../../x.csv" << "leads out of the folder";
    // Backslashes have to count as separators on every platform, also where the file system would
    // take them as ordinary characters.
    QTest::newRow("backslashes") << "a\\..\\..\\x.csv" << "leads out of the folder";
    QTest::newRow("drive") << "C:x.csv" << "a drive or scheme prefix";
    QTest::newRow("scheme") << "file:x.csv" << "a drive or scheme prefix";
    QTest::newRow("empty") << "" << "the name is empty";
    QTest::newRow("subfolder") << "ok/sub.csv" << "";
    QTest::newRow("plain") << "plain.csv" << "";
}

// Names from programs are checked before the log or the report is touched: a refused one is a
// script error that names it, and nothing is written anywhere; an accepted one lands below the
// folder.
void TestSAutomationIo::fileNamesStayInTheirFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, why);
    QTemporaryDir root;
    const QString folder = root.filePath("logs");
    QVERIFY(QDir().mkpath(folder));
    name.replace("@ROOT@", root.path());
    Rig rig;
    HistoryManager *history = rig.programs.manager->historyManager();
    history->setConfirmedFolders({ root.path() });
    history->setLoggingPath(folder);
    // The title gives the report some content to save.
    history->report()->content().title = "t";
    // Backslashes are doubled because the name is pasted into a JavaScript string literal, which
    // would otherwise read them as escapes.
    const QString literal = QString(name).replace("\\", "\\\\");
    for (const char *call : { "Automation.cmdLogStart('%1', false, false, 0)",
                              "return Automation.reportSave('%1')" }) {
        const QString line = QString::fromLatin1(call).arg(literal);
        const ProgramResult r = rig.runToEnd(rig.program("P", { line, "Automation.cmdLogStop()" }));
        if (why.isEmpty()) {
            QCOMPARE(r.exception, QString());
            continue;
        }
        QVERIFY2(r.exception.contains(QStringLiteral("file name \"%1\": ").arg(name))
                         && r.exception.contains(why),
                 qPrintable(r.exception));
        // The exception ended the run before its cmdLogStop(), so this shows that the log was
        // never started and not that it was stopped again.
        QVERIFY(!history->logging());
    }
    QStringList written;
    // The scan covers everything below the root, hidden and system files included, so a leftover
    // outside the logs folder would show up too.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(root.path()).relativeFilePath(it.next());
    written.sort();
    if (why.isEmpty()) {
        // The log adds ".csv" and the report ".pdf" to what they are given.
        QCOMPARE(written, QStringList({ "logs/" + name + ".csv", "logs/" + name + ".pdf" }));
    } else {
        // For a refused name not even an empty file may remain, in the logs folder or beside it.
        QCOMPARE(written, QStringList());
    }
}

void TestSAutomationIo::reportObjects()
{
    Rig rig;
    Report *report = rig.programs.manager->historyManager()->report();
    report->clear();
    // Declared after the Rig, so the table is destroyed before the context it was created with.
    BasicTable table(nullptr, rig.programs.manager->context());
    table.setName("tab");
    QTest::ignoreMessage(QtWarningMsg, "[automation] Meta Object for \"NoSuch\" not found.");
    // Announced twice because two calls look for "nope": createReportObject and reportNamedObject.
    // QtTest uses up one announcement per message.
    QTest::ignoreMessage(QtWarningMsg,
                         "[automation] Object \"nope\" not found, or is not reportable");
    QTest::ignoreMessage(QtWarningMsg,
                         "[automation] Object \"nope\" not found, or is not reportable");
    const ProgramResult r = rig.runToEnd(rig.program(
        "P",
        { "var a = Automation.createReportObject('NoSuch', 'tab')",
          "var b = Automation.createReportObject('zel::Table', 'nope', {})",
          "var c = Automation.createReportObject('zel::Table', 'tab')",
          "var d = Automation.report(42, {})", "Automation.reportNamedObject('zel::Table', 'nope')",
          "Automation.reportNamedObject('zel::Table', 'tab', {})",
          "return [a.html, b.html, c.html.length > 0, d.html]" }));
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, QVariant(QVariantList { "", "", true, "" }));
    QVERIFY(report->hasContents());
    // Creating an object does not add it to the report, and report(42, {}) adds nothing either.
    // The single entry comes from the last reportNamedObject call.
    QCOMPARE(report->content().objects().size(), 1);
    // Emptied while the table still exists, since the remaining entry was made from it.
    report->clear();
}

void TestSAutomationIo::reportTemplateAtDisplayPrecision_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("html");
    // What a REPORT TEMPLATE statement hands over: its arguments as expressions.
    QTest::newRow("argument") << "T = ${t}"
                              << "Automation.reportNamedObject('zel::ReportTemplate', 'R', {t: temp})"
                              << "T = 54.02 K";
    // The arguments are empty here, so the expression after the colon in ${t:temp} supplies the
    // value. It must be formatted just like a parameter handed over by the script.
    QTest::newRow("default expression")
            << "T = ${t:temp}" << "Automation.reportNamedObject('zel::ReportTemplate', 'R', {})"
            << "T = 54.02 K";
}

void TestSAutomationIo::reportTemplateAtDisplayPrecision()
{
    QFETCH(QString, text);
    QFETCH(QString, call);
    QFETCH(QString, html);
    Rig rig;
    Report *report = rig.programs.manager->historyManager()->report();
    report->clear();
    // The template has to be registered with the name registry of the engine that runs the script,
    // or the name 'R' would not be found.
    auto *names = zel::QmlSingletonStack::get(&rig.programs.engine)
                          ->instance<NameRegistry>("zel.serialize", "NameRegistry");
    ReportTemplate sheet(nullptr, names);
    sheet.setObjectName("R");
    sheet.setTemplateExpr(text);
    // A float32 register's reading, shown with two decimals.
    Parameter *temp = rig.parameter("temp", double(54.02214813232422f));
    temp->guiData()->setUnit("K");
    // As a double the reading is 54.0221481..., so the expected "54.02 K" only comes out if the
    // template uses the parameter's decimals and unit and not its raw value.
    temp->guiData()->setDisplayDecimals(2);
    const ProgramResult r = rig.runToEnd(rig.program("P", { call, "return 1" }));
    QCOMPARE(r.exception, QString());
    QCOMPARE(report->content().objects().size(), 1);
    const ReportFragment fragment = report->content().objects().constFirst()->render();
    QCOMPARE(fragment.html, html);
    report->clear();
}

void TestSAutomationIo::http_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("warning");
    // With five arguments the header's name and value are passed separately, so the colon in 'v:1'
    // stays part of the value. With four, the third argument holds complete header lines.
    QTest::newRow("get with one header")
        << "Automation.httpGet('svc', '/a', 'X-Key', 'v:1', 'payload')" << QByteArray("/a") << 200
        << QByteArray("fine") << "";
    // The doubled backslash lets the escape reach JavaScript, which turns it into the control
    // character that separates the headers. Each is split at its colon, the space after it is
    // kept, and NoColon is dropped.
    QTest::newRow("post with a full header")
        << "Automation.httpPost('svc', '/p', 'X-One:1\\u001cX-Two: two\\u001cNoColon', 'data')"
        << QByteArray("/p") << 200 << QByteArray("fine") << "";
    // An error status gives the script an empty result, although the server sends the body "fine"
    // with every answer.
    QTest::newRow("404") << "Automation.httpGet('svc', '/x', '', '')" << QByteArray("/x") << 404
                         << QByteArray() << "Request failed:";
    QTest::newRow("500") << "Automation.httpPost('svc', '/y', 'A', 'b', '')" << QByteArray("/y")
                         << 500 << QByteArray() << "Request failed:";
    // The empty path marks the row where no request may reach the server at all.
    QTest::newRow("unknown client")
        << "Automation.httpGet('none', '/a', '', '')" << QByteArray() << 0 << QByteArray() << "";
}

void TestSAutomationIo::http()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, result);
    QFETCH(QString, warning);
    HttpResponder server;
    QVERIFY(server.listening());
    HttpResponder::Answer answer;
    answer.status = status;
    answer.body = "fine";
    server.answer(path, answer);
    Rig rig;
    HttpClient client(nullptr, rig.programs.manager->nameRegistry());
    client.setObjectName("svc");
    client.setHost(server.baseUrl().toString());
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    const ProgramResult r = rig.runToEnd(rig.program("P", { "return " + call }));
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result.toByteArray(), result);
    if (path.isEmpty()) {
        QVERIFY(server.requests.isEmpty());
        return;
    }
    // Exactly one request, also for 404 and 500: a failed call is not repeated.
    QCOMPARE(server.requests.size(), 1);
    const HttpResponder::Request &request = server.requests.first();
    QCOMPARE(request.path, path);
    if (QTest::currentDataTag() == QByteArray("get with one header")) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.rawHeaders.value("x-key"), QByteArray("v:1"));
        QCOMPARE(request.body, QByteArray("payload"));
    }
    if (QTest::currentDataTag() == QByteArray("post with a full header")) {
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.rawHeaders.value("x-one"), QByteArray("1"));
        QCOMPARE(request.rawHeaders.value("x-two"), QByteArray(" two"));
        QVERIFY(!request.headers.contains("nocolon"));
        QCOMPARE(request.body, QByteArray("data"));
    }
}

// A refused connection fails; a run stopped while its request is in flight ends at once.
void TestSAutomationIo::httpStoppedInFlight()
{
    Rig rig;
    HttpClient client(nullptr, rig.programs.manager->nameRegistry());
    client.setObjectName("svc");
    {
        // The address is read while the responder still exists as a server; closing it then leaves
        // a port on which nobody listens.
        HttpResponder closed;
        client.setHost(closed.baseUrl().toString());
        closed.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Request failed:"));
        const ProgramResult r = rig.runToEnd(
            rig.program("Refused", { "return Automation.httpGet('svc', '/', '', '')" }));
        QCOMPARE(r.result.toByteArray(), QByteArray());
    }
    HttpResponder server;
    HttpResponder::Answer held;
    // The server takes the request but holds back its answer, so the script stays in the call
    // until it is stopped.
    held.hold = true;
    server.answer("/slow", held);
    client.setHost(server.baseUrl().toString());
    Program *p = rig.program("P", { "Automation.httpGet('svc', '/slow', '', '')", "return 1" });
    QSignalSpy stopped(p, &Program::stopped);
    QPointer<UserThread> t = rig.start(p);
    // Waiting for the thread alone is not enough: the request must have reached the server before
    // the stop, or nothing would be in flight.
    QTRY_VERIFY(t && t->waiting() && server.requests.size() == 1);
    p->stop("user");
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception, QString("user"));
    QVERIFY(!p->running());
    // Stopping the run has to drop the network request too, not just the script. The server
    // notices the closed connection only through the event loop, so the count is polled.
    QTRY_COMPARE(server.openConnections(), 0);
}


// The header value of an HTTP statement goes to the program's JSON scrambled, comes back in the
// clear, and is what the request carries; a value stored in the clear by an older version reads
// as it stands.
void TestSAutomationIo::savedProgramKeepsSecretHeadersScrambled()
{
    HttpResponder server;
    QVERIFY(server.listening());
    Rig rig;
    HttpClient client(nullptr, rig.programs.manager->nameRegistry());
    client.setObjectName("svc");
    client.setHost(server.baseUrl().toString());

    Program *saved = rig.programs.manager->newProgram();
    saved->setName("Saved");
    // Built as an HTTP statement and not as script text, because the scrambling belongs to the
    // statement's stored parameters.
    auto *http = new Statement(saved->sequence(), saved->history());
    http->setCommand("HTTP");
    // The address and the header content are script expressions, so they carry their own quotes:
    // 'tok-4711' with quotes is stored, and tok-4711 without them is sent.
    const QVariantMap parameters { { "client", "svc" },        { "httpmethod", "GET" },
                                   { "url", "'/s'" },          { "headerType", "X-Token" },
                                   { "headerContent", "'tok-4711'" },
                                   { "customHeader", "" },     { "body", "" },
                                   { "response", "" } };
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        http->setParameter(it.key(), it.value());
    saved->sequence()->append(http);

    ObjectFactoryRegistry *factories = rig.programs.manager->context()->objectFactoryRegistry();
    QJsonObject json = JsonContext(factories).toJson(saved).toObject();
    const QByteArray text = QJsonDocument(json).toJson();
    QVERIFY2(!text.contains("tok-4711"), text.constData());
    QVERIFY2(text.contains("\"headerContent\": \"@scrambled:"), text.constData());
    // Nothing else is scrambled, and an empty secret stays empty.
    QVERIFY(text.contains("\"customHeader\": \"\""));
    QVERIFY(text.contains("\"url\": \"'/s'\""));

    // Renamed because the saved program still exists in the same manager.
    json["name"] = "Loaded";
    Program *loaded = rig.programs.manager->newProgram();
    JsonContext(factories).fromJson(loaded, json);
    auto *read = qobject_cast<Statement *>(loaded->sequence()->get(0));
    QVERIFY(read);
    QCOMPARE(read->parameter("headerContent").toString(), QString("'tok-4711'"));
    const ProgramResult r = rig.runToEnd(loaded);
    QCOMPARE(r.exception, QString());
    QCOMPARE(server.requests.size(), 1);
    // The program that ran is the loaded one, so this proves that the value survived saving and
    // loading in a usable form.
    QCOMPARE(server.requests.first().rawHeaders.value("x-token"), QByteArray("tok-4711"));

    // As an older version wrote it.
    const QString old = QString::fromUtf8(QJsonDocument(json).toJson())
                                .replace(QRegularExpression("\"@scrambled:[^\"]*\""),
                                         "\"'clear-1'\"");
    Program *older = rig.programs.manager->newProgram();
    // The pattern replaces the whole quoted value, prefix included, so the JSON now holds the
    // plain expression 'clear-1', which must be read back unchanged.
    QJsonObject oldJson = QJsonDocument::fromJson(old.toUtf8()).object();
    oldJson["name"] = "Older";
    JsonContext(factories).fromJson(older, oldJson);
    QCOMPARE(qobject_cast<Statement *>(older->sequence()->get(0))->parameter("headerContent"),
             QVariant("'clear-1'"));
}

// Unlike the flow tests, these need a GUI application, because drawing a report's text into a PDF
// uses fonts.
QTEST_MAIN(TestSAutomationIo)
#include "tst_sautomation_io.moc"
