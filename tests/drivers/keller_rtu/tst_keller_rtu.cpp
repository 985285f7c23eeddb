/*
 * Runs the Keller driver over Modbus RTU on a pseudo-terminal pair, with the simulator on one end
 * and a real serial connection on the other. Set-up opens the pair, fills the registers and starts
 * the peer; the single test then builds connection, client and device, waits until the device is
 * ready and idle, and compares logged requests with the values read. The whole run is skipped
 * where no pty pair can be made.
 */
#include "../instrumenttestsupport.h"

#include "ptypair/ptypair.h"
#include "zel/drivers/keller/kellerdevice.h"
#include "zel/drivers/net/serialconnection.h"

#include <QtTest/QtTest>

#include <memory>

using itest::ModbusPeer;
using zel::KellerDevice;
using zel::Parameter;

// A Keller transmitter on a serial line: the driver's node on a Modbus RTU client on one end of
// a pty pair, the simulator answering unit 3 on the other.
class tst_KellerRtu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void readsAndZeroesOverRtu();

private:
    // Stays null when the run is skipped. Declared before the peer, so the peer is destroyed
    // first.
    std::unique_ptr<ztest::PtyPair> m_pty;
    ModbusPeer m_peer;
};

void tst_KellerRtu::initTestCase()
{
    // A skip here skips the test function as well, but Qt Test still calls cleanupTestCase(),
    // hence the null check there.
    if (!ztest::PtyPair::available())
        QSKIP(ztest::PtyPair::missingMessage());
    m_pty = std::make_unique<ztest::PtyPair>();
    QString error;
    QVERIFY2(m_pty->start(&error), qPrintable(error));
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 2, 10.0f, ModbusPeer::HighWordFirst);
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 4, 0.5f, ModbusPeer::HighWordFirst);
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 8, 20.0f, ModbusPeer::HighWordFirst);
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 10, 30.0f, ModbusPeer::HighWordFirst);
    // The command registers must exist, or the write of setZeroP1() would be refused.
    m_peer.setValues(ModbusPeer::HoldingRegisters, 0xFF00, QList<quint16>(8, 0));
    m_peer.setWriteHook([this](const ModbusPeer::Request &r) {
        if (r.address == 0xFF00)
            m_peer.setFloat(ModbusPeer::HoldingRegisters, 2, 0.0f, ModbusPeer::HighWordFirst);
    });
    // The peer takes end b, the driver later opens end a. The unit number 3 has to match the node
    // id that the test sets.
    QVERIFY2(m_peer.startRtu(m_pty->b(), 3, &error), qPrintable(error));
}

void tst_KellerRtu::cleanupTestCase()
{
    // The peer is stopped before the pty pair it is using.
    m_peer.stop();
    if (m_pty)
        m_pty->stop();
}

void tst_KellerRtu::readsAndZeroesOverRtu()
{
    // Declaration order matters: the device goes before the client it uses, the client before its
    // connection, and the fixture with the shared context last.
    ttest::Fixture fixture;
    zel::SerialConnection connection;
    zel::ModbusRtuClient client(nullptr, &fixture.context);
    client.setConnection(&connection);
    KellerDevice device(nullptr, &fixture.context);
    device.setObjectName(QStringLiteral("K7"));
    device.modbus()->setNodeId(3);
    device.modbus()->setModbusClient(&client);
    QVERIFY(!device.ready());
    // Attached before the port is set, so that the change to ready cannot be missed.
    QSignalSpy ready(&device, &zel::Device::readyChanged);
    connection.setBaudRate(115200);
    // No explicit open follows. With the client attached and the baud rate set, giving the port is
    // the last step before the device becomes ready by itself.
    connection.setPort(m_pty->a());
    QTRY_VERIFY_WITH_TIMEOUT(device.ready(), 10000);
    QVERIFY(ready.size() >= 1);
    QCOMPARE(device.toString(), QStringLiteral("K7 Node 3"));
    // The reads that the transition to ready queued have all ended.
    QTRY_COMPARE_WITH_TIMEOUT(device.callsInFlight(), 0, 10000);
    // Cleared once no call is in flight; otherwise the device's own first reads would mix with the
    // four below.
    m_peer.clearRequests();

    for (const char *name : { "pressure1", "pressure2", "temperature1", "temperature2" })
        QCOMPARE(itest::readNow(&device, device.parm(QString::fromLatin1(name), false)), QString());
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "3@2+2", "3@4+2", "3@8+2", "3@10+2" }));
    QCOMPARE(device.parm(QStringLiteral("pressure1"), false)->raw().toDouble(), 10.0);
    QCOMPARE(device.parm(QStringLiteral("pressure2"), false)->raw().toDouble(), 0.5);
    QCOMPARE(device.parm(QStringLiteral("temperature2"), false)->raw().toDouble(), 30.0);
    for (const ModbusPeer::Request &r : m_peer.requests())
        QCOMPARE(r.unit, 3);

    m_peer.clearRequests();
    // The command returns without waiting. The read queued after it sees the effect, because the
    // log shows the write to 65280 (0xFF00) ahead of the read of register 2.
    device.setZeroP1();
    Parameter *p1 = device.parm(QStringLiteral("pressure1"), false);
    QCOMPARE(itest::readNow(&device, p1), QString());
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "16@65280=0,0", "3@2+2" }));
    QCOMPARE(p1->raw().toDouble(), 0.0);
}

QTEST_GUILESS_MAIN(tst_KellerRtu)
#include "tst_keller_rtu.moc"
