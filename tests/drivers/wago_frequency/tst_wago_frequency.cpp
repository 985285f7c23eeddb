/*
 * Drives a WagoFieldbusFrequency clamp against a modelled coupler on a Modbus TCP peer and checks
 * both the parameter values and the exact requests sent. init() builds a new model for a test and
 * cleanup() drops it, while the peer lives on through the whole run. Tests that talk to the peer
 * get their clamp from connectCounter(), whose node ends its connect with an empty request log.
 * Log entries give function, address, then count or values: "4@2+3" reads three input registers
 * from 2, "16@514=29,2500" writes two registers from 514.
 */
#include "../wagotestsupport.h"

#include <QtTest/QtTest>

using namespace zel;
using wtest::ModbusPeer;
using wtest::WagoCouplerModel;

// A 750-404 behind a two-channel analog input and a two-channel analog output, so its image
// starts at input word 2 and output word 514.
class tst_WagoFrequency : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void parameters();
    void parm_data();
    void parm();
    void inputWords_data();
    void inputWords();
    void outputWords();
    void readKeepsValuesWhoseWriteIsPending();
    void failedReadChangesNothing();
    void writesComposeTheControlWord();
    void watchdogOutsideItsRegisterIsRefused_data();
    void watchdogOutsideItsRegisterIsRefused();

private:
    WagoFieldbusFrequency *connectCounter(wtest::Node &node);

    // Declared before m_model, which is built on it, so the model is destroyed first.
    ModbusPeer m_peer;
    std::unique_ptr<WagoCouplerModel> m_model;
};

void tst_WagoFrequency::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_WagoFrequency::init()
{
    // Each 5 is the analog clamp's two words plus the counter's three.
    m_model = std::make_unique<WagoCouplerModel>(m_peer, 352, QList<quint16> { 452, 550, 404 },
                                                 WagoCouplerModel::Sizes { 5, 5, 0, 0 });
    m_peer.clearRequests();
}

void tst_WagoFrequency::cleanup()
{
    // failedReadChangesNothing() leaves an exception set on the shared peer, and a failed check
    // returns from a test at once, so the reset has to happen here for the next test to connect.
    m_peer.setException(0);
    m_model.reset();
}

WagoFieldbusFrequency *tst_WagoFrequency::connectCounter(wtest::Node &node)
{
    // The order of these calls fixes the addresses: the analog clamps take input words 0 and 1 and
    // output words 512 and 513, which puts the counter at 2 and 514. Adding the counter first
    // would shift the addresses the tests expect.
    node.add<WagoFieldbusAnalogInput>("AI", 2);
    node.add<WagoFieldbusAnalogOutput>("AO", 2);
    auto *counter = node.add<WagoFieldbusFrequency>("F");
    // Null when the coupler does not get ready in time, so callers check the pointer before they
    // use it.
    if (!node.connect())
        return nullptr;
    return counter;
}

void tst_WagoFrequency::parameters()
{
    wtest::Fixture fixture;
    WagoFieldbus coupler(nullptr, &fixture.context);
    WagoFieldbusFrequency counter(&coupler, &fixture.context);
    const QStringList names { "do1", "do2", "frequency", "gate", "range", "watchdog" };
    QCOMPARE(counter.parmKeys(), names);
    const QList<Parameter *> list = counter.constructedParameters();
    QCOMPARE(list.size(), 6);
    // The ids follow the alphabetical order of the names, so one index serves both lists.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(list[i]->paramId(), i);
        const bool input = names[i] == "frequency" || names[i] == "gate";
        QCOMPARE(list[i]->groupId(), input ? 2 : 3);
        QCOMPARE(list[i]->writable(), !input);
        QVERIFY(list[i]->polled());
        QCOMPARE(counter.property(names[i].toLatin1()).value<Parameter *>(), list[i]);
    }
    QCOMPARE(counter.readyRequirement(), Device::Optional);
    counter.setupProcessImage();
    QCOMPARE(counter.m_size.toString(), QStringLiteral("Mem(0, 0, 3, 3)"));
}

void tst_WagoFrequency::parm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("found");
    QTest::newRow("gate") << "gate" << 3;
    QTest::newRow("do1, the first") << "do1" << 0;
    QTest::newRow("watchdog, the last") << "watchdog" << 5;
    QTest::newRow("Gate") << "Gate" << -1;
    // Sorts after "watchdog", so the lookup has to miss and not hand back the last entry.
    QTest::newRow("past the end") << "zzz" << -1;
    QTest::newRow("empty") << "" << -1;
}

void tst_WagoFrequency::parm()
{
    QFETCH(QString, name);
    QFETCH(int, found);
    wtest::Fixture fixture;
    WagoFieldbus coupler(nullptr, &fixture.context);
    WagoFieldbusFrequency counter(&coupler, &fixture.context);
    // Both values of create must give the same answer: asking for an unknown name with create set
    // makes no parameter.
    for (bool create : { false, true }) {
        Parameter *p = counter.parm(name, create);
        QCOMPARE(p ? p->paramId() : -1, found);
    }
}

void tst_WagoFrequency::inputWords_data()
{
    QTest::addColumn<QList<quint16>>("words");
    QTest::addColumn<bool>("gate");
    QTest::addColumn<QVariant>("frequency");
    // The low two bits of the first word are the range and 0x20 is the gate. The count follows low
    // word first, so 0x86A0, 0x0001 is 0x000186A0 = 100000. The divisor depends on the range: 1000
    // in range 0 (1000 becomes 1.0), 100 in range 1 (100000 becomes 1000.0) and 1 in range 3.
    QTest::newRow("range 1, gate") << QList<quint16> { 0x0021, 0x86A0, 0x0001 } << true
                                   << QVariant(1000.0);
    QTest::newRow("range 3") << QList<quint16> { 0x0003, 0x86A0, 0x0001 } << false
                             << QVariant(100000.0);
    QTest::newRow("range 0") << QList<quint16> { 0x0000, 1000, 0 } << false << QVariant(1.0);
    // A count of 0xFFFFFFFF makes the frequency an invalid variant, while the gate is still taken
    // from the first word.
    QTest::newRow("all ones is no value") << QList<quint16> { 0x0023, 0xFFFF, 0xFFFF } << true
                                          << QVariant();
}

// One three-word input read stores "gate" and "frequency" together.
void tst_WagoFrequency::inputWords()
{
    QFETCH(QList<quint16>, words);
    QFETCH(bool, gate);
    QFETCH(QVariant, frequency);
    wtest::Node node(m_peer);
    WagoFieldbusFrequency *counter = connectCounter(node);
    QVERIFY(counter);
    // With a valid value in place beforehand, the all-ones row shows that the read clears it, not
    // just that nothing was ever stored.
    counter->frequency()->setRaw(7.0);
    m_peer.setValues(ModbusPeer::InputRegisters, 2, words);
    QCOMPARE(itest::readNow(counter, counter->frequency()), QString());
    QCOMPARE(node.log(), QStringList { "4@2+3" });
    QCOMPARE(counter->gate()->raw(), QVariant(gate));
    if (frequency.isValid())
        QCOMPARE(counter->frequency()->raw().toDouble(), frequency.toDouble());
    else
        QVERIFY(!counter->frequency()->raw().isValid());
}

void tst_WagoFrequency::outputWords()
{
    wtest::Node node(m_peer);
    WagoFieldbusFrequency *counter = connectCounter(node);
    QVERIFY(counter);
    // 0x000E is binary 1110: the low two bits give range 2 and the next two are the digital
    // outputs, both on. The second word is the watchdog time in milliseconds, so 2500 reads as 2.5
    // seconds. Asking for do1 alone fills all four output parameters.
    m_peer.setValues(ModbusPeer::HoldingRegisters, 514, { 0x000E, 2500, 0 });
    QCOMPARE(itest::readNow(counter, counter->do1()), QString());
    QCOMPARE(node.log(), QStringList { "3@514+3" });
    QCOMPARE(counter->range()->raw(), QVariant(2));
    QCOMPARE(counter->do1()->raw(), QVariant(true));
    QCOMPARE(counter->do2()->raw(), QVariant(true));
    QCOMPARE(counter->watchdog()->raw().toDouble(), 2.5);
}

// A poll reply that crosses an assignment must not bring the old value back: the next composed
// control word would send it.
void tst_WagoFrequency::readKeepsValuesWhoseWriteIsPending()
{
    wtest::Node node(m_peer);
    WagoFieldbusFrequency *counter = connectCounter(node);
    QVERIFY(counter);
    m_peer.setValues(ModbusPeer::HoldingRegisters, 514, { 0x0000, 0, 0 });
    counter->do1()->setRaw(true);
    counter->do1()->setWriteQueued(true);
    // Range has its write in flight where do1 has one queued; either state must shield the value
    // from the zeros in the reply.
    counter->range()->addWriteInFlight();
    counter->range()->setRaw(3);
    QCOMPARE(itest::readNow(counter, counter->do2()), QString());
    QCOMPARE(counter->do1()->raw(), QVariant(true));
    QCOMPARE(counter->range()->raw(), QVariant(3));
    // Nothing is pending for do2, so its false shows that the reply was applied and not dropped as
    // a whole.
    QCOMPARE(counter->do2()->raw(), QVariant(false));
    counter->do1()->setWriteQueued(false);
    counter->range()->removeWriteInFlight();
}

void tst_WagoFrequency::failedReadChangesNothing()
{
    wtest::Node node(m_peer);
    WagoFieldbusFrequency *counter = connectCounter(node);
    QVERIFY(counter);
    counter->frequency()->setRaw(12.5);
    counter->gate()->setRaw(true);
    m_peer.setException(2);
    QVERIFY(!itest::readNow(counter, counter->frequency()).isEmpty());
    QCOMPARE(counter->frequency()->raw(), QVariant(12.5));
    QCOMPARE(counter->gate()->raw(), QVariant(true));
}

void tst_WagoFrequency::writesComposeTheControlWord()
{
    wtest::Node node(m_peer);
    WagoFieldbusFrequency *counter = connectCounter(node);
    QVERIFY(counter);
    // A write composes the control word from the siblings' raw values too, so they are set first.
    // Range 1 plus both outputs (4 and 8) gives 13.
    counter->range()->setRaw(1);
    counter->do1()->setRaw(false);
    counter->do2()->setRaw(true);

    counter->do1()->setRaw(true);
    QCOMPARE(itest::writeNow(counter, counter->do1(), true), QString());
    // A watchdog write adds 16 to the word, 13 + 16 = 29, and sends the time as a second register,
    // 2.5 s as 2500. The range write after it is back to 13 in a single register, although the
    // watchdog still holds 2.5.
    counter->watchdog()->setRaw(2.5);
    QCOMPARE(itest::writeNow(counter, counter->watchdog(), 2.5), QString());
    counter->range()->setRaw(5);
    QCOMPARE(itest::writeNow(counter, counter->range(), 5), QString());
    // 65535 ms is the longest time that fits the 16-bit register.
    counter->watchdog()->setRaw(65.535);
    QCOMPARE(itest::writeNow(counter, counter->watchdog(), 65.535), QString());
    QCOMPARE(node.log(),
             (QStringList { "16@514=13", "16@514=29,2500", "16@514=13", "16@514=29,65535" }));
    QCOMPARE(itest::writeNow(counter, counter->gate(), true),
             QStringLiteral("write not supported: read-only"));
}

void tst_WagoFrequency::watchdogOutsideItsRegisterIsRefused_data()
{
    // 65.536 s would be 65536 ms, one more than 16 bits hold, and must be refused, not wrapped to
    // 0.
    QTest::addColumn<QVariant>("seconds");
    QTest::newRow("65.536") << QVariant(65.536);
    QTest::newRow("negative") << QVariant(-0.5);
    QTest::newRow("NaN") << QVariant(qQNaN());
    QTest::newRow("text") << QVariant("soon");
}

void tst_WagoFrequency::watchdogOutsideItsRegisterIsRefused()
{
    QFETCH(QVariant, seconds);
    wtest::Node node(m_peer);
    WagoFieldbusFrequency *counter = connectCounter(node);
    QVERIFY(counter);
    counter->watchdog()->setRaw(seconds);
    QVERIFY(itest::writeNow(counter, counter->watchdog(), seconds)
                    .startsWith(QLatin1String("write refused")));
    // The refusal comes before anything is sent.
    QCOMPARE(node.log(), QStringList {});
}

QTEST_GUILESS_MAIN(tst_WagoFrequency)
#include "tst_wago_frequency.moc"
