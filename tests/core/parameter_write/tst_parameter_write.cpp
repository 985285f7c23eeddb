/*
 * Follows a Parameter's writes from assignValue(), assignRaw(), writeValue() or a property to the
 * device, and checks what is stored, signalled, queued, delayed or refused on the way. An accepted
 * assignment updates the parameter at once and usually queues a write; ztest::settle() lets the
 * poller issue it, and it then stays in f.device.writes until completeWrite() ends it with success
 * or an error. The clock is set by hand to 1000 before each case, because writing at once or
 * waiting depends on the time since the last sync. Unexpected warnings fail a case, so expected
 * ones are announced with ignoreMessage().
 */
#include "../paramtestsupport.h"

#include "zel/core/control/controller.h"
#include "zel/core/filters/filterchain.h"
#include "zel/core/param/paramguidata.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonobjectregistry.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace zel;
using ztest::CoreFixture;

namespace {

// raw = value / 10; a negative value has no raw value.
class ScaleChain : public FilterChain
{
public:
    using FilterChain::FilterChain;
    // An invalid raw value stays invalid, so a parameter without a reading does not show 0.
    QVariant filterRawToValue(const QVariant &input) override
    {
        return input.isValid() ? QVariant(input.toDouble() * 10) : QVariant();
    }
    // A value of 50 gives raw 5.0 and 0 gives 0.0, while -1 gives an invalid variant, which the
    // parameter takes as having no raw value to store.
    QVariant filterValueToRaw(const QVariant &output) override
    {
        return output.toDouble() < 0 ? QVariant() : QVariant(output.toDouble() / 10);
    }
};

struct ScaleChainFactory : Parameter::ComponentFactory
{
    // The id is ignored because initTestCase() registers this factory for the filter chain alone.
    QObject *create(Parameter *parameter, Parameter::ComponentId) override
    {
        return new ScaleChain(parameter);
    }
} s_scaleChainFactory;

// Records the order of signals of interest; connections end with the log.
struct SignalLog : QObject
{
    QStringList entries;
    // The receiver's class is worked out from the signal's member pointer, so one log can watch
    // parameters and controllers together and keep the order between them, which separate
    // QSignalSpy objects cannot show. The name is kept as a pointer and must outlive the log;
    // string literals do.
    void watch(QObject *object, const char *name, auto signal)
    {
        QObject::connect(static_cast<typename QtPrivate::FunctionPointer<decltype(signal)>::Object *>(object),
                         signal, this, [this, name] { entries.append(QString::fromLatin1(name)); });
    }
};

// Finds the delay timer by type among the direct children, so it counts on the parameter having no
// other QTimer there. It returns null when there is none, which is why callers test the pointer
// before isActive().
QTimer *syncTimer(Parameter &p)
{
    return p.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}

// Ends the wait without real time passing. The timer is stopped first, as a single-shot timer is
// when it fires, and the signal is invoked by name because timeout() is a private signal that
// outside code cannot emit. The direct connection runs the slots before this returns.
void fire(QTimer *timer)
{
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

} // namespace

class tst_ParameterWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { TimeBase::resetTestClock(); }

    void assignValueQueuesAtOnce();
    void writeFlagValues();
    void coalescingOfUnchangedRaw();
    void barrierAndUnbufferedNeverWait_data();
    void barrierAndUnbufferedNeverWait();
    void clockSteppedBackIsNotRecent();
    void notWritableOrNoDevice();
    void persistedStoresEverySync();
    void clientForwardsAssignments();
    void enableControlReleasesTheSource();
    void filterChainValueToRaw();
    void rawAndValueProperties();
    void debugLines();
    void pollerKeepsOnePendingWrite();
    void pollerRetries_data();
    void pollerRetries();
    void writesToDevicesNotReadyAreRefused();
    void storedValueReachesTheDevice_data();
    void storedValueReachesTheDevice();
    void readsDroppedWhileWriting();
    void writeBarrierIssuesEarlierWrites();
    void resetValue();
    void writeValue();
};

void tst_ParameterWrite::initTestCase()
{
    // Registration is static, so it holds for every case in the run: whichever parameter creates a
    // filter chain from here on gets a ScaleChain.
    Parameter::registerComponentFactory(Parameter::CID_FilterChain, &s_scaleChainFactory);
}

void tst_ParameterWrite::init()
{
    // failOnWarning() lasts for one test function, so it has to be set again before each of them.
    QTest::failOnWarning(QRegularExpression(".*"));
    ztest::setTime(1000.0);
}

void tst_ParameterWrite::assignValueQueuesAtOnce()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "SP");
    QSignalSpy rawChanged(&p, &Parameter::rawChanged);
    QSignalSpy valueChanged(&p, &Parameter::valueChanged);
    p.assignValue(5, Parameter::WfDefault, 1000.0);
    QCOMPARE(p.raw(), QVariant(5));
    QCOMPARE(p.value(), QVariant(5));
    QCOMPARE(p.valueUpdateTime(), 1000.0);
    QCOMPARE(rawChanged.count(), 1);
    QCOMPARE(valueChanged.count(), 1);
    QVERIFY(p.writeQueued());
    // The sync time is taken when the write is queued, not when the device confirms it.
    QCOMPARE(p.lastSyncTime(), 1000.0);
    // Moves the write from the queue to the device: writeQueued() turns false while
    // writesInFlight() rises to 1, and completeWrite() brings that back to 0.
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 1);
    QCOMPARE(f.device.writes.first().raw, QVariant(5));
    QVERIFY(!p.writeQueued());
    QCOMPARE(p.writesInFlight(), 1);
    f.device.completeWrite(0);
    QCOMPARE(p.writesInFlight(), 0);
}

void tst_ParameterWrite::writeFlagValues()
{
    // The numbers matter outside the process too: a client sends its flags as an integer.
    // WfDefault is 19 there, 16 for WfRetryOnError plus 3 for the other two.
    QCOMPARE(int(Parameter::WfDefault),
             Parameter::WfEnableControl | Parameter::WfUpdateValue | Parameter::WfRetryOnError);
    QCOMPARE(int(Parameter::WfSync),
             Parameter::WfUpdateValue | Parameter::WfWriteBarrier | Parameter::WfUnbuffered);
    const QMetaEnum flags = QMetaEnum::fromType<Parameter::WriteFlags>();
    QCOMPARE(flags.keyToValue("WfUnbuffered"), 8);
    QCOMPARE(flags.keyToValue("WfRetryOnError"), 16);
}

void tst_ParameterWrite::coalescingOfUnchangedRaw()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "SP");
    // Gives a starting raw value of 4, so that the 5 below counts as a change.
    p.setRaw(4);

    p.assignRaw(5, Parameter::WfAssign, 1000.0); // changed: at once
    QVERIFY(p.writeQueued());
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 1);
    f.device.completeWrite(0);

    ztest::setTime(1000.2);
    p.assignRaw(5, Parameter::WfAssign, 1000.2); // unchanged within 1 s: deferred
    QTimer *timer = syncTimer(p);
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    // The wait is a full 1000 ms from the deferred assignment, not the 800 ms left of the second
    // that began at 1000.0. That is why the clock is moved to 1001.2 before the timer is fired.
    QCOMPARE(timer->interval(), 1000);
    QCOMPARE(timer->timerType(), Qt::CoarseTimer);
    QVERIFY(!p.writeQueued());

    ztest::setTime(1000.4);
    // remainingTime() follows real time, not the test clock. It can only shrink or stay equal
    // unless the timer is restarted, which would put it back to about 1000.
    const int remaining = timer->remainingTime();
    p.assignRaw(5, Parameter::WfAssign, 1000.4); // the timer is not restarted
    QVERIFY(timer->remainingTime() <= remaining);
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 0);

    ztest::setTime(1001.2);
    fire(timer);
    QVERIFY(p.writeQueued());
    QCOMPARE(p.lastSyncTime(), 1001.2);
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 1);
    QCOMPARE(f.device.writes.first().raw, QVariant(5));

    // More than a second later an unchanged value goes at once again.
    f.device.completeWrite(0);
    // Time counts from the last sync at 1001.2, when the timer fired, so 1.1 s have passed and the
    // write need not wait.
    ztest::setTime(1002.3);
    p.assignRaw(5, Parameter::WfAssign, 1002.3);
    QVERIFY(p.writeQueued());
    QVERIFY(!timer->isActive());
}

void tst_ParameterWrite::barrierAndUnbufferedNeverWait_data()
{
    QTest::addColumn<int>("flags");
    QTest::newRow("barrier") << int(Parameter::WfWriteBarrier);
    QTest::newRow("unbuffered") << int(Parameter::WfUnbuffered);
    QTest::newRow("sync") << int(Parameter::WfSync);
}

void tst_ParameterWrite::barrierAndUnbufferedNeverWait()
{
    QFETCH(int, flags);
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "SP");
    int issued = 0;
    // Writes the same raw value at 1000.0, 1000.2 and 1000.4. With plain WfAssign the second and
    // third would be held back by the timer; with these flags each pass must reach the device.
    for (int i = 0; i < 3; ++i) {
        ztest::setTime(1000.0 + 0.2 * i);
        p.assignRaw(5, Parameter::WriteFlags(flags));
        QCOMPARE(p.lastSyncTime(), 1000.0 + 0.2 * i);
        QVERIFY(!syncTimer(p) || !syncTimer(p)->isActive());
        ztest::settle();
        issued += f.device.writes.count();
        // Completing the write frees the parameter for the next pass, since a queued write waits
        // for the one in flight.
        while (!f.device.writes.isEmpty())
            f.device.completeWrite(0);
    }
    QCOMPARE(issued, 3);
}

void tst_ParameterWrite::clockSteppedBackIsNotRecent()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "SP");
    p.assignRaw(5, Parameter::WfAssign);
    ztest::settle();
    f.device.completeWrite(0);
    // The last sync was at 1000, so the elapsed time is -100 s. A bare "less than one second" test
    // would take that as recent and hold the write back.
    ztest::setTime(900.0); // the clock went back
    p.assignRaw(5, Parameter::WfAssign);
    QVERIFY(p.writeQueued());
    QVERIFY(!syncTimer(p) || !syncTimer(p)->isActive());
}

void tst_ParameterWrite::notWritableOrNoDevice()
{
    CoreFixture f;
    Parameter readOnly(&f.device, 0, 0, "RO");
    readOnly.setWritable(false);
    // A read-only parameter still takes the value locally. The sync time stays 0 because no sync
    // with the device is started.
    readOnly.assignValue(3);
    QCOMPARE(readOnly.raw(), QVariant(3));
    QCOMPARE(readOnly.value(), QVariant(3));
    QVERIFY(!readOnly.writeQueued());
    QCOMPARE(readOnly.lastSyncTime(), 0.0);

    Parameter free(&f.context);
    free.assignValue(4);
    QCOMPARE(free.value(), QVariant(4));
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 0);
}

void tst_ParameterWrite::persistedStoresEverySync()
{
    CoreFixture f;
    auto *provider = new ztest::TestProvider(&f.persistence);
    f.persistence.setPersistenceProvider(provider);
    Parameter p(&f.context);
    p.setName("Level");
    p.setPersisted(true);
    p.assignValue(1.5);
    // Unchanged and at the same clock time, yet stored again: the delay that holds back repeated
    // device writes does not apply to storing.
    p.assignValue(1.5);
    p.assignRaw(2);
    QCOMPARE(provider->stores.count(), 3);
    QCOMPARE(provider->stores.at(0), std::make_pair(QString("Level"), QVariant(1.5)));
    QCOMPARE(provider->stores.at(2), std::make_pair(QString("Level"), QVariant(2)));

    Parameter onDevice(&f.device, 0, 0, "L");
    onDevice.setName("Level2");
    onDevice.setPersisted(true);
    // Being read-only stops the device write but not the storing, so the count goes from 3 to 4.
    onDevice.setWritable(false);
    onDevice.assignValue(8);
    QCOMPARE(provider->stores.count(), 4);
}

void tst_ParameterWrite::clientForwardsAssignments()
{
    CoreFixture f;
    JsonObjectRegistry registry;
    // The client role belongs to the net handed to the context, so this case builds its own
    // context, poller and device rather than using the fixture's. Locals are destroyed in reverse
    // order, so the parameter goes before its device, and the context before the net it points to.
    ztest::RecordingNet client(nullptr, &registry);
    client.setRole(Net::Client);
    Context context(nullptr, &f.names, &f.factories, nullptr, &f.persistence, &client);
    AutoPoller poller(nullptr, &context);
    ztest::TestDevice device(&context, &poller);
    Parameter p(&device, 0, 0, "SP");
    p.setName("Setpoint");
    p.setRaw(1);
    QSignalSpy rawChanged(&p, &Parameter::rawChanged);

    // With WfUpdateValue alone, a client neither sends the assignment nor applies it: raw is still
    // 1 further down.
    p.assignValue(9, Parameter::WfUpdateValue, 1000.0);
    QCOMPARE(client.sent.count(), 0);

    // WfDefault makes the client send the request instead of carrying it out. Its own raw and
    // value stay as they were, no signal is emitted and its device sees no write.
    p.assignValue(3.5, Parameter::WfDefault, 1000.5);
    QCOMPARE(client.sent.count(), 1);
    const QJsonObject expected {{"@c", "assignValue"}, {"@id", registry.objectToId(&p)},
                                {"_debug", "Setpoint"}, {"v", 3.5}, {"f", 19}, {"t", 1000.5}};
    QCOMPARE(client.sent.first(), expected);
    QCOMPARE(p.raw(), QVariant(1));
    QVERIFY(!p.value().isValid());
    QCOMPARE(rawChanged.count(), 0);
    ztest::settle();
    QCOMPARE(device.writes.count(), 0);

    // assignRaw is never forwarded.
    p.assignRaw(2, Parameter::WfAssign);
    QCOMPARE(p.raw(), QVariant(2));
    QCOMPARE(client.sent.count(), 1);
}

void tst_ParameterWrite::enableControlReleasesTheSource()
{
    CoreFixture f;
    Parameter in(&f.context), out(&f.context), sp(&f.context);
    Controller c(nullptr, Controller::StoreNone, &f.context);
    c.setInput(&in);
    c.setOutput(&out);
    c.setSetpoint(&sp);
    // Entering this state is what makes the controller the value source of its output.
    c.setState(Controller::Setpoint);
    QCOMPARE(out.valueSource(), &c);

    SignalLog log;
    log.watch(&out, "valueSourceChanged", &Parameter::valueSourceChanged);
    log.watch(&out, "rawChanged", &Parameter::rawChanged);
    log.watch(&c, "stateChanged", &Controller::stateChanged);
    out.assignValue(42, Parameter::WfDefault);
    QCOMPARE(out.valueSource(), nullptr);
    QCOMPARE(c.state(), Controller::Idle);
    // The controller is idle before the source is reported as changed, and both come before the
    // new raw value. A listener on rawChanged therefore finds the output already released.
    QCOMPARE(log.entries, (QStringList {"stateChanged", "valueSourceChanged", "rawChanged"}));

    // Without the flag the source stays.
    c.setState(Controller::Setpoint);
    out.assignValue(43, Parameter::WfUpdateValue);
    QCOMPARE(out.valueSource(), &c);

    // Writing the setpoint by hand puts its controllers into control.
    c.setState(Controller::Idle);
    sp.assignValue(1.0);
    QCOMPARE(c.state(), Controller::Setpoint);
}

void tst_ParameterWrite::filterChainValueToRaw()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "SP");
    p.createComponent(Parameter::CID_FilterChain);
    p.assignValue(50, Parameter::WfDefault, 1000.0);
    // 50 / 10 is stored as raw 5.0, and the value is then computed back from it as 5.0 * 10.
    QCOMPARE(p.raw(), QVariant(5.0));
    QCOMPARE(p.value(), QVariant(50.0));
    ztest::settle();
    f.device.completeWrite(0);

    QSignalSpy rawChanged(&p, &Parameter::rawChanged);
    QSignalSpy timeChanged(&p, &Parameter::valueUpdateTimeChanged);
    p.assignValue(-1, Parameter::WfDefault, 1000.1); // no raw value for it
    QCOMPARE(rawChanged.count(), 0);
    QCOMPARE(p.raw(), QVariant(5.0));
    QCOMPARE(p.value(), QVariant(50.0)); // recomputed from the old raw value
    QCOMPARE(timeChanged.count(), 1);
    // Raw is still 5.0 and the last sync was 0.1 s ago, so this counts as an unchanged write and
    // goes to the timer instead of the queue.
    QVERIFY(syncTimer(p) && syncTimer(p)->isActive()); // not synchronised as a change
}

void tst_ParameterWrite::rawAndValueProperties()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "SP");
    // The value property is exchanged as a QJSValue and must be unwrapped before it is stored, or
    // raw would hold a script value instead of 7.
    QVERIFY(p.setProperty("value", QVariant::fromValue(QJSValue(7))));
    QCOMPARE(p.raw(), QVariant(7));
    QCOMPARE(p.property("value").value<QJSValue>().toInt(), 7);
    QVERIFY(p.setProperty("raw", 8));
    QCOMPARE(p.value(), QVariant(8));
    QVERIFY(p.writeQueued());

    // A list has to reach scripts as a real array, so that its entries can be read by index.
    p.setValueInternal(QVariantList {1, "x"}, 1001.0);
    const QJSValue list = p.property("value").value<QJSValue>();
    QVERIFY(list.isArray());
    QCOMPARE(list.property(1).toString(), QString("x"));
}

void tst_ParameterWrite::debugLines()
{
    CoreFixture f;
    Parameter p(&f.context);
    p.setName("Dbg");
    p.setDebug(true);
    // The text must match in full, including the variant's type, and must be announced before the
    // call. An announced line that never arrives fails the case.
    QTest::ignoreMessage(QtDebugMsg, "zel::Parameter::assignValue \"Dbg\" QVariant(int, 1)");
    p.assignValue(1);
    QTest::ignoreMessage(QtDebugMsg, "zel::Parameter::assignRaw \"Dbg\" QVariant(int, 2)");
    p.assignRaw(2);
}

void tst_ParameterWrite::pollerKeepsOnePendingWrite()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "SP");
    // The queue holds the parameter, not one value per assignment, so three changes before the
    // next cycle end in a single write of the latest.
    p.assignValue(1);
    p.assignValue(2);
    p.assignValue(3);
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 1);
    QCOMPARE(f.device.writes.first().raw, QVariant(3)); // the raw value at issue time

    // Queued while one is in flight: leaves when that one completes.
    p.assignValue(4);
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 1);
    f.device.completeWrite(0);
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 1);
    QCOMPARE(f.device.writes.first().raw, QVariant(4));

    // A parameter destroyed while queued: nothing is written.
    f.device.completeWrite(0);
    // Held by pointer so that it can be destroyed with its write still queued. The poller has to
    // forget it, or the next cycle would use a dead object.
    auto gone = std::make_unique<Parameter>(&f.device, 0, 0, "G");
    gone->assignValue(5);
    gone.reset();
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 0);
}

void tst_ParameterWrite::pollerRetries_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("attempts");
    // Four attempts are the first write plus three retries.
    QTest::newRow("retry on error") << int(Parameter::WfDefault) << 4;
    QTest::newRow("no retry") << int(Parameter::WfAssign) << 1;
}

void tst_ParameterWrite::pollerRetries()
{
    QFETCH(int, flags);
    QFETCH(int, attempts);
    CoreFixture f;
    f.device.setObjectName("Pump");
    Parameter p(&f.device, 0, 0, "SPEED");
    // The parameter starts out not being polled, so polled() being true at the end shows that the
    // finished write asked for a read back.
    p.setPolledOnce(true);
    p.setPolled(false);
    p.assignRaw(5, Parameter::WriteFlags(flags));
    ztest::settle();
    // Runs attempts - 1 times: for 4 attempts the warnings count down 3, 2, 1, and for 1 attempt
    // the body is skipped. The failed write is issued again within completeWrite(), as each pass
    // finds it without settle().
    for (int retries = 3; retries > 3 - (attempts - 1); --retries) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QString("[AutoWriter] Retry \"Pump:SPEED\" %1 Error:  \"busy\"").arg(retries)));
        QCOMPARE(f.device.writes.count(), 1);
        f.device.completeWrite(0, "busy");
    }
    QTest::ignoreMessage(QtWarningMsg, "[AutoWriter] Failed to write \"Pump:SPEED\" Error:  \"busy\"");
    QCOMPARE(f.device.writes.count(), 1);
    QCOMPARE(p.writeError(), QString()); // not while attempts remain
    f.device.completeWrite(0, "busy");
    QCOMPARE(f.device.writes.count(), 0);
    QCOMPARE(p.writesInFlight(), 0);
    QVERIFY(p.polled()); // read back once after the write
    // A write that failed for good says so on the parameter, until the next write goes.
    QCOMPARE(p.writeError(), QString("not written: busy"));
    // 6 differs from 5, so the write is taken at once. The old error is cleared at that moment and
    // not when the device answers.
    p.assignRaw(6, Parameter::WriteFlags(flags));
    QCOMPARE(p.writeError(), QString());
    ztest::settle();
    f.device.completeWrite(0);
    QCOMPARE(p.writeError(), QString());
}

// A write to a device that is not connected is refused where it is made: nothing changes, the
// parameter says why, and nothing is left to reach the device once it is back.
void tst_ParameterWrite::writesToDevicesNotReadyAreRefused()
{
    CoreFixture f;
    auto *provider = new ztest::TestProvider(&f.persistence);
    f.persistence.setPersistenceProvider(provider);
    f.device.setObjectName("Bath");
    Parameter p(&f.device, 0, 0, "SP");
    p.setPersisted(true);
    p.assignValue(4);
    ztest::settle();
    f.device.completeWrite(0);
    QCOMPARE(p.writeError(), QString());

    f.device.setReady(false);
    // The spies are created after the accepted write of 4, so they see just what the refused
    // writes cause.
    QSignalSpy raw(&p, &Parameter::rawChanged);
    QSignalSpy value(&p, &Parameter::valueChanged);
    QSignalSpy error(&p, &Parameter::writeErrorChanged);
    QTest::ignoreMessage(QtWarningMsg, "[param] Bath:SP: not written: Bath not connected");
    QVERIFY(!p.assignValue(5, Parameter::WfDefault, 10.0));
    QTest::ignoreMessage(QtWarningMsg, "[param] Bath:SP: not written: Bath not connected");
    p.assignRaw(6);
    QCOMPARE(p.raw(), QVariant(4));
    QCOMPARE(p.value(), QVariant(4));
    QCOMPARE(raw.count(), 0);
    QCOMPARE(value.count(), 0);
    QCOMPARE(p.writeError(), QString("not written: Bath not connected"));
    // Both refusals log a warning, but the error text is the same the second time, so the signal
    // is emitted once. Clearing it later makes the count 2.
    QCOMPARE(error.count(), 1);
    QVERIFY(!p.writeQueued());
    // The refused value is not stored either: a later load would bring it back.
    QCOMPARE(provider->stores.count(), 1);

    f.device.setReady(true);
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 0);
    // The next write that goes clears the message.
    p.assignValue(7);
    QCOMPARE(p.writeError(), QString());
    QCOMPARE(error.count(), 2);
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 1);
}

void tst_ParameterWrite::storedValueReachesTheDevice_data()
{
    QTest::addColumn<bool>("ready"); // the device when the project is loaded
    QTest::addColumn<QString>("meanwhile"); // before the stored value arrives: "reading", "write"
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("limited"); // input limits 0 to 30
    QTest::addColumn<bool>("scaled"); // value = raw * 10
    QTest::addColumn<double>("stored");
    QTest::addColumn<QVariant>("shown"); // raw once the stored value has arrived
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QString>("error");

    const QVariantList none;
    // The message names the value and not the raw number, so the scaled row, which stores raw
    // 3.125, expects the same 31.25.
    const QString outside("not written: stored value 31.25 is outside the input limits 0 to 30");
    QTest::newRow("ready: written at once") << true << "" << true << false << false << 31.25
                                            << QVariant(31.25) << QVariantList { 31.25 } << "";
    QTest::newRow("away: shown, written once ready")
        << false << "" << true << false << false << 31.25 << QVariant(31.25)
        << QVariantList { 31.25 } << "";
    QTest::newRow("a reading first does not drop it")
        << true << "reading" << true << false << false << 31.25 << QVariant(31.25)
        << QVariantList { 31.25 } << "";
    QTest::newRow("a write first wins") << true << "write" << true << false << false << 31.25
                                        << QVariant(20) << QVariantList { 20 } << "";
    QTest::newRow("a write refused while away does not cancel it")
        << false << "write" << true << false << false << 31.25 << QVariant(31.25)
        << QVariantList { 31.25 } << "";
    QTest::newRow("read-only: shown, never written")
        << true << "" << false << false << false << 31.25 << QVariant(31.25) << none << "";
    // With nothing to write, the stored value is a stopgap for display, and a real reading of 27.5
    // is worth more.
    QTest::newRow("read-only: a reading first stays")
        << true << "reading" << false << false << false << 31.25 << QVariant(27.5) << none << "";
    QTest::newRow("within the limits: written") << true << "" << true << true << false << 12.5
                                                << QVariant(12.5) << QVariantList { 12.5 } << "";
    QTest::newRow("outside the limits: refused, the document's value kept")
        << true << "" << true << true << false << 31.25 << QVariant(2.5) << none << outside;
    QTest::newRow("outside the limits while away: refused, also once ready")
        << false << "" << true << true << false << 31.25 << QVariant(2.5) << none << outside;
    QTest::newRow("outside the limits after a reading: the reading kept")
        << true << "reading" << true << true << false << 31.25 << QVariant(27.5) << none << outside;
    // Raw 3.125 lies between 0 and 30, but the chain makes it 31.25. A check against raw would let
    // it through.
    QTest::newRow("the limits hold for the value, not raw")
        << true << "" << true << true << true << 3.125 << QVariant(2.5) << none << outside;
}

// A setpoint kept on the system goes to its device when the project is loaded: at once, or
// once the device is ready; a reading that comes first does not drop it, a write that is taken
// first wins, and a value outside the input limits is refused and said on the parameter.
void tst_ParameterWrite::storedValueReachesTheDevice()
{
    QFETCH(bool, ready);
    QFETCH(QString, meanwhile);
    QFETCH(bool, writable);
    QFETCH(bool, limited);
    QFETCH(bool, scaled);
    QFETCH(double, stored);
    QFETCH(QVariant, shown);
    QFETCH(QVariantList, written);
    QFETCH(QString, error);
    CoreFixture f;
    auto *provider = new ztest::TestProvider(&f.persistence);
    f.persistence.setPersistenceProvider(provider);
    f.device.setObjectName("Bath");
    f.device.setReady(ready);
    Parameter p(&f.device, 0, 0, "SP");
    p.setWritable(writable);
    // Asking for the chain is enough to create it, so the result is not used.
    if (scaled)
        p.filterChain();
    if (limited) {
        ParamGuiData *gui = p.guiData();
        gui->setClampInput(true);
        gui->setClampInputMin(0);
        gui->setClampInputMax(30);
    }
    JsonContext context(&f.factories);
    // Loading "persisted" starts a request at the provider that stays open until finishLoad(),
    // which leaves room for a reading or a write in between. The name makes the messages start
    // with "SP" rather than "Bath:SP".
    context.fromJson(&p, QJsonObject { { "name", "SP" }, { "persisted", true }, { "raw", 2.5 } });
    QVariantList writes;
    const auto drain = [&] {
        ztest::settle();
        // Settles again after each completion, because a finished write can let a queued one out.
        // The raw values are collected in the order in which the device received them.
        while (!f.device.writes.isEmpty()) {
            writes.append(f.device.writes.first().raw);
            f.device.completeWrite(0);
            ztest::settle();
        }
    };

    if (meanwhile == "reading") {
        // A reading takes two steps: raw is stored first, then the value is computed from it.
        p.setRawRead(27.5);
        p.updateValueFromRaw(TimeBase::now());
    } else if (meanwhile == "write") {
        if (!ready)
            QTest::ignoreMessage(QtWarningMsg, "[param] SP: not written: Bath not connected");
        p.assignValue(20);
    }
    // A write made meanwhile is finished here, so it wins over the stored value by having been
    // taken earlier, not by still being in flight.
    drain();
    if (!error.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[param] SP: " + error));
    // The limits are checked as the stored value arrives, even with the device away: raw is still
    // 2.5 on the next check, whereas an accepted value shows at once.
    provider->finishLoad(0, stored);
    drain();
    QCOMPARE(p.raw(), shown);
    if (!ready) {
        QCOMPARE(writes, QVariantList());
        f.device.setReady(true);
        drain();
    }
    QCOMPARE(writes, written);
    QCOMPARE(p.raw(), written.isEmpty() ? shown : written.last());
    QCOMPARE(p.writeError(), error);
    // Nothing is left to be sent later.
    f.device.setReady(false);
    // A stored value still waiting for the device would go out on this change to ready.
    f.device.setReady(true);
    drain();
    QCOMPARE(writes, written);
}

void tst_ParameterWrite::readsDroppedWhileWriting()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "SP");
    p.setName("SP");
    p.read(IoContinuation::create(&p, {}), {});
    p.assignValue(5); // a write made while a read is in flight goes ahead
    QVERIFY(p.writeQueued());
    // Taking this reading would put 99 over the new setpoint, and since the poller picks up raw
    // when it issues the write, 99 would also be sent to the device.
    f.device.completeRead(0, 99); // arrives before the write completed: dropped
    QCOMPARE(p.raw(), QVariant(5));
    ztest::settle();
    f.device.completeWrite(0);
    // This read starts after the write has completed, so its reply is current and replaces the 5.
    p.read(IoContinuation::create(&p, {}), {});
    f.device.completeRead(0, 6); // after the write: taken
    QCOMPARE(p.raw(), QVariant(6));
    QCOMPARE(p.value(), QVariant(6));
}

void tst_ParameterWrite::writeBarrierIssuesEarlierWrites()
{
    CoreFixture f;
    Parameter a(&f.device, 0, 0, "A"), b(&f.device, 0, 0, "B");
    a.assignValue(1);
    b.assignValue(2, Parameter::WfWriteBarrier);
    // The barrier issued a's queued write first; b waits for the next cycle.
    QCOMPARE(f.device.writes.count(), 1);
    QCOMPARE(f.device.writes.first().param, &a);
    ztest::settle();
    // a's write has not been completed yet, so the count of 2 shows that a write in flight holds
    // back further writes of the same parameter but not those of another one.
    QCOMPARE(f.device.writes.count(), 2);
    QCOMPARE(f.device.writes.at(1).param, &b);
}

void tst_ParameterWrite::resetValue()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "TOTAL");
    // Without the resettable flag the request is ignored before it reaches the device.
    p.resetValue();
    QCOMPARE(f.device.resets.count(), 0);
    p.setResettable(true);
    p.resetValue();
    QCOMPARE(f.device.resets.count(), 1);
    // resetValue() has no caller waiting for the outcome, so the device is given the collector
    // that ignores results.
    QCOMPARE(f.device.resets.first().collector, IoDontCare::instance());
    Parameter free(&f.context);
    free.setResettable(true);
    free.resetValue(); // no device: nothing
}

void tst_ParameterWrite::writeValue()
{
    CoreFixture f;
    Parameter free(&f.context);
    // Starts as a non-empty text, so an empty error afterwards proves that the callback ran and
    // reported success. With no device it runs before writeValue() returns.
    QString error = "not called";
    free.writeValue(3, IoContinuation::create(&free, [&](const IoResult &r) { error = r.error; }), {});
    QCOMPARE(error, QString());
    QCOMPARE(free.raw(), QVariant(3));

    Parameter p(&f.device, 0, 0, "X");
    p.createComponent(Parameter::CID_FilterChain);
    // The filter chain still applies on this direct path, turning 40 into raw 4.0, and the write
    // is at the device without settle().
    p.writeValue(40, IoDontCare::instance(), {});
    QCOMPARE(f.device.writes.count(), 1); // direct, not through the poller
    QCOMPARE(f.device.writes.first().raw, QVariant(4.0));
    QVERIFY(!p.writeQueued());
}

// Runs on a QCoreApplication, so no display is needed. The .moc include that follows is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_ParameterWrite)
#include "tst_parameter_write.moc"
