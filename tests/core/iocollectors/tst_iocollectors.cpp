/*
 * Checks how results of I/O calls are collected, timed out and handed back: IoResult, the
 * collectors that receive it through complete(), the list that fails calls still open, the
 * deadlines, and Async. Small recording subclasses note what reaches their virtual methods, so the
 * tests can compare the order and the number of calls. Deadlines are given plain numbers as time
 * and never wait for a clock. Async is the part that needs the event loop, which its tests run by
 * hand.
 */
#include "zel/core/io/async.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/io/iodeadline.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace zel;

class tst_IoCollectors : public QObject
{
    Q_OBJECT

private slots:
    void resultConstructors();
    void addError_data();
    void addError();
    void continuation_data();
    void continuation();
    void refCountedDeletesWithTheLastReference();
    void dontCareIsOneSharedObject();
    void callListFailsWhatIsStillOpen();
    void deadlinesExpireEarliestFirst();
    void queueFinishEmitsFromTheEventLoop();
    void queueFinishAfterDeletionIsSilent();
    void asyncIsCreatableFromQml();
};

void tst_IoCollectors::resultConstructors()
{
    const IoResult ok;
    QVERIFY(ok.error.isEmpty());
    QCOMPARE(ok.code, 0);
    // The cast comes before the shift, since shifting a 32-bit int by 40 is undefined. The value
    // needs more than 32 bits, so a code that were narrowed on the way would show.
    const IoResult coded(qint64(1) << 40);
    QVERIFY(coded.error.isEmpty());
    QCOMPARE(coded.code, qint64(1) << 40);
    const IoResult failed(QStringLiteral("timeout"));
    QCOMPARE(failed.error, QStringLiteral("timeout"));
    QCOMPARE(failed.code, 0);
}

// Each row starts from an error text, adds the texts in order and names the joined result. Empty
// texts add no separator: "a", "", "b", "c" gives "a / b / c".
void tst_IoCollectors::addError_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty text changes nothing") << "" << QStringList { "" } << "";
    QTest::newRow("empty text keeps an error") << "a" << QStringList { "" } << "a";
    QTest::newRow("first text without separator") << "" << QStringList { "a" } << "a";
    QTest::newRow("joined in arrival order")
        << "" << QStringList { "a", "", "b", "c" } << "a / b / c";
    QTest::newRow("appended to an own error") << "x" << QStringList { "y" } << "x / y";
}

void tst_IoCollectors::addError()
{
    QFETCH(QString, initial);
    QFETCH(QStringList, added);
    QFETCH(QString, expected);
    IoResult result(initial);
    for (const QString &text : std::as_const(added))
        result.addError(text);
    QCOMPARE(result.error, expected);
    // Adding errors changes the text alone; the code stays 0.
    QCOMPARE(result.code, 0);
}

// "runs" says whether the callback is expected to be called: only if there is one and its context
// object is still alive at completion.
void tst_IoCollectors::continuation_data()
{
    QTest::addColumn<int>("context"); // 0 none, 1 alive, 2 destroyed before completion
    QTest::addColumn<bool>("withCallback");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<bool>("byCopy");

    QTest::newRow("alive context") << 1 << true << true << false;
    QTest::newRow("alive context, callback copied") << 1 << true << true << true;
    QTest::newRow("null context") << 0 << true << false << false;
    QTest::newRow("destroyed context") << 2 << true << false << false;
    QTest::newRow("destroyed context, callback copied") << 2 << true << false << true;
    QTest::newRow("empty callback") << 1 << false << false << false;
}

// Watches the callback's lifetime through the use count of a shared token, which works even in the
// cases where the callback never runs.
void tst_IoCollectors::continuation()
{
    QFETCH(int, context);
    QFETCH(bool, withCallback);
    QFETCH(bool, runs);
    QFETCH(bool, byCopy);

    auto guard = std::make_unique<QObject>();
    // The callback holds a token: the continuation's deletion releases it.
    auto token = std::make_shared<int>(0);
    QStringList seen;
    IoContinuation::Callback callback;
    if (withCallback) {
        callback = [token, &seen](const IoResult &result) {
            seen.append(result.error + QString::number(result.code));
        };
    }
    QObject *const contextObject = context == 0 ? nullptr : guard.get();
    // std::as_const() selects passing by copy, std::move() passing by move. Both ways have to
    // behave the same.
    IoCollector *collector = byCopy ? IoContinuation::create(contextObject, std::as_const(callback))
                                    : IoContinuation::create(contextObject, std::move(callback));
    if (byCopy)
        callback = nullptr; // the continuation keeps its own copy
    if (context == 2)
        guard.reset();
    // The two owners are the test and the callback kept by the continuation. A destroyed context
    // does not release the callback yet; that happens on completion.
    QCOMPARE(token.use_count(), withCallback ? 2 : 1);

    IoResult result(QStringLiteral("e"));
    result.code = 7;
    // Completing ends the continuation, so collector must not be used after this line.
    collector->complete(result);
    QCOMPARE(seen, runs ? QStringList { "e7" } : QStringList {});
    // Back to the test's own reference, whether the callback ran or was dropped because its
    // context was missing.
    QCOMPARE(token.use_count(), 1);
}

namespace {

// Gives back one reference per completed request and reports its destruction through a flag owned
// by the test, which can still be read once the object is gone.
struct CountedCollector : IoCollectorRefCounted
{
    explicit CountedCollector(bool *deleted)
        : deleted(deleted)
    {
    }
    ~CountedCollector() override { *deleted = true; }
    void complete(const IoResult &result) override
    {
        errors.append(result.error);
        // Has to come last: it may drop the final reference and delete the object, after which
        // errors no longer exists.
        release();
    }
    bool *deleted;
    QStringList errors;
};

} // namespace

// A collector starts with its owner's reference, and each request adds one. In the first half 1 +
// 2 references less two completions leave 1, so the owner's release deletes it.
void tst_IoCollectors::refCountedDeletesWithTheLastReference()
{
    bool deleted = false;
    auto *collector = new CountedCollector(&deleted);
    QCOMPARE(collector->refCount(), 1); // the owner's
    collector->addRef();
    collector->addRef();
    collector->complete(IoResult());
    collector->complete(IoResult(QStringLiteral("late")));
    QVERIFY(!deleted);
    QCOMPARE(collector->errors, (QStringList { "", "late" }));
    QCOMPARE(collector->refCount(), 1);
    collector->release(); // the owner lets go
    QVERIFY(deleted);

    // Requests outstanding when the owner lets go keep the collector alive.
    deleted = false;
    // The reverse order: the owner leaves first, taking the count from 2 to 1, and the completion
    // of the outstanding request deletes the collector.
    collector = new CountedCollector(&deleted);
    collector->addRef();
    collector->release();
    QVERIFY(!deleted);
    collector->complete(IoResult());
    QVERIFY(deleted);
}

void tst_IoCollectors::dontCareIsOneSharedObject()
{
    IoDontCare *dontCare = IoDontCare::instance();
    QVERIFY(dontCare);
    QCOMPARE(IoDontCare::instance(), dontCare);
    // Completing the shared object must leave it usable, since other calls may still point to it;
    // hence the second completion and the repeated look at instance().
    dontCare->complete(IoResult(QStringLiteral("ignored")));
    dontCare->complete(IoResult());
    QCOMPARE(IoDontCare::instance(), dontCare);
}

namespace {

// Notes for each finish() the error and whether the call counted as orphaned at that moment. The
// optional hook runs last, so a test can act from inside finish().
struct RecordingCall : IoCall
{
    void finish(const IoResult &result) override
    {
        errors.append(result.error);
        orphans.append(orphaned());
        if (onFinish)
            onFinish();
    }
    QStringList errors;
    QList<bool> orphans;
    std::function<void()> onFinish;
};

// Writes its name into a log shared by several deadlines, which makes the order of expiry visible.
// The log has to outlive them.
struct RecordingDeadline : IoDeadline
{
    RecordingDeadline(QStringList *log, const QString &name)
        : log(log)
        , name(name)
    {
    }
    void expire() override
    {
        log->append(name);
        if (onExpire)
            onExpire();
    }
    QStringList *log;
    QString name;
    std::function<void()> onExpire;
};

} // namespace

// The list counts calls, not collectors: one collector tracked twice takes two places, and each
// complete() frees one.
void tst_IoCollectors::callListFailsWhatIsStillOpen()
{
    IoCallList list;
    RecordingCall answered;
    RecordingCall shared; // two calls in flight on one collector
    RecordingCall late;
    list.track(&answered);
    list.track(&shared);
    list.track(&shared);
    QCOMPARE(list.count(), 3);
    answered.complete(IoResult(QStringLiteral("fine")));
    QCOMPARE(answered.inFlight(), 0);
    QCOMPARE(shared.inFlight(), 2);
    QCOMPARE(list.count(), 2);
    shared.complete(IoResult(QStringLiteral("first")));
    QCOMPARE(list.count(), 1);

    // Finishing a call may bring another (a caller that asks again): failed as well.
    shared.onFinish = [&] { list.track(&late); };
    // One call of shared is still open. Failing it runs the hook, which adds late to the list
    // while failAll() is at work, so the list has to be emptied until nothing is left.
    list.failAll(QStringLiteral("Device removed"));
    QVERIFY(list.isEmpty());
    QCOMPARE(list.count(), 0);
    QCOMPARE(answered.errors, QStringList { "fine" });
    QCOMPARE(answered.orphans, QList<bool> { false });
    QCOMPARE(shared.errors, (QStringList { "first", "Device removed" }));
    // The first call was answered in the normal way, the second was failed by the list; only the
    // latter reports itself orphaned.
    QCOMPARE(shared.orphans, (QList<bool> { false, true }));
    QCOMPARE(shared.inFlight(), 0);
    QCOMPARE(late.errors, QStringList { "Device removed" });

    // Counted again for a new attempt, a call is no orphan any more.
    shared.onFinish = nullptr;
    // The hook was cleared first, because completing shared would otherwise put late on the list
    // again.
    list.track(&shared);
    QVERIFY(!shared.orphaned());
    shared.complete(IoResult());
    QCOMPARE(shared.orphans.last(), false);

    // A collector destroyed while listed leaves the list; a list destroyed first lets its
    // collectors go.
    {
        RecordingCall shortLived;
        list.track(&shortLived);
    }
    QVERIFY(list.isEmpty());
    RecordingCall outliving;
    {
        IoCallList shortLived;
        shortLived.track(&outliving);
    }
    // Destroying a list does not fail its calls. The collector is merely let go, and its later
    // completion is the first and only entry in errors.
    QCOMPARE(outliving.inFlight(), 0);
    outliving.complete(IoResult());
    QCOMPARE(outliving.errors, QStringList { "" });
}

// armedCount() and expireOverdue() are static and work on all armed deadlines together, so a
// deadline left armed would disturb the counts.
void tst_IoCollectors::deadlinesExpireEarliestFirst()
{
    QStringList log;
    RecordingDeadline a(&log, "a");
    RecordingDeadline b(&log, "b");
    RecordingDeadline c(&log, "c");
    a.arm(30);
    b.arm(10);
    c.arm(20);
    QCOMPARE(IoDeadline::armedCount(), 3);
    // At time 15 only b, set to 10, is due. Expiring also disarms it, leaving a at 30 and c at 20.
    IoDeadline::expireOverdue(15);
    QCOMPARE(log, QStringList { "b" });
    QVERIFY(!b.armed());
    QCOMPARE(IoDeadline::armedCount(), 2);

    // Arming an armed deadline moves it and adds no second entry. At 35 then only a is due,
    // although c was once set to 20.
    c.arm(40); // moves behind a
    QCOMPARE(IoDeadline::armedCount(), 2);
    IoDeadline::expireOverdue(35);
    QCOMPARE(log, (QStringList { "b", "a" }));

    // Expiring may disarm another and arm itself again.
    {
        RecordingDeadline d(&log, "d");
        d.arm(50);
        c.onExpire = [&] {
            d.disarm();
            c.arm(100);
        };
        // Both c at 40 and d at 50 are due at 60. c goes first and disarms d, so d is never
        // logged; c's new time of 100 lies beyond 60, so it does not expire again in the same run.
        IoDeadline::expireOverdue(60);
        QCOMPARE(log, (QStringList { "b", "a", "c" }));
        QVERIFY(c.armed());
        QCOMPARE(c.deadline(), 100.0);
        RecordingDeadline e(&log, "e");
        e.arm(70);
    } // e goes while armed
    // Only c remains: d was disarmed and e left the armed deadlines when it was destroyed.
    QCOMPARE(IoDeadline::armedCount(), 1);
    // Needed before the next expiry: c's hook refers to d, which no longer exists.
    c.disarm();
    QCOMPARE(IoDeadline::armedCount(), 0);
    IoDeadline::expireOverdue(1e9);
    QCOMPARE(log.count(), 3);
}

// The variables are changed right after queueing, so the signal has to carry the values of the
// moment of the call. Nothing may be emitted until events are processed.
void tst_IoCollectors::queueFinishEmitsFromTheEventLoop()
{
    Async async;
    QSignalSpy finished(&async, &Async::finished);
    QVariant result = 42;
    QVariant userData = QStringLiteral("tag");
    QString error = QStringLiteral("failed");
    async.queueFinish(result, userData, error);
    result = 0;
    userData.clear();
    error.clear();
    QCOMPARE(finished.count(), 0);

    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0), QVariant(42));
    QCOMPARE(finished.at(0).at(1), QVariant(QStringLiteral("tag")));
    QCOMPARE(finished.at(0).at(2).toString(), QStringLiteral("failed"));
}

// The emission is still pending when the object is deleted, and it has to vanish with it.
void tst_IoCollectors::queueFinishAfterDeletionIsSilent()
{
    auto async = std::make_unique<Async>();
    int finished = 0;
    connect(async.get(), &Async::finished, this, [&finished] { ++finished; });
    async->queueFinish(QVariant(), QVariant(), QString());
    async.reset();
    QCoreApplication::processEvents();
    QCOMPARE(finished, 0);
}

void tst_IoCollectors::asyncIsCreatableFromQml()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport zel.core\n"
                      "Async { property string got; "
                      "onFinished: (result, userData, error) => got = userData + ':' + error }",
                      QUrl());
    // Declared after the engine and so destroyed before it, as an object created by an engine must
    // not outlive it.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *async = qobject_cast<Async *>(object.get());
    QVERIFY(async);
    // Calls by name through the meta-object, which works only if queueFinish is known there, as it
    // must be for use from QML. The handler runs later, so "got" is still empty on return and
    // reads "u:e" once events are processed.
    QMetaObject::invokeMethod(async, "queueFinish", Q_ARG(QVariant, QVariant()),
                              Q_ARG(QVariant, QVariant(QStringLiteral("u"))),
                              Q_ARG(QString, QStringLiteral("e")));
    QCOMPARE(object->property("got").toString(), QString());
    QCoreApplication::processEvents();
    QCOMPARE(object->property("got").toString(), QStringLiteral("u:e"));
}

QTEST_MAIN(tst_IoCollectors)
#include "tst_iocollectors.moc"
