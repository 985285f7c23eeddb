#include "app/core/project/zipstorage.h"
#include "saversupport.h"
#include "zel/utils/file.h"
#include "zipcheck/zipcheck.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using zel::File;

namespace {

// The generation of the whole archive at `path`, or -1 when it is anything else: unreadable,
// incomplete, or a mix of generations.
int wholeGeneration(const QString &path)
{
    Zip zip;
    if (!zip.open(path, Zip::READ))
        return -1;
    bool ok = false;
    const int generation = zip.read("generation.txt").toInt(&ok);
    if (!ok)
        return -1;
    for (int part = 0; part < saver::partCount; ++part) {
        if (zip.read(QString::fromLatin1(saver::partName(part)))
            != saver::partData(generation, part))
            return -1;
    }
    return ziptest::unzipTest(path) == 0 ? generation : -1;
}

void saveInProcess(const QString &path, int generation)
{
    Zip zip;
    QVERIFY(zip.open(path, Zip::WRITE));
    zip.write("generation.txt", QByteArray::number(generation));
    for (int part = 0; part < saver::partCount; ++part)
        zip.write(QString::fromLatin1(saver::partName(part)), saver::partData(generation, part));
    QVERIFY(zip.close());
}

} // namespace

class tst_ZipSaveFailure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sizeLimit_data();
    void sizeLimit();
    void killedWhileSaving();

private:
    qint64 m_archiveSize = 0;
};

void tst_ZipSaveFailure::initTestCase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("measure.zelp");
    saveInProcess(path, 2);
    m_archiveSize = QFileInfo(path).size();
    QVERIFY(m_archiveSize > 1024 * 1024);
    QCOMPARE(wholeGeneration(path), 2);
}

void tst_ZipSaveFailure::sizeLimit_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::newRow("no byte fits") << qint64(1);
    QTest::newRow("a quarter fits") << m_archiveSize / 4;
    QTest::newRow("all but the last byte fit") << m_archiveSize - 1;
}

void tst_ZipSaveFailure::sizeLimit()
{
    // A full disk: the saving process may write no file larger than `limit` bytes, and is told
    // so by EFBIG instead of being killed by SIGXFSZ.
    QFETCH(qint64, limit);
    QTemporaryDir dir;
    const QString target = dir.filePath("project.zelp");
    saveInProcess(target, 1);
    const QByteArray before = File::loadBinary(target);

    QProcess saver;
    saver.setChildProcessModifier([limit] {
        rlimit fileSize;
        getrlimit(RLIMIT_FSIZE, &fileSize);
        fileSize.rlim_cur = rlim_t(limit);
        setrlimit(RLIMIT_FSIZE, &fileSize);
        signal(SIGXFSZ, SIG_IGN);
    });
    saver.start(QStringLiteral(ZIP_SAVER), { "once", target, "2" });
    QVERIFY(saver.waitForFinished(60000));
    const QByteArray output = saver.readAllStandardOutput();
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QVERIFY2(saver.exitCode() == 3, output.constData());
    QVERIFY2(output.contains("failed 2: "), output.constData());
    QVERIFY2(output.contains("File too large"), output.constData());

    QCOMPARE(File::loadBinary(target), before);
    QCOMPARE(wholeGeneration(target), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList { "project.zelp" });

    // Without the limit the same save succeeds.
    QProcess unlimited;
    unlimited.start(QStringLiteral(ZIP_SAVER), { "once", target, "2" });
    QVERIFY(unlimited.waitForFinished(60000));
    QCOMPARE(unlimited.exitCode(), 0);
    QCOMPARE(wholeGeneration(target), 2);
}

void tst_ZipSaveFailure::killedWhileSaving()
{
    // A saving process killed at some point of its save loop leaves the previous archive or
    // the new one at the target, whole, never a part or nothing.
    QTemporaryDir dir;
    const QString target = dir.filePath("project.zelp");
    saveInProcess(target, 1);
    int lastSaved = 1;
    int next = 2;
    int oldKeptAfterInterruptedSave = 0;
    for (int round = 0; round < 8; ++round) {
        // Kill right after the announcement of the first, second or third save of the round:
        // on "saving" the process is inside close(), on "saved" it builds the next one.
        const bool duringClose = round % 2 == 0;
        const int killAt = next + round % 3;
        const QByteArray trigger
            = (duringClose ? "saving " : "saved ") + QByteArray::number(killAt);

        QProcess saver;
        saver.start(QStringLiteral(ZIP_SAVER), { "loop", target, QString::number(next) });
        QVERIFY(saver.waitForStarted());
        QByteArray output;
        int saving = lastSaved;
        bool triggered = false;
        while (!triggered) {
            if (!saver.canReadLine())
                QVERIFY2(saver.waitForReadyRead(60000), output.constData());
            while (saver.canReadLine()) {
                const QByteArray line = saver.readLine().trimmed();
                output += line + '\n';
                if (line.startsWith("saving "))
                    saving = line.mid(7).toInt();
                else if (line.startsWith("saved "))
                    lastSaved = line.mid(6).toInt();
                if (line == trigger) {
                    saver.kill();
                    triggered = true;
                    break;
                }
            }
        }
        QVERIFY(saver.waitForFinished(60000));
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);

        const int found = wholeGeneration(target);
        QVERIFY2(found == lastSaved || found == saving,
                 qPrintable(QStringLiteral("round %1: generation %2 at the target, %3 saved, "
                                           "%4 being saved")
                                .arg(round)
                                .arg(found)
                                .arg(lastSaved)
                                .arg(saving)));
        if (duringClose && found == lastSaved && saving != lastSaved)
            ++oldKeptAfterInterruptedSave;
        lastSaved = found;
        next = saving + 1;
    }
    // The kill did land inside saves that had not committed yet.
    QVERIFY(oldKeptAfterInterruptedSave > 0);
    const QJsonObject info = ziptest::pythonZipInfo(target);
    QVERIFY(info.value("ok").toBool());
    QVERIFY(info.value("bad").isNull());
}

QTEST_GUILESS_MAIN(tst_ZipSaveFailure)
#include "tst_zipsavefailure.moc"
