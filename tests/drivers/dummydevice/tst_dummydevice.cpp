/*
 * Exercises a DummyDevice with no bus or hardware, from its state after construction through
 * reading, polling and writing. Time-dependent values are made repeatable by a test clock on
 * TimeBase, which is dropped again after each test. Reads outside the poller go through readOnce,
 * which turns one device read into an error text, empty on success; the test then compares the raw
 * value left in the parameter. The last test uses the device's own poller and the write queue
 * instead, so its results arrive later, through the event loop.
 */
#include "../../core/devicetestsupport.h"

#include "zel/drivers/soft/dummydevice.h"

#include <QTest>

#include <cmath>

using namespace zel;
using dtest::setTime;
using dtest::settle;

namespace {

// Reads the parameter once through the device, as the poller does, and returns the error text.
QString readOnce(DummyDevice &device, Parameter *param)
{
    // The collector lives only for this call, so a read counts only if it completes inside
    // readRaw. The fallback text keeps a read that never reported apart from a successful one,
    // whose error is the empty string.
    dtest::RecordingCollector collector;
    device.readRaw(param, &collector, {});
    return collector.errors.value(0, QStringLiteral("not completed"));
}

} // namespace

class tst_DummyDevice : public QObject
{
    Q_OBJECT

private slots:
    // A test's clock may read a local variable of that test by reference, so it must be gone
    // before the next test asks for the time.
    void cleanup() { TimeBase::resetTestClock(); }

    void parametersAsBuilt()
    {
        dtest::Fixture fx;
        DummyDevice device(nullptr, &fx.context);
        QCOMPARE(device.parmKeys(),
                 QStringList({ "actuator", "dummy1", "sensor", "sine" }));
        // The order here is that of the parameter ids, 0 to 3, while parmKeys() above is sorted by
        // name.
        const QList<Parameter *> inOrder
            = { device.dummy1(), device.sine(), device.sensor(), device.actuator() };
        for (int i = 0; i < inOrder.size(); ++i) {
            QVERIFY(inOrder[i]);
            QCOMPARE(inOrder[i]->paramId(), i);
            QCOMPARE(inOrder[i]->groupId(), 0);
            QVERIFY(inOrder[i]->writable());
            QVERIFY(inOrder[i]->polled());
        }
        QCOMPARE(device.dummy1()->raw(), QVariant(0.0));
        QCOMPARE(device.sensor()->raw(), QVariant(0.0));
        QCOMPARE(device.actuator()->raw(), QVariant(0.0));
        // The sine has no value until it is first read.
        QVERIFY(!device.sine()->raw().isValid());
        QCOMPARE(device.autoPoller()->parent(), &device);
    }

    void sineFollowsTheTimeBase()
    {
        dtest::Fixture fx;
        DummyDevice device(nullptr, &fx.context);
        double clock = 1000.25;
        // The lambda holds a reference to the local, so assigning to it moves the time without
        // setting a new clock.
        TimeBase::setTestClock([&clock] { return clock; });
        QCOMPARE(readOnce(device, device.sine()), QString());
        QCOMPARE(device.sine()->raw().toDouble(), std::sin(1000.25));
        // One time per event-loop pass: the clock moving on is seen only in the next pass.
        clock = 2000.0;
        QCOMPARE(readOnce(device, device.sine()), QString());
        QCOMPARE(device.sine()->raw().toDouble(), std::sin(1000.25));
        // Ends the event-loop pass, after which the time base takes the new reading of 2000.
        settle();
        QCOMPARE(readOnce(device, device.sine()), QString());
        QCOMPARE(device.sine()->raw().toDouble(), std::sin(2000.0));
    }

    void sensorLagsBehindTheActuator()
    {
        dtest::Fixture fx;
        DummyDevice device(nullptr, &fx.context);
        double t = 5000.0;
        setTime(t);
        // The first read jumps to the actuator (0 here): the last read time starts at 0.
        QCOMPARE(readOnce(device, device.sensor()), QString());
        QCOMPARE(device.sensor()->raw().toDouble(), 0.0);

        device.actuator()->setRaw(10.0);
        // The closed form holds only if each read continues from the value the last one left.
        // Steps of 0.5 s add 0.25 to the exponent, a time constant of 2 s: k=1 gives 10 * (1 -
        // e^-0.25), about 2.212, and k=8 about 8.647.
        for (int k = 1; k <= 8; ++k) {
            t += 0.5;
            setTime(t);
            QCOMPARE(readOnce(device, device.sensor()), QString());
            const double expected = 10.0 * (1.0 - std::exp(-0.25 * k));
            QVERIFY2(std::abs(device.sensor()->raw().toDouble() - expected) < 1e-9,
                     qPrintable(QStringLiteral("k=%1: %2, expected %3")
                                        .arg(k)
                                        .arg(device.sensor()->raw().toDouble())
                                        .arg(expected)));
        }
    }

    void sensorKeepsFollowingARenamedActuator()
    {
        dtest::Fixture fx;
        DummyDevice device(nullptr, &fx.context);
        setTime(100.0);
        device.actuator()->setName(QStringLiteral("FV1"));
        device.actuator()->setRaw(4.0);
        QCOMPARE(readOnce(device, device.sensor()), QString());
        // This is the first read, so the sensor jumps straight to the actuator's 4; a link by name
        // would have been lost with the renaming.
        QCOMPARE(device.sensor()->raw().toDouble(), 4.0);
    }

    void readsOfHeldValuesChangeNothing()
    {
        dtest::Fixture fx;
        DummyDevice device(nullptr, &fx.context);
        device.dummy1()->setRaw(7.0);
        device.actuator()->setRaw(3.0);
        QCOMPARE(readOnce(device, device.dummy1()), QString());
        QCOMPARE(readOnce(device, device.actuator()), QString());
        QCOMPARE(device.dummy1()->raw(), QVariant(7.0));
        QCOMPARE(device.actuator()->raw(), QVariant(3.0));
    }

    void pollsAndWritesThroughItsOwnPoller()
    {
        dtest::Fixture fx;
        DummyDevice device(nullptr, &fx.context);
        setTime(1234.5);
        Parameter *sine = device.sine();
        sine->setName(QStringLiteral("SINE"));
        sine->poll(); // registers it with the device's poller
        dtest::tick(*device.autoPoller());
        QTRY_VERIFY(sine->raw().isValid());
        QCOMPARE(sine->raw().toDouble(), std::sin(1234.5));

        Parameter *actuator = device.actuator();
        actuator->setName(QStringLiteral("FV1"));
        actuator->assignValue(12.5, Parameter::WfUnbuffered);
        // The write is queued first and in flight later, so both must be over before the value is
        // compared.
        QTRY_VERIFY(!actuator->writeQueued() && !actuator->hasWritesInFlight());
        QCOMPARE(actuator->raw(), QVariant(12.5));
    }
};

QTEST_GUILESS_MAIN(tst_DummyDevice)
#include "tst_dummydevice.moc"
