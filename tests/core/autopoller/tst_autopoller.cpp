/*
 * Checks AutoPoller's read cycles, write queue, timeouts and JSON form against fake devices that
 * record what they are asked to do. A test gives parameters to a device, registers or queues them
 * with the poller, moves the test clocks and lets cycles run through tick() or settle(), then
 * looks at the recorded requests and the parameters' in-flight counts. A fake device answers at
 * once, through the event loop, or only when the test calls completeRead() or completeWrite(),
 * which is how hanging and late answers are produced. Log lines are part of the expected behaviour
 * and must be announced before the step that prints them.
 */
#include "../devicetestsupport.h"

#include "zel/core/io/iodeadline.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace zel;
using dtest::FakeBulkDevice;
using dtest::FakeDevice;
using dtest::tick;

namespace {

// Stands in for an expression binding; only its `valid` matters to the poller.
class FakeBinding : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool valid MEMBER valid)

public:
    using QObject::QObject;
    // Reached by property name, not by type: dueTest sets it with setProperty("valid", ...), so
    // the name must stay as it is.
    bool valid = true;
};

// Lets getOrCreateComponent() produce a FakeBinding when dueTest asks a parameter for its binding
// component.
class FakeBindingFactory : public Parameter::ComponentFactory
{
public:
    QObject *create(Parameter *parameter, Parameter::ComponentId) override
    {
        // Parented to the parameter, so the binding is destroyed with it.
        return new FakeBinding(parameter);
    }
};

// Static, so the address handed over in initTestCase stays good for the whole run.
FakeBindingFactory s_bindingFactory;

// Finds the poller's cycle timer through the object tree. The null name matches any name, so the
// result is the first QTimer directly under the poller; a second direct timer child would make
// this ambiguous.
QTimer *pollTimer(AutoPoller &poller)
{
    return poller.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}

// A poller with one device (synchronous reads) and named, registered parameters.
struct PollFixture : dtest::Fixture
{
    PollFixture()
    {
        // Attached here, before any parameter exists, so every parameter made by add() belongs to
        // a device with a poller. The object name is what the log lines print.
        device.setPoller(&poller);
        device.setObjectName(QStringLiteral("Dev"));
    }

    // Names the parameter after its key in upper case, so key "p" shows up as P in the log. The
    // name matters beyond the log: a parameter without one is not polled unless it has the driver
    // flag, as dueTest shows.
    Parameter *add(const QString &key, int groupId = 0)
    {
        Parameter *p = device.addParam(key, 0, groupId);
        p->setName(key.toUpper());
        return p;
    }

    // Registers the parameters and runs the cycle that reads the fresh ones.
    void registerAll()
    {
        for (Parameter *p : device.constructedParameters())
            poller.addPolled(p);
        // The fresh parameters are read from the event loop, not inside addPolled(), so the loop
        // must run before a test counts reads.
        dtest::settle();
    }

    // As a member of the derived struct, the device is destroyed before the poller and context of
    // the base, which it points to.
    FakeDevice device { nullptr, &context };
};

} // namespace

class tst_AutoPoller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test and each data row, so all of them start at 1000 s, whatever the one
    // before did to the clocks. The absolute times in the tests rely on it.
    void init() { dtest::setTime(1000.0); }
    void cleanupTestCase() { TimeBase::resetTestClock(); }

    void defaults();
    void intervalSetter();
    void backToBackWithIntervalZero();
    void freshParametersReadAloneAndAtOnce();
    void dueTest_data();
    void dueTest();
    void laxThreshold_data();
    void laxThreshold();
    void readInFlightNotReadAgain();
    void reverseWalkDropsDeadHandles();
    void bulkDeviceGetsOneRequestPerGroup();
    void ioErrorWarnsOncePerCycle();
    void ioErrorNamesDeviceAndParameters();
    void cycleStatistics();
    void pollerDestroyedWithReadsInFlight();
    void pollerDestroyedInsideItsCycle();
    void deviceRemovedMidCycle_data();
    void deviceRemovedMidCycle();
    void silentReadTimesOut_data();
    void silentReadTimesOut();
    void silentReadWithBackToBackCycles();
    void wallClockStepNeverHoldsPolls_data();
    void wallClockStepNeverHoldsPolls();

    void queuedWriteCarriesLatestRaw();
    void unbufferedAndBarrier();
    void writeWhileInFlight();
    void retries_data();
    void retries();
    void writeReadBack();
    void droppedWrites();
    void destroyedWhileQueuedOrInFlight();
    void writeDebugLines();
    void silentWriteTimesOut();

    void json();
    void jsonBadInput_data();
    void jsonBadInput();
};

void tst_AutoPoller::initTestCase()
{
    // Must happen before dueTest asks for a binding component.
    Parameter::registerComponentFactory(Parameter::CID_Binding, &s_bindingFactory);
}

void tst_AutoPoller::defaults()
{
    dtest::Fixture f;
    QCOMPARE(f.poller.interval(), 500);
    QVERIFY(f.poller.laxUpdates());
    QVERIFY(!f.poller.debugLog());
    QCOMPARE(f.poller.monPollCyclesPerSecond(), 0.0);
    QCOMPARE(f.poller.requestTimeout(), 0);
    // A request timeout of 0 means automatic: the larger of the minimum and four intervals. Four
    // times 500 ms is only 2 s, so the minimum applies.
    QCOMPARE(f.poller.effectiveRequestTimeout(), AutoPoller::MinimumRequestTimeout);
    QTimer *timer = pollTimer(f.poller);
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 500);
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    QVERIFY(!timer->isSingleShot());
}

void tst_AutoPoller::intervalSetter()
{
    dtest::Fixture f;
    QSignalSpy changed(&f.poller, &AutoPoller::intervalChanged);
    // Setting the value already held emits nothing; the same is checked below for the other
    // setters.
    f.poller.setInterval(500);
    QCOMPARE(changed.count(), 0);
    f.poller.setInterval(0);
    QCOMPARE(changed.count(), 1);
    // Interval 0 stops the timer, since cycles then follow each other directly. Any positive
    // interval starts it again.
    QVERIFY(!pollTimer(f.poller)->isActive());
    f.poller.setInterval(250);
    QCOMPARE(changed.count(), 2);
    QVERIFY(pollTimer(f.poller)->isActive());
    QCOMPARE(pollTimer(f.poller)->interval(), 250);
    QVERIFY(f.poller.setProperty("interval", 1000));
    QCOMPARE(pollTimer(f.poller)->interval(), 1000);

    QSignalSpy laxChanged(&f.poller, &AutoPoller::laxUpdatesChanged);
    QSignalSpy debugChanged(&f.poller, &AutoPoller::debugLogChanged);
    f.poller.setLaxUpdates(true);
    f.poller.setDebugLog(false);
    // Both counts are added to check the two signals in one line: 0 while nothing changes, 2 once
    // each has changed.
    QCOMPARE(laxChanged.count() + debugChanged.count(), 0);
    f.poller.setLaxUpdates(false);
    f.poller.setDebugLog(true);
    QCOMPARE(laxChanged.count() + debugChanged.count(), 2);

    QSignalSpy timeoutChanged(&f.poller, &AutoPoller::requestTimeoutChanged);
    f.poller.setRequestTimeout(0);
    QCOMPARE(timeoutChanged.count(), 0);
    QCOMPARE(f.poller.effectiveRequestTimeout(), 5000); // four intervals would be 4 s
    f.poller.setInterval(2000);
    // Four intervals are now 8 s and exceed the 5 s minimum.
    QCOMPARE(f.poller.effectiveRequestTimeout(), 8000);
    f.poller.setRequestTimeout(750);
    QCOMPARE(timeoutChanged.count(), 1);
    // A timeout that was set is used as it stands, even below the minimum for the automatic one.
    QCOMPARE(f.poller.effectiveRequestTimeout(), 750);
    // A negative value is refused with a warning: the former 750 stays and no signal goes out.
    QTest::ignoreMessage(QtWarningMsg, "zel::AutoPoller::setRequestTimeout Negative timeout -1");
    f.poller.setRequestTimeout(-1);
    QCOMPARE(f.poller.requestTimeout(), 750);
    QCOMPARE(timeoutChanged.count(), 1);
}

void tst_AutoPoller::backToBackWithIntervalZero()
{
    PollFixture f;
    // Answers come through the event loop, so a cycle ends after the call that began it, and its
    // end is what starts the next one.
    f.device.readMode = FakeDevice::EventLoop;
    Parameter *p = f.add("p");
    f.registerAll();
    const int afterRegistration = f.device.readCalls;
    QCOMPARE(afterRegistration, 1);

    f.poller.setInterval(0);
    // Each completed cycle schedules the next one; the clock moves on between them.
    for (int i = 1; i <= 4; ++i) {
        dtest::setTime(1000.0 + i);
        dtest::settle(3);
    }
    // A lower bound of three for four rounds, because the passes of the event loop need not line
    // up exactly with the cycles.
    QVERIFY(f.device.readCalls >= afterRegistration + 3);

    // A cycle that finds nothing due schedules the next one too.
    p->setPolled(false);
    // With the parameter switched off the cycles run empty. The timer is stopped at interval 0, so
    // reads can resume only if the empty cycles kept scheduling their successors.
    const int before = f.device.readCalls;
    dtest::settle(3);
    p->setPolled(true);
    dtest::setTime(1010.0);
    dtest::settle(3);
    QVERIFY(f.device.readCalls > before);

    // Let the last cycle end before the fixture goes.
    f.poller.setInterval(1000);
    dtest::settle(3);
}

void tst_AutoPoller::freshParametersReadAloneAndAtOnce()
{
    PollFixture f;
    f.poller.setDebugLog(true);
    // Long enough that the real timer does not start a cycle in the middle of the test.
    f.poller.setInterval(60000);
    Parameter *a = f.add("a");
    Parameter *b = f.add("b");
    QTest::ignoreMessage(QtDebugMsg, "[AutoPoller] Read QList(Par(A), Par(B))");
    f.registerAll();

    // A registration made later is read alone, at once, although the others are due too.
    dtest::setTime(1010.0);
    Parameter *c = f.add("c");
    QTest::ignoreMessage(QtDebugMsg, "[AutoPoller] Read QList(Par(C))");
    f.poller.addPolled(c);
    f.poller.addPolled(c); // known: no second registration
    dtest::settle();
    // C carries the new time and A still the old one, which shows that the cycle at 1010 s read
    // only the newcomer.
    QCOMPARE(c->valueUpdateTime(), 1010.0);
    QCOMPARE(a->valueUpdateTime(), 1000.0);

    // The regular set follows from the next cycle, walked from the last registered (and, with
    // this interval, due once not updated for half a minute).
    dtest::setTime(1100.0);
    // Half the interval is 30 s. At 1100 s C is 90 s old and the others 100 s, so all three are
    // due. Fresh parameters are listed in the order of registration, a regular cycle in the
    // reverse order.
    QTest::ignoreMessage(QtDebugMsg, "[AutoPoller] Read QList(Par(C), Par(B), Par(A))");
    tick(f.poller);
    QCOMPARE(b->valueUpdateTime(), 1100.0);

    // Reading a parameter's `poll` registers it.
    Parameter *d = f.add("d");
    QTest::ignoreMessage(QtDebugMsg, "[AutoPoller] Read QList(Par(D))");
    d->poll();
    dtest::settle();
}

void tst_AutoPoller::dueTest_data()
{
    // The text selects a branch in dueTest. One that matches no branch changes nothing and leaves
    // the parameter due, so a misspelt condition would quietly test the plain case.
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("read");

    QTest::newRow("due") << "" << true;
    QTest::newRow("device not ready") << "not ready" << false;
    QTest::newRow("not polled") << "not polled" << false;
    QTest::newRow("no name") << "no name" << false;
    // The driver flag makes up for a missing name.
    QTest::newRow("no name, driver flag") << "driver flag" << true;
    QTest::newRow("write queued") << "write queued" << false;
    QTest::newRow("write in flight") << "write in flight" << false;
    QTest::newRow("read in flight") << "read in flight" << false;
    // A stamp ahead of the wall clock is what a clock set back leaves: the age is taken on the
    // monotonic clock, so the value is due like any other.
    QTest::newRow("stamped ahead of the wall clock") << "future update" << true;
    QTest::newRow("valid binding") << "valid binding" << false;
    QTest::newRow("invalid binding") << "invalid binding" << true;
    QTest::newRow("device disabled") << "disabled" << false;
    // Only Disabled keeps a device from being polled; Required does not.
    QTest::newRow("device required") << "required" << true;
}

// Registration accounts for the first read. The condition is applied after it, the clock moves on
// by 1 s, well past the 0.25 s threshold, and one cycle runs: a total of 2 means the parameter was
// read, 1 that it was passed over.
void tst_AutoPoller::dueTest()
{
    QFETCH(QString, condition);
    QFETCH(bool, read);

    PollFixture f;
    Parameter *p = f.add("p");
    f.registerAll();
    QCOMPARE(f.device.readCalls, 1);

    if (condition == "not ready")
        f.device.setReady(false);
    else if (condition == "not polled")
        p->setPolled(false);
    else if (condition == "no name")
        p->setName(QString());
    else if (condition == "driver flag") {
        // The name is taken away first, otherwise the flag would have nothing to make up for.
        p->setName(QString());
        p->setDriverFlag(true);
    } else if (condition == "write queued")
        p->setWriteQueued(true);
    else if (condition == "write in flight")
        p->addWriteInFlight();
    else if (condition == "read in flight")
        p->addReadInFlight();
    else if (condition == "future update")
        p->setValueInternal(2, 2000.0);
    else if (condition == "valid binding" || condition == "invalid binding")
        p->getOrCreateComponent(Parameter::CID_Binding, true)
            ->setProperty("valid", condition == "valid binding");
    else if (condition == "disabled")
        f.device.setReadyRequirement(Device::Disabled);
    else if (condition == "required")
        f.device.setReadyRequirement(Device::Required);

    dtest::setTime(1001.0);
    tick(f.poller);
    QCOMPARE(f.device.readCalls, read ? 2 : 1);
}

void tst_AutoPoller::laxThreshold_data()
{
    QTest::addColumn<bool>("lax");
    QTest::addColumn<double>("age");
    QTest::addColumn<bool>("read");
    // With lax updates a value is due once it is at least half an interval old. For the default
    // 500 ms that is 0.25 s, the boundary included. 1099.75 is exact in binary, so the boundary
    // row does not hang on rounding.
    QTest::newRow("lax, 0.2 s old") << true << 0.2 << false;
    QTest::newRow("lax, 0.25 s old") << true << 0.25 << true;
    QTest::newRow("lax, 0.3 s old") << true << 0.3 << true;
    QTest::newRow("strict, 0.2 s old") << false << 0.2 << true;
    // Without lax updates age plays no part: a value set in this very instant is read again.
    QTest::newRow("strict, just updated") << false << 0.0 << true;
}

void tst_AutoPoller::laxThreshold()
{
    QFETCH(bool, lax);
    QFETCH(double, age);
    QFETCH(bool, read);
    PollFixture f;
    f.poller.setLaxUpdates(lax);
    Parameter *p = f.add("p");
    f.registerAll();
    // The clock itself is moved to the moment of the update, because the age is taken on the
    // monotonic clock and not from the stamp passed to setValueInternal().
    dtest::setTime(1100.0 - age);
    p->setValueInternal(7, 1100.0 - age);
    dtest::setTime(1100.0);
    tick(f.poller);
    QCOMPARE(f.device.readCalls, read ? 2 : 1);
}

void tst_AutoPoller::readInFlightNotReadAgain()
{
    PollFixture f;
    // In manual mode a read stays open until completeRead(), so the later cycle meets a parameter
    // whose read is still running.
    f.device.readMode = FakeDevice::Manual;
    Parameter *p = f.add("p");
    f.registerAll();
    QCOMPARE(f.device.reads.count(), 1);
    dtest::setTime(1001.0);
    tick(f.poller);
    QCOMPARE(f.device.reads.count(), 1);
    f.device.completeRead(0, 5);
    QCOMPARE(p->readsInFlight(), 0);
    dtest::setTime(1002.0);
    tick(f.poller);
    // Again 1, but this is a new read: completeRead() took the first one off the list. Index 0 is
    // therefore the oldest open read throughout these tests.
    QCOMPARE(f.device.reads.count(), 1);
    f.device.completeRead(0, 6);
}

void tst_AutoPoller::reverseWalkDropsDeadHandles()
{
    PollFixture f;
    f.poller.setDebugLog(true);
    f.add("a");
    auto *b = f.add("b");
    f.add("c");
    f.add("d");
    QTest::ignoreMessage(QtDebugMsg, "[AutoPoller] Read QList(Par(A), Par(B), Par(C), Par(D))");
    f.registerAll();

    // The set holds a, b, c, d; b goes. Walking back from d, b's gap takes the last entry
    // (already visited), so nothing is read twice or skipped.
    f.device.deleteParam(b);
    dtest::setTime(1001.0);
    QTest::ignoreMessage(QtDebugMsg, "[AutoPoller] Read QList(Par(D), Par(C), Par(A))");
    tick(f.poller);
    // The set is now a, d, c: while walking back, d was moved into b's place and the set shrank by
    // one. The next walk from the end thus gives C, D, A.
    dtest::setTime(1002.0);
    QTest::ignoreMessage(QtDebugMsg, "[AutoPoller] Read QList(Par(C), Par(D), Par(A))");
    tick(f.poller);
}

void tst_AutoPoller::bulkDeviceGetsOneRequestPerGroup()
{
    dtest::Fixture f;
    FakeBulkDevice device(nullptr, &f.context);
    device.setPoller(&f.poller);
    for (int i = 0; i < 5; ++i) {
        // Parameters 0, 2 and 4 go to group 0, and 1 and 3 to group 1, hence two requests with
        // three and two members.
        Parameter *p = device.addParam(QStringLiteral("p%1").arg(i), i, i % 2);
        p->setName(QStringLiteral("P%1").arg(i));
        f.poller.addPolled(p);
    }
    dtest::settle();
    QCOMPARE(device.bulkCalls.count(), 2);
    QCOMPARE(device.bulkCalls[0].params.count(), 3);
    QCOMPARE(device.bulkCalls[1].params.count(), 2);
    // Polling reads are marked as idle traffic, while a queued write carries no flags, as
    // queuedWriteCarriesLatestRaw checks.
    QCOMPARE(device.bulkCalls[0].flags, Zel::IoFlags(Zel::IoFlagIdle));
}

void tst_AutoPoller::ioErrorWarnsOncePerCycle()
{
    PollFixture f;
    f.device.readError = QStringLiteral("timeout");
    f.add("a");
    f.add("b");
    // Both reads fail within the same cycle, so their errors are joined by a slash into a single
    // warning, in the order of the reads.
    QTest::ignoreMessage(QtWarningMsg,
                         R"([AutoPoller] I/O Error: device "Dev", "A": "timeout" / )"
                         R"(device "Dev", "B": "timeout")");
    f.registerAll();
}

// Each failed read names its device and what it read: a bulk read the members of its group in
// the cycle, a single read its parameter; reads that succeed are not named.
void tst_AutoPoller::ioErrorNamesDeviceAndParameters()
{
    dtest::Fixture f;
    FakeBulkDevice bulk(nullptr, &f.context);
    bulk.setObjectName(QStringLiteral("Coupler"));
    bulk.setPoller(&f.poller);
    // Only group 1 fails, so P1 and P3 are named, while P0 and P2 from the same device are left
    // out.
    bulk.groupErrors.insert(1, QStringLiteral("bus fault"));
    for (int i = 0; i < 4; ++i) {
        Parameter *p = bulk.addParam(QStringLiteral("p%1").arg(i), i, i % 2);
        p->setName(QStringLiteral("P%1").arg(i));
        f.poller.addPolled(p);
    }
    FakeDevice balance(nullptr, &f.context);
    balance.setObjectName(QStringLiteral("Balance"));
    balance.setPoller(&f.poller);
    balance.readError = QStringLiteral("Timeout (1s)");
    Parameter *weight = balance.addParam(QStringLiteral("weight"));
    weight->setName(QStringLiteral("Weight"));
    f.poller.addPolled(weight);
    // The second part needs the delimiter x: its text contains a closing parenthesis followed by a
    // quote, which would end a plain raw string early.
    QTest::ignoreMessage(QtWarningMsg,
                         R"([AutoPoller] I/O Error: device "Coupler", "P1", "P3": "bus fault" / )"
                         R"x(device "Balance", "Weight": "Timeout (1s)")x");
    dtest::settle();
}

void tst_AutoPoller::cycleStatistics()
{
    PollFixture f;
    f.add("p");
    QSignalSpy changed(&f.poller, &AutoPoller::monPollCyclesPerSecondChanged);
    f.registerAll(); // first non-empty cycle at 1000 s closes the window that began at 0
    QCOMPARE(changed.count(), 1);
    // One cycle in a window of 1000 s.
    QCOMPARE(f.poller.monPollCyclesPerSecond(), 1.0 / 1000.0);

    for (double t : { 1000.5, 1001.0 }) {
        dtest::setTime(t);
        tick(f.poller);
    }
    // At 1001.0 s the window is exactly 1 s old and still open, so the rate is not yet renewed.
    QCOMPARE(changed.count(), 1);
    dtest::setTime(1001.5);
    tick(f.poller);
    QCOMPARE(changed.count(), 2);
    // The window began at 1000 s and closes at 1001.5 s with the cycles at 1000.5, 1001.0 and
    // 1001.5: three in 1.5 s, so 2 per second.
    QCOMPARE(f.poller.monPollCyclesPerSecond(), 3 / 1.5);

    // Empty cycles are not counted.
    f.device.setReady(false);
    dtest::setTime(1003.0);
    tick(f.poller);
    QCOMPARE(changed.count(), 2);
}

void tst_AutoPoller::pollerDestroyedWithReadsInFlight()
{
    dtest::Fixture f;
    auto poller = std::make_unique<AutoPoller>(nullptr, &f.context);
    FakeDevice device(nullptr, &f.context);
    device.setPoller(poller.get());
    device.readMode = FakeDevice::Manual;
    Parameter *p = device.addParam("p");
    p->setName(QStringLiteral("P"));
    poller->addPolled(p);
    dtest::settle();
    QCOMPARE(device.reads.count(), 1);
    // The request outlives its poller: the answer that arrives afterwards still reaches the
    // parameter and its error is still reported.
    poller.reset();
    // An unnamed device goes by its class.
    QTest::ignoreMessage(QtWarningMsg,
                         R"([AutoPoller] I/O Error: device "dtest::FakeDevice", "P": "late")");
    device.completeRead(0, 1, QStringLiteral("late"));
    QCOMPARE(p->value(), QVariant(1));
}

void tst_AutoPoller::pollerDestroyedInsideItsCycle()
{
    dtest::Fixture f;
    // A bare pointer, because the poller is deleted from a slot during its own cycle and no owner
    // may delete it a second time.
    auto *poller = new AutoPoller(nullptr, &f.context);
    FakeDevice device(nullptr, &f.context);
    device.setPoller(poller);
    Parameter *a = device.addParam("a");
    Parameter *b = device.addParam("b");
    a->setName(QStringLiteral("A"));
    b->setName(QStringLiteral("B"));
    b->setRaw(1);
    // Whoever listens to the values takes the poller down while its cycle runs.
    connect(a, &Parameter::valueChanged, poller, [poller] { delete poller; });
    // Turns null when the poller is deleted, which proves that the slot really ran.
    QPointer<AutoPoller> guard(poller);
    poller->addPolled(a);
    poller->addPolled(b);
    dtest::settle();
    QVERIFY(!guard);
    // The value of a destroyed the poller, yet the read of b from the same cycle was still carried
    // through.
    QCOMPARE(b->value(), QVariant(1.5));

    // Likewise inside a write cycle that a synchronous device completes.
    poller = new AutoPoller(nullptr, &f.context);
    device.setPoller(poller);
    device.writeMode = FakeDevice::Sync;
    // Only the first write fails, and that is the one of a, since it is queued first.
    device.failWrites = 1;
    QTest::ignoreMessage(QtWarningMsg, R"([AutoWriter] Failed to write "A" Error:  "busy")");
    // A parameter set to be polled once, with polling now off, is switched on again after a write.
    // That change emits polledChanged, the hook used to delete the poller.
    a->setPolledOnce(true);
    a->setPolled(false);
    // The failed write of `a` re-arms its read-back, and that takes the poller down.
    connect(a, &Parameter::polledChanged, poller, [poller] { delete poller; });
    poller->queueWrite(a, Parameter::WfAssign);
    poller->queueWrite(b, Parameter::WfUnbuffered);
    // Only the write of a was made. With the poller gone b is not sent, but it must not keep a
    // queued mark or an in-flight count, or it would look busy from then on.
    QCOMPARE(device.writtenValues.count(), 1);
    QVERIFY(!b->writeQueued());
    QCOMPARE(b->writesInFlight(), 0);
}

void tst_AutoPoller::deviceRemovedMidCycle_data()
{
    QTest::addColumn<bool>("otherAnswersFirst");
    QTest::newRow("other device answered before") << true;
    QTest::newRow("other device answers after") << false;
}

// One cycle reads from two devices; one of them goes away before it answers. The request ends
// all the same, and the other device's parameters are read again in the next cycle.
void tst_AutoPoller::deviceRemovedMidCycle()
{
    QFETCH(bool, otherAnswersFirst);
    dtest::Fixture f;
    // Held by a unique_ptr so that the device can be destroyed in mid-cycle, at a point the test
    // chooses.
    auto doomed = std::make_unique<FakeBulkDevice>(nullptr, &f.context);
    doomed->setObjectName(QStringLiteral("Doomed"));
    FakeDevice other(nullptr, &f.context);
    QList<Parameter *> params;
    for (FakeDevice *device : { static_cast<FakeDevice *>(doomed.get()), &other }) {
        device->setPoller(&f.poller);
        device->readMode = FakeDevice::Manual;
        for (const QString key : { "a", "b" }) {
            Parameter *p = device->addParam(key);
            p->setName(device == &other ? key.toUpper() : QStringLiteral("GONE_") + key);
            f.poller.addPolled(p);
            params.append(p);
        }
    }
    dtest::settle();
    // The doomed device is a bulk device, so its two parameters share one request; the other
    // device gets one read for each.
    QCOMPARE(doomed->pending.count(), 1);
    QCOMPARE(other.reads.count(), 2);
    // Entries 0 and 1 belong to the doomed device and dangle once it is gone, so only the last two
    // are used.
    Parameter *a = params[2];
    Parameter *b = params[3];

    // Index 0 twice, because the first completion moves the second read to the front.
    auto answer = [&other] {
        other.completeRead(0, 1);
        other.completeRead(0, 2);
    };
    if (otherAnswersFirst)
        answer();
    // The parameters went with their device; only the device is named.
    QTest::ignoreMessage(QtWarningMsg,
                         R"([AutoPoller] I/O Error: device "Doomed": "Device removed")");
    doomed.reset();
    if (!otherAnswersFirst)
        answer();
    QCOMPARE(a->readsInFlight(), 0);
    QCOMPARE(b->readsInFlight(), 0);
    QCOMPARE(a->value(), QVariant(1));
    QCOMPARE(b->value(), QVariant(2));

    // If the cycle's request still waited for the lost device, nothing new would be read here. Two
    // new reads show that it ended.
    dtest::setTime(1001.0);
    tick(f.poller);
    QCOMPARE(other.reads.count(), 2);
    answer();
}

void tst_AutoPoller::silentReadTimesOut_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("requestTimeout");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("wallStep");
    QTest::newRow("default, 500 ms cycles: at least 5 s") << 500 << 0 << 5.0 << 0.0;
    // Four intervals of 3 s are 12 s, above the 5 s minimum.
    QTest::newRow("default, 3 s cycles: four cycles") << 3000 << 0 << 12.0 << 0.0;
    QTest::newRow("set to 1.5 s") << 500 << 1500 << 1.5 << 0.0;
    // The timeout runs on the monotonic clock: a wall clock set back does not hold it, nor does
    // one set forward hurry it.
    QTest::newRow("wall clock back an hour") << 500 << 0 << 5.0 << -3600.0;
    QTest::newRow("wall clock forward a day") << 500 << 0 << 5.0 << 86400.0;
}

// A driver that never answers a read: after the timeout the cycle gives the read up with one
// warning and reads the parameter again; the late answer ends nothing.
void tst_AutoPoller::silentReadTimesOut()
{
    QFETCH(int, interval);
    QFETCH(int, requestTimeout);
    QFETCH(double, seconds);
    QFETCH(double, wallStep);

    PollFixture f;
    f.poller.setInterval(interval);
    if (requestTimeout)
        QVERIFY(f.poller.setProperty("requestTimeout", requestTimeout));
    f.device.readMode = FakeDevice::Manual;
    Parameter *p = f.add("p");
    f.registerAll();
    QCOMPARE(f.device.reads.count(), 1);

    // 10 ms short of the timeout on the monotonic clock; the wall clock carries the step as well.
    // The read must still count as running, so the cycle does not repeat it.
    dtest::setClocks(1000.0 + wallStep + seconds - 0.01, 1000.0 + seconds - 0.01);
    tick(f.poller);
    QCOMPARE(f.device.reads.count(), 1);
    QCOMPARE(p->readsInFlight(), 1);

    // Exactly at the timeout the read is given up, and the same cycle asks again.
    dtest::setClocks(1000.0 + wallStep + seconds, 1000.0 + seconds);
    QTest::ignoreMessage(QtWarningMsg, R"([AutoPoller] I/O Error: device "Dev", "P": "Timed out")");
    tick(f.poller);
    // The fake device still lists the abandoned read at index 0; the new one is at index 1.
    QCOMPARE(f.device.reads.count(), 2);
    QCOMPARE(p->readsInFlight(), 1); // the new read

    // From here on any warning fails the test, so the late answer must pass in silence.
    QTest::failOnWarning(QRegularExpression(".*"));
    // Answers the abandoned read. It must neither set the value nor lower the count, which belongs
    // to the new read.
    f.device.completeRead(0, 7);
    QCOMPARE(p->readsInFlight(), 1);
    QVERIFY(!p->value().isValid());
    // Now the new read, which moved to the front, and its answer is taken as usual.
    f.device.completeRead(0, 8);
    QCOMPARE(p->readsInFlight(), 0);
    QCOMPARE(p->value(), QVariant(8));
}

// With interval 0 the next cycle waits for the last one to end, so no cycle comes while its
// read hangs: the coarse timer of the deadlines ends it, and the cycles go on.
void tst_AutoPoller::silentReadWithBackToBackCycles()
{
    PollFixture f;
    f.poller.setInterval(0);
    f.device.readMode = FakeDevice::Manual;
    f.add("p");
    f.registerAll();
    QCOMPARE(f.device.reads.count(), 1);
    // 10 ms before the automatic timeout of 5 s, which also holds for interval 0, as four
    // intervals are then 0.
    dtest::setTime(1004.99);
    dtest::settle();
    QCOMPARE(f.device.reads.count(), 1);

    // The deadlines' timer hangs on the application object and is found by its object name.
    auto *backstop = QCoreApplication::instance()->findChild<QTimer *>(
        QStringLiteral("zel::IoDeadline"), Qt::FindDirectChildrenOnly);
    QVERIFY(backstop);
    QVERIFY(backstop->isActive());
    dtest::setTime(1005.0);
    QTest::ignoreMessage(QtWarningMsg, R"([AutoPoller] I/O Error: device "Dev", "P": "Timed out")");
    // Emits the timer's signal directly. The test clock has jumped, but the real timer knows
    // nothing of that and would fire only after real time had passed.
    QVERIFY(QMetaObject::invokeMethod(backstop, "timeout"));
    dtest::settle();
    QCOMPARE(f.device.reads.count(), 2);

    // Let the cycles end before the fixture goes.
    f.poller.setInterval(1000);
    // Two completions: the abandoned read is still on the device's list in front of the current
    // one.
    f.device.completeRead(0, 1);
    f.device.completeRead(0, 2);
    dtest::settle();
}

void tst_AutoPoller::wallClockStepNeverHoldsPolls_data()
{
    QTest::addColumn<double>("step");
    QTest::newRow("back an hour") << -3600.0;
    QTest::newRow("back a day") << -86400.0;
    QTest::newRow("forward a day") << 86400.0;
}

// The wall clock is set while the monotonic clock runs on: the first cycle after the step reads
// every due parameter, the values carry the wall clock's new time, and the next cycle reads
// them again.
void tst_AutoPoller::wallClockStepNeverHoldsPolls()
{
    QFETCH(double, step);
    // Far from the monotonic value, as on a real system, so mixing up the two clocks would show at
    // once.
    const double wall = 1'800'000'000.0;
    const double mono = 1000.0;
    dtest::setClocks(wall, mono);

    PollFixture f;
    const QList<Parameter *> params { f.add("a"), f.add("b"), f.add("c") };
    f.registerAll();
    QCOMPARE(f.device.readCalls, 3);
    dtest::setClocks(wall + 0.5, mono + 0.5);
    tick(f.poller);
    QCOMPARE(f.device.readCalls, 6);

    // A new value tells the reads of the next cycle from those before it.
    f.device.defaultValue = 721;
    // The monotonic clock advances by 0.5 s while the wall clock jumps. For the step back of an
    // hour, an age taken on the wall clock would be -3599.5 s and the values would not be due for
    // an hour.
    dtest::setClocks(wall + 1.0 + step, mono + 1.0);
    tick(f.poller);
    QCOMPARE(f.device.readCalls, 9);
    for (Parameter *p : params) {
        QCOMPARE(p->value(), QVariant(721));
        // The stamp follows the wall clock, even where that makes it earlier than the one before.
        QCOMPARE(p->valueUpdateTime(), wall + 1.0 + step);
    }

    f.device.defaultValue = 722;
    dtest::setClocks(wall + 1.5 + step, mono + 1.5);
    tick(f.poller);
    QCOMPARE(f.device.readCalls, 12);
    for (Parameter *p : params)
        QCOMPARE(p->value(), QVariant(722));
}

void tst_AutoPoller::queuedWriteCarriesLatestRaw()
{
    PollFixture f;
    Parameter *p = f.add("p");
    p->setRaw(1);
    f.poller.queueWrite(p, Parameter::WfAssign);
    QVERIFY(p->writeQueued());
    // The queue holds the parameter, not the value: raw is fetched when the write leaves. The
    // second queueWrite() therefore adds no second write, and the single one carries 2.
    p->setRaw(2);
    f.poller.queueWrite(p, Parameter::WfAssign);
    QCOMPARE(f.device.writes.count(), 0); // leaves with the write cycle
    dtest::settle();
    QCOMPARE(f.device.writes.count(), 1);
    QCOMPARE(f.device.writes[0].raw, QVariant(2));
    QCOMPARE(f.device.writes[0].flags, Zel::IoFlags());
    QVERIFY(!p->writeQueued());
    QCOMPARE(p->writesInFlight(), 1);
    f.device.completeWrite(0);
    QCOMPARE(p->writesInFlight(), 0);
}

void tst_AutoPoller::unbufferedAndBarrier()
{
    PollFixture f;
    Parameter *a = f.add("a");
    Parameter *b = f.add("b");
    Parameter *c = f.add("c");
    a->setRaw(1);
    b->setRaw(2);
    c->setRaw(3);

    f.poller.queueWrite(a, Parameter::WfUnbuffered);
    QCOMPARE(f.device.writes.count(), 1); // within the call

    // A barrier issues what was queued before it first.
    f.poller.queueWrite(b, Parameter::WfAssign);
    f.poller.queueWrite(c, Parameter::WfWriteBarrier);
    QCOMPARE(f.device.writes.count(), 2);
    // Index 0 is the write of a, still unanswered; a write stays on the list until completeWrite()
    // removes it. The barrier sent b within the call but left c itself queued for the next cycle.
    QCOMPARE(f.device.writes[1].param.data(), b);
    QVERIFY(c->writeQueued());
    dtest::settle();
    QCOMPARE(f.device.writes.count(), 3);
    QCOMPARE(f.device.writes[2].param.data(), c);

    // Both together (WfSync): earlier writes first, then this one, all within the call.
    while (!f.device.writes.isEmpty())
        f.device.completeWrite(0);
    f.poller.queueWrite(a, Parameter::WfAssign);
    f.poller.queueWrite(b, Parameter::WfSync);
    QCOMPARE(f.device.writes.count(), 2);
    QCOMPARE(f.device.writes[0].param.data(), a);
    QCOMPARE(f.device.writes[1].param.data(), b);
    while (!f.device.writes.isEmpty())
        f.device.completeWrite(0);
}

void tst_AutoPoller::writeWhileInFlight()
{
    PollFixture f;
    Parameter *p = f.add("p");
    Parameter *other = f.add("other");
    p->setRaw(1);
    f.poller.queueWrite(p, Parameter::WfAssign);
    dtest::settle();
    QCOMPARE(f.device.writes.count(), 1);

    // Queued while the first is in flight: no write cycle of its own...
    p->setRaw(2);
    f.poller.queueWrite(p, Parameter::WfAssign);
    dtest::settle();
    QCOMPARE(f.device.writes.count(), 1);
    // ...it leaves when that write completes.
    f.device.completeWrite(0);
    dtest::settle();
    // Still 1, but a different write: the first left the list on completion and the queued one
    // took its place.
    QCOMPARE(f.device.writes.count(), 1);
    QCOMPARE(f.device.writes[0].raw, QVariant(2));

    // Or earlier, with the write cycle that another parameter's write starts.
    p->setRaw(3);
    f.poller.queueWrite(p, Parameter::WfAssign);
    f.poller.queueWrite(other, Parameter::WfAssign);
    dtest::settle();
    // The write of 2 is still open, and the new cycle adds p with 3 and then the other parameter.
    // So p has two writes in flight at once, and each completion lowers its count by one.
    QCOMPARE(f.device.writes.count(), 3);
    QCOMPARE(f.device.writes[1].raw, QVariant(3));
    QCOMPARE(p->writesInFlight(), 2);
    while (!f.device.writes.isEmpty())
        f.device.completeWrite(0);
    QCOMPARE(p->writesInFlight(), 0);
}

void tst_AutoPoller::retries_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("failures");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("insideTheCall"); // the device answers inside writeRaw

    // The number is the count of retries left, from 3 down to 1, so a write is attempted at most
    // four times: once plus three retries. Only then does the final failure line follow.
    const QString retry = R"([AutoWriter] Retry "Dev:P" %1 Error:  "busy")";
    const QString failed = R"([AutoWriter] Failed to write "Dev:P" Error:  "busy")";
    QTest::newRow("success") << int(Parameter::WfRetryOnError) << 0 << QStringList() << 1
                             << false;
    QTest::newRow("one failure") << int(Parameter::WfRetryOnError) << 1
                                 << QStringList { retry.arg(3) } << 2 << false;
    QTest::newRow("three failures")
        << int(Parameter::WfDefault) << 3
        << QStringList { retry.arg(3), retry.arg(2), retry.arg(1) } << 4 << false;
    // Nine failures are more than the four attempts can use up, so the device does not take the
    // value at all.
    QTest::newRow("keeps failing")
        << int(Parameter::WfDefault) << 9
        << QStringList { retry.arg(3), retry.arg(2), retry.arg(1), failed } << 4 << false;
    // Without the retry flag the first failure is final.
    QTest::newRow("no retry flag") << int(Parameter::WfAssign) << 9 << QStringList { failed } << 1
                                   << false;
    QTest::newRow("one failure, inside the call")
        << int(Parameter::WfRetryOnError) << 1 << QStringList { retry.arg(3) } << 2 << true;
    QTest::newRow("keeps failing, inside the call")
        << int(Parameter::WfDefault) << 9
        << QStringList { retry.arg(3), retry.arg(2), retry.arg(1), failed } << 4 << true;
}

void tst_AutoPoller::retries()
{
    QFETCH(int, flags);
    QFETCH(int, failures);
    QFETCH(QStringList, warnings);
    QFETCH(int, attempts);
    QFETCH(bool, insideTheCall);

    PollFixture f;
    f.device.writeMode = insideTheCall ? FakeDevice::Sync : FakeDevice::EventLoop;
    f.device.failWrites = failures;
    // Made without add(), so it has a key but no name, and the log falls back to device and key:
    // "Dev:P".
    Parameter *p = f.device.addParam(QStringLiteral("P"));
    p->setRaw(5);
    for (const QString &warning : std::as_const(warnings))
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    f.poller.queueWrite(p, flags);
    p->setRaw(6); // a retry carries the raw value current at that moment
    // Enough passes of the event loop for four attempts, each of which may need a pass to be sent
    // and another to be answered.
    dtest::settle(12);
    QCOMPARE(f.device.writtenValues.count(), attempts);
    // Raw was 5 when the write was queued; the last attempt must carry the 6 set since.
    QCOMPARE(f.device.writtenValues.last(), QVariant(6));
    QCOMPARE(p->writesInFlight(), 0);
    QCOMPARE(p->raw(), QVariant(6)); // kept even when the device never took it
    QCOMPARE(IoDeadline::armedCount(), 0); // no attempt left waiting on a deadline
}

void tst_AutoPoller::writeReadBack()
{
    PollFixture f;
    Parameter *p = f.add("p");
    p->setPolledOnce(true);
    // The state of a parameter that has had its single read: polling is off until something calls
    // for a new value, here a completed write.
    p->setPolled(false);
    f.poller.queueWrite(p, Parameter::WfAssign);
    dtest::settle();
    // Completed while another write of it is queued: no read-back yet.
    f.poller.queueWrite(p, Parameter::WfAssign);
    // Ends the first write while the second is still queued. A read-back now would fetch a value
    // about to be replaced, so polling stays off until the last write is done.
    f.device.completeWrite(0);
    QVERIFY(!p->polled());
    dtest::settle();
    f.device.completeWrite(0);
    QVERIFY(p->polled());
}

void tst_AutoPoller::droppedWrites()
{
    PollFixture f;
    Parameter *p = f.add("p");
    // A write to a device that is not ready is dropped and not held back: the queued mark is
    // cleared and the reason stays on the parameter as its write error.
    f.device.setReady(false);
    QTest::ignoreMessage(QtWarningMsg, "[AutoWriter] P: not written: Dev not connected");
    f.poller.queueWrite(p, Parameter::WfUnbuffered);
    QVERIFY(!p->writeQueued());
    QCOMPARE(p->writeError(), QString("not written: Dev not connected"));

    // Belongs to no device, so there is nothing to write to; the poller drops it with a warning.
    Parameter free(&f.context);
    free.setName(QStringLiteral("Free"));
    QTest::ignoreMessage(QtWarningMsg, R"([AutoWriter] Dropped write "Free")");
    f.poller.queueWrite(&free, Parameter::WfAssign);
    dtest::settle();
    QCOMPARE(f.device.writes.count(), 0);
}

void tst_AutoPoller::destroyedWhileQueuedOrInFlight()
{
    PollFixture f;
    auto *queued = f.add("queued");
    auto *inFlight = f.add("inflight");
    auto *kept = f.add("kept");
    // Queued with the retry flag, so the failure further down would lead to a retry if the
    // parameter still existed.
    f.poller.queueWrite(inFlight, Parameter::WfRetryOnError);
    dtest::settle();
    f.poller.queueWrite(queued, Parameter::WfAssign);
    f.poller.queueWrite(kept, Parameter::WfAssign);
    f.device.deleteParam(queued);
    dtest::settle();
    // The open write is at index 0 and the kept one at index 1; the parameter deleted while queued
    // was skipped without holding up the one behind it.
    QCOMPARE(f.device.writes.count(), 2);
    QCOMPARE(f.device.writes[1].param.data(), kept);

    f.device.deleteParam(inFlight);
    f.device.completeWrite(0, QStringLiteral("busy")); // no retry for a parameter that is gone
    QCOMPARE(f.device.writes.count(), 1);
    // With the failed write removed from the list, index 0 is now the kept one.
    f.device.completeWrite(0);
    QCOMPARE(kept->writesInFlight(), 0);
}

void tst_AutoPoller::writeDebugLines()
{
    PollFixture f;
    f.poller.setDebugLog(true);
    Parameter *p = f.add("p");
    p->setRaw(2.5);
    QTest::ignoreMessage(QtDebugMsg, R"([AutoWriter] Write "P" Raw "2.5")");
    f.poller.queueWrite(p, Parameter::WfUnbuffered);
    QTest::ignoreMessage(QtDebugMsg, R"(AutoWriter "P" still pending)");
    // The first write is unanswered, so this one is only queued and the log says so. It leaves
    // after the completion below, which is why the write line is announced a second time.
    f.poller.queueWrite(p, Parameter::WfAssign);
    QTest::ignoreMessage(QtDebugMsg, R"([AutoWriter] Write "P" Raw "2.5")");
    f.device.completeWrite(0);
    dtest::settle();
    f.device.completeWrite(0);
}

// A driver that never answers a write: after the timeout the write is given up without a retry
// (the device may still be busy with it) and the parameter is read again; the late answer
// leaves the next write counted.
void tst_AutoPoller::silentWriteTimesOut()
{
    PollFixture f;
    Parameter *p = f.add("p");
    f.registerAll();
    QCOMPARE(f.device.readCalls, 1);
    p->setRaw(1);
    // The retry flag is set on purpose: a timeout must end the write in spite of it.
    f.poller.queueWrite(p, Parameter::WfRetryOnError);
    dtest::settle();
    QCOMPARE(f.device.writes.count(), 1);

    dtest::setTime(1004.99);
    tick(f.poller);
    QCOMPARE(p->writesInFlight(), 1);
    // No read either: a parameter with a write in flight is not polled, although its value is long
    // due.
    QCOMPARE(f.device.readCalls, 1);

    dtest::setTime(1005.0);
    QTest::ignoreMessage(QtWarningMsg, R"([AutoWriter] Failed to write "P" Error:  "Timed out")");
    // One cycle does both: it gives the write up, which frees the parameter, and then reads it.
    tick(f.poller);
    QCOMPARE(p->writesInFlight(), 0);
    QCOMPARE(p->writeError(), QString("not written: Timed out"));
    QCOMPARE(f.device.readCalls, 2);
    dtest::settle();
    // The one entry is the abandoned write, so no retry was sent.
    QCOMPARE(f.device.writes.count(), 1);

    p->setRaw(2);
    f.poller.queueWrite(p, Parameter::WfAssign);
    dtest::settle();
    QCOMPARE(f.device.writes.count(), 2);
    QTest::failOnWarning(QRegularExpression(".*"));
    // Answers the abandoned write, which comes first on the list. Even an error here causes no
    // warning, no retry and no change to the count of the new write.
    f.device.completeWrite(0, QStringLiteral("busy"));
    QCOMPARE(p->writesInFlight(), 1);
    QCOMPARE(f.device.writes.count(), 1);
    f.device.completeWrite(0);
    QCOMPARE(p->writesInFlight(), 0);
}

void tst_AutoPoller::json()
{
    dtest::Fixture f;
    JsonContext context(&f.factories);
    // Only these three keys are written by default; the request timeout is left out while it is 0.
    QCOMPARE(context.toJson(&f.poller).toObject(),
             (QJsonObject {
                 { "@type", "zel::AutoPoller" }, { "laxUpdates", true }, { "interval", 500 } }));

    QSignalSpy intervalChanged(&f.poller, &AutoPoller::intervalChanged);
    QSignalSpy laxChanged(&f.poller, &AutoPoller::laxUpdatesChanged);
    // Loading goes through to the running timer and signals each changed property once.
    context.fromJson(&f.poller, QJsonObject { { "laxUpdates", false }, { "interval", 200 } });
    QVERIFY(!f.poller.laxUpdates());
    QCOMPARE(f.poller.interval(), 200);
    QCOMPARE(pollTimer(f.poller)->interval(), 200);
    QCOMPARE(intervalChanged.count(), 1);
    QCOMPARE(laxChanged.count(), 1);

    // Missing keys keep the current values.
    context.fromJson(&f.poller, QJsonObject {});
    QVERIFY(!f.poller.laxUpdates());
    QCOMPARE(f.poller.interval(), 200);
    QCOMPARE(intervalChanged.count(), 1);

    context.fromJson(&f.poller, QJsonObject { { "interval", 0 } });
    QVERIFY(!pollTimer(f.poller)->isActive());

    // The request timeout is written only once set.
    context.fromJson(&f.poller, QJsonObject { { "requestTimeout", 2500 } });
    QCOMPARE(f.poller.requestTimeout(), 2500);
    QCOMPARE(context.toJson(&f.poller).toObject().value("requestTimeout"), QJsonValue(2500));
    context.fromJson(&f.poller, QJsonObject { { "requestTimeout", 0 } });
    // Back at 0, the key disappears again.
    QVERIFY(!context.toJson(&f.poller).toObject().contains("requestTimeout"));
}

void tst_AutoPoller::jsonBadInput_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("warning");
    QTest::newRow("interval as text")
        << QJsonObject { { "interval", "fast" } }
        << R"(zel::AutoPoller::fromJson Invalid "interval" QJsonValue(string, "fast"))";
    QTest::newRow("negative interval")
        << QJsonObject { { "interval", -5 } }
        << R"(zel::AutoPoller::fromJson Invalid "interval" QJsonValue(double, -5))";
    QTest::newRow("negative requestTimeout")
        << QJsonObject { { "requestTimeout", -1 } }
        << R"(zel::AutoPoller::fromJson Invalid "requestTimeout" QJsonValue(double, -1))";
    QTest::newRow("requestTimeout as text")
        << QJsonObject { { "requestTimeout", "slow" } }
        << R"(zel::AutoPoller::fromJson Invalid "requestTimeout" QJsonValue(string, "slow"))";
    // Types are checked strictly: the number 1 is not taken for true.
    QTest::newRow("laxUpdates as number")
        << QJsonObject { { "laxUpdates", 1 } }
        << R"(zel::AutoPoller::fromJson Invalid "laxUpdates" QJsonValue(double, 1))";
}

void tst_AutoPoller::jsonBadInput()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, warning);
    dtest::Fixture f;
    // Differs from the default of 500, so the check below can tell keeping the present value from
    // falling back to the default.
    f.poller.setInterval(300);
    JsonContext context(&f.factories);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // A bad entry costs one warning and changes nothing, whichever property it was meant for.
    context.fromJson(&f.poller, json);
    QCOMPARE(f.poller.interval(), 300);
    QVERIFY(f.poller.laxUpdates());
    QCOMPARE(f.poller.requestTimeout(), 0);
}

QTEST_MAIN(tst_AutoPoller)
#include "tst_autopoller.moc"
