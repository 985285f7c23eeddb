/*
 * Each test starts the helper program in a child process, because the crash under test ends the
 * process it happens in. The argument passed to the child picks the crash, and a temporary folder
 * becomes its configuration home, so every run starts from a known state. What comes back is the
 * way the child ended, its standard error and the report file, and the tests compare these with
 * each other and with fixed text. The tests share no state and can run in any order.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Runs the crash helper as a child process with its own configuration folder and reads what it
// left behind.
class tst_CrashReport : public QObject
{
    Q_OBJECT

    struct Outcome
    {
        // The defaults describe a run that did not finish in time: not crashed, and an exit code
        // of -1 that matches neither a signal number nor success.
        bool crashed = false;
        int exitCode = -1;
        bool hasCrashFile = false;
        QByteArray crashText;
        QByteArray standardError;
    };

    // Blocks for up to 60 seconds. On a timeout the untouched defaults go back to the caller, and
    // the destructor of QProcess kills the child that is still running.
    Outcome run(const QString &kind, const QString &configHome)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CRASH_HELPER), { kind });
        Outcome outcome;
        if (!process.waitForFinished(60000))
            return outcome;
        outcome.crashed = process.exitStatus() == QProcess::CrashExit;
        // After a crash on Unix, QProcess gives the signal number here, for example 11 for
        // SIGSEGV; crashKinds() relies on that.
        outcome.exitCode = process.exitCode();
        outcome.standardError = process.readAllStandardError();
        // The two folder names must match the organization and application names that the helper
        // sets.
        QFile file(configHome + QLatin1String("/Orvane Tessel/ZEL/crash.txt"));
        // Opening doubles as the test for existence, so an empty report still counts as present.
        outcome.hasCrashFile = file.open(QIODevice::ReadOnly);
        if (outcome.hasCrashFile)
            outcome.crashText = file.readAll();
        return outcome;
    }

    // A report left by an earlier crash, longer than any new one.
    static void writeOldReport(const QString &configHome)
    {
        QDir().mkpath(configHome + QLatin1String("/Orvane Tessel/ZEL"));
        QFile old(configHome + QLatin1String("/Orvane Tessel/ZEL/crash.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // 11 bytes times 5000 makes 55000 bytes. If a new report were written over the old one
        // without truncating it, old lines would remain at the end and crashKinds() would find
        // them.
        old.write(QByteArray("OLD REPORT\n").repeated(5000));
    }

private slots:
    void crashKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("withSourceLines");

        // The expected text stops at the bracket, since the source position after it changes with
        // the helper's code.
        QTest::newRow("fatal") << "fatal" << QByteArray("Fatal: Boom 42 (") << SIGABRT
                               << QByteArray("fatalFromHelper") << true;
        QTest::newRow("fatal without file or function")
            << "bare" << QByteArray("Fatal: Bare (:0, )") << SIGABRT
            << QByteArray("fatalWithoutContext") << true;
        // The hexadecimal number is the signal number: 0xb is 11, SIGSEGV on Linux.
        QTest::newRow("null write") << "segv" << QByteArray("Exception 0xb occured (signal SIGSEGV)")
                                    << SIGSEGV << QByteArray("segvFromHelper") << false;
        QTest::newRow("division by zero")
            << "fpe" << QByteArray("Exception 0x8 occured (signal SIGFPE)") << SIGFPE
            << QByteArray("fpeFromHelper") << false;
        // Ends by the same signal as the qFatal() rows, so only the first line tells a plain abort
        // from a fatal message.
        QTest::newRow("abort") << "abort" << QByteArray("Exception 0x6 occured (signal SIGABRT)")
                               << SIGABRT << QByteArray("abortFromHelper") << false;
    }
    void crashKinds()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, firstLine);
        QFETCH(int, signal);
        QFETCH(QByteArray, frame);
        QFETCH(bool, withSourceLines);

        QTemporaryDir home;
        writeOldReport(home.path());
        const Outcome outcome = run(kind, home.path());

        // The process still ends by its signal: a core dump stays possible.
        QVERIFY(outcome.crashed);
        QCOMPARE(outcome.exitCode, signal);
        QVERIFY(outcome.hasCrashFile);
        QVERIFY(!outcome.crashText.contains("OLD REPORT"));
        const QList<QByteArray> lines = outcome.crashText.split('\n');
        QVERIFY2(lines.value(0).startsWith(firstLine), lines.value(0).constData());
        QVERIFY2(lines.value(1).startsWith("Module: "), lines.value(1).constData());
        // The frame that crashed is named; a fatal report also names its source line.
        const QByteArray frameLine = [&] {
            // Frames are the lines that begin with a tab; the first one naming the function wins,
            // and an empty result means none did.
            for (const QByteArray &line : lines) {
                if (line.startsWith('\t') && line.contains(frame))
                    return line;
            }
            return QByteArray();
        }();
        QVERIFY2(!frameLine.isEmpty(), outcome.crashText.constData());
        if (withSourceLines)
            QVERIFY2(frameLine.contains("crashhelper.cpp:"), frameLine.constData());

        // The same text on standard error, the stack after a line break of its own.
        const qsizetype lineEnd = outcome.crashText.indexOf('\n') + 1;
        // The text keeps its own line break, so the one added below leaves an empty line before
        // the stack on standard error.
        const QByteArray text = outcome.crashText.left(lineEnd);
        const QByteArray stack = outcome.crashText.mid(lineEnd);
        QVERIFY(outcome.standardError.contains(text + '\n' + stack + '\n'));
    }

    void longFatalMessageIsCut()
    {
        // The helper's message has 2000 characters, so the cut falls inside it and the source
        // position is lost too.
        QTemporaryDir home;
        const Outcome outcome = run(QStringLiteral("long"), home.path());
        QVERIFY(outcome.crashed);
        // 1023 bytes of the fatal line, its line break lost, then the stack at once.
        QCOMPARE(outcome.crashText.left(1023), "Fatal: " + QByteArray(1016, 'x'));
        QVERIFY(outcome.crashText.mid(1023).startsWith("Module: "));
    }

    void deepStackStopsAfter500Frames()
    {
        // A depth of 600 puts 601 calls of the recursive function on the stack, well past the
        // limit.
        QTemporaryDir home;
        const Outcome outcome = run(QStringLiteral("deep"), home.path());
        QVERIFY(outcome.crashed);
        QVERIFY(outcome.crashText.startsWith("Fatal: Deep ("));
        QVERIFY2(outcome.crashText.endsWith("\t...more frames..."),
                 outcome.crashText.right(200).constData());
        QVERIFY(outcome.crashText.count("\n\t") <= 500);
        QVERIFY(outcome.crashText.contains("recurseThenFatal(int)"));
    }

    void fatalOnTwoThreadsWritesOneReport()
    {
        QTemporaryDir home;
        const Outcome outcome = run(QStringLiteral("threads"), home.path());
        QVERIFY(outcome.crashed);
        // Either thread may get there first, so only the words common to both messages are
        // compared.
        QVERIFY2(outcome.crashText.startsWith("Fatal: From the "), outcome.crashText.left(200));
        QCOMPARE(outcome.crashText.count("Fatal: "), 1);
        // qFatal() ends in an abort, which must not add a signal report to the fatal one.
        QCOMPARE(outcome.crashText.count("Exception 0x"), 0);
    }

    void otherMessagesOnlyPassOn()
    {
        QTemporaryDir home;
        const Outcome outcome = run(QStringLiteral("messages"), home.path());
        QVERIFY(!outcome.crashed);
        // Also rules out a timeout, which would pass the check above but leave -1 here.
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(!outcome.hasCrashFile);
        for (const char *line : { "a debug line", "an info line", "a warning line",
                                  "a critical line" }) {
            QVERIFY2(outcome.standardError.contains(line), line);
        }
    }

    void crashFolderThatCannotBeCreated()
    {
        // A configuration home that is a regular file: not even root can make folders below it.
        QTemporaryDir scratch;
        const QString blocked = scratch.filePath(QStringLiteral("file"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const Outcome outcome = run(QStringLiteral("fatal"), blocked);
        QVERIFY(outcome.crashed);
        QCOMPARE(outcome.exitCode, int(SIGABRT));
        QVERIFY(!outcome.hasCrashFile);
        QVERIFY(outcome.standardError.contains("Cannot create the folder for crash reports"));
        QVERIFY(outcome.standardError.contains("Fatal: Boom 42 ("));
        // The stack must reach standard error even when there is no file to hold it.
        QVERIFY(outcome.standardError.contains("\nModule: "));
    }
};

QTEST_GUILESS_MAIN(tst_CrashReport)
#include "tst_crashreport.moc"
