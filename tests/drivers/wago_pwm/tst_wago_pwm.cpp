/*
 * Checks how a WagoFieldbusPWM clamp turns duty cycles into register words and back, against a
 * modelled coupler on a Modbus TCP peer. The peer is started once and shared; init() and cleanup()
 * give a test its own model. connectPwm() puts an analog output clamp in front and returns once
 * the node is connected with an empty request log, so node.log() then holds just what the test
 * caused. A channel takes two words, with the duty cycle in the second: 521 for pwm1 and 523 for
 * pwm2.
 */
#include "../wagotestsupport.h"

#include <QtTest/QtTest>

using namespace zel;
using wtest::ModbusPeer;
using wtest::WagoCouplerModel;

// A 750-511 behind an eight-channel analog output, so its output image starts at word 520.
class tst_WagoPwm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void parameters();
    void writesClampTheDutyCycle_data();
    void writesClampTheDutyCycle();
    void nonNumbersAreRefused();
    void oneReadForBothChannels();
    void readKeepsAValueWhoseWriteIsPending();

private:
    WagoFieldbusPWM *connectPwm(wtest::Node &node);

    ModbusPeer m_peer;
    std::unique_ptr<WagoCouplerModel> m_model;
};

void tst_WagoPwm::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_WagoPwm::init()
{
    // The 12 is the analog clamp's eight words plus the four of the PWM clamp, which also has four
    // input words.
    m_model = std::make_unique<WagoCouplerModel>(m_peer, 352, QList<quint16> { 597, 511 },
                                                 WagoCouplerModel::Sizes { 12, 4, 0, 0 });
    m_peer.clearRequests();
}

void tst_WagoPwm::cleanup()
{
    m_model.reset();
}

WagoFieldbusPWM *tst_WagoPwm::connectPwm(wtest::Node &node)
{
    // Must be added first: its eight words fill 512 to 519 and so put the PWM clamp at 520.
    node.add<WagoFieldbusAnalogOutput>("AO", 8);
    auto *pwm = node.add<WagoFieldbusPWM>("PWM");
    return node.connect() ? pwm : nullptr;
}

void tst_WagoPwm::parameters()
{
    wtest::Fixture fixture;
    WagoFieldbus coupler(nullptr, &fixture.context);
    WagoFieldbusPWM pwm(&coupler, &fixture.context);
    QCOMPARE(pwm.parmKeys(), (QStringList { "pwm1", "pwm2" }));
    QCOMPARE(pwm.parm(QStringLiteral("pwm2"), true)->paramId(), 1);
    QCOMPARE(pwm.parm(QStringLiteral("PWM1"), true), nullptr);
    for (Parameter *p : pwm.constructedParameters()) {
        QVERIFY(p->writable());
        QVERIFY(p->polled());
    }
    pwm.setupProcessImage();
    QCOMPARE(pwm.m_size.toString(), QStringLiteral("Mem(0, 0, 4, 4)"));
}

void tst_WagoPwm::writesClampTheDutyCycle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("duty");
    QTest::addColumn<QString>("request");
    // Full scale is 32767, so 0.5 gives 16383.5, which is rounded up to 16384. Duties outside 0 to
    // 1 are sent as the nearest limit, not refused.
    QTest::newRow("half") << "pwm1" << 0.5 << "16@521=16384";
    QTest::newRow("above full") << "pwm2" << 1.7 << "16@523=32767";
    QTest::newRow("negative") << "pwm1" << -0.2 << "16@521=0";
    QTest::newRow("full") << "pwm2" << 1.0 << "16@523=32767";
}

void tst_WagoPwm::writesClampTheDutyCycle()
{
    QFETCH(QString, name);
    QFETCH(double, duty);
    QFETCH(QString, request);
    wtest::Node node(m_peer);
    WagoFieldbusPWM *pwm = connectPwm(node);
    QVERIFY(pwm);
    QCOMPARE(itest::writeNow(pwm, pwm->parm(name, false), duty), QString());
    QCOMPARE(node.log(), QStringList { request });
}

void tst_WagoPwm::nonNumbersAreRefused()
{
    wtest::Node node(m_peer);
    WagoFieldbusPWM *pwm = connectPwm(node);
    QVERIFY(pwm);
    // Infinity is refused although 1.7 is clamped, so a value has to be finite before the clamping
    // applies.
    for (const QVariant &raw : { QVariant(qQNaN()), QVariant(qInf()), QVariant("half") })
        QVERIFY(itest::writeNow(pwm, pwm->parm(QStringLiteral("pwm1"), false), raw)
                        .startsWith(QLatin1String("write refused")));
    QCOMPARE(node.log(), QStringList {});
}

void tst_WagoPwm::oneReadForBothChannels()
{
    wtest::Node node(m_peer);
    WagoFieldbusPWM *pwm = connectPwm(node);
    QVERIFY(pwm);
    // 111 and 222 sit in the first word of each channel and must not show up in the duty cycles.
    m_peer.setValues(ModbusPeer::HoldingRegisters, 520, { 111, 16384, 222, 32767 });
    itest::Collector collector;
    const QList<Parameter *> both = pwm->constructedParameters();
    pwm->readRawBulk(both, 0, &collector, {});
    // The bulk read reports once for both parameters, not once for each.
    QTRY_COMPARE(collector.results, QStringList { "" });
    QCOMPARE(node.log(), QStringList { "3@520+4" });
    QCOMPARE(both[0]->raw().toDouble(), 16384 / 32767.0);
    QCOMPARE(both[1]->raw().toDouble(), 1.0);

    // Reads do not clamp, and they take the word as unsigned: 65535 / 32767 is just above 2.0,
    // where a signed word would give a small negative number.
    m_peer.setValue(ModbusPeer::HoldingRegisters, 523, 65535);
    QCOMPARE(itest::readNow(pwm, both[1]), QString());
    QCOMPARE(both[1]->raw().toDouble(), 65535 / 32767.0);
}

void tst_WagoPwm::readKeepsAValueWhoseWriteIsPending()
{
    wtest::Node node(m_peer);
    WagoFieldbusPWM *pwm = connectPwm(node);
    QVERIFY(pwm);
    m_peer.setValues(ModbusPeer::HoldingRegisters, 520, { 0, 0, 0, 0 });
    Parameter *pwm1 = pwm->parm(QStringLiteral("pwm1"), false);
    pwm1->setRaw(0.75);
    pwm1->setWriteQueued(true);
    QCOMPARE(itest::readNow(pwm, pwm1), QString());
    QCOMPARE(pwm1->raw(), QVariant(0.75));
    // The other channel takes its 0 from the same reply, so the read itself did go through.
    QCOMPARE(pwm->parm(QStringLiteral("pwm2"), false)->raw(), QVariant(0.0));
    pwm1->setWriteQueued(false);
}

QTEST_GUILESS_MAIN(tst_WagoPwm)
#include "tst_wago_pwm.moc"
