/*
 * Runs InficonMicroGC against an HTTP responder on the loopback address and checks how replies
 * turn into readiness, parameter values and errors. State arrives by two paths: a probe reply sets
 * readiness, the active states, READY and RUNNING, while VALVE_POSITION is read and written
 * through its own URL. A test using Rig sets the responder's answer for a path before triggering
 * the request, then waits for the effect, as replies arrive through the event loop. The remaining
 * tests cover the run and abort commands, the script wrapper and the JSON form.
 */
#include "../../core/devicetestsupport.h"

#include "httpresponder/httpresponder.h"

#include "zel/core/script/scriptengine.h"
#include "zel/drivers/inficon/inficonmicrogc.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;

namespace {

const QByteArray ProbePath = "/v1/scm/sessions/system-manager/publicConfiguration";
const QByteArray ValvePath = "/valcoSelector/position";

HttpResponder::Answer answer(int status, const QByteArray &body)
{
    HttpResponder::Answer a;
    a.status = status;
    a.body = body;
    return a;
}

// A Micro GC pointed at the loopback responder.
struct Rig
{
    // Runs after the members are constructed, so the responder's port is already known.
    Rig() { gc.setHost(QStringLiteral("127.0.0.1:%1").arg(http.port())); }

    // Sends one probe, as the probe timer does; the caller waits for what its answer changes.
    void probe(const QByteArray &body, int status = 200)
    {
        http.answer(ProbePath, answer(status, body));
        // The slot is invoked by name and runs before this call returns, but its reply is handled
        // later, so nothing has changed yet on return.
        QMetaObject::invokeMethod(&gc, "probeHandler", Qt::DirectConnection);
    }

    // Reads or writes the valve position straight through the device and returns the error.
    QString read(Parameter *param)
    {
        dtest::RecordingCollector collector;
        gc.readRaw(param, &collector, {});
        if (!QTest::qWaitFor([&] { return !collector.errors.isEmpty(); }))
            return QStringLiteral("no completion");
        return collector.errors.first();
    }
    QString write(Parameter *param, const QVariant &raw)
    {
        dtest::RecordingCollector collector;
        gc.writeRaw(param, raw, &collector, {});
        if (!QTest::qWaitFor([&] { return !collector.errors.isEmpty(); }))
            return QStringLiteral("no completion");
        return collector.errors.first();
    }

    Parameter *valve() { return gc.parm(QStringLiteral("VALVE_POSITION")); }
    Parameter *readyParam() { return gc.parm(QStringLiteral("READY")); }
    Parameter *running() { return gc.parm(QStringLiteral("RUNNING")); }

    // The responder and the fixture are declared before the device, so they outlive it when the
    // rig is destroyed.
    HttpResponder http;
    dtest::Fixture fx;
    InficonMicroGC gc { nullptr, &fx.context };
};

} // namespace

class tst_InficonMicroGC : public QObject
{
    Q_OBJECT

private slots:
    void asBuilt()
    {
        dtest::Fixture fx;
        InficonMicroGC gc(nullptr, &fx.context);
        QCOMPARE(gc.parmKeys(), QStringList({ "READY", "RUNNING", "VALVE_POSITION" }));
        // The ids do not follow the key order: VALVE_POSITION is last in the list but has id 1, so
        // an id must not be used as a list index.
        QCOMPARE(gc.parm(QStringLiteral("READY"))->paramId(), 0);
        QCOMPARE(gc.parm(QStringLiteral("VALVE_POSITION"))->paramId(), 1);
        QCOMPARE(gc.parm(QStringLiteral("RUNNING"))->paramId(), 2);
        // Parameter names are case-sensitive.
        QVERIFY(!gc.parm(QStringLiteral("valve_position")));
        for (const char *name : { "READY", "RUNNING" }) {
            Parameter *p = gc.parm(QString::fromLatin1(name));
            // These two get their values from the probe, so polling them would serve no purpose.
            QVERIFY(!p->polled());
            QVERIFY(!p->writable());
        }
        Parameter *valve = gc.parm(QStringLiteral("VALVE_POSITION"));
        QVERIFY(valve->polled());
        QVERIFY(valve->writable());
        QVERIFY(!valve->polledOnce());
        QVERIFY(!gc.ready());
        QCOMPARE(gc.autoPoller()->interval(), 2000);
    }

    void probeSetsStatesAndReadiness()
    {
        Rig rig;
        QSignalSpy readiness(&rig.gc, &Device::readyChanged);
        rig.probe(R"(["public:ready"])");
        QTRY_VERIFY(rig.gc.ready());
        // The reference points into the responder's list, so it is used up before the next probe
        // adds a request.
        const HttpResponder::Request &request = rig.http.requests.last();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, ProbePath);
        QCOMPARE(rig.readyParam()->value(), QVariant(true));
        QCOMPARE(rig.running()->value(), QVariant(false));
        QCOMPARE(rig.gc.activeStates(), QStringList({ "public:ready" }));
        QVERIFY(rig.gc.ready());
        QCOMPARE(readiness.size(), 1);

        // Both values change on this reply while readiness does not, so the wait is on RUNNING and
        // the signal count must stay at 1.
        rig.probe(R"(["public:method-running", "public:ready"])");
        QTRY_COMPARE(rig.running()->value(), QVariant(true));
        QCOMPARE(readiness.size(), 1); // still ready: no second signal

        // An answer that is not a list: the instrument answered, so it stays ready, in no state.
        rig.probe(R"({"state": "public:ready"})");
        QTRY_COMPARE(rig.readyParam()->value(), QVariant(false));
        QCOMPARE(rig.running()->value(), QVariant(false));
        QCOMPARE(rig.gc.activeStates(), QStringList());
        QVERIFY(rig.gc.ready());

        // Elements that are not texts count as empty ones; the match is case-sensitive.
        rig.probe(R"([1, "PUBLIC:READY", "public:ready"])");
        // The number 1 becomes an empty text and keeps its place in the list; the upper-case entry
        // is listed but does not count as ready, so READY comes from the last element.
        QTRY_COMPARE(rig.gc.activeStates(), QStringList({ "", "PUBLIC:READY", "public:ready" }));
        QCOMPARE(rig.readyParam()->value(), QVariant(true));
    }

    // Covers the two ways a probe can fail: an HTTP error status, and a connection dropped before
    // a usable reply.
    void failedProbeClearsReadinessOnly_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reset");
        QTest::newRow("server error") << 500 << false;
        QTest::newRow("connection dropped") << 200 << true;
    }
    void failedProbeClearsReadinessOnly()
    {
        QFETCH(int, status);
        QFETCH(bool, reset);
        Rig rig;
        rig.probe(R"(["public:ready", "public:method-running"])");
        QTRY_VERIFY(rig.gc.ready());
        // Attached after the device became ready, so it counts 1 for the loss of readiness and 2
        // once the device is back.
        QSignalSpy readiness(&rig.gc, &Device::readyChanged);
        // The body is a valid empty list, which would clear the states if it were evaluated; with
        // status 500 it must be ignored.
        HttpResponder::Answer failing = answer(status, "[]");
        failing.reset = reset;
        rig.http.answer(ProbePath, failing);
        QMetaObject::invokeMethod(&rig.gc, "probeHandler", Qt::DirectConnection);
        QTRY_COMPARE(readiness.size(), 1);
        QVERIFY(!rig.gc.ready());
        // What the instrument said last stays.
        QCOMPARE(rig.readyParam()->value(), QVariant(true));
        QCOMPARE(rig.running()->value(), QVariant(true));
        QCOMPARE(rig.gc.activeStates().size(), 2);

        // One successful probe is enough to recover; no other call is needed in between.
        rig.probe(R"(["public:ready"])");
        QTRY_VERIFY(rig.gc.ready());
        QCOMPARE(readiness.size(), 2);
    }

    void probeThatNeverAnswersTimesOut()
    {
        Rig rig;
        rig.probe(R"(["public:ready"])");
        QTRY_VERIFY(rig.gc.ready());
        HttpResponder::Answer silent;
        silent.silent = true;
        rig.http.answer(ProbePath, silent);
        // Attached before the probe, as the signal to wait for is the one that announces the loss
        // of readiness.
        QSignalSpy readiness(&rig.gc, &Device::readyChanged);
        QMetaObject::invokeMethod(&rig.gc, "probeHandler", Qt::DirectConnection);
        // The transfer time-out is one second.
        QVERIFY(readiness.wait(5000));
        QVERIFY(!rig.gc.ready());
    }

    void emptyHostNeverBecomesReady()
    {
        Rig rig;
        rig.gc.setHost(QString());
        QSignalSpy readiness(&rig.gc, &Device::readyChanged);
        QMetaObject::invokeMethod(&rig.gc, "probeHandler", Qt::DirectConnection);
        // Even without a host a read must complete, with an error, so that a caller waiting on its
        // collector is not left hanging.
        QCOMPARE(rig.read(rig.valve()).isEmpty(), false);
        dtest::settle();
        QVERIFY(!rig.gc.ready());
        QCOMPARE(readiness.size(), 0);
        // Neither the probe nor the read reached the responder.
        QVERIFY(rig.http.requests.isEmpty());
    }

    void valveRead_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QVariant>("raw");
        QTest::addColumn<QString>("error"); // a prefix; empty for success
        QTest::newRow("position") << 200 << QByteArray("12") << QVariant(12) << QString();
        // Whitespace around the number is tolerated, here the line end a server may append.
        QTest::newRow("with line end") << 200 << QByteArray("3\n") << QVariant(3) << QString();
        QTest::newRow("not a number")
                << 200 << QByteArray("open") << QVariant()
                << QStringLiteral("Can't read VALVE_POSITION: not a position: open");
        // An empty body is an error, not position 0.
        QTest::newRow("empty") << 200 << QByteArray() << QVariant()
                               << QStringLiteral("Can't read VALVE_POSITION");
        // The body holds a valid number, but the status decides: an error reply must not deliver a
        // value.
        QTest::newRow("server error") << 500 << QByteArray("12") << QVariant()
                                      << QStringLiteral("Error transferring");
    }
    void valveRead()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QVariant, raw);
        QFETCH(QString, error);
        Rig rig;
        // Gives the parameter an old value first, so a failed read is seen to replace it with an
        // invalid one and not to leave 99 standing.
        rig.valve()->setRaw(99);
        rig.http.answer(ValvePath, answer(status, body));
        const QString result = rig.read(rig.valve());
        // Errors are compared by their beginning, since the rest may depend on the network layer's
        // wording.
        QVERIFY2(error.isEmpty() ? result.isEmpty() : result.startsWith(error),
                 qPrintable(result));
        QCOMPARE(rig.valve()->raw(), raw);
        QCOMPARE(rig.http.requests.last().method, QByteArray("GET"));
        QCOMPARE(rig.http.requests.last().path, ValvePath);
    }

    void oversizedReplyIsCutOff()
    {
        Rig rig;
        HttpResponder::Answer huge;
        // One byte above the limit is the smallest reply that must be refused.
        huge.hugeBody = InficonMicroGC::MaxReplySize + 1;
        rig.http.answer(ValvePath, huge);
        const QString result = rig.read(rig.valve());
        QVERIFY2(result.startsWith(QLatin1String("Can't read VALVE_POSITION: reply larger than")),
                 qPrintable(result));
        QVERIFY(!rig.valve()->raw().isValid());
    }

    // The position is sent as plain decimal text in a PUT to the same path the read uses.
    void valveWrite()
    {
        Rig rig;
        // No answer was set for this path; the responder's default reply counts as success.
        QCOMPARE(rig.write(rig.valve(), 3), QString());
        const HttpResponder::Request &request = rig.http.requests.last();
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.path, ValvePath);
        QCOMPARE(request.body, QByteArray("3"));

        rig.http.answer(ValvePath, answer(503, ""));
        QVERIFY(!rig.write(rig.valve(), 4).isEmpty());
    }

    // READY and RUNNING are refused in the device itself for direct reads and writes, and the
    // refusal still completes the call with an error text.
    void statesAreReadOnly()
    {
        Rig rig;
        QCOMPARE(rig.read(rig.readyParam()), QStringLiteral("Can't read READY"));
        QCOMPARE(rig.write(rig.running(), true), QStringLiteral("Can't write RUNNING"));
        QVERIFY(rig.http.requests.isEmpty());
    }

    // Here the value comes in through the auto poller, not through a direct readRaw() as in
    // Rig::read().
    void readyDevicePollsTheValve()
    {
        Rig rig;
        rig.valve()->setName(QStringLiteral("GC_VALVE"));
        rig.http.answer(ValvePath, answer(200, "7"));
        rig.probe(R"(["public:ready"])");
        QTRY_VERIFY(rig.gc.ready());
        rig.valve()->poll();
        // The poller is ticked by the test, so the result does not hang on its default interval of
        // 2000 ms.
        dtest::tick(*rig.gc.autoPoller());
        QTRY_COMPARE(rig.valve()->raw(), QVariant(7));
    }

    void runAndAbortLogTheirOutcome()
    {
        Rig rig;
        // run() returns no result, so its outcome shows in the request that arrives and, on
        // failure, in the log.
        rig.gc.run();
        QTRY_COMPARE(rig.http.requests.size(), 1);
        QCOMPARE(rig.http.requests.last().method, QByteArray("POST"));
        QCOMPARE(rig.http.requests.last().path,
                 QByteArray("/v1/scm/sessions/system-manager!cmd.run"));

        // When the error body carries a message, that text is logged in place of the generic
        // network error.
        rig.http.answer("/v1/scm/sessions/system-manager!cmd.run",
                        answer(409, R"({"message": "method not loaded"})"));
        // Must be announced before run(), because the warning is logged while the reply is
        // handled.
        QTest::ignoreMessage(QtWarningMsg, "[microgc] error: method not loaded");
        rig.gc.run();
        QTRY_COMPARE(rig.http.requests.size(), 2);
        // The request count rises before the device has handled the reply; settling lets the
        // warning appear before the next step sets a new answer and expectation.
        dtest::settle();

        // Without a message the reply's own error text is logged.
        rig.http.answer("/v1/scm/sessions/system-manager!cmd.run", answer(500, "{}"));
        // The exact wording belongs to the network layer, so the pattern asks for the prefix and
        // some text after it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[microgc\\] error: .+")));
        rig.gc.run();
        QTRY_COMPARE(rig.http.requests.size(), 3);
        dtest::settle();

        rig.gc.abort();
        QTRY_COMPARE(rig.http.requests.size(), 4);
        QCOMPARE(rig.http.requests.last().path,
                 QByteArray("/v1/scm/sessions/system-manager!cmd.abort"));
        dtest::settle();
    }

    // A script can hold a wrapper longer than the device lives, so its methods must do nothing
    // once the device is gone.
    void scriptWrapperOutlivesTheDevice()
    {
        dtest::Fixture fx;
        auto gc = std::make_unique<InficonMicroGC>(nullptr, &fx.context);
        HttpResponder http;
        gc->setHost(QStringLiteral("127.0.0.1:%1").arg(http.port()));
        const SInficonMicroGC wrapper(gc.get());
        QCOMPARE(gc->scriptType(), QMetaType::fromType<SInficonMicroGC>());
        // The call is made on a copy of the wrapper, which must refer to the same device as the
        // one it was copied from.
        SInficonMicroGC(wrapper).abort();
        // Waits until the request has arrived before the device is destroyed, since the final
        // count of 1 depends on it.
        QTRY_COMPARE(http.requests.size(), 1);
        gc.reset();
        // Neither call may crash or send anything; the count after settling is still the 1 from
        // before.
        SInficonMicroGC(wrapper).run();
        SInficonMicroGC(wrapper).abort();
        dtest::settle();
        QCOMPARE(http.requests.size(), 1);
    }

    void jsonKeepsHostAndPoller()
    {
        dtest::Fixture fx;
        InficonMicroGC gc(nullptr, &fx.context);
        gc.setObjectName(QStringLiteral("gc"));
        gc.setHost(QStringLiteral("gc.lab.local"));
        // Differs from the default of 2000, so finding 750 in the copy proves that it was read and
        // not just constructed.
        gc.autoPoller()->setInterval(750);
        JsonContext writer(&fx.factories);
        const QJsonObject json = writer.toJson(&gc).toObject();
        QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::InficonMicroGC"));
        QCOMPARE(json.value("host").toString(), QStringLiteral("gc.lab.local"));
        QVERIFY(json.value("autoPoller").isObject());

        InficonMicroGC copy(nullptr, &fx.context);
        QSignalSpy hostChanges(&copy, &InficonMicroGC::hostChanged);
        JsonContext reader(&fx.factories);
        // Reads into an existing device instead of constructing one, which lets the spy see that
        // the host is set exactly once.
        reader.fromJson(&copy, json);
        QCOMPARE(copy.host(), QStringLiteral("gc.lab.local"));
        QCOMPARE(hostChanges.size(), 1);
        QCOMPARE(copy.autoPoller()->interval(), 750);
    }
};

QTEST_GUILESS_MAIN(tst_InficonMicroGC)
#include "tst_inficonmicrogc.moc"
