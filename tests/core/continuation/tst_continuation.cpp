/*
 * Checks when a function given to onFinished runs and when it must stay silent. A future that has
 * already finished calls it at once, a later one through the event loop of the context's thread,
 * and a cancelled, failed or empty future, or a missing context, not at all. Tests with a later
 * result finish the promise on a worker thread and then let events run before they judge the
 * outcome.
 */
#include "zel/core/io/continuation.h"

#include <QException>
#include <QPromise>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

class Failure : public QException
{
public:
    // Throwing *this from the override keeps the type Failure when the exception is rethrown.
    void raise() const override { throw *this; }
    Failure *clone() const override { return new Failure(*this); }
};

} // namespace

class tst_Continuation : public QObject
{
    Q_OBJECT

private slots:
    void finishedFutureRunsAtOnce();
    void laterFutureRunsOnTheContextsThread();
    void deadContextSilencesIt();
    void cancelledFailedOrEmptyNeverReachTheFunction();
};

void tst_Continuation::finishedFutureRunsAtOnce()
{
    QObject context;
    QPromise<int> promise;
    promise.start();
    promise.addResult(7);
    promise.finish();
    int seen = 0;
    zel::onFinished(promise.future(), &context, [&](int value) { seen = value; });
    // No event loop has run yet, so the value can only have come from a direct call, and no
    // watcher is left on the context.
    QCOMPARE(seen, 7);
    QVERIFY(context.children().isEmpty());

    QPromise<void> done;
    done.start();
    done.finish();
    bool ran = false;
    zel::onFinished(done.future(), &context, [&] { ran = true; });
    QVERIFY(ran);

    // No context, no call.
    ran = false;
    zel::onFinished(done.future(), static_cast<QObject *>(nullptr), [&] { ran = true; });
    QVERIFY(!ran);
}

void tst_Continuation::laterFutureRunsOnTheContextsThread()
{
    QObject context;
    // QPromise can only be moved, yet the test and the worker both need it, hence the shared
    // pointer.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QThread *ranOn = nullptr;
    QString seen;
    zel::onFinished(promise->future(), &context, [&](const QString &value) {
        seen = value;
        ranOn = QThread::currentThread();
    });
    QVERIFY(seen.isEmpty());
    std::unique_ptr<QThread> worker(QThread::create([promise] {
        promise->addResult(QStringLiteral("from the worker"));
        promise->finish();
    }));
    worker->start();
    // QTRY_COMPARE runs the event loop while it waits, which lets the call reach this thread.
    QTRY_COMPARE(seen, QStringLiteral("from the worker"));
    QCOMPARE(ranOn, QThread::currentThread());
    // A QThread must not be destroyed while it runs, so wait before the unique_ptr lets go.
    worker->wait();
    // The watcher goes away after it has run.
    QTRY_VERIFY(context.children().isEmpty());
}

void tst_Continuation::deadContextSilencesIt()
{
    auto context = std::make_unique<QObject>();
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    bool ran = false;
    zel::onFinished(promise->future(), context.get(), [&](int) { ran = true; });
    // The context goes before there is a result, so the function has nowhere left to run.
    context.reset();
    std::unique_ptr<QThread> worker(QThread::create([promise] {
        promise->addResult(1);
        promise->finish();
    }));
    worker->start();
    worker->wait();
    // Gives a wrongly queued call its chance to run; without this the check below would pass
    // unearned.
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

void tst_Continuation::cancelledFailedOrEmptyNeverReachTheFunction()
{
    QObject context;
    int calls = 0;
    const auto count = [&](int) { ++calls; };

    QPromise<int> cancelledNow;
    cancelledNow.start();
    cancelledNow.future().cancel();
    cancelledNow.finish();
    zel::onFinished(cancelledNow.future(), &context, count);

    QPromise<int> failedNow;
    failedNow.start();
    failedNow.setException(Failure());
    failedNow.finish();
    zel::onFinished(failedNow.future(), &context, count);

    QPromise<int> emptyNow;
    emptyNow.start();
    // Finished without a result: there is no value to pass on, so no call.
    emptyNow.finish();
    zel::onFinished(emptyNow.future(), &context, count);

    auto cancelledLater = std::make_shared<QPromise<int>>();
    cancelledLater->start();
    zel::onFinished(cancelledLater->future(), &context, count);
    auto failedLater = std::make_shared<QPromise<int>>();
    failedLater->start();
    zel::onFinished(failedLater->future(), &context, count);
    // A void future never has a value, so here failure must be told apart from success in another
    // way than by a missing result.
    auto voidFailed = std::make_shared<QPromise<void>>();
    voidFailed->start();
    zel::onFinished(voidFailed->future(), &context, [&] { ++calls; });
    std::unique_ptr<QThread> worker(QThread::create([=] {
        cancelledLater->future().cancel();
        cancelledLater->finish();
        failedLater->setException(Failure());
        failedLater->finish();
        voidFailed->setException(Failure());
        voidFailed->finish();
    }));
    worker->start();
    worker->wait();
    // The watchers must go even though their function was never called; waiting for that also
    // ensures the count is read after the events were handled.
    QTRY_VERIFY(context.children().isEmpty());
    QCOMPARE(calls, 0);
}

QTEST_MAIN(tst_Continuation)
#include "tst_continuation.moc"
