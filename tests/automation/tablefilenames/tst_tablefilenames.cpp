#include "../programtestsupport.h"

#include "zel/automation/program.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/binding.h"
#include "zel/core/tables/basictable.h"
#include "zel/history/historymanager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zel;

namespace {

// A project's table "T" (columns A and B, one row) in the context of a real process manager
// whose log folder is "logs" and report folder "reports" in a sandbox; the sandbox also holds a folder "other" with a file
// that no script may read. Programs run through the manager's own engines; bindings evaluate in
// the context's engine, as a project's bindings do when it loads.
struct Fixture
{
    Fixture()
    {
        QDir(sandbox.path()).mkpath(QStringLiteral("logs"));
        QDir(sandbox.path()).mkpath(QStringLiteral("other"));
        QDir(sandbox.path()).mkpath(QStringLiteral("reports"));
        write(QStringLiteral("other/secret.csv"), "S\nsecret\n");
        history()->setSystemLogDirectory(logs());
        history()->setSystemReportDirectory(QDir(sandbox.path()).filePath(QStringLiteral("reports")));
        write(QStringLiteral("logs/in.csv"), "A,B\n3,4\n5,6\n");
        table.setName(QStringLiteral("T"));
        table.importCsv(QDir(logs()).filePath(QStringLiteral("in.csv")), {});
        table.clear();
        table.insert(QVariantList { 1, 2 });
        before = files();
    }

    HistoryManager *history() const { return programs.manager->historyManager(); }
    QString logs() const { return QDir(sandbox.path()).filePath(QStringLiteral("logs")); }

    void write(const QString &relative, const QByteArray &bytes)
    {
        QFile file(QDir(sandbox.path()).filePath(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Every file and folder below the sandbox, relative to it.
    QStringList files() const
    {
        QStringList list;
        QDirIterator it(sandbox.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            list.append(QDir(sandbox.path()).relativeFilePath(it.next()));
        list.sort();
        return list;
    }

    // Runs a program of one statement to its end; the text it ended with.
    QString run(const QString &command, const QVariantMap &parameters)
    {
        Program *p = programs.program(QStringLiteral("P%1").arg(++runs));
        auto *statement = new Statement(p->sequence(), p->history());
        statement->setCommand(command);
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            statement->setParameter(it.key(), it.value());
        p->sequence()->append(statement);
        QSignalSpy stopped(p, &Program::stopped);
        p->start();
        if (!stopped.wait(10000))
            return QStringLiteral("<no stop>");
        return stopped.first().first().value<ProgramResult>().exception;
    }

    QString runScript(const QString &script)
    {
        return run(QStringLiteral("EVAL"), { { QStringLiteral("script"), script } });
    }

    // The error of a binding evaluated once, as a project's binding is when it loads.
    QString bind(const QString &expression)
    {
        Binding binding(nullptr, programs.manager->context()->scriptEngine(), nullptr, 0);
        binding.setExpression(expression);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return binding.error();
    }

    QTemporaryDir sandbox;
    programtest::Programs programs;
    BasicTable table { nullptr, programs.manager->context() };
    QStringList before;
    int runs = 0;
};

} // namespace

// The file names that a project's scripts give a table's CSV export and import, and the
// history and report functions.
class tst_TableFileNames : public QObject
{
    Q_OBJECT

private slots:
    void refusedNames_data();
    void refusedNames();
    void logAndReportNamesRefused_data();
    void logAndReportNamesRefused();
    void namesBelowTheLogFolder_data();
    void namesBelowTheLogFolder();
};

// Names that lead out of the folder or that no file system takes, and the reason their refusal
// gives.
static void addRefusedNames()
{
    QTest::addColumn<QString>("name"); // a script expression
    QTest::addColumn<QString>("reason");
    QTest::newRow("absolute") << "'/etc/passwd'" << "an absolute path";
    QTest::newRow("another folder") << "OTHER + '/secret.csv'" << "an absolute path";
    QTest::newRow("parent") << "'../x'" << "\"..\" leads out of the folder";
    QTest::newRow("parent inside") << "'a/../../x'" << "\"..\" leads out of the folder";
    QTest::newRow("back to the folder") << "'a/../x'" << "\"..\" leads out of the folder";
    QTest::newRow("file scheme") << "'file:///x'" << "a drive or scheme prefix";
    QTest::newRow("other scheme") << "'qrc:/x'" << "a drive or scheme prefix";
    QTest::newRow("drive") << "'C:x'" << "a drive or scheme prefix";
    QTest::newRow("home") << "'~/x'" << "a leading \"~\"";
    QTest::newRow("other home") << "'~root/x'" << "a leading \"~\"";
    QTest::newRow("backslash parent") << "'..\\\\x'" << "\"..\" leads out of the folder";
    QTest::newRow("NUL") << "'x\\u0000/../../y'" << "\"..\" leads out of the folder";
    QTest::newRow("NUL alone") << "'x\\u0000y'" << "a NUL character";
    QTest::newRow("very long") << "'a'.repeat(100000)" << "a part of it is longer than 255 bytes";
    QTest::newRow("empty") << "''" << "the name is empty";
}

void tst_TableFileNames::refusedNames_data()
{
    addRefusedNames();
}

// Each name is refused with the text of the table statements' own refusal, from a program and
// from a binding alike; the table keeps its rows and no file appears or changes anywhere.
void tst_TableFileNames::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    Fixture f;
    const QString other = QDir(f.sandbox.path()).filePath(QStringLiteral("other"));
    name.replace(QStringLiteral("OTHER"), QStringLiteral("'%1'").arg(other));

    const QString statementLoad = f.run(QStringLiteral("TABLE_LOAD"),
                                        { { "table", "T" }, { "filename", name } });
    const QString statementSave = f.run(QStringLiteral("TABLE_SAVE"),
                                        { { "table", "T" }, { "filename", name } });
    QVERIFY2(statementLoad.contains(reason), qPrintable(statementLoad));
    QVERIFY2(statementLoad.contains(QLatin1String("Refused log file name")),
             qPrintable(statementLoad));
    QCOMPARE(statementSave, statementLoad);

    // The statements give makeLogPath a name without ".csv"; so do these.
    QCOMPARE(f.runScript(QStringLiteral("$tables['T'].importCsv(%1, {})").arg(name)),
             statementLoad);
    QCOMPARE(f.runScript(QStringLiteral("$tables['T'].exportCsv(%1, {append: true})").arg(name)),
             statementLoad);
    QCOMPARE(f.runScript(QStringLiteral("Core.getTable('T').exportCsv(%1, {})").arg(name)),
             statementLoad);
    for (const char *call : { "importCsv", "exportCsv" }) {
        const QString error =
                f.bind(QStringLiteral("$tables['T'].%1(%2, {})").arg(call, name));
        QVERIFY2(error.contains(statementLoad.mid(statementLoad.indexOf("Refused"))),
                 qPrintable(error));
    }

    QCOMPARE(f.table.rows(), (QList<QVariantList> { { 1, 2 } }));
    QCOMPARE(f.files(), f.before);
    QCOMPARE(QFile(QDir(other).filePath(QStringLiteral("secret.csv"))).size(), 9);
}

void tst_TableFileNames::logAndReportNamesRefused_data()
{
    addRefusedNames();
}

// The history and report functions of scripts refuse each name with the text of the log and
// report statements; no log starts and no file appears or changes anywhere.
void tst_TableFileNames::logAndReportNamesRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    Fixture f;
    name.replace(QStringLiteral("OTHER"),
                 QStringLiteral("'%1'").arg(QDir(f.sandbox.path()).filePath("other")));

    const QString logStatement =
            f.run(QStringLiteral("LOG START"),
                  { { "expr", name }, { "appendTimestamp", "false" }, { "includeDefaults", "true" } });
    QVERIFY2(logStatement.contains(reason), qPrintable(logStatement));
    QVERIFY2(logStatement.contains(QLatin1String("Refused log file name")),
             qPrintable(logStatement));
    QCOMPARE(f.runScript(QStringLiteral("History.makeLogPath(%1, '.csv')").arg(name)),
             logStatement);
    QCOMPARE(f.runScript(QStringLiteral("History.makeLogPath(%1)").arg(name)), logStatement);
    QCOMPARE(f.runScript(QStringLiteral("Automation.cmdLogStart(%1, false, true, 1)").arg(name)),
             logStatement);

    const QString reportStatement =
            f.run(QStringLiteral("REPORT_SAVE"), { { "filename", name } });
    QVERIFY2(reportStatement.contains(reason), qPrintable(reportStatement));
    QVERIFY2(reportStatement.contains(QLatin1String("Refused report file name")),
             qPrintable(reportStatement));
    QCOMPARE(f.runScript(QStringLiteral("History.makeReportPath(%1, '.pdf')").arg(name)),
             reportStatement);
    QCOMPARE(f.runScript(QStringLiteral("Automation.reportSave(%1, {formatJson: true})").arg(name)),
             reportStatement);

    for (const char *call : { "makeLogPath", "makeReportPath" }) {
        const QString error = f.bind(QStringLiteral("History.%1(%2)").arg(call, name));
        QVERIFY2(error.contains(QLatin1String("Refused")) && error.contains(reason),
                 qPrintable(error));
    }

    QVERIFY(!f.history()->logging());
    QCOMPARE(f.files(), f.before);
}

void tst_TableFileNames::namesBelowTheLogFolder_data()
{
    QTest::addColumn<QString>("name"); // a script expression
    QTest::addColumn<QString>("file"); // where it lands, below the log folder
    QTest::newRow("plain") << "'out.csv'" << "out.csv";
    QTest::newRow("sub-folder") << "'sub/out.csv'" << "sub/out.csv";
    QTest::newRow("dots in a name") << "'a..b/.out.csv'" << "a..b/.out.csv";
    QTest::newRow("tilde inside") << "'a/~/out~.csv'" << "a/~/out~.csv";
    QTest::newRow("what makeLogPath gives") << "History.makeLogPath('made', '.csv')" << "made.csv";
}

// A name below the log folder is written there and read back from there; an absolute path
// that already lies below it (what the statements and History.makeLogPath give) is taken.
void tst_TableFileNames::namesBelowTheLogFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    Fixture f;
    QCOMPARE(f.runScript(QStringLiteral("$tables['T'].exportCsv(%1, {})").arg(name)), QString());
    const QString path = QDir(f.logs()).filePath(file);
    QFile written(path);
    QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(path));
    QCOMPARE(written.readAll(), QByteArray("\"A\",\"B\"\n1,2\n"));

    QCOMPARE(f.runScript(QStringLiteral("$tables['T'].importCsv('in.csv', {})")), QString());
    QCOMPARE(f.table.rows(), (QList<QVariantList> { { 3, 4 }, { 5, 6 } }));
    QCOMPARE(f.bind(QStringLiteral("$tables['T'].importCsv(%1, {})").arg(name)), QString());
    QCOMPARE(f.table.rows(), (QList<QVariantList> { { 1, 2 } }));

    QStringList expected = f.before;
    for (QString part = QStringLiteral("logs/") + file; part != QStringLiteral("logs");
         part = QFileInfo(part).path())
        expected.append(part);
    expected.sort();
    QCOMPARE(f.files(), expected);
}

QTEST_MAIN(tst_TableFileNames)
#include "tst_tablefilenames.moc"
