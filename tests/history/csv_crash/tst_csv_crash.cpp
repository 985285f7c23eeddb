#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A log survives the death of its program: a logging program is killed (SIGKILL) while it
// writes rows every 10 ms; every row it reported as written is in the file, whole, and at most
// the very last line is cut short.
class tst_CsvCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedLoggerLosesNoReportedRow();
};

void tst_CsvCrash::killedLoggerLosesNoReportedRow()
{
    QTemporaryDir dir;
    QProcess logger;
    logger.setProgram(QStringLiteral(CSV_LOGGER));
    logger.setArguments({ dir.path() });
    logger.setProcessChannelMode(QProcess::SeparateChannels);
    logger.start();
    QVERIFY2(logger.waitForStarted(), qPrintable(logger.errorString()));

    int reported = 0;
    QByteArray pending;
    while (reported < 40) {
        QVERIFY2(logger.waitForReadyRead(20000), logger.readAllStandardError().constData());
        pending += logger.readAllStandardOutput();
        while (pending.contains('\n')) {
            const qsizetype end = pending.indexOf('\n');
            const int n = pending.left(end).toInt();
            QCOMPARE(n, reported + 1);
            reported = n;
            pending.remove(0, end + 1);
        }
    }
    logger.kill();
    QVERIFY(logger.waitForFinished(20000));
    QCOMPARE(logger.exitStatus(), QProcess::CrashExit);

    QFile file(dir.filePath(QStringLiteral("crash.csv")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QList<QByteArray> lines = bytes.split('\n');
    const QByteArray cut = lines.takeLast(); // empty when the file ends with a line feed
    QCOMPARE(lines.first(), QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"counter\","
                                       "\"text\""));
    lines.removeFirst();
    QVERIFY(lines.size() >= reported);
    const QByteArray padding(3000, 'x');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split(',');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.at(2).toInt(), int(i + 1));
        QCOMPARE(fields.at(3), "\"row " + QByteArray::number(i + 1) + " \"\"" + padding + "\"\"\"");
    }
    // A cut line can only be the beginning of the next row.
    const QByteArray next = "\"row " + QByteArray::number(lines.size() + 1) + " \"\"";
    QVERIFY(cut.isEmpty() || cut.split(',').size() <= 4);
    if (cut.split(',').size() == 4)
        QVERIFY(next.startsWith(cut.split(',').at(3).left(next.size())));
}

QTEST_GUILESS_MAIN(tst_CsvCrash)
#include "tst_csv_crash.moc"
