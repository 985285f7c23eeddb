/*
 * Plays the handler of asynchronous procedure calls for programs that make such a call and wait
 * for it. The script creates the event, waits through Probe and returns the event's results; the
 * manager announces the call with runAsyncProcedureCall, where a lambda keeps it. Setting a result
 * and emitting finished() ends the wait, and the program's stopped signal carries the answer back.
 * The call dies with its event, so the lambdas keep it in a QPointer, which turns null instead of
 * dangling.
 */
#include "../eventtestsupport.h"

#include "zel/automation/asyncprocedurecall.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

using namespace zel;
using eventtest::start;
using programtest::Programs;

namespace {

// The script of a program that asks the user interface and returns the answer.
const char *const kAsk = "var e = Thread.createAsyncProcedureCallEvent({'@type': 'popup', 'title': "
                         "'%1'});"
                         "Probe.wait([e]);"
                         "var r = Thread.asyncProcedureCallResults(e);"
                         "Thread.destroyEvent(e);"
                         "return r";

} // namespace

class TestApc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void changeSignalsOnlyOnADifference();
    void answeredCall_data();
    void answeredCall();
    void twoCallsAreIndependent();
    void handlerThatNeverFinishes();
};

void TestApc::changeSignalsOnlyOnADifference()
{
    AsyncProcedureCall call;
    QVERIFY(call.arguments().isNull());
    QVERIFY(call.result().isNull());
    QCOMPARE(call.programHandle(), 0);
    QSignalSpy arguments(&call, &AsyncProcedureCall::argumentsChanged);
    QSignalSpy result(&call, &AsyncProcedureCall::resultChanged);
    const QJsonObject popup { { "@type", "popup" }, { "items", QJsonArray { 1, 2 } } };
    call.setArguments(popup);
    // The same members in another order. QJsonObject compares by content, so this is no change and
    // the count stays at 1.
    call.setArguments(QJsonObject { { "items", QJsonArray { 1, 2 } }, { "@type", "popup" } });
    QCOMPARE(arguments.count(), 1);
    call.setResult(QJsonValue::Null); // already null
    call.setResult(true);
    call.setResult(true);
    // A number is not equal to a bool in JSON, so this is a change: null to true and true to 1
    // make the two signals, the repeated values none.
    call.setResult(1);
    QCOMPARE(result.count(), 2);
}

void TestApc::answeredCall_data()
{
    QTest::addColumn<bool>("setResult");
    QTest::addColumn<int>("finishes");
    QTest::addColumn<QVariant>("answer");
    const QVariant accepted = QVariantMap { { "result", true }, { "v", 3 } };
    QTest::newRow("result") << true << 1 << accepted;
    // A call finished without a result answers with null, which is a valid QVariant holding
    // nullptr and not an empty one.
    QTest::newRow("no result") << false << 1 << QVariant::fromValue(nullptr);
    QTest::newRow("finished twice") << true << 2 << accepted;
}

void TestApc::answeredCall()
{
    QFETCH(bool, setResult);
    QFETCH(int, finishes);
    QFETCH(QVariant, answer);
    Programs programs;
    Program *p = programs.program("P", { QString(kAsk).arg("T") });
    QList<QPointer<AsyncProcedureCall>> calls;
    connect(programs.manager, &ProcessManager::runAsyncProcedureCall, this,
            [&](AsyncProcedureCall *call) { calls.append(call); });
    QSignalSpy stopped(p, &Program::stopped);
    start(p);
    QTRY_COMPARE(calls.size(), 1);
    AsyncProcedureCall *call = calls.first();
    QCOMPARE(call->programHandle(), p->handle());
    QCOMPARE(call->arguments(), QJsonValue(QJsonObject { { "@type", "popup" }, { "title", "T" } }));
    QVERIFY(call->parent() == nullptr);

    if (setResult)
        call->setResult(QJsonObject { { "result", true }, { "v", 3 } });
    // With two rounds, the second finished() goes through the same raw pointer, so the first must
    // not delete the call while it is being emitted.
    for (int i = 0; i < finishes; ++i)
        emit call->finished();
    // wait() counts signals that arrive from here on, so the program must end through the event
    // loop and not inside finished().
    QVERIFY(stopped.wait());
    QCOMPARE(eventtest::Probe::lastResult, int(UserThread::WaitOk));
    const ProgramResult r = stopped.first().first().value<ProgramResult>();
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, answer);
    QVERIFY(calls.first().isNull()); // destroyed with its event
}

void TestApc::twoCallsAreIndependent()
{
    Programs programs;
    Program *a = programs.program("A", { QString(kAsk).arg("a") });
    Program *b = programs.program("B", { QString(kAsk).arg("b") });
    // Both programs have to be under way together, or there would be no two open calls to tell
    // apart.
    a->setConcurrent(true);
    b->setConcurrent(true);
    QHash<QString, QPointer<AsyncProcedureCall>> calls;
    connect(programs.manager, &ProcessManager::runAsyncProcedureCall, this,
            [&](AsyncProcedureCall *call) {
                // The calls may arrive in either order, so they are filed by the title that each
                // script was given.
                calls.insert(call->arguments()["title"].toString(), call);
            });
    QSignalSpy stoppedA(a, &Program::stopped);
    QSignalSpy stoppedB(b, &Program::stopped);
    start(a);
    start(b);
    QTRY_COMPARE(calls.size(), 2);
    QCOMPARE(calls["b"]->programHandle(), b->handle());
    calls["b"]->setResult("for b");
    emit calls["b"]->finished();
    QVERIFY(stoppedB.wait());
    QCOMPARE(stoppedB.first().first().value<ProgramResult>().result, QVariant("for b"));
    // The answer to b must not wake a, whose call is still open and alive.
    QVERIFY(a->running());
    QVERIFY(calls["a"]);
    calls["a"]->setResult("for a");
    emit calls["a"]->finished();
    QVERIFY(stoppedA.wait());
    QCOMPARE(stoppedA.first().first().value<ProgramResult>().result, QVariant("for a"));
}

void TestApc::handlerThatNeverFinishes()
{
    Programs programs;
    Program *p = programs.program("P", { QString(kAsk).arg("x") });
    QPointer<AsyncProcedureCall> call;
    connect(programs.manager, &ProcessManager::runAsyncProcedureCall, this,
            [&](AsyncProcedureCall *c) { call = c; });
    QSignalSpy stopped(p, &Program::stopped);
    UserThread *t = start(p);
    // The call can be announced before the thread has entered its wait. Stopping too early would
    // miss the wait, and lastResult would not be WaitInterrupted.
    QTRY_VERIFY(call && t->waiting());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QVERIFY(p->running());
    p->stop("closed");
    // Checked without waiting: stop() has to end the program and report it before it returns.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(eventtest::Probe::lastResult, int(UserThread::WaitInterrupted));
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception, QString("closed"));
    QVERIFY(call.isNull());
}

QTEST_MAIN(TestApc)
#include "tst_apc.moc"
