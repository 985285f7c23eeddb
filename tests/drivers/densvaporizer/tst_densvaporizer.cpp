/*
 * Checks the vaporizer driver against a fake shared library that records the calls made to it.
 * Some tests drive a DensWorker directly on the test thread and compare the recorded calls line by
 * line; others create a whole DensVaporizer, whose worker runs on its own thread, and therefore
 * wait with a timeout. Library loading is tested in child processes, because one process looks for
 * the library only once. This executable is its own child: main() branches on --load-library. The
 * fake's state is shared by the whole process, so init() resets it before each test.
 */
#include "../../core/devicetestsupport.h"

#include "zel/core/param/paramguidata.h"
#include "zel/drivers/dens/densvaporizer.h"
#include "zel/drivers/dens/libschremote.h"
#include "zel/platform/descriptors.h"
#include "zel/serialize/jsoncontext.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLibrary>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <array>
#include <cstdint>

#include <sys/resource.h>

using namespace zel;

namespace {

// The controls of the stand-in library; the driver loads the same file, so both see one box.
struct FakeBox
{
    // The library has to load before anything is resolved from it, and a failure ends the process
    // through qFatal, since no test can run without these controls. The pointers stay valid
    // afterwards because unload() is never called and QLibrary's destructor leaves the library
    // mapped.
    FakeBox()
    {
        library.setFileName(QStringLiteral(FAKE_SCHREMOTE));
        if (!library.load())
            qFatal("cannot load the fake library: %s", qPrintable(library.errorString()));
        reset = reinterpret_cast<void (*)()>(library.resolve("fake_reset"));
        setAlive = reinterpret_cast<void (*)(int)>(library.resolve("fake_set_alive"));
        setOpenFails = reinterpret_cast<void (*)(int)>(library.resolve("fake_set_open_fails"));
        setFailingCall
                = reinterpret_cast<void (*)(const char *)>(library.resolve("fake_set_failing_call"));
        setSample = reinterpret_cast<void (*)(const uint8_t *)>(library.resolve("fake_set_sample"));
        takeLogFn = reinterpret_cast<int (*)(char *, int)>(library.resolve("fake_take_log"));
    }

    // The calls made since the last look, one per line.
    QStringList takeLog()
    {
        // The buffer holds 65536 bytes and n is taken as the length written, so left(n) drops the
        // zero padding. SkipEmptyParts turns an empty log into an empty list instead of a list
        // with one empty string.
        QByteArray buffer(1 << 16, '\0');
        const int n = takeLogFn(buffer.data(), int(buffer.size()));
        return QString::fromUtf8(buffer.left(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QLibrary library;
    void (*reset)() = nullptr;
    void (*setAlive)(int) = nullptr;
    void (*setOpenFails)(int) = nullptr;
    void (*setFailingCall)(const char *) = nullptr;
    void (*setSample)(const uint8_t *) = nullptr;
    int (*takeLogFn)(char *, int) = nullptr;
};

// A sensor sample with correct CRCs: temperature word, humidity word, two trailing bytes.
std::array<uint8_t, 8> sample(uint16_t temperature, uint16_t humidity)
{
    // For sample(0x6666, 0x8000) the bytes are 66 66 93 80 00, then the CRC of the second word and
    // two zeros. A CRC covers just the two bytes before it, so it is filled in after them. It
    // comes from the driver's own densCrc8, which is why crc() pins that function to fixed values.
    std::array<uint8_t, 8> b {};
    b[0] = uint8_t(temperature >> 8);
    b[1] = uint8_t(temperature);
    b[2] = densCrc8(b.data(), 2);
    b[3] = uint8_t(humidity >> 8);
    b[4] = uint8_t(humidity);
    b[5] = densCrc8(b.data() + 3, 2);
    return b;
}

// The calls that prepare a freshly opened box, in the exact order the tests demand.
// failedInitialisationIsRetriedNextPoll() cuts this list after its third entry, so reordering it
// changes what that test expects.
const QStringList InitCalls = { "pin_setup 0 2",
                                "pin_setup 1 2",
                                "i2c_enable 0 100000",
                                "i2c_write_arr 0 136 272a",
                                "i2c_write_arr 0 138 272a" };

// Runs one poll synchronously on the calling thread, so its recorded calls and signals can be
// checked as soon as this returns. The method is looked up by name at run time: if it were
// renamed, this would still compile, but invokeMethod would return false and nothing would be
// polled.
void poll(DensWorker &worker)
{
    QMetaObject::invokeMethod(&worker, "poll", Qt::DirectConnection);
}

// Child process: loads the library from `path` and restarts two devices' workers several times;
// prints the vaporizer lines it logged, one per line, and "done".
// The workers log from their own threads while the main thread looks at the lines.
QMutex s_childLinesMutex;
// Touched only under s_childLinesMutex, by the handler on the logging thread and by childLines()
// on the main one.
QStringList s_childLines;
void childHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("[vaporizer]"))) {
        const QMutexLocker locker(&s_childLinesMutex);
        s_childLines.append(message);
    }
}

// Returns a copy taken under the lock, so the caller can search or print it while the workers go
// on logging.
QStringList childLines()
{
    const QMutexLocker locker(&s_childLinesMutex);
    return s_childLines;
}

int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before a device exists, because the first worker to ask for the library settles the
    // outcome for the whole process.
    LibSchremote::setLibraryPath(QString::fromLocal8Bit(argv[2]));
    qInstallMessageHandler(childHandler);
    // Declared outside the block so that they outlive the devices. A QPointer turns null when its
    // thread object is deleted, which is what the wait after the block looks for.
    std::array<QPointer<QThread>, 2> threads;
    {
        dtest::Fixture fx;
        DensVaporizer first(nullptr, &fx.context);
        DensVaporizer second(nullptr, &fx.context);
        first.setAddress(QStringLiteral("10.0.0.1"));
        second.setAddress(QStringLiteral("10.0.0.2"));
        // Either outcome ends the wait: the failure line or the version line, matched as a whole
        // line.
        const auto loadedOnce = [] {
            const QStringList lines = childLines();
            return lines.contains(QStringLiteral("[vaporizer] Failed to initialize LibSchremote"))
                    || lines.contains(QStringLiteral("[vaporizer] LibSchremote 2.7"));
        };
        if (!QTest::qWaitFor(loadedOnce, 10000))
            std::printf("the workers never asked for the library\n");
        // Later restarts and later users of the table do not look for the library again.
        first.setAddress(QStringLiteral("10.0.0.3"));
        // The reconnect goes out on a later pass of the event loop, so it needs this time before
        // the devices are destroyed.
        dtest::settle();
        LibSchremote::instance();
        // Taken while the devices still exist; after the block there is nobody left to ask for the
        // threads.
        threads = { first.workerThread(), second.workerThread() };
    }
    // The workers close down on their threads after the devices; wait for both to end.
    if (!QTest::qWaitFor([&] { return threads[0].isNull() && threads[1].isNull(); }, 10000))
        std::printf("a worker thread never ended\n");
    qInstallMessageHandler(nullptr);
    for (const QString &line : childLines())
        std::printf("%s\n", qPrintable(line));
    // The parent expects this as the last line, so a child that dies halfway is noticed.
    std::printf("done\n");
    return 0;
}

} // namespace

class tst_DensVaporizer : public QObject
{
    Q_OBJECT

private slots:
    // Runs before any test makes a worker, so the one lookup of this process finds the fake.
    void initTestCase() { LibSchremote::setLibraryPath(QStringLiteral(FAKE_SCHREMOTE)); }
    // Tests leave their failures switched on, such as setOpenFails(1), and rely on this reset to
    // undo them. The default sample is a good one, so a test sets bytes only when it cares about
    // them.
    void init()
    {
        m_box.reset();
        const auto bytes = sample(0x6666, 0x8000);
        m_box.setSample(bytes.data());
    }

    // Compares with constants instead of with sample(), which uses the same function and would
    // agree with a wrong CRC as well. 0x93 is the 147 that the temperature CRC warning prints.
    void crc()
    {
        const uint8_t temperature[] = { 0x66, 0x66 };
        QCOMPARE(densCrc8(temperature, 2), uint8_t(0x93));
        const uint8_t known[] = { 0xBE, 0xEF };
        QCOMPARE(densCrc8(known, 2), uint8_t(0x92));
    }

    void connectInitialiseAndRead()
    {
        DensWorker worker;
        QSignalSpy connected(&worker, &DensWorker::connectedChanged);
        QSignalSpy data(&worker, &DensWorker::dataReady);
        const auto bytes = sample(0x6666, 0x8000);
        m_box.setSample(bytes.data());

        // restart() opens the connection itself, before any poll; the checks and the
        // initialisation wait for the first poll.
        worker.restart(DensProperties { QStringLiteral("10.1.2.3") });
        QCOMPARE(m_box.takeLog(), QStringList({ "open_eth 10.1.2.3 3101" }));

        poll(worker);
        // The order matters: the box has to answer the nop before it is initialised, and it is
        // initialised before the first read.
        QCOMPARE(m_box.takeLog(),
                 QStringList({ "nop" }) + InitCalls + QStringList({ "i2c_read_arr 0 136 8" }));
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected.first().first().toBool(), true);
        QCOMPARE(data.size(), 1);
        const DensData first = data.first().first().value<DensData>();
        QCOMPARE(first.temperature, 25.0f);
        QCOMPARE(first.relativeHumidity, float(32768 * 100.0 / 65535.0));
        // 32768 * 100 / 65535 is about 50.00076. Dividing by 65536 would give exactly 50.0, which
        // is 0.0008 away and fails this tolerance of 0.0001.
        QVERIFY(qAbs(first.relativeHumidity - 50.0008f) < 1e-4f);

        // Initialised once: the next poll only checks and reads.
        poll(worker);
        // A single connectedChanged after two good polls shows that the signal marks a change and
        // is not sent with each poll.
        QCOMPARE(m_box.takeLog(), QStringList({ "nop", "i2c_read_arr 0 136 8" }));
        QCOMPARE(connected.size(), 1);

        // A new address closes the box first and initialises it again.
        worker.restart(DensProperties { QStringLiteral("10.1.2.4") });
        poll(worker);
        QCOMPARE(m_box.takeLog(), QStringList({ "close", "open_eth 10.1.2.4 3101", "nop" })
                         + InitCalls + QStringList({ "i2c_read_arr 0 136 8" }));
    }

    void badSamplesAreDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("warning");
        const auto good = sample(0x6666, 0x8000);
        QByteArray notReady(reinterpret_cast<const char *>(good.data()), 8);
        // Only the first byte changes, so the CRC that follows no longer fits either. The expected
        // warning is still the one about the sensor, not the one about a CRC.
        notReady[0] = char(0xFF);
        QTest::newRow("sensor not ready") << notReady
                                          << "[vaporizer] Failed to read data from sensor";
        QByteArray badTemperature(reinterpret_cast<const char *>(good.data()), 8);
        // The right CRC of 66 66 is 0x93, so the warning names 147 as computed and 0 as received,
        // followed by all eight bytes in hex.
        badTemperature[2] = char(0x00);
        QTest::newRow("temperature CRC")
                << badTemperature
                << QStringLiteral("[vaporizer] data1 CRC mismatch 147 recv 0 data %1")
                           .arg(QString::fromLatin1(badTemperature.toHex()));
        // The temperature pair is sound, yet the whole sample goes.
        QByteArray badHumidity(reinterpret_cast<const char *>(good.data()), 8);
        // Flipping one bit makes the byte wrong whatever the right CRC is, whereas a fixed value
        // might happen to match.
        badHumidity[5] = char(badHumidity[5] ^ 0x01);
        QTest::newRow("humidity CRC") << badHumidity << "[vaporizer] data2 CRC mismatch";
    }
    void badSamplesAreDropped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, warning);
        DensWorker worker;
        QSignalSpy data(&worker, &DensWorker::dataReady);
        m_box.setSample(reinterpret_cast<const uint8_t *>(bytes.constData()));
        worker.restart(DensProperties { QStringLiteral("box") });
        // Registered before the poll, since the test fails if the message never comes. The text is
        // escaped because "[vaporizer]" would otherwise be read as a character class, and only its
        // start is anchored because some rows leave out the end of the line.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QLatin1Char('^')
                                                + QRegularExpression::escape(warning)));
        poll(worker);
        QCOMPARE(data.size(), 0);
    }

    void failedReadLogsAndSendsNothing()
    {
        DensWorker worker;
        QSignalSpy data(&worker, &DensWorker::dataReady);
        m_box.setFailingCall("sr_i2c_read_arr");
        worker.restart(DensProperties { QStringLiteral("box") });
        // A refused read is logged at debug level, unlike a bad sample or a failed initialisation,
        // which warn.
        QTest::ignoreMessage(QtDebugMsg,
                             "[vaporizer] i2c_read_arr: Error: sr_i2c_read_arr refused by the box");
        poll(worker);
        QCOMPARE(data.size(), 0);
    }

    void failedInitialisationIsRetriedNextPoll()
    {
        DensWorker worker;
        QSignalSpy data(&worker, &DensWorker::dataReady);
        m_box.setFailingCall("sr_i2c_enable");
        worker.restart(DensProperties { QStringLiteral("box") });
        // Throws away the open_eth line, so the next look shows the poll alone.
        m_box.takeLog();
        QTest::ignoreMessage(QtWarningMsg,
                             "[vaporizer] g_libschremote->i2c_enable(m_dev, 0, 100000) Error: "
                             "sr_i2c_enable refused by the box");
        poll(worker);
        // The refused call is recorded too, so three entries are expected: two pin_setup and the
        // i2c_enable. The two writes after it and the read are not tried.
        QCOMPARE(m_box.takeLog(), QStringList({ "nop" }) + InitCalls.mid(0, 3));
        QCOMPARE(data.size(), 0);

        m_box.setFailingCall("");
        const auto bytes = sample(0x6666, 0x8000);
        m_box.setSample(bytes.data());
        // The whole sequence starts again from the first pin_setup, although both of those had
        // succeeded: a partly finished initialisation counts as none.
        poll(worker);
        QCOMPARE(m_box.takeLog(),
                 QStringList({ "nop" }) + InitCalls + QStringList({ "i2c_read_arr 0 136 8" }));
        QCOMPARE(data.size(), 1);
    }

    void lostBoxKeepsItsHandle()
    {
        DensWorker worker;
        QSignalSpy connected(&worker, &DensWorker::connectedChanged);
        worker.restart(DensProperties { QStringLiteral("box") });
        poll(worker);
        m_box.takeLog();
        m_box.setAlive(0);
        poll(worker);
        // An unanswered nop ends the poll: no read, and no close either.
        QCOMPARE(m_box.takeLog(), QStringList({ "nop" }));
        // The first change came from the good poll, the second from the lost box.
        QCOMPARE(connected.size(), 2);
        QCOMPARE(connected.last().first().toBool(), false);
        // Back again: reading resumes without a new initialisation or a new open.
        m_box.setAlive(1);
        poll(worker);
        QCOMPARE(m_box.takeLog(), QStringList({ "nop", "i2c_read_arr 0 136 8" }));
        QCOMPARE(connected.last().first().toBool(), true);
    }

    void failedConnectReportsNotConnected()
    {
        DensWorker worker;
        QSignalSpy connected(&worker, &DensWorker::connectedChanged);
        worker.restart(DensProperties { QStringLiteral("box") });
        poll(worker);
        QCOMPARE(connected.size(), 1);
        m_box.takeLog();
        m_box.setOpenFails(1);
        // Has to be set up before restart(), which tries to open and warns before it returns.
        QTest::ignoreMessage(QtWarningMsg, "[vaporizer] Connect failed");
        worker.restart(DensProperties { QStringLiteral("elsewhere") });
        QCOMPARE(connected.size(), 2);
        QCOMPARE(connected.last().first().toBool(), false);
        // The old connection is closed before the new one is tried, so a failed open leaves the
        // worker with no connection at all.
        QCOMPARE(m_box.takeLog(), QStringList({ "close", "open_eth elsewhere 3101" }));
        // Nothing is open, so nothing is asked of the box.
        poll(worker);
        QCOMPARE(m_box.takeLog(), QStringList());
    }

    void deviceStoresPushedValues()
    {
        dtest::Fixture fx;
        // Held by pointer so that the test can destroy the device halfway and watch its thread
        // end. The fixture comes first because its context has to outlive the device.
        auto device = std::make_unique<DensVaporizer>(nullptr, &fx.context);
        QCOMPARE(device->parmKeys(), QStringList({ "relativeHumidity", "temperature" }));
        Parameter *temperature = device->parm(QStringLiteral("temperature"));
        Parameter *humidity = device->parm(QStringLiteral("relativeHumidity"));
        // The ids follow an order of their own and not the sorted key list, where relativeHumidity
        // comes first.
        QCOMPARE(temperature->paramId(), 0);
        QCOMPARE(humidity->paramId(), 1);
        QCOMPARE(temperature->guiData()->unit(), QStringLiteral("°C"));
        QCOMPARE(humidity->guiData()->unit(), QStringLiteral("%"));
        // The worker pushes the values, so there is nothing for a poller to fetch or a user to
        // write.
        QVERIFY(!temperature->writable() && !temperature->polled());
        QVERIFY(!device->ready());
        QCOMPARE(device->address(), DensVaporizer::DefaultAddress);

        const auto bytes = sample(0x6666, 0x8000);
        m_box.setSample(bytes.data());
        QSignalSpy readiness(device.get(), &Device::readyChanged);
        device->setAddress(QStringLiteral("10.9.8.7"));
        // The worker polls once a second on its own thread.
        QTRY_COMPARE_WITH_TIMEOUT(temperature->value(), QVariant(25.0f), 10000);
        // Checked without a wait: once the temperature has arrived, the humidity and the ready
        // state have to be there as well.
        QVERIFY(qAbs(humidity->value().toFloat() - 50.0008f) < 1e-4f);
        QVERIFY(device->ready());
        QCOMPARE(readiness.size(), 1);
        // Looks for one line instead of comparing the whole log, because the worker keeps polling
        // on its own thread and adds lines meanwhile.
        QVERIFY(m_box.takeLog().contains(QStringLiteral("open_eth 10.9.8.7 3101")));

        // The worker's thread carries its name, as far as the kernel keeps it.
        const QString comm = QStringLiteral("/proc/self/task/%1/comm");
        bool named = false;
        for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
            QFile file(comm.arg(task));
            if (file.open(QIODevice::ReadOnly)
                && file.readAll().startsWith("DensVaporizerWo"))
                named = true;
        }
        QVERIFY(named);

        // A read asks nothing of the box and changes nothing.
        dtest::RecordingCollector collector;
        device->readRaw(temperature, &collector, {});
        // One empty string means one completion without an error.
        QCOMPARE(collector.errors, QStringList({ QString() }));

        // Leaving: the worker closes the box and its thread goes.
        const QPointer<QThread> thread = device->workerThread();
        device.reset();
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 10000);
        // Needs no wait of its own, because the worker closes the box before its thread ends.
        QVERIFY(m_box.takeLog().contains(QStringLiteral("close")));
    }

    void workerWaitsWhileDescriptorsRunShort()
    {
        dtest::Fixture fx;
        struct rlimit original = {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &original), 0);
        // Restores the limit on every way out, including the early return of a failed QCOMPARE;
        // otherwise later tests would run short of descriptors too.
        const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &original); });
        struct rlimit low = original;
        // One descriptor beyond the reserve: too few for the thread and its link.
        low.rlim_cur = rlim_t(Descriptors::openCount() + Descriptors::Reserve + 1);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);

        const QString error = QStringLiteral(
                "Not started: too few free file descriptors (%1 of %2 free, %3 kept in reserve)")
                                      .arg(Descriptors::Reserve + 1)
                                      .arg(low.rlim_cur)
                                      .arg(Descriptors::Reserve);
        // Set up before the device is made, because the constructor already tries to start the
        // worker and warns.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[vaporizer] " + error));
        DensVaporizer device(nullptr, &fx.context);
        // Created after the first error was set, so it counts later changes only: none while the
        // error stays the same, one when it clears.
        QSignalSpy errors(&device, &DensVaporizer::errorChanged);
        QCOMPARE(device.error(), error);
        QVERIFY(!device.workerThread());
        QVERIFY(!device.ready());
        // An address given meanwhile waits for the worker.
        device.setAddress(QStringLiteral("10.9.8.7"));
        dtest::settle();
        QTimer *retry = nullptr;
        // The timer is found by its traits, as an active single-shot direct child of 1000 ms. A
        // change of the retry delay in the driver has to be repeated here.
        for (QTimer *timer : device.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (timer->isActive() && timer->isSingleShot() && timer->interval() == 1000)
                retry = timer;
        }
        QVERIFY(retry);
        // Still short: tried again without a second warning.
        retry->start(0);
        dtest::settle();
        QVERIFY(!device.workerThread());
        // Active again after firing, so the failed attempt has armed the next one.
        QVERIFY(retry->isActive());
        QVERIFY(errors.isEmpty());
        QVERIFY(!m_box.takeLog().contains(QStringLiteral("open_eth 10.9.8.7 3101")));

        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &original), 0);
        // Raising the limit starts nothing by itself; the worker appears when the timer fires.
        retry->start(0);
        QTRY_VERIFY(device.workerThread());
        QCOMPARE(device.error(), QString());
        QCOMPARE(errors.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(device.parm(QStringLiteral("temperature"))->value(),
                                  QVariant(25.0f), 10000);
        QVERIFY(device.ready());
        // The address set while there was no worker is the one it connects to.
        QVERIFY(m_box.takeLog().contains(QStringLiteral("open_eth 10.9.8.7 3101")));
    }

    void addressChangesReconnectOncePerPass()
    {
        dtest::Fixture fx;
        DensVaporizer device(nullptr, &fx.context);
        QSignalSpy restarts(&device, &DensVaporizer::propertiesChanged);
        QSignalSpy addresses(&device, &DensVaporizer::addressChanged);
        device.setAddress(QStringLiteral("a"));
        device.setAddress(QStringLiteral("b"));
        dtest::settle();
        // Both assignments announce themselves, but the reconnect is put off to the next pass and
        // carries only the last address, "b".
        QCOMPARE(addresses.size(), 2);
        QCOMPARE(restarts.size(), 1);
        QCOMPARE(restarts.first().first().value<DensProperties>().address, QStringLiteral("b"));

        // Assigning the current address is no change and asks for no reconnect.
        device.setAddress(QStringLiteral("b"));
        dtest::settle();
        QCOMPARE(restarts.size(), 1);

        // Every load reconnects, also to the same address.
        device.setObjectName(QStringLiteral("vap"));
        JsonContext writer(&fx.factories);
        const QJsonObject json = writer.toJson(&device).toObject();
        QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::DensVaporizer"));
        QCOMPARE(json.value("address").toString(), QStringLiteral("b"));
        JsonContext reader(&fx.factories);
        reader.fromJson(&device, json);
        dtest::settle();
        // The load reconnects although the address is the same, and for that reason addressChanged
        // stays at two.
        QCOMPARE(restarts.size(), 2);
        QCOMPARE(addresses.size(), 2);

        QJsonObject other = json;
        other.insert("address", "c");
        JsonContext reader2(&fx.factories);
        reader2.fromJson(&device, other);
        dtest::settle();
        QCOMPARE(device.address(), QStringLiteral("c"));
        // The load and the changed address both call for a reconnect, yet just one goes out.
        QCOMPARE(restarts.size(), 3);
    }

    void libraryProblemsAreReportedOncePerProcess_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected");
        const QString failed = QStringLiteral("[vaporizer] Failed to initialize LibSchremote");
        QTest::newRow("missing file")
                << QDir::temp().filePath(QStringLiteral("no-such-dir/libschremote.so"))
                << QStringList({ "[vaporizer] Could not load LibSchremote:", failed });
        // The file itself loads here, so the line about a failed load is not expected, only the
        // failure to initialise.
        QTest::newRow("missing entry point")
                << QStringLiteral(FAKE_SCHREMOTE_NONOP) << QStringList({ failed });
        QTest::newRow("relative path")
                << QStringLiteral("libschremote.so")
                << QStringList({ "[vaporizer] Could not load LibSchremote: libschremote.so is not "
                                 "an absolute path",
                                 failed });
        QTest::newRow("whole library")
                << QStringLiteral(FAKE_SCHREMOTE) << QStringList({ "[vaporizer] LibSchremote 2.7" });
    }
    void libraryProblemsAreReportedOncePerProcess()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        QProcess child;
        // A child is needed because this process has already settled on the fake library and would
        // not look again.
        child.start(QCoreApplication::applicationFilePath(), { "--load-library", path });
        // Longer than the two waits of 10 seconds in runChild() together, so a slow child can
        // still print what went wrong.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput())
                                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.last(), QStringLiteral("done"));
        QStringList library;
        for (const QString &line : lines) {
            if (line.contains(QLatin1String("LibSchremote")))
                library.append(line);
        }
        // The exact count is the point: two workers, a restart and a direct call to instance()
        // still give one report.
        QCOMPARE(library.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(library[i].startsWith(expected[i]), qPrintable(library[i]));
        // Without the library no worker ever connects.
        const bool connects = lines.filter(QStringLiteral("Connecting to")).size() > 0;
        // The number of lines alone does not decide it, since the row with the missing entry point
        // also expects one. Only the version line stands for a library that works.
        QCOMPARE(connects, expected.size() == 1 && expected[0].endsWith(QLatin1String("2.7")));
    }

private:
    FakeBox m_box;
};

int main(int argc, char **argv)
{
    // Has to come before the test object is made, because its FakeBox loads the fake library and
    // the child is meant to load only the path it was given.
    if (argc >= 3 && qstrcmp(argv[1], "--load-library") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_DensVaporizer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_densvaporizer.moc"
