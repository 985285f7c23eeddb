#include "../devicetestsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

using namespace zel;

namespace {

// The child: a poller over the system clocks (no test clock), one read cycle per line on its
// standard input, and after each the count of reads, the value's stamp and the time base's
// wall time on its standard output.
int runChild()
{
    dtest::Fixture f;
    dtest::FakeDevice device { nullptr, &f.context };
    device.setPoller(&f.poller);
    device.setObjectName(QStringLiteral("Dev"));
    // Strict: every cycle reads what is not in flight, so a held poll shows at once.
    f.poller.setLaxUpdates(false);
    Parameter *p = device.addParam(QStringLiteral("ramp"));
    p->setName(QStringLiteral("RAMP"));
    f.poller.addPolled(p);
    dtest::settle();
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        dtest::settle(); // a new pass: the time base reads the clocks afresh
        dtest::tick(f.poller);
        std::printf("%d %.3f %.3f\n", device.readCalls, p->valueUpdateTime(), TimeBase::now());
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

// End to end with the real clocks: libfaketime sets the process's wall clock back an hour and
// forward a day while its monotonic clock runs on, and the poller reads on in the first cycle
// after each step.
class tst_AutoPollerWallStep : public QObject
{
    Q_OBJECT

private slots:
    void pollsThroughRealClockSteps();
};

void tst_AutoPollerWallStep::pollsThroughRealClockSteps()
{
    const QString library = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    QVERIFY2(QFile::exists(library), "libfaketime (Debian package faketime) is not installed");
    QTemporaryDir dir;
    const QString offsetFile = dir.filePath(QStringLiteral("offset"));
    const auto setOffset = [&](const QByteArray &offset) {
        QFile file(offsetFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(offset + '\n') > 0);
    };
    setOffset("+0");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), library);
    environment.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), offsetFile);
    environment.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    // In the sanitizer build the preloaded clock comes before the sanitizer's runtime, which
    // refuses to start that way unless told the order is wanted.
    QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asan.isEmpty())
        asan += QLatin1Char(':');
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan + QLatin1String("verify_asan_link_order=0"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child") });
    QVERIFY(child.waitForStarted());

    struct Reply
    {
        int reads = 0;
        double stamp = 0;
        double now = 0;
    };
    const auto cycle = [&](Reply *reply) {
        child.write("tick\n");
        while (!child.canReadLine())
            QVERIFY2(child.waitForReadyRead(30000), child.readAllStandardError().constData());
        const QList<QByteArray> fields = child.readLine().trimmed().split(' ');
        QCOMPARE(fields.size(), 3);
        *reply = { fields[0].toInt(), fields[1].toDouble(), fields[2].toDouble() };
    };

    Reply before;
    cycle(&before);
    QVERIFY(before.reads >= 2); // the fresh read and this cycle's
    const struct
    {
        QByteArray offset;
        double seconds;
    } offsets[] = { { "-1h", -3600.0 }, { "+1d", 86400.0 } };
    double previous = 0;
    for (const auto &offset : offsets) {
        setOffset(offset.offset);
        Reply after;
        cycle(&after);
        QCOMPARE(after.reads, before.reads + 1);
        // The value carries the wall clock's new time, which jumped by the step.
        QCOMPARE(after.stamp, after.now);
        const double jump = after.now - before.now;
        QVERIFY2(std::abs(jump - (offset.seconds - previous)) < 60.0,
                 qPrintable(QStringLiteral("the wall clock moved by %1 s").arg(jump)));
        previous = offset.seconds;
        Reply next;
        cycle(&next);
        QCOMPARE(next.reads, after.reads + 1);
        before = next;
    }
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild();
    }
    QCoreApplication app(argc, argv);
    tst_AutoPollerWallStep test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_autopoller_wallstep.moc"
