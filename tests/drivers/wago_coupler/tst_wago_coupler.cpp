/*
 * Exercises the WagoFieldbus driver over TCP against a scripted Modbus peer, with a
 * WagoCouplerModel supplying the coupler's registers, its watchdog and its module list. One peer
 * is shared by the whole run, while the model is rebuilt before each test or data row and a test
 * builds its own node. A typical test adds clamps, connects by setting the port, provokes a
 * start-up, a scan or a failure, then checks the peer's request log, the captured log lines and
 * the clamp list. Watchdog tests swap real time for the peer's manual clock and fire the trigger
 * timer by hand, which works only after holdTriggerTimer has stopped it.
 */
#include "../wagotestsupport.h"

#include "zel/serialize/jsoncontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest/QtTest>

using namespace zel;
using wtest::LogCapture;
using wtest::ModbusPeer;
using wtest::WagoCouplerModel;

namespace {

// The classes and channel counts of a clamp list: "AI4 DI8 F".
QString describe(const ObjectListModel *clamps)
{
    // The class name may carry a namespace, so only its ending is compared. An I/O module matching
    // none of the first three endings counts as AO, and a clamp that is no I/O module is either
    // PWM or F. An empty list gives an empty string.
    QStringList parts;
    for (QObject *o : clamps->objects()) {
        const QString name = QString::fromLatin1(o->metaObject()->className());
        if (auto *m = qobject_cast<WagoFieldbusIOModule *>(o)) {
            const QString kind = name.endsWith("DigitalInput")    ? "DI"
                    : name.endsWith("DigitalOutput")              ? "DO"
                    : name.endsWith("AnalogInput")                ? "AI"
                                                                  : "AO";
            parts.append(kind + QString::number(m->channels()));
        } else {
            parts.append(name.endsWith("PWM") ? "PWM" : "F");
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Inverse of describe for a single word: "DI4" becomes a four-channel digital input. The clamp is
// added to the node unnamed, so the order of calls sets the order of the list that describe later
// prints.
WagoFieldbusClamp *makeClamp(wtest::Node &node, const QString &kind)
{
    // F and PWM carry no channel count, so they are settled before the digits after the second
    // character are read.
    if (kind == "F")
        return node.add<WagoFieldbusFrequency>("");
    if (kind == "PWM")
        return node.add<WagoFieldbusPWM>("");
    const int channels = kind.mid(2).toInt();
    if (kind.startsWith("DI"))
        return node.add<WagoFieldbusDigitalInput>("", channels);
    if (kind.startsWith("DO"))
        return node.add<WagoFieldbusDigitalOutput>("", channels);
    if (kind.startsWith("AI"))
        return node.add<WagoFieldbusAnalogInput>("", channels);
    // Whatever matched nothing above ends up here, so a mistyped kind yields an analog output and
    // not an error.
    return node.add<WagoFieldbusAnalogOutput>("", channels);
}

// The coupler's trigger timer, its only direct QTimer child.
QTimer *triggerTimerOf(WagoFieldbus &coupler)
{
    const auto timers = coupler.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    // With no such timer, or more than one, the answer is null instead of a guess;
    // holdTriggerTimer then reports failure.
    return timers.size() == 1 ? timers.first() : nullptr;
}

// Takes the trigger timer off the wall clock: it must run with the trigger period; from then on
// the test ends each period itself (passTriggerPeriod).
bool holdTriggerTimer(WagoFieldbus &coupler)
{
    // Checks before stopping: a timer that is missing, idle, single-shot or set to another
    // interval returns false and is left as it was, so a test cannot go on with a cadence the
    // driver does not really have.
    QTimer *timer = triggerTimerOf(coupler);
    if (!timer || !timer->isActive() || timer->isSingleShot()
        || timer->interval() != WagoFieldbus::TriggerIntervalMs)
        return false;
    timer->stop();
    return true;
}

// Nothing of the coupler's is on its way: no call, and no request queued or unanswered on its
// client (a trigger still unanswered would swallow the next one).
bool couplerIdle(wtest::Node &node)
{
    const ModbusTcpClient *client = node.coupler.modbusTcpClient();
    return node.coupler.callsInFlight() == 0 && client->inflightQueue().count() == 0
            && client->waitQueue().count() == 0 && client->idleQueue().count() == 0;
}

// One trigger period passes: the peer's clock moves on by it and the timer fires now, once the
// coupler is idle; true when the trigger reached the peer.
bool passTriggerPeriod(ModbusPeer &peer, wtest::Node &node)
{
    // The answer to the previous trigger may still be under way, as this function returns once the
    // request has arrived. Waiting for idle first keeps two triggers from overlapping.
    if (!QTest::qWaitFor([&node] { return couplerIdle(node); }, 10000))
        return false;
    const int before = peer.requestCount();
    // The clock moves before the timer fires, so the peer stamps the trigger with the new time and
    // the watchdog sees a full period since the last one.
    peer.advanceClock(WagoFieldbus::TriggerIntervalMs);
    // Emits the stopped timer's own signal by name, so the driver's real connection runs, not a
    // shortcut into its slot. The pointer is not checked here: holdTriggerTimer must have
    // succeeded before.
    QMetaObject::invokeMethod(triggerTimerOf(node.coupler), "timeout");
    return QTest::qWaitFor([&] { return peer.requestCount() > before; }, 10000);
}

} // namespace

// Qt Test runs initTestCase once, then init and cleanup around each test function and each data
// row. The peer is declared before the model that refers to it, so it is destroyed after it.
class tst_WagoCoupler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpOrderAndCadence();
    void startUpGoesOnThroughExceptions();
    void disconnectDuringStartUp();
    void readyTransitions();
    void counterWraps();
    void expiryAfterDisconnect();
    void scanNeedsAConnection();
    void verify_data();
    void verify();
    void autoConfig_data();
    void autoConfig();
    void scanMapsModules();
    void failedScanChangesNothing();
    void couplerParameters();
    void couplerParametersAreRead();
    void removedWhileReadsWait();
    void json();

private:
    void useModules(const QList<quint16> &modules);

    ModbusPeer m_peer;
    std::unique_ptr<WagoCouplerModel> m_model;
};

void tst_WagoCoupler::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

// Gives the peer a coupler 352 with these module words in place of the current one. Rows of verify
// and autoConfig call it again after init, before their node connects.
void tst_WagoCoupler::useModules(const QList<quint16> &modules)
{
    // Dropped first because make_unique would otherwise build the new model while the old one
    // still sits on the same peer.
    m_model.reset();
    m_model = std::make_unique<WagoCouplerModel>(m_peer, 352, modules,
                                                 WagoCouplerModel::sizesOf(modules, 8));
    // Tests count requests from zero, so whatever an earlier test left in the log has to go.
    m_peer.clearRequests();
}

void tst_WagoCoupler::init()
{
    // The default rack: a digital input with 4 channels, an analog input with 4 channels and a
    // counter, written "DI4 AI4 F" in the tables below. In the digital words used here the second
    // hex digit is the channel count and the last one tells input (1) from output (2).
    useModules({ 0x8401, 453, 404 });
}

void tst_WagoCoupler::cleanup()
{
    // Runs after failed tests too, so a manual clock or a forced exception does not leak into the
    // next one through the shared peer.
    m_peer.useManualClock(false);
    m_peer.setException(0);
    m_model.reset();
}

// Each connect: sizes, the coupler's number, the watchdog state, stop, time, mode, then one
// trigger every 750 ms with a new value, and the watchdog never runs out. The periods pass on
// the peer's manual clock, ended by the test.
void tst_WagoCoupler::startUpOrderAndCadence()
{
    LogCapture log;
    // Set before the node exists, so that every request of the connection is stamped by the manual
    // clock.
    m_peer.useManualClock(true);
    wtest::Node node(m_peer);
    // A known start value makes the triggers predictable: 1000 for the one that ends the start-up,
    // then 1001 to 1003.
    node.coupler.setWatchdogCounter(1000);
    QSignalSpy ready(&node.coupler, &Device::readyChanged);
    // Setting the port starts the connection, so the counter and the spy must be in place by now.
    node.connection.setPort(m_peer.port());
    // Seven requests are the six start-up steps plus the first trigger.
    QTRY_VERIFY_WITH_TIMEOUT(ready.size() == 1 && m_peer.requestCount() >= 7, 10000);
    // Stopped before the exact count is taken, since a period of real time would otherwise add an
    // eighth request.
    QVERIFY(holdTriggerTimer(node.coupler));
    QCOMPARE(m_peer.requestCount(), 7);
    for (int i = 0; i < 3; ++i)
        QVERIFY(passTriggerPeriod(m_peer, node));
    // The last period returned on arrival of its request; its answer still has to come in before
    // the totals are final.
    QVERIFY(QTest::qWaitFor([&node] { return couplerIdle(node); }, 10000));
    QCOMPARE(m_peer.requestCount(), 10);
    QCOMPARE(ready.size(), 1);
    QCOMPARE(node.coupler.headStationVersion(), 352);
    const QList<ModbusPeer::Request> requests = m_peer.requests();
    const QStringList entries = itest::requestLog(m_peer).mid(0, 10);
    // Entries read function@address+count for reads and function@address=value for writes.
    // "4@4130+4" reads four input registers from 4130, and "16@4099=1000" writes 1000 to holding
    // register 4099.
    QCOMPARE(entries,
             (QStringList { "4@4130+4", "4@8240+1", "3@4102+1", "16@4104=21930", "16@4096=20",
                            "16@4106=1", "16@4099=1000", "16@4099=1001", "16@4099=1002",
                            "16@4099=1003" }));
    // Index 6 is the first trigger, so the gaps measured are those between triggers 1000 to 1003.
    // Each must stay under 2000 ms, the watchdog's time: the 20 written to 4096 counts units of
    // 100 ms.
    for (int i = 7; i < 10; ++i) {
        const qint64 gap = requests[i].atMs - requests[i - 1].atMs;
        QVERIFY2(gap >= 650 && gap < 2000, qPrintable(QString::number(gap)));
    }
    QCOMPARE(m_model->watchdogState(), 1);
    QCOMPARE(m_model->expiries(), 0);
    QVERIFY(log.lines.contains("[fieldbus] Connected: Yes"));
    QVERIFY(log.lines.contains("[fieldbus] Watchdog was Disabled"));
    QCOMPARE(log.starting("[fieldbus] WAGO 750-352 is ready").size(), 1);
    QCOMPARE(log.starting("[fieldbus] I/O Error").size(), 0);
}

void tst_WagoCoupler::startUpGoesOnThroughExceptions()
{
    LogCapture log;
    // From here the peer answers each request with a Modbus exception. The link stays up, so a
    // step fails by its answer and not by a disconnect.
    m_peer.setException(2);
    wtest::Node node(m_peer);
    node.connection.setPort(m_peer.port());
    QTRY_VERIFY_WITH_TIMEOUT(itest::requestLog(m_peer).size() >= 7, 10000);
    // Only six entries are compared: the seventh is the trigger, whose counter value this test
    // does not set.
    QCOMPARE(itest::requestLog(m_peer).mid(0, 6),
             (QStringList { "4@4130+4", "4@8240+1", "3@4102+1", "16@4104=21930", "16@4096=20",
                            "16@4106=1" }));
    // Further triggers keep failing while the test looks on, so the number of errors is a lower
    // bound. At least seven are needed for the indexing below.
    QTRY_COMPARE(log.starting("[fieldbus] I/O Error").size() >= 7, true);
    const QStringList errors = log.starting("[fieldbus] I/O Error");
    const QStringList steps { "READ_OUTPUT_WORDS_HANDLER", "READ_HEAD_STATION_HANDLER",
                              "WD_RUNNING_HANDLER",        "WD_STOP_HANDLER",
                              "WD_SET_TIME_HANDLER",       "WD_SET_ALTERNATIVE_HANDLER",
                              "WD_PAT_HANDLER" };
    // One error per step, in order, shows that a failed step still hands over to the next one,
    // down to the trigger.
    for (int i = 0; i < steps.size(); ++i)
        QVERIFY2(errors[i].endsWith("State: " + steps[i]), qPrintable(errors[i]));
    QVERIFY(!node.coupler.ready());
    // The state and the number come from reads that failed, so no state is logged and the version
    // stays 0.
    QCOMPARE(log.starting("[fieldbus] Watchdog was").size(), 0);
    QCOMPARE(node.coupler.headStationVersion(), 0);

    // The next trigger that gets through makes it ready.
    m_peer.setException(0);
    QTRY_VERIFY_WITH_TIMEOUT(node.coupler.ready(), 5000);
    // Only the trigger is repeated, not the start-up reads. The number is therefore still 0 and
    // the ready line says 750-0.
    QCOMPARE(log.starting("[fieldbus] WAGO 750-0 is ready").size(), 1);
}

// The link drops at the first request: the rest of that sequence fails without a trigger, and
// the reconnect runs it again to a ready coupler.
void tst_WagoCoupler::disconnectDuringStartUp()
{
    // Armed before the port is set, so that it hits the very first request of the first
    // connection.
    m_peer.setCloseOnNextRequest(true);
    wtest::Node node(m_peer);
    LogCapture log;
    QSignalSpy ready(&node.coupler, &Device::readyChanged);
    node.connection.setPort(m_peer.port());
    QTRY_VERIFY_WITH_TIMEOUT(node.coupler.ready(), 10000);
    QCOMPARE(ready.size(), 1);
    QCOMPARE(m_peer.connectionCount() >= 2, true);
    QCOMPARE(log.starting("[fieldbus] Connected: No").size(), 1);
    QVERIFY(log.starting("[fieldbus] I/O Error").size() >= 1);
    const QStringList entries = itest::requestLog(m_peer);
    // The same read twice: once on the connection that dropped, once as the opening of the new
    // sequence. Any other step between them would mean the first sequence had gone on sending.
    QCOMPARE(entries.mid(0, 2), (QStringList { "4@4130+4", "4@4130+4" }));
    QCOMPARE(m_model->expiries(), 0);
}

void tst_WagoCoupler::readyTransitions()
{
    LogCapture log;
    wtest::Node node(m_peer);
    auto *counter = node.add<WagoFieldbusFrequency>("F");
    node.coupler.configure();
    QVERIFY(node.connect());
    // Both spies start after the connection, so the first change they count is the loss of
    // readiness, not its gain.
    QSignalSpy ready(&node.coupler, &Device::readyChanged);
    QSignalSpy clampReady(counter, &Device::readyChanged);

    // Several failed triggers in a row (the timer's and ours): one transition.
    m_peer.setException(4);
    for (int i = 1; i <= 3; ++i) {
        QMetaObject::invokeMethod(&node.coupler, "watchdog");
        // Errors from the timer's own triggers count as well, hence "at least i" and not an exact
        // number.
        QTRY_VERIFY_WITH_TIMEOUT(log.starting("[fieldbus] I/O Error").size() >= i, 5000);
    }
    QCOMPARE(ready.size(), 1);
    // The clamp follows its coupler: one change for the loss, and a second below for the recovery.
    QCOMPARE(clampReady.size(), 1);
    QVERIFY(!counter->ready());

    m_peer.setException(0);
    QTRY_VERIFY_WITH_TIMEOUT(node.coupler.ready(), 5000);
    QCOMPARE(ready.size(), 2);
    QCOMPARE(clampReady.size(), 2);
    // Two lines because the log capture began before the connection: one from connecting, one from
    // the recovery.
    QCOMPARE(log.starting("[fieldbus] WAGO 750-352 is ready").size(), 2);

    // Changing the port takes the link away from the peer. Readiness is lost for the third time
    // overall, now by a disconnect and not by an exception.
    node.connection.setPort(1);
    QTRY_VERIFY(!node.coupler.ready());
    QCOMPARE(ready.size(), 3);
    QVERIFY(log.lines.contains("[fieldbus] Connected: No"));
}

void tst_WagoCoupler::counterWraps()
{
    wtest::Node node(m_peer);
    QVERIFY(node.connect());
    // The last value before the wrap. The three triggers then carry 65535, 0 and 1.
    node.coupler.setWatchdogCounter(65535);
    for (int i = 0; i < 3; ++i) {
        const quint16 expected = node.coupler.watchdogCounter();
        // The expected sum is calculated as int, 65536 in the first round, and the cast below
        // brings it back to 0 as the 16-bit counter does.
        QMetaObject::invokeMethod(&node.coupler, "watchdog");
        // A trigger issued by the timer meanwhile is as good as ours.
        QTRY_COMPARE(node.coupler.watchdogCounter(), quint16(expected + 1));
        QTRY_VERIFY(m_peer.value(ModbusPeer::HoldingRegisters, 0x1003) == expected);
    }
    QStringList triggers = itest::requestLog(m_peer);
    // Keeps only the writes to register 4099, which is 0x1003, the one polled above.
    triggers.removeIf([](const QString &e) { return !e.startsWith("16@4099="); });
    QCOMPARE(triggers.mid(0, 3), (QStringList { "16@4099=65535", "16@4099=0", "16@4099=1" }));
}

// Connected, the coupler keeps the watchdog from running out; once the link is gone it runs
// out and the coupler clears the outputs. Time passes on the peer's manual clock.
void tst_WagoCoupler::expiryAfterDisconnect()
{
    // With the clock under manual control the watchdog can run out only where the test moves time,
    // however slow the machine is.
    m_peer.useManualClock(true);
    wtest::Node node(m_peer);
    node.add<WagoFieldbusAnalogInput>("AI", 4);
    auto *counter = node.add<WagoFieldbusFrequency>("F");
    QVERIFY(node.connect());
    counter->do1()->setRaw(true);
    QCOMPARE(itest::writeNow(counter, counter->do1(), true), QString());
    // The output must be set at the peer first, or the clearing checked below would prove nothing.
    // It shows as bit 2, value 4, in holding register 512.
    QCOMPARE(m_peer.value(ModbusPeer::HoldingRegisters, 512), std::optional<quint16>(4));
    QCOMPARE(m_model->watchdogState(), 1);

    // Four trigger periods, longer together than the watchdog's time.
    QVERIFY(holdTriggerTimer(node.coupler));
    // Four periods of 750 ms make 3000 ms against a watchdog time of 2000 ms, so the state stays
    // at 1 only if the triggers really restart it.
    for (int i = 0; i < 4; ++i) {
        QVERIFY(passTriggerPeriod(m_peer, node));
        QCOMPARE(m_model->watchdogState(), 1);
    }
    QCOMPARE(m_model->expiries(), 0);

    node.connection.setPort(1);
    QTRY_VERIFY(!node.coupler.ready());
    const int triggersBefore = m_peer.requestCount();
    // Still running although the link is gone, because the manual clock has not moved since the
    // last period.
    QCOMPARE(m_model->watchdogState(), 1);
    // One millisecond past the time: 100 * 20 + 1 = 2001 ms.
    m_peer.advanceClock(100 * WagoFieldbus::WatchdogTime + 1);
    QCOMPARE(m_model->watchdogState(), 2);
    QCOMPARE(m_model->expiries(), 1);
    QCOMPARE(m_peer.value(ModbusPeer::HoldingRegisters, 512), std::optional<quint16>(0));
    // An unchanged count shows that register 512 was cleared by the watchdog on the coupler's
    // side, not by a late write from the driver.
    QCOMPARE(m_peer.requestCount(), triggersBefore);
    QVERIFY(m_model->longestTriggerGapMs() < 2000);
}

void tst_WagoCoupler::scanNeedsAConnection()
{
    // No port is set, so this node never connects. Both calls must refuse at once, which is why
    // the log is compared without waiting, and must send nothing.
    wtest::Node node(m_peer);
    LogCapture log;
    node.coupler.verifyConfig();
    node.coupler.autoConfig();
    QCOMPARE(log.lines,
             (QStringList { "[fieldbus] Error: Not connected", "[fieldbus] Error: Not connected" }));
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_WagoCoupler::verify_data()
{
    // Each row holds the words the peer reports, the clamps configured beforehand and the result
    // lines expected, in any order as verify sorts them.
    QTest::addColumn<QList<quint16>>("modules");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("identical") << QList<quint16> { 0x8401, 453, 404 } << "DI4 AI4 F"
                               << QStringList { "[fieldbus] Configuration OK" };
    QTest::newRow("no modules") << QList<quint16> {} << "DI4"
                                << QStringList { "[fieldbus] Configuration OK" };
    // Clamps beyond the modules found are no error; a module without a clamp is one, as the next
    // row shows with two errors for 453 and 404.
    QTest::newRow("surplus configured") << QList<quint16> { 0x8401 } << "DI4 AI4"
                                        << QStringList { "[fieldbus] Configuration OK" };
    QTest::newRow("missing clamps")
            << QList<quint16> { 0x8401, 453, 404 } << "DI4"
            << QStringList { "[fieldbus] Error: Missing clamp", "[fieldbus] Error: Missing clamp",
                             "[fieldbus] Configuration Errors: 2" };
    QTest::newRow("wrong class")
            << QList<quint16> { 0x8401, 453 } << "DO4 AI4"
            << QStringList { "[fieldbus] Error: Incorrect clamp type",
                             "[fieldbus] Configuration Errors: 1" };
    QTest::newRow("channel mismatch")
            << QList<quint16> { 0x8401, 453 } << "DI4 AI2"
            << QStringList { "[fieldbus] Error: Configuration mismatch",
                             "[fieldbus] Configuration Errors: 1" };
    // An unknown word ends the check. The 404 behind it has no clamp either, yet it is not
    // reported, and the count stays 1.
    QTest::newRow("unknown third")
            << QList<quint16> { 0x8401, 453, 999, 404 } << "DI4 AI4"
            << QStringList { "[fieldbus] Module 750-999: Unknown",
                             "[fieldbus] Configuration Errors: 1" };
}

void tst_WagoCoupler::verify()
{
    QFETCH(QList<quint16>, modules);
    QFETCH(QString, configured);
    QFETCH(QStringList, lines);
    useModules(modules);
    wtest::Node node(m_peer);
    QList<WagoFieldbusClamp *> clamps;
    for (const QString &kind : configured.split(' '))
        clamps.append(makeClamp(node, kind));
    QVERIFY(node.connect());
    // Captured only from here, so the lines of the start-up do not mix with those of the check.
    LogCapture log;
    node.coupler.verifyConfig();
    // The scan is answered asynchronously, and its summary line marks the end.
    QTRY_VERIFY(!log.starting("[fieldbus] Configuration").isEmpty());
    // Lines are picked by prefix, which leaves out the information lines for known modules and
    // loses their original order. Sorting both sides makes them comparable.
    QStringList results = log.starting("[fieldbus] Error");
    results += log.starting("[fieldbus] Configuration");
    results += log.starting("[fieldbus] Module 750-999");
    std::sort(results.begin(), results.end());
    std::sort(lines.begin(), lines.end());
    QCOMPARE(results, lines);
    QCOMPARE(describe(node.coupler.clamps()), configured);
    // Comparing pointers, not just descriptions, proves that a check keeps the configured objects
    // and does not swap them for equal ones.
    for (int i = 0; i < clamps.size(); ++i)
        QCOMPARE(node.coupler.clamps()->get(i), clamps[i]);
    // Every scanned clamp is gone again.
    QCOMPARE(node.coupler.findChildren<WagoFieldbusClamp *>(Qt::FindDirectChildrenOnly).size(),
             clamps.size());
}

void tst_WagoCoupler::autoConfig_data()
{
    QTest::addColumn<QList<quint16>>("modules");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("result");
    // "kept" is the number of leading clamps that must remain the same objects, even if their
    // channel count changes.
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("summary");
    QTest::newRow("identical") << QList<quint16> { 0x8401, 453, 404 } << "DI4 AI4 F"
                               << "DI4 AI4 F" << 3 << "OK";
    // Same classes with other channel counts: DI4 becomes DI8 and AI2 becomes AI4 in place, so
    // both objects are kept.
    QTest::newRow("channel counts adopted") << QList<quint16> { 0x8801, 453 } << "DI4 AI2"
                                            << "DI8 AI4" << 2 << "OK";
    // From the first clamp of another class on, everything is built anew. DO2 is replaced by a new
    // DO8 and not adjusted, though its class would fit, so only two are kept.
    QTest::newRow("third of another class")
            << QList<quint16> { 0x8401, 453, 511, 0x8802 } << "DI4 AI4 F DO2" << "DI4 AI4 PWM DO8"
            << 2 << "OK";
    QTest::newRow("empty list") << QList<quint16> { 553, 461, 562 } << ""
                                << "AO4 AI2 AO2" << 0 << "OK";
    QTest::newRow("no modules") << QList<quint16> {} << "DI4 AI4" << "DI4 AI4" << 2 << "OK";
    QTest::newRow("surplus stays") << QList<quint16> { 0x8401 } << "DI4 AI4 F" << "DI4 AI4 F"
                                   << 3 << "OK";
    // The scan stops at 1234: the DI4 before it is taken over, the analog input 453 behind it is
    // not made.
    QTest::newRow("unknown stops")
            << QList<quint16> { 0x8401, 1234, 453 } << "DO2" << "DI4" << 0 << "Errors: 1";
}

void tst_WagoCoupler::autoConfig()
{
    QFETCH(QList<quint16>, modules);
    QFETCH(QString, configured);
    QFETCH(QString, result);
    QFETCH(int, kept);
    QFETCH(QString, summary);
    useModules(modules);
    wtest::Node node(m_peer);
    // Guarded pointers turn null when their clamp is deleted, which is how the test tells a
    // replaced clamp from a kept one.
    QList<QPointer<WagoFieldbusClamp>> clamps;
    // Splitting an empty string gives one empty word, and makeClamp would turn that into an analog
    // output with 0 channels.
    if (!configured.isEmpty()) {
        for (const QString &kind : configured.split(' '))
            clamps.append(makeClamp(node, kind));
    }
    QVERIFY(node.connect());
    LogCapture log;
    node.coupler.autoConfig();
    QTRY_VERIFY(!log.starting("[fieldbus] Configuration").isEmpty());
    QCOMPARE(log.starting("[fieldbus] Configuration"),
             QStringList { "[fieldbus] Configuration " + summary });
    QCOMPARE(describe(node.coupler.clamps()), result);
    for (int i = 0; i < kept; ++i)
        QCOMPARE(node.coupler.clamps()->get(i), clamps[i].data());
    // Replaced clamps may only be scheduled for deletion so far; this carries it out before the
    // pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = kept; i < clamps.size(); ++i) {
        if (i < node.coupler.clamps()->length() && configured.split(' ')[i] == result.split(' ')[i])
            continue; // behind the scanned modules: stays
        QVERIFY(clamps[i].isNull());
    }
    // Children and list must agree in number, or a clamp taken off the list would live on under
    // the coupler.
    QCOMPARE(node.coupler.findChildren<WagoFieldbusClamp *>(Qt::FindDirectChildrenOnly).size(),
             node.coupler.clamps()->length());
}

// The info lines, and what each module word makes; 64 modules without a terminating zero are
// all examined.
void tst_WagoCoupler::scanMapsModules()
{
    // Nine different words, then 55 single-channel digital inputs (0x8101) to fill the list to 64.
    QList<quint16> modules { 0x8401, 0x8802, 453, 553, 461, 469, 562, 404, 511 };
    while (modules.size() < 64)
        modules.append(0x8101);
    useModules(modules);
    wtest::Node node(m_peer);
    QVERIFY(node.connect());
    LogCapture log;
    node.coupler.autoConfig();
    QTRY_VERIFY(!log.starting("[fieldbus] Configuration").isEmpty());
    // One line for the coupler and one for each of the nine distinct modules. Digital modules are
    // all shown as 750-5xx, since their word carries a channel count and a direction but no item
    // number.
    QCOMPARE(log.lines.mid(0, 10),
             (QStringList { "[fieldbus] Coupler 750-352",
                            "[fieldbus] Module 750-5xx: Digital Input, 4 Channel",
                            "[fieldbus] Module 750-5xx: Digital Output, 8 Channel",
                            "[fieldbus] Module 750-453: Analog Input, 4 Channel",
                            "[fieldbus] Module 750-553: Analog Output, 4 Channel",
                            "[fieldbus] Module 750-461: Analog Input, 2 Channel",
                            "[fieldbus] Module 750-469: Analog Input, 2 Channel",
                            "[fieldbus] Module 750-562: Analog Output, 2 Channel",
                            "[fieldbus] Module 750-404: Counter/Frequency",
                            "[fieldbus] Module 750-511: Pulse Width Output" }));
    QCOMPARE(log.lines.last(), QStringLiteral("[fieldbus] Configuration OK"));
    const ObjectListModel *clamps = node.coupler.clamps();
    QCOMPARE(clamps->length(), 64);
    QVERIFY(describe(clamps).startsWith("DI4 DO8 AI4 AO4 AI2 AI2 AO2 F PWM DI1"));
    // The cast gives null for the counter and the PWM clamp, so this may be used only for the
    // positions of I/O modules, here 2 to 6.
    const auto mapping = [clamps](int i) {
        return qobject_cast<WagoFieldbusIOModule *>(clamps->get(i))->mapping();
    };
    QCOMPARE(mapping(2), WagoFieldbusIOModule::INT16_REAL);
    QCOMPARE(mapping(3), WagoFieldbusIOModule::INT16_REAL);
    QCOMPARE(mapping(4), WagoFieldbusIOModule::PT100);
    QCOMPARE(mapping(5), WagoFieldbusIOModule::PT100);
    QCOMPARE(mapping(6), WagoFieldbusIOModule::UINT16_REAL);
    QCOMPARE(clamps->get(0)->objectName(), QString());
}

void tst_WagoCoupler::failedScanChangesNothing()
{
    wtest::Node node(m_peer);
    node.add<WagoFieldbusDigitalInput>("DI", 4);
    QVERIFY(node.connect());
    LogCapture log;
    // The exception comes after the connection is up, so the scan starts normally and fails on its
    // answer.
    m_peer.setException(4);
    node.coupler.autoConfig();
    QTRY_VERIFY(!log.starting("[fieldbus] Error: module scan failed:").isEmpty());
    // A failed scan ends with its error line alone. There is no summary, and the clamp list stays
    // as configured.
    QCOMPARE(log.starting("[fieldbus] Configuration").size(), 0);
    QCOMPARE(describe(node.coupler.clamps()), QStringLiteral("DI4"));
}

void tst_WagoCoupler::couplerParameters()
{
    wtest::Fixture fixture;
    // No peer or connection is needed: parameters are constructed, and writes refused, by the
    // driver alone.
    WagoFieldbus coupler(nullptr, &fixture.context);
    QCOMPARE(coupler.parmKeys(),
             (QStringList { "MAC_ADDRESS", "INFO_SERIES", "INFO_ITEM", "DIAGNOSTICS" }));
    QVERIFY(coupler.constructedParameters().isEmpty());
    // Keys are case-sensitive, and an unknown one gives null.
    QCOMPARE(coupler.parm(QStringLiteral("mac_address"), true), nullptr);
    QSignalSpy constructed(&coupler, &Device::constructedParametersChanged);
    Parameter *diagnostics = coupler.parm(QStringLiteral("DIAGNOSTICS"), false);
    QVERIFY(diagnostics);
    // The id is the key's position in parmKeys, counted from 0.
    QCOMPARE(diagnostics->paramId(), 3);
    QVERIFY(!diagnostics->polledOnce());
    QVERIFY(!diagnostics->writable());
    // Asking again returns the same object whatever the second argument, so the change signal has
    // come only once.
    QCOMPARE(coupler.parm(QStringLiteral("DIAGNOSTICS"), true), diagnostics);
    QCOMPARE(constructed.size(), 1);
    Parameter *mac = coupler.parm(QStringLiteral("MAC_ADDRESS"), true);
    QVERIFY(mac->polledOnce());
    // The list follows the order of the keys, not of construction: MAC_ADDRESS was made last and
    // stands first.
    QCOMPARE(coupler.constructedParameters(), (QList<Parameter *> { mac, diagnostics }));
    QCOMPARE(itest::writeNow(&coupler, mac, 1), QStringLiteral("write not supported: read-only"));
}

void tst_WagoCoupler::couplerParametersAreRead()
{
    wtest::Node node(m_peer);
    QVERIFY(node.connect());
    // Address 0x1031 is 4145, the three-register read expected below. Each register gives two
    // bytes, high byte first, so 0x0A1B starts the address text with "0a:1b".
    m_peer.setValues(ModbusPeer::HoldingRegisters, 0x1031, { 0x0A1B, 0x2C3D, 0x4E5F });
    QList<Parameter *> all;
    for (const QString &key : node.coupler.parmKeys())
        all.append(node.coupler.parm(key, true));
    itest::Collector collector;
    node.coupler.readRawBulk(all, 0, &collector, {});
    // One bulk read reports once, with an empty string for success, although it takes four
    // separate requests.
    QTRY_COMPARE(collector.results, QStringList { "" });
    QStringList reads = node.log();
    std::sort(reads.begin(), reads.end());
    QCOMPARE(reads, (QStringList { "3@4145+3", "3@8209+1", "3@8210+1", "3@8246+1" }));
    QCOMPARE(all[0]->raw().toByteArray(), QByteArray("0a:1b:2c:3d:4e:5f"));
    QCOMPARE(all[1]->raw().toInt(), 750);
    QCOMPARE(all[2]->raw().toInt(), 352);
    m_peer.clearRequests();
    QCOMPARE(itest::writeNow(&node.coupler, all[3], 5),
             QStringLiteral("write not supported: read-only"));
    // The refusal comes from the driver itself, so nothing may reach the peer.
    QCOMPARE(node.log(), QStringList {});
}

// A coupler removed while its poller's reads of the clamps wait for an answer fails them while
// the clamps and whoever waits for them are still there; a caller of its own hears the failure.
void tst_WagoCoupler::removedWhileReadsWait()
{
    LogCapture log;
    // Held by pointer so that the test can destroy it midway, while the collector is still alive
    // to hear the outcome.
    auto node = std::make_unique<wtest::Node>(m_peer);
    node->add<WagoFieldbusAnalogInput>("ai", 4);
    node->add<WagoFieldbusDigitalInput>("di", 8);
    QVERIFY(node->connect());
    const ModbusTcpClient *client = node->coupler.modbusTcpClient();
    int named = 0;
    for (QObject *o : node->coupler.clamps()->objects()) {
        for (Parameter *p : static_cast<Device *>(o)->constructedParameters())
            p->setName(QStringLiteral("p%1").arg(++named));
    }
    // The peer leaves these requests unanswered, which keeps the poller's reads pending for as
    // long as the test needs.
    m_peer.setSilentRequests(1000);
    node->coupler.autoPoller()->setInterval(100);
    // Each clamp must have a read pending, or the removal would not meet the case under test.
    for (QObject *o : node->coupler.clamps()->objects())
        QTRY_VERIFY(static_cast<Device *>(o)->callsInFlight() > 0);
    QList<Parameter *> own;
    for (const QString &key : node->coupler.parmKeys())
        own.append(node->coupler.parm(key, true));
    itest::Collector collector;
    node->coupler.readRawBulk(own, 0, &collector, {});
    node.reset();
    // Checked without waiting: the failure must be delivered during the destruction itself,
    // exactly once for the whole bulk.
    QCOMPARE(collector.results.size(), 1);
    QVERIFY2(collector.results.first().contains(QStringLiteral("Disconnected")),
             qPrintable(collector.results.first()));
    // The peer is shared with the tests that follow, so it has to answer again.
    m_peer.setSilentRequests(0);
}

void tst_WagoCoupler::json()
{
    wtest::Node node(m_peer);
    node.coupler.setObjectName(QStringLiteral("wago"));
    node.add<WagoFieldbusAnalogInput>("AI", 4);
    node.add<WagoFieldbusFrequency>("F");
    node.add<WagoFieldbusPWM>("PWM");
    node.coupler.parm(QStringLiteral("INFO_ITEM"), true)->setName(QStringLiteral("item"));
    JsonContext json(&node.fixture.factories);
    // The stored object holds the client's settings under "modbusTcpClient", and the clamps as an
    // array in list order with their class names in "@type".
    const QJsonObject stored = json.toJson(&node.coupler).toObject();
    QCOMPARE(stored.value("@type").toString(), QStringLiteral("zel::WagoFieldbus"));
    QVERIFY(stored.contains("modbusTcpClient"));
    QVERIFY(!stored.contains("modbus"));
    const QJsonArray clamps = stored.value("clamps").toArray();
    QCOMPARE(clamps.size(), 3);
    QCOMPARE(clamps[0].toObject().value("@type").toString(),
             QStringLiteral("zel::WagoFieldbusAnalogInput"));

    // A second fixture with its own factories, so the copy is built from the JSON alone. It is
    // declared before the copy and therefore outlives it.
    wtest::Fixture fixture;
    JsonContext readBack(&fixture.factories);
    WagoFieldbus copy(nullptr, &fixture.context);
    readBack.fromJson(&copy, stored);
    QCOMPARE(copy.objectName(), QStringLiteral("wago"));
    QCOMPARE(describe(copy.clamps()), QStringLiteral("AI4 F PWM"));
    // Restored clamps belong to the copy, as added ones belong to their coupler.
    QCOMPARE(copy.clamps()->get(0)->parent(), &copy);
    QCOMPARE(copy.constructedParameters().size(), 1);
    QCOMPARE(copy.constructedParameters().first()->objectName(), QStringLiteral("INFO_ITEM"));
    QCOMPARE(copy.node()->nodeId(), 1);
    // Offsets are worked out by configure. The analog input in front takes one word for each of
    // its 4 channels, so the counter's input words start at 4.
    copy.configure();
    QCOMPARE(qobject_cast<WagoFieldbusClamp *>(copy.clamps()->get(1))->m_offset.roWords, 4);
}

// The tests need an event loop but no display. The moc output is included here because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_WagoCoupler)
#include "tst_wago_coupler.moc"
