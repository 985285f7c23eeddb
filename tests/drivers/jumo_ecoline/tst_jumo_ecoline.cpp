#include "../instrumenttestsupport.h"

#include "zel/core/param/contextfactory.h"
#include "zel/drivers/jumo/jumoecoline.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QtTest/QtTest>

#include <mutex>

using itest::ModbusPeer;
using zel::JumoEcoLine;
using zel::Parameter;

namespace {

// An ecoLine analyser on the peer: writing 31 to START begins a measurement whose status word
// runs through a script (the last entry stays) and sets the two result floats (high word
// first) to this measurement's values.
class EcoLineModel
{
public:
    explicit EcoLineModel(ModbusPeer &peer)
        : m_peer(peer)
    {
        peer.clearImage();
        peer.setValue(ModbusPeer::DiscreteInputs, 0, 0);
        peer.setValue(ModbusPeer::HoldingRegisters, 1, 0);
        peer.setValue(ModbusPeer::HoldingRegisters, 82, 0);
        peer.setFloat(ModbusPeer::HoldingRegisters, 83, 0.0f, ModbusPeer::HighWordFirst);
        peer.setFloat(ModbusPeer::HoldingRegisters, 85, 0.0f, ModbusPeer::HighWordFirst);
        peer.setWriteHook([this](const ModbusPeer::Request &r) {
            if (r.address != 1 || r.written != QList<quint16> { 31 })
                return;
            std::lock_guard lock(m_mutex);
            m_step = 0;
            ++m_starts;
            m_peer.setFloat(ModbusPeer::HoldingRegisters, 83, 20.0f + float(m_starts),
                            ModbusPeer::HighWordFirst);
            m_peer.setFloat(ModbusPeer::HoldingRegisters, 85, 1.5f * float(m_starts),
                            ModbusPeer::HighWordFirst);
            if (m_resultsLost)
                m_peer.removeValue(ModbusPeer::HoldingRegisters, 86);
        });
        peer.setRequestHook([this](const ModbusPeer::Request &r) {
            if (r.function != 3 || r.address != 82 || r.count != 1)
                return;
            std::lock_guard lock(m_mutex);
            if (m_status.isEmpty())
                return;
            m_peer.setValue(ModbusPeer::HoldingRegisters, 82,
                            m_status[qMin(m_step++, m_status.size() - 1)]);
        });
        peer.clearRequests();
    }
    ~EcoLineModel()
    {
        m_peer.setWriteHook({});
        m_peer.setRequestHook({});
    }

    void setStatus(const QList<quint16> &status)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_step = 0;
    }

    // Measurements whose turbidity register is missing: the result read fails (exception 02).
    void setResultsLost(bool lost)
    {
        std::lock_guard lock(m_mutex);
        m_resultsLost = lost;
    }

private:
    ModbusPeer &m_peer;
    std::mutex m_mutex;
    bool m_resultsLost = false;
    QList<quint16> m_status;
    qsizetype m_step = 0;
    int m_starts = 0;
};

// The requests of the cycle: the reads that the poller makes after a connection (discrete input
// 0, START, and STATUS to TURBIDITY_NTU in one block) are left out.
QStringList cycleLog(const ModbusPeer &peer)
{
    QStringList log = itest::requestLog(peer);
    log.removeIf([](const QString &r) { return r == "2@0+1" || r == "3@1+1" || r == "3@82+5"; });
    return log;
}

// Waits until the cycle enters `state`, catching even a step that lasts a moment.
bool waitForState(JumoEcoLine &device, const QString &state)
{
    QSignalSpy changed(&device, &JumoEcoLine::measureStateChanged);
    while (device.measureState() != state) {
        if (!changed.wait(10000))
            return false;
    }
    return true;
}

// A device whose cycle runs in milliseconds; one cycle only unless `restart` is short.
struct Analyser
{
    explicit Analyser(ModbusPeer &peer, int restart = 3600000)
        : rig(peer)
    {
        device().setStatusDelay(2);
        device().setStatusInterval(1);
        device().setStatusRetryInterval(3);
        device().setRestartDelay(restart);
    }

    JumoEcoLine &device() { return rig.device; }
    Parameter *parm(const char *name) { return rig.parm(name); }

    // Binds the node to the connected client; the cycle starts from there.
    bool connect()
    {
        if (!rig.link.connectTo(rig.peer.port()))
            return false;
        device().modbus()->setModbusClient(&rig.link.client);
        return true;
    }

    itest::Rig<JumoEcoLine> rig;
};

} // namespace

class tst_JumoEcoLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parametersAndDefaults();
    void waitsForAClient();
    void cycle_data();
    void cycle();
    void intervalsSpaceThePolls();
    void statusFailuresRetry();
    void failedResultReadKeepsOldValues();
    void disableMidCycle();
    void startWhileMeasuringSendsNothing();
    void pollerReadsBesideTheCycle();
    void writes();
    void json();
    void destroyedMidCycle_data();
    void destroyedMidCycle();

private:
    ModbusPeer m_peer;
};

void tst_JumoEcoLine::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_JumoEcoLine::parametersAndDefaults()
{
    itest::Rig<JumoEcoLine> rig(m_peer);
    JumoEcoLine &d = rig.device;
    QCOMPARE(d.parmKeys(),
             QStringList({ "MEASURE_OK", "START", "STATUS", "TEMPERATURE", "TURBIDITY_NTU" }));
    QVERIFY(d.defaultParameters().isEmpty());
    const QList<int> groups { 0, 3, 3, 3, 3 };
    for (Parameter *p : d.constructedParameters()) {
        QVERIFY(!p->writable());
        QVERIFY(!p->polled());
        QCOMPARE(p->groupId(), groups[p->paramId()]);
        QCOMPARE(d.parmKeys().at(p->paramId()), p->objectName());
    }
    QCOMPARE(d.statusDelay(), 300);
    QCOMPARE(d.statusInterval(), 1000);
    QCOMPARE(d.statusRetryInterval(), 5000);
    QCOMPARE(d.restartDelay(), 1000);
    auto *converter = JumoEcoLine::converter();
    QCOMPARE(converter->registerType(rig.parm("MEASURE_OK")), zel::ModbusCodec::BOOL);
    QCOMPARE(converter->registerType(rig.parm("TURBIDITY_NTU")), zel::ModbusCodec::FLOAT32_BE);
    QCOMPARE(converter->registerCount(rig.parm("TEMPERATURE")), 2);
    QCOMPARE(converter->registerCount(rig.parm("STATUS")), 1);
}

void tst_JumoEcoLine::waitsForAClient()
{
    EcoLineModel model(m_peer);
    Analyser a(m_peer);
    QCOMPARE(a.device().measureState(), QString());
    QVERIFY(!a.device().measuring());
    QCoreApplication::processEvents();
    QCOMPARE(m_peer.requestCount(), 0);
    QSignalSpy state(&a.device(), &JumoEcoLine::measureStateChanged);
    QVERIFY(a.connect());
    // At once, before any event is processed.
    QVERIFY(a.device().measuring());
    QCOMPARE(a.device().measureState(), QStringLiteral("START MEASUREMENT"));
    QTRY_COMPARE(a.device().measureSuccess(), 1);
    QCOMPARE(a.device().measureState(), QStringLiteral("MEASURE COMPLETE"));
    QVERIFY(!a.device().measuring());
    // START MEASUREMENT, CHECK STATUS, READ MEASUREMENT, MEASURE COMPLETE.
    QCOMPARE(state.size(), 4);
}

void tst_JumoEcoLine::cycle_data()
{
    QTest::addColumn<QList<quint16>>("status");
    QTest::addColumn<int>("polls");
    QTest::addColumn<bool>("ok");
    QTest::newRow("running three times, then done") << QList<quint16> { 7, 7, 7, 0 } << 4 << true;
    QTest::newRow("low field 4 fails (0x0C)") << QList<quint16> { 0x0C } << 1 << false;
    QTest::newRow("high field running (0x38)") << QList<quint16> { 0x38, 0x38, 0x09 } << 3 << true;
    QTest::newRow("both fields 3") << QList<quint16> { 0x1B } << 1 << true;
    QTest::newRow("high field 6 fails") << QList<quint16> { 0x30 } << 1 << false;
    QTest::newRow("running beats failed (0x3C)") << QList<quint16> { 0x3C, 0x00 } << 2 << true;
    QTest::newRow("bit 6 alone is good (0x40)") << QList<quint16> { 0x40 } << 1 << true;
    QTest::newRow("high bits ignored (0xFFC5)") << QList<quint16> { 0xFFC5 } << 1 << false;
    QTest::newRow("high bits ignored (0xFFC7)") << QList<quint16> { 0xFFC7, 0xFFC0 } << 2 << true;
}

void tst_JumoEcoLine::cycle()
{
    QFETCH(QList<quint16>, status);
    QFETCH(int, polls);
    QFETCH(bool, ok);
    EcoLineModel model(m_peer);
    model.setStatus(status);
    Analyser a(m_peer);
    Parameter *measureOk = a.parm("MEASURE_OK");
    QVERIFY(a.connect());
    QTRY_COMPARE(a.device().measureSuccess(), 1);
    QCOMPARE(a.device().measureFail(), 0);
    QStringList expected { "16@1=31" };
    for (int i = 0; i < polls; ++i)
        expected.append("3@82+1");
    expected.append("3@83+4");
    QCOMPARE(cycleLog(m_peer), expected);
    QCOMPARE(measureOk->raw(), QVariant(ok));
    QCOMPARE(measureOk->value(), QVariant(ok));
    QVERIFY(measureOk->valueUpdateTime() > 0);
    QCOMPARE(a.parm("TEMPERATURE")->value(), QVariant(21.0f));
    QCOMPARE(a.parm("TURBIDITY_NTU")->value(), QVariant(1.5f));
    QCOMPARE(a.parm("TEMPERATURE")->valueUpdateTime(), a.parm("TURBIDITY_NTU")->valueUpdateTime());
    QVERIFY(!a.device().measuring());
}

void tst_JumoEcoLine::intervalsSpaceThePolls()
{
    // Timers never fire early by more than a coarse timer's 5 %, so lower bounds are safe.
    EcoLineModel model(m_peer);
    model.setStatus({ 7, 7, 0 });
    Analyser a(m_peer, 30);
    a.device().setStatusDelay(40);
    a.device().setStatusInterval(20);
    QVERIFY(a.connect());
    QTRY_COMPARE(a.device().measureSuccess(), 2);
    QList<ModbusPeer::Request> cycle;
    for (const ModbusPeer::Request &r : m_peer.requests()) {
        if (r.function == 16 || (r.function == 3 && r.count != 5 && r.address != 1))
            cycle.append(r);
    }
    QVERIFY(cycle.size() >= 6);
    QCOMPARE(cycle[0].function, 16);
    QVERIFY(cycle[1].atMs - cycle[0].atMs >= 38);
    QVERIFY(cycle[2].atMs - cycle[1].atMs >= 19);
    QVERIFY(cycle[3].atMs - cycle[2].atMs >= 19);
    QCOMPARE(cycle[4].address, 83);
    QCOMPARE(cycle[5].function, 16);
    QVERIFY(cycle[5].atMs - cycle[4].atMs >= 28);
}

void tst_JumoEcoLine::statusFailuresRetry()
{
    EcoLineModel model(m_peer);
    model.setStatus({ 7 });
    Analyser a(m_peer);
    Parameter *measureOk = a.parm("MEASURE_OK");
    measureOk->setRaw(true);
    QVERIFY(a.connect());
    QTRY_VERIFY(cycleLog(m_peer).contains("3@82+1"));
    // The unit goes away in the middle: the status polls fail and repeat.
    a.device().modbus()->setModbusClient(nullptr);
    QVERIFY(!a.device().ready());
    QTRY_COMPARE(measureOk->raw(), QVariant(false));
    const double firstFailure = measureOk->valueUpdateTime();
    QVERIFY(firstFailure > 0);
    QCOMPARE(a.device().measureState(), QStringLiteral("CHECK STATUS"));
    QVERIFY(a.device().measuring());
    // Coming back does not start a second cycle: the running one ends.
    model.setStatus({ 0x40 });
    m_peer.clearRequests();
    a.device().modbus()->setModbusClient(&a.rig.link.client);
    QTRY_COMPARE(a.device().measureSuccess(), 1);
    QCOMPARE(measureOk->raw(), QVariant(true));
    QStringList log = cycleLog(m_peer);
    QCOMPARE(log, QStringList({ "3@82+1", "3@83+4" }));

    // An instrument that answers with an exception.
    m_peer.clearRequests();
    m_peer.setException(4);
    EcoLineModel again(m_peer);
    Analyser b(m_peer);
    QVERIFY(b.connect());
    QTRY_VERIFY(cycleLog(m_peer).size() >= 4);
    QCOMPARE(b.parm("MEASURE_OK")->raw(), QVariant(false));
    QCOMPARE(b.device().measureSuccess() + b.device().measureFail(), 0);
    m_peer.setException(0);
    QTRY_COMPARE(b.device().measureSuccess(), 1);
    QCOMPARE(b.parm("MEASURE_OK")->raw(), QVariant(true));
}

void tst_JumoEcoLine::failedResultReadKeepsOldValues()
{
    EcoLineModel model(m_peer);
    Analyser a(m_peer);
    Parameter *temperature = a.parm("TEMPERATURE");
    QVERIFY(a.connect());
    QTRY_COMPARE(a.device().measureSuccess(), 1);
    const double stamp = temperature->valueUpdateTime();
    const QVariant value = temperature->value();
    QCOMPARE(value, QVariant(21.0f));
    model.setResultsLost(true);
    m_peer.clearRequests();
    a.device().setRestartDelay(1);
    QSignalSpy failed(&a.device(), &JumoEcoLine::measureFailChanged);
    a.device().startMeasurement();
    QVERIFY(failed.wait());
    QCOMPARE(a.device().measureFail(), 1);
    QCOMPARE(a.device().measureSuccess(), 1);
    QCOMPARE(a.device().measureState(), QStringLiteral("MEASURE COMPLETE"));
    QVERIFY(!a.device().measuring());
    QCOMPARE(cycleLog(m_peer), QStringList({ "16@1=31", "3@82+1", "3@83+4" }));
    // Nothing was read, so nothing is stamped as new.
    QCOMPARE(temperature->value(), value);
    QCOMPARE(temperature->valueUpdateTime(), stamp);
    QCOMPARE(a.parm("TURBIDITY_NTU")->value(), QVariant(1.5f));
    // The next cycle follows after the restart delay and reads again.
    model.setResultsLost(false);
    QTRY_VERIFY(a.device().measureSuccess() >= 2);
    QVERIFY(temperature->valueUpdateTime() >= stamp);
    QVERIFY(temperature->value() != value);
}

void tst_JumoEcoLine::disableMidCycle()
{
    EcoLineModel model(m_peer);
    model.setStatus({ 7, 7, 0 });
    Analyser a(m_peer);
    QVERIFY(a.connect());
    QVERIFY(waitForState(a.device(), QStringLiteral("CHECK STATUS")));
    a.device().setReadyRequirement(zel::Device::Disabled);
    QTRY_COMPARE(a.device().measureSuccess(), 1);
    // The restart that the completed cycle scheduled finds the device disabled.
    m_peer.clearRequests();
    QVERIFY(QMetaObject::invokeMethod(&a.device(), "startMeasurement"));
    QVERIFY(!a.device().measuring());
    QCOMPARE(a.device().measureState(), QStringLiteral("MEASURE COMPLETE"));
    QCoreApplication::processEvents();
    QCOMPARE(cycleLog(m_peer), QStringList {});
    // Enabled again: a start at once.
    a.device().setReadyRequirement(zel::Device::Optional);
    QVERIFY(a.device().measuring());
    QTRY_COMPARE(a.device().measureSuccess(), 2);
    QCOMPARE(cycleLog(m_peer).first(), QStringLiteral("16@1=31"));
}

void tst_JumoEcoLine::startWhileMeasuringSendsNothing()
{
    EcoLineModel model(m_peer);
    model.setStatus({ 7, 7, 7, 7, 0 });
    Analyser a(m_peer);
    QVERIFY(a.connect());
    QVERIFY(a.device().measuring());
    a.device().startMeasurement();
    QVERIFY(waitForState(a.device(), QStringLiteral("CHECK STATUS")));
    QVERIFY(QMetaObject::invokeMethod(&a.device(), "startMeasurement"));
    emit a.device().readyRequirementChanged();
    QTRY_COMPARE(a.device().measureSuccess(), 1);
    QCOMPARE(cycleLog(m_peer).count("16@1=31"), 1);
}

void tst_JumoEcoLine::pollerReadsBesideTheCycle()
{
    EcoLineModel model(m_peer);
    model.setStatus({ 7 });
    Analyser a(m_peer);
    a.device().setStatusInterval(3600000);
    QVERIFY(a.connect());
    QTRY_VERIFY(itest::requestLog(m_peer).contains("3@82+1"));
    QTRY_COMPARE(a.device().callsInFlight(), 0);
    m_peer.clearRequests();
    m_peer.setValue(ModbusPeer::DiscreteInputs, 0, 1);
    QCOMPARE(itest::readNow(&a.device(), a.parm("MEASURE_OK")), QString());
    QCOMPARE(a.parm("MEASURE_OK")->raw(), QVariant(true));
    itest::Collector collector;
    const QList<Parameter *> words { a.parm("TURBIDITY_NTU"), a.parm("START"), a.parm("STATUS"),
                                     a.parm("TEMPERATURE") };
    a.device().readRawBulk(words, 3, &collector, {});
    QTRY_COMPARE(collector.results, QStringList { QString() });
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "2@0+1", "3@1+1", "3@82+5" }));
    QCOMPARE(a.parm("STATUS")->raw(), QVariant(7));
    QCOMPARE(a.parm("TEMPERATURE")->raw(), QVariant(21.0f));
    // The cycle still waits for its next status poll.
    QCOMPARE(a.device().measureState(), QStringLiteral("CHECK STATUS"));
    QVERIFY(a.device().measuring());
}

void tst_JumoEcoLine::writes()
{
    EcoLineModel model(m_peer);
    Analyser a(m_peer);
    a.device().setReadyRequirement(zel::Device::Disabled);
    QVERIFY(a.connect());
    QCOMPARE(itest::writeNow(&a.device(), a.parm("MEASURE_OK"), true),
             QStringLiteral("write not supported: read-only register"));
    QCOMPARE(itest::writeNow(&a.device(), a.parm("START"), 31), QString());
    QCoreApplication::processEvents();
    QCOMPARE(cycleLog(m_peer), QStringList { "16@1=31" });
}

void tst_JumoEcoLine::json()
{
    ttest::Fixture fixture;
    zel::registerContextFactory(&fixture.context, &zel::Device::staticMetaObject);
    zel::JsonContext context(&fixture.factories);
    const QJsonObject stored { { "@type", "zel::EcoLine" },
                               { "objectName", "ntu" },
                               { "modbus", QJsonObject { { "nodeId", 9 } } } };
    std::unique_ptr<QObject> object(context.constructFromJson(QString(), stored, nullptr));
    auto *device = qobject_cast<JumoEcoLine *>(object.get());
    QVERIFY(device);
    QCOMPARE(device->objectName(), QStringLiteral("ntu"));
    QCOMPARE(device->modbus()->nodeId(), 9);
    device->setStatusInterval(5);
    const QJsonObject saved = context.toJson(device).toObject();
    QCOMPARE(saved.value("@type").toString(), QStringLiteral("zel::JumoEcoLine"));
    QCOMPARE(saved.value("modbus").toObject().value("nodeId").toInt(), 9);
    for (const char *key : { "statusDelay", "statusInterval", "statusRetryInterval", "restartDelay",
                             "measureSuccess", "measureState" })
        QVERIFY2(!saved.contains(QLatin1String(key)), key);
}

void tst_JumoEcoLine::destroyedMidCycle_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("waiting for the status") << "CHECK STATUS";
    QTest::newRow("reading the results") << "READ MEASUREMENT";
}

void tst_JumoEcoLine::destroyedMidCycle()
{
    QFETCH(QString, state);
    EcoLineModel model(m_peer);
    model.setStatus({ 7, 0 });
    auto a = std::make_unique<Analyser>(m_peer);
    m_peer.setReplyDelay(state == "READ MEASUREMENT" ? 20 : 0);
    QVERIFY(a->connect());
    QVERIFY(waitForState(a->device(), state));
    m_peer.clearRequests();
    a.reset();
    m_peer.setReplyDelay(0);
    // Whatever was pending ends without a trace: no timer fires, no reply arrives anywhere.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QVERIFY(cycleLog(m_peer).size() <= 1);
}

QTEST_GUILESS_MAIN(tst_JumoEcoLine)
#include "tst_jumo_ecoline.moc"
