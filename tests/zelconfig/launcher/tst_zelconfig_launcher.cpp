/*
 * Runs the configuration start-up as an ordinary user and checks how it passes itself to a
 * launcher, which exit code it ends with and what it prints. The executable plays both sides:
 * main() becomes the program under test when an environment variable is set, and otherwise runs
 * the tests. initTestCase() writes shell stubs that stand in for the launcher, and relaunch()
 * starts the executable as nobody with one of them. A stub leaves its arguments in a single record
 * file shared by all rows, so each row has to delete it before it starts.
 */
#include "zelconfig/configstartup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Any value that is not empty turns the process into the child; the parent passes 1.
constexpr char kChildVariable[] = "ZEL_TST_ZELCONFIG_LAUNCHER_CHILD";
constexpr char kLauncherVariable[] = "ZEL_TST_ZELCONFIG_LAUNCHER";

// The child's side: the start-up with the launcher the parent chose.
int runChild(int argc, char **argv)
{
    ConfigStartupOptions options;
    // Passed on unchanged, even when it is a bare name such as "pkexec", because refusing that is
    // one of the cases tested.
    options.adminLauncher = qEnvironmentVariable(kLauncherVariable);
    return runConfigProgram(argc, argv, options);
}

void writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
    file.close();
    // This is mode 0755. Read permission matters as much as execute, since the shell that runs the
    // script as nobody has to open it.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                | QFile::ExeOther));
}

} // namespace

class tst_ZelConfigLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void relaunch_data();
    void relaunch();

private:
    QTemporaryDir m_root;
    // Set once in initTestCase(). After a run, the file's existence is the sign that the launcher
    // was started at all.
    QString m_record;
};

void tst_ZelConfigLauncher::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("runs the launcher as nobody through runuser, which needs root");
    // The test runs itself as nobody, which needs the build folder and every folder above it
    // open to others; a checkout in a private folder (mode 0700, as mktemp -d makes) is not.
    QProcess probe;
    // With -functions the program lists its test functions and ends, which is a cheap proof that
    // nobody can execute it. A failed start, a timeout, a crash and a non-zero code all lead to
    // the skip.
    probe.start(QStringLiteral(ZEL_RUNUSER),
                { "-u", "nobody", "--", QCoreApplication::applicationFilePath(), "-functions" });
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit
        || probe.exitCode() != 0)
        QSKIP("the user nobody cannot run this program: a folder above the build folder is "
              "closed to others");
    QVERIFY(m_root.isValid());
    // nobody reaches the stubs and writes the record here.
    QVERIFY(QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner
                                          | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                          | QFile::ReadGroup | QFile::ExeGroup));
    const QString records = m_root.filePath(QStringLiteral("records"));
    QVERIFY(QDir().mkdir(records));
    // Qt's permission flags use one hexadecimal digit per group, so 0x7777 grants read, write and
    // execute to everybody, like mode 0777. It is not the octal 7777. nobody needs write access to
    // create the record in this folder.
    QVERIFY(QFile::setPermissions(records, QFile::Permissions(0x7777)));
    m_record = records + QStringLiteral("/arguments");
    for (const int code : { 0, 3, 126, 127 }) {
        // printf repeats its format for each argument, so every argument gets a line of its own.
        // arg() replaces only a percent sign followed by a digit and so leaves %s alone. For code
        // 3 the script is named exit3 and ends with "exit 3".
        writeExecutable(m_root.filePath(QStringLiteral("exit%1").arg(code)),
                        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > %1\nexit %2\n")
                                .arg(m_record)
                                .arg(code)
                                .toUtf8());
    }
    // The shell kills itself after writing the record, so this launcher counts as started although
    // it ends by a signal.
    writeExecutable(m_root.filePath(QStringLiteral("killed")),
                    QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > %1\nkill -9 $$\n")
                            .arg(m_record)
                            .toUtf8());

    // A copy of this program in a folder that anyone may write to.
    const QString open = m_root.filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkdir(open));
    // QFile::copy() keeps the permissions, so nobody can run the copy. What differs from the
    // original is the folder around it.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), open + QStringLiteral("/copy")));
    QVERIFY(QFile::setPermissions(open, QFile::Permissions(0x7777)));
}

void tst_ZelConfigLauncher::relaunch_data()
{
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("launched");
    QTest::addColumn<QString>("message");

    const QString self = QCoreApplication::applicationFilePath();
    const QString root = m_root.path();
    // The elevated instance's own exit code is not read.
    QTest::newRow("started") << root + "/exit0" << self << 0 << true << QString();
    // Code 3 is taken as the instance's own, so the start still ends with 0. Codes 126 and 127 in
    // the next rows count as the launcher's failure and turn into 1.
    QTest::newRow("instance failed") << root + "/exit3" << self << 0 << true << QString();
    QTest::newRow("refused") << root + "/exit126" << self << 1 << true
                             << "Failed to launch process:.*exit code 126";
    QTest::newRow("not authorised") << root + "/exit127" << self << 1 << true
                                    << "Failed to launch process:.*exit code 127";
    QTest::newRow("launcher killed") << root + "/killed" << self << 1 << true
                                     << "Failed to launch process:.*ended by a signal";
    QTest::newRow("launcher missing") << root + "/nothing-here" << self << 1 << false
                                      << "Failed to launch process:.*nothing-here";
    // The name alone must be refused, not looked up in PATH, so the expected message speaks of the
    // path and not of a missing program.
    QTest::newRow("launcher not absolute") << "pkexec" << self << 1 << false
                                           << "Failed to launch process:.*not an absolute path";
    // The launcher is the working exit0 stub, so only the folder of the program can be the cause
    // of the refusal. No record may appear.
    QTest::newRow("folder writable by others")
            << root + "/exit0" << root + "/open/copy" << 1 << false
            << "Failed to launch process:.*open is writable by group or others";
}

void tst_ZelConfigLauncher::relaunch()
{
    QFETCH(QString, launcher);
    QFETCH(QString, program);
    QFETCH(int, exitCode);
    QFETCH(bool, launched);
    QFETCH(QString, message);
    // A record left by the row before would make a launcher that never ran look started.
    QFile::remove(m_record);

    QProcess process;
    // The expected messages may come on either channel, so both are read as one text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Arguments given to the launcher must not reach the elevated instance.
    process.start(QStringLiteral(ZEL_RUNUSER),
                  { "-u", "nobody", "--", "/usr/bin/env",
                    QString::fromLatin1(kChildVariable) + "=1",
                    QString::fromLatin1(kLauncherVariable) + "=" + launcher,
                    "QT_QPA_PLATFORM=offscreen", program, "--extra", "argument" });
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(output));
    if (!message.isEmpty())
        QVERIFY2(output.contains(QRegularExpression(message)), qPrintable(output));
    QCOMPARE(QFile::exists(m_record), launched);
    if (launched) {
        QFile record(m_record);
        // The whole content is compared, so a forwarded "--extra" would add a second line and fail
        // here.
        QVERIFY(record.open(QIODevice::ReadOnly));
        // The one argument: the running executable's own path.
        QCOMPARE(QString::fromLocal8Bit(record.readAll()), program + QStringLiteral("\n"));
    }
}

int main(int argc, char **argv)
{
    // Decided before any application object exists: a process can have only one, and the child
    // leaves its creation to the start-up code.
    if (!qEnvironmentVariableIsEmpty(kChildVariable))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_ZelConfigLauncher test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zelconfig_launcher.moc"
