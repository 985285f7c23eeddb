/*
 * Reads lists of parameters from fake devices whose answers the tests control, and checks what the
 * requester is told and when the values are published. A typical test hands BulkIo::read some
 * parameters and a ProbeCollector, then plays the device by completing the open reads in a chosen
 * order. The collector must hear once per request, after the last answer, with the errors joined
 * into one text; the parameters take their new values at that same moment. Further tests go
 * through readList and an Async, from C++ and from QML, and one checks the block cache by itself.
 */
#include "../devicetestsupport.h"

#include "zel/core/devices/bulkio.h"
#include "zel/core/io/allocationcache.h"
#include "zel/core/io/async.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace zel;
using dtest::FakeBulkDevice;
using dtest::FakeDevice;
using dtest::RecordingCollector;

namespace {

// Counts, while alive, how often it was completed and what the parameters looked like then.
struct ProbeCollector : IoCollector
{
    // Stores the result before running the hook, so that a hook looking at errors or codes already
    // finds this completion there.
    void complete(const IoResult &result) override
    {
        errors.append(result.error);
        codes.append(result.code);
        if (onComplete)
            onComplete();
    }
    // A request that went well adds an empty string, so count() tells the number of completions
    // and not that of failures.
    QStringList errors;
    QList<qint64> codes;
    // May stay empty: calling an empty std::function would throw, hence the test in complete().
    std::function<void()> onComplete;
};

// Gives the cache test an instantiation of its own. The test expects exact counts starting from an
// empty cache, and a type in the unnamed namespace cannot be shared with another source file.
struct Block
{
    char bytes[24];
};

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data supplies the rows for
// its namesake, and init() runs again before each row.
class tst_BulkIo : public QObject
{
    Q_OBJECT

private slots:
    // Times in the tests are absolute and count from this 1000: the 1005.0 in silentDeviceTimesOut
    // is 5 after the read was issued.
    void init() { dtest::setTime(1000.0); }
    // Runs once, after the last test; between tests init() simply sets the time anew.
    void cleanupTestCase() { TimeBase::resetTestClock(); }

    void groupsByDeviceAndGroup();
    void synchronousCompletionsDoNotEndEarly();
    void errorsJoinedInArrivalOrder();
    void refreshWithOneTimeStamp();
    void polledOnce_data();
    void polledOnce();
    void destroyedWhileInFlight();
    void deviceRemovedWhileReading();
    void silentDeviceTimesOut_data();
    void silentDeviceTimesOut();
    void parameterWithoutDevice();
    void emptyRequest();
    void singleParameter();
    void readList();
    void readListFromQml();
    void singletonUsesTheContext();
    void allocationCache();
};

// Five parameters on two devices become four requests, two in bulk and two single, and the
// collector must stay silent until the last of the four is answered.
void tst_BulkIo::groupsByDeviceAndGroup()
{
    // Declared first and so destroyed last: the devices below work on its context.
    dtest::Fixture f;
    FakeBulkDevice bulk(nullptr, &f.context);
    FakeDevice single(nullptr, &f.context);
    // Manual holds an answer back until completeBulk, EventLoop gives it once settle() lets events
    // run, so both kinds of read are in flight together.
    bulk.readMode = FakeDevice::Manual;
    single.readMode = FakeDevice::EventLoop;
    // The last argument is the group. The list passed to read alternates between devices and
    // groups, so members of a group are not neighbours and have to be gathered.
    Parameter *b1 = bulk.addParam("b1", 0, 1);
    Parameter *s1 = single.addParam("s1", 0, 1);
    Parameter *b2 = bulk.addParam("b2", 0, 2);
    Parameter *b3 = bulk.addParam("b3", 0, 1);
    Parameter *s2 = single.addParam("s2", 0, 2);
    ProbeCollector outer;

    const std::vector<Parameter *> params { b1, s1, b2, b3, s2 };
    BulkIo::read(&f.context, params, &outer, Zel::IoFlagIdle);
    // One request per (device, group), groups in the order of their first members.
    QCOMPARE(bulk.bulkCalls.count(), 2);
    QCOMPARE(bulk.bulkCalls[0].groupId, 1);
    // Inside a group the order of the list is kept, b1 before b3. The outer parentheses keep the
    // commas of the braced list from splitting the macro's arguments.
    QCOMPARE(bulk.bulkCalls[0].params, (QList<QPointer<Parameter>> { b1, b3 }));
    QCOMPARE(bulk.bulkCalls[1].groupId, 2);
    QCOMPARE(bulk.bulkCalls[1].params, (QList<QPointer<Parameter>> { b2 }));
    QCOMPARE(bulk.bulkCalls[0].flags, Zel::IoFlags(Zel::IoFlagIdle));
    QCOMPARE(single.readCalls, 2); // one per parameter
    for (Parameter *p : params)
        QCOMPARE(p->readsInFlight(), 1);

    dtest::settle(); // the single reads complete
    QCOMPARE(outer.errors.count(), 0);
    // Group 2, at index 1, answers before group 1. One request is then still open, so the
    // collector hears nothing yet.
    bulk.completeBulk(1);
    QCOMPARE(outer.errors.count(), 0);
    bulk.completeBulk(0);
    QCOMPARE(outer.errors, QStringList { QString() });
    QCOMPARE(outer.codes, QList<qint64> { 0 });
    for (Parameter *p : params) {
        QCOMPARE(p->readsInFlight(), 0);
        // 1.5 is what the fakes deliver when a test sets nothing else.
        QCOMPARE(p->value(), QVariant(1.5));
    }
}

// Both devices answer inside the very call that issues a read, so after a the request could look
// finished already. The completion has to wait until c, the last in the list, has been issued and
// answered too.
void tst_BulkIo::synchronousCompletionsDoNotEndEarly()
{
    dtest::Fixture f;
    FakeDevice syncDevice(nullptr, &f.context);
    FakeBulkDevice syncBulk(nullptr, &f.context);
    Parameter *a = syncDevice.addParam("a");
    Parameter *b = syncBulk.addParam("b");
    Parameter *c = syncDevice.addParam("c");
    ProbeCollector outer;
    // Runs from within BulkIo::read. A QCOMPARE that fails in here marks the test as failed but
    // returns from the lambda only.
    outer.onComplete = [&] {
        // Every read of the request has been issued and refreshed by now.
        QCOMPARE(syncDevice.readCalls, 2);
        QCOMPARE(c->value(), QVariant(1.5));
    };
    const std::vector<Parameter *> params { a, b, c };
    BulkIo::read(&f.context, params, &outer, {});
    QCOMPARE(outer.errors.count(), 1);
    QCOMPARE(syncBulk.bulkCalls.count(), 1);
}

// Arrival order is the order of the answers, not of the list: group 1 is asked first, yet its text
// comes second.
void tst_BulkIo::errorsJoinedInArrivalOrder()
{
    dtest::Fixture f;
    FakeBulkDevice bulk(nullptr, &f.context);
    bulk.readMode = FakeDevice::Manual;
    // Keyed by group id, so the text shows which of the two bulk requests failed.
    bulk.groupErrors = { { 1, "group 1 failed" }, { 2, "group 2 failed" } };
    FakeDevice fine(nullptr, &f.context);
    Parameter *g1 = bulk.addParam("g1", 0, 1);
    Parameter *g2 = bulk.addParam("g2", 0, 2);
    Parameter *ok = fine.addParam("ok");
    ProbeCollector outer;
    const std::vector<Parameter *> params { g1, ok, g2 };
    BulkIo::read(&f.context, params, &outer, {});
    bulk.completeBulk(1); // group 2 answers first
    bulk.completeBulk(0);
    QCOMPARE(outer.errors, QStringList { "group 2 failed / group 1 failed" });
    QCOMPARE(ok->value(), QVariant(1.5)); // the good read is refreshed all the same
}

// The answers come at 1001 and 1002, but both values must carry 1002: they are published together
// when the request ends, with the time of that moment.
void tst_BulkIo::refreshWithOneTimeStamp()
{
    dtest::Fixture f;
    FakeDevice device(nullptr, &f.context);
    device.readMode = FakeDevice::Manual;
    Parameter *a = device.addParam("a");
    Parameter *b = device.addParam("b");
    // Watches a because it is answered first; a refresh on its own answer would show up here
    // before the request is complete.
    QSignalSpy valueChanged(a, &Parameter::valueChanged);
    const std::vector<Parameter *> params { a, b };
    // The collector may be null; the values are refreshed at the end even so.
    BulkIo::read(&f.context, params, nullptr, {});

    dtest::setTime(1001.0);
    device.completeRead(0, 10);
    dtest::setTime(1002.0);
    QCOMPARE(valueChanged.count(), 0); // values follow only at the end of the request
    // Index 0 again: a completed read leaves the list, so the read of b has moved up.
    device.completeRead(0, 20);
    QCOMPARE(a->value(), QVariant(10));
    QCOMPARE(b->value(), QVariant(20));
    QCOMPARE(a->valueUpdateTime(), 1002.0);
    QCOMPARE(b->valueUpdateTime(), 1002.0);
}

void tst_BulkIo::polledOnce_data()
{
    QTest::addColumn<QVariant>("delivered");
    QTest::addColumn<bool>("stillPolled");
    QTest::newRow("valid value") << QVariant(3) << false;
    // A default-constructed QVariant is invalid and plays an answer that carries no value.
    QTest::newRow("invalid value") << QVariant() << true;
}

// A valid value ends the polling of a parameter that is polled once; an invalid one leaves it
// polled, so that a later read can still deliver. The second parameter lacks the setting and stays
// polled in both rows.
void tst_BulkIo::polledOnce()
{
    QFETCH(QVariant, delivered);
    QFETCH(bool, stillPolled);
    dtest::Fixture f;
    FakeDevice device(nullptr, &f.context);
    device.defaultValue = delivered;
    Parameter *once = device.addParam("once");
    Parameter *always = device.addParam("always");
    once->setPolledOnce(true);
    const std::vector<Parameter *> params { once, always };
    // The device answers at once, so polled() can be checked right after this call.
    BulkIo::read(&f.context, params, nullptr, {});
    QCOMPARE(once->polled(), stillPolled);
    QVERIFY(always->polled());
}

// A parameter deleted between request and answer becomes an error of the request. It must neither
// hold the request open nor keep the other parameter from being refreshed.
void tst_BulkIo::destroyedWhileInFlight()
{
    dtest::Fixture f;
    FakeDevice device(nullptr, &f.context);
    device.readMode = FakeDevice::Manual;
    Parameter *keep = device.addParam("keep");
    auto *gone = new Parameter(&device, 0, 0, QStringLiteral("gone"));
    ProbeCollector outer;
    const std::vector<Parameter *> params { gone, keep };
    BulkIo::read(&f.context, params, &outer, {});
    delete gone;
    device.completeRead(0, 1); // the driver's guarded pointer is null now
    // The read of the deleted parameter had to be completed as well to leave the list; only then
    // is keep at index 0.
    device.completeRead(0, 2);
    QCOMPARE(outer.errors, QStringList { "Parameter disappeared" });
    QCOMPARE(keep->value(), QVariant(2));
    QCOMPARE(keep->readsInFlight(), 0);
}

// Destroying a device settles its open read with an error, while the request as a whole goes on
// waiting for the other device.
void tst_BulkIo::deviceRemovedWhileReading()
{
    dtest::Fixture f;
    // Held by a unique_ptr so that the device can go in mid-test, before the fixture and the other
    // device.
    auto doomed = std::make_unique<FakeBulkDevice>(nullptr, &f.context);
    doomed->readMode = FakeDevice::Manual;
    FakeDevice other(nullptr, &f.context);
    other.readMode = FakeDevice::Manual;
    Parameter *gone = doomed->addParam("gone");
    Parameter *kept = other.addParam("kept");
    ProbeCollector outer;
    const std::vector<Parameter *> params { gone, kept };
    BulkIo::read(&f.context, params, &outer, {});
    doomed.reset();
    QCOMPARE(outer.errors.count(), 0); // the other device still owes its answer
    other.completeRead(0, 4);
    // The error arose at the reset but is reported only now, with the last answer.
    QCOMPARE(outer.errors, QStringList { "Device removed" });
    QCOMPARE(kept->value(), QVariant(4));
    QCOMPARE(kept->readsInFlight(), 0);
}

void tst_BulkIo::silentDeviceTimesOut_data()
{
    QTest::addColumn<bool>("withOther");
    // Alone, the silent read is the whole request. In the other row the request already holds an
    // answer, which must still be published when the time runs out.
    QTest::newRow("one parameter") << false;
    QTest::newRow("with a device that answers") << true;
}

// A device that never answers a one-off read. Without a poller of its own its requests end
// after the minimum timeout, at the next cycle of any poller; the parameters of devices that did
// answer are refreshed, the silent one's value is left alone, and the late answer ends nothing.
void tst_BulkIo::silentDeviceTimesOut()
{
    QFETCH(bool, withOther);
    dtest::Fixture f;
    FakeBulkDevice silent(nullptr, &f.context);
    silent.readMode = FakeDevice::Manual;
    FakeDevice fine(nullptr, &f.context);
    Parameter *quiet = silent.addParam("quiet");
    Parameter *answered = fine.addParam("answered");
    std::vector<Parameter *> params { quiet };
    if (withOther)
        params.push_back(answered);
    ProbeCollector outer;
    // Issued at 1000, as set by init(). The device fine answers within this call, silent leaves
    // its read open.
    BulkIo::read(&f.context, params, &outer, {});

    // 1004.99 - 1000 = 4.99 is still below the limit of 5, so this cycle must end nothing. At
    // 1005.0 exactly 5 have passed, and reaching the limit is enough.
    dtest::setTime(1004.99);
    dtest::tick(f.poller);
    QCOMPARE(outer.errors.count(), 0);
    dtest::setTime(1005.0);
    dtest::tick(f.poller);
    QCOMPARE(outer.errors, QStringList { "Timed out" });
    QCOMPARE(quiet->readsInFlight(), 0);
    QVERIFY(!quiet->value().isValid());
    if (withOther) {
        QCOMPARE(answered->readsInFlight(), 0);
        QCOMPARE(answered->value(), QVariant(1.5));
    }

    // The late answer still sets the raw value, but the request is over: there is no second
    // completion, the value stays invalid, and the count of open reads remains 0 instead of
    // dropping to -1.
    silent.completeBulk(0);
    QCOMPARE(outer.errors.count(), 1);
    QCOMPARE(quiet->raw(), QVariant(1.5));
    QVERIFY(!quiet->value().isValid());
    QCOMPARE(quiet->readsInFlight(), 0);
}

// With no device to ask, the parameter counts as answered at once, and its raw value of 8 is
// published with the current time.
void tst_BulkIo::parameterWithoutDevice()
{
    dtest::Fixture f;
    Parameter free(&f.context);
    free.setRaw(8);
    ProbeCollector outer;
    // Gives the span below an array of one pointer to refer to.
    Parameter *self = &free;
    BulkIo::read(&f.context, std::span<Parameter *const>(&self, 1), &outer, {});
    QCOMPARE(outer.errors, QStringList { QString() });
    QCOMPARE(free.readsInFlight(), 0);
    QCOMPARE(free.value(), QVariant(8));
    QCOMPARE(free.valueUpdateTime(), 1000.0);
}

// A request for nothing still completes once and without error, so whoever waits for the collector
// is not left hanging.
void tst_BulkIo::emptyRequest()
{
    dtest::Fixture f;
    ProbeCollector outer;
    BulkIo::read(&f.context, {}, &outer, {});
    QCOMPARE(outer.errors, QStringList { QString() });
    BulkIo::read(&f.context, {}, nullptr, {}); // nobody to tell
}

// A read through the parameter itself also goes out as a bulk request on such a device, with the
// parameter's own group, and flags and error pass through unchanged.
void tst_BulkIo::singleParameter()
{
    dtest::Fixture f;
    FakeBulkDevice bulk(nullptr, &f.context);
    Parameter *p = bulk.addParam("p", 0, 4);
    bulk.groupErrors = { { 4, "nak" } };
    ProbeCollector outer;
    p->read(IoContinuation::create(&bulk, [&outer](const IoResult &r) { outer.complete(r); }),
            Zel::IoFlagFireAndForget);
    QCOMPARE(bulk.bulkCalls.count(), 1);
    QCOMPARE(bulk.bulkCalls[0].groupId, 4);
    QCOMPARE(bulk.bulkCalls[0].flags, Zel::IoFlags(Zel::IoFlagFireAndForget));
    QCOMPARE(outer.errors, QStringList { "nak" });
    // The fake delivers a value along with its error, and the value is published despite the
    // error.
    QCOMPARE(p->value(), QVariant(1.5));
}

// The parts share one device, and each completes its reads before the next begins; otherwise index
// 0 would refer to a leftover read.
void tst_BulkIo::readList()
{
    dtest::Fixture f;
    BulkIo bulkIo(nullptr, &f.context);
    FakeDevice device(nullptr, &f.context);
    device.readMode = FakeDevice::Manual;
    Parameter *a = device.addParam("a");
    Parameter *b = device.addParam("b");
    QObject notAParameter;

    Async async;
    QSignalSpy finished(&async, &Async::finished);
    bulkIo.readList({ a, &notAParameter, b }, &async, QStringLiteral("tag"), {});
    // The foreign object is skipped and adds no read: two, not three.
    QCOMPARE(device.reads.count(), 2);
    device.completeRead(0, 1, QStringLiteral("first"));
    QCOMPARE(finished.count(), 0);
    device.completeRead(0, 2);
    QCOMPARE(finished.count(), 1); // told directly, not queued
    // The signal carries a result, the user data handed in and the error. For a list the result
    // stays an invalid QVariant; the values are found in the parameters.
    QCOMPARE(finished[0][0], QVariant());
    QCOMPARE(finished[0][1], QVariant(QStringLiteral("tag")));
    QCOMPARE(finished[0][2].toString(), QStringLiteral("first"));

    // No parameter in the list: finished at once.
    bulkIo.readList({ &notAParameter }, &async, 5, {});
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished[1][2].toString(), QString());

    // Without an Async the parameters are read and nobody is told.
    bulkIo.readList({ a }, nullptr, QVariant(), {});
    QCOMPARE(device.reads.count(), 1);
    device.completeRead(0, 3);
    QCOMPARE(a->value(), QVariant(3));

    // An Async deleted while the read runs silences the report.
    auto shortLived = std::make_unique<Async>();
    bulkIo.readList({ b }, shortLived.get(), QVariant(), {});
    // The request must not touch the Async after this, yet the read itself goes on and b gets its
    // 4.
    shortLived.reset();
    device.completeRead(0, 4);
    QCOMPARE(b->value(), QVariant(4));
}

// What a QML view does: a JS list mixing parameters and other objects, an Async declared in
// QML, the flags of the Zel singleton, and the defaults of the trailing arguments.
void tst_BulkIo::readListFromQml()
{
    // Declared first so that it outlives the view and the device, which depends on a Context
    // singleton held by this engine.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The handler turns result and user data into strings, with none for undefined, so that the
    // C++ side can compare the reports as plain lists.
    component.setData(R"(
import QtQml
import zel.core
QtObject {
    property var reports: []
    property Async async: Async {
        onFinished: (result, userData, error) => reports.push(
            [result === undefined ? "none" : String(result), String(userData), error])
    }
    function readWithReport(a, b, other) {
        BulkIo.readList([a, other, b], async, "tag", Zel.IoFlagIdle)
    }
    function readQuietly(a) { BulkIo.readList([a]) }
}
)",
                      QUrl());
    // create() hands the object to the caller and returns null on failure; errorString() then
    // tells why.
    std::unique_ptr<QObject> view(component.create());
    QVERIFY2(view, qPrintable(component.errorString()));
    auto *context = engine.singletonInstance<Context *>(qmlTypeId("zel.core", 1, 0, "Context"));
    QVERIFY(context);

    FakeDevice device(nullptr, context);
    device.readMode = FakeDevice::Manual;
    Parameter *a = device.addParam("a");
    Parameter *b = device.addParam("b");
    QObject other;

    // A QML function without type annotations takes its parameters as QVariant, so the object
    // pointers have to be wrapped.
    QVERIFY(QMetaObject::invokeMethod(view.get(), "readWithReport",
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(a)),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(b)),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(&other))));
    QCOMPARE(device.reads.count(), 2);
    QCOMPARE(device.reads[0].param.data(), a);
    QCOMPARE(device.reads[1].param.data(), b);
    QCOMPARE(device.reads[0].flags, Zel::IoFlags(Zel::IoFlagIdle));
    device.completeRead(0, 1);
    device.completeRead(0, 2, QStringLiteral("nak"));
    // One report for the whole list, not one per read; its error comes from b, as a was read
    // without one.
    QCOMPARE(view->property("reports").toList(),
             (QVariantList { QVariantList { "none", "tag", "nak" } }));
    QCOMPARE(a->value(), QVariant(1));
    QCOMPARE(b->value(), QVariant(2));

    // Without an Async: read with no flags, nobody is told.
    QVERIFY(QMetaObject::invokeMethod(view.get(), "readQuietly",
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(a))));
    QCOMPARE(device.reads.count(), 1);
    QCOMPARE(device.reads[0].flags, Zel::IoFlags());
    device.completeRead(0, 3);
    QCOMPARE(a->value(), QVariant(3));
    QCOMPARE(view->property("reports").toList().size(), 1);
}

// The BulkIo singleton must work on the same Context that QML code gets from the engine.
void tst_BulkIo::singletonUsesTheContext()
{
    QQmlEngine engine;
    // No object is created from this; the compiled import is enough for qmlTypeId to find the
    // types below.
    QQmlComponent import(&engine);
    import.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
    QVERIFY2(import.isReady(), qPrintable(import.errorString()));
    auto *bulkIo = engine.singletonInstance<BulkIo *>(qmlTypeId("zel.core", 1, 0, "BulkIo"));
    QVERIFY(bulkIo);
    auto *context = engine.singletonInstance<Context *>(qmlTypeId("zel.core", 1, 0, "Context"));
    QVERIFY(context);
    QCOMPARE(bulkIo->context(), context);
}

void tst_BulkIo::allocationCache()
{
    using Cache = AllocationCache<Block>;
    void *first = Cache::allocate(1);
    Cache::deallocate(first);
    QCOMPARE(Cache::cachedBlocks(), 1);
    QCOMPARE(Cache::allocate(1), first); // reused
    Cache::deallocate(first);

    // Every hundredth block given back is released instead of kept.
    std::vector<void *> blocks;
    // The first allocation takes the one cached block and the other 149 are new, which empties the
    // cache. Of the 150 blocks then given back one is released, so 149 stay.
    for (int i = 0; i < 150; ++i)
        blocks.push_back(Cache::allocate(1));
    QCOMPARE(Cache::cachedBlocks(), 0);
    for (void *block : blocks)
        Cache::deallocate(block);
    // 1 + 150 returns: the 100th is released.
    QCOMPARE(Cache::cachedBlocks(), 149);
}

// Sets up the application object that the event loop and the QML engine need. The moc output is
// included afterwards because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_BulkIo)
#include "tst_bulkio.moc"
