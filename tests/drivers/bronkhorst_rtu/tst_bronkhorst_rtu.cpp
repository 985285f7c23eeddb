/*
 * Drives a Bronkhorst device over a pty pair and checks the values it exchanges as well as the
 * exact requests that reach the peer. The pty, the peer and the model are set up once, while the
 * client, the connection and the device live inside the test. The test is one sequence: become
 * ready, read, write, change the controller state, follow a mode changed in the instrument, wink.
 * The request log is emptied between stages, so a comparison covers only the traffic since the
 * last clearing.
 */
#include "../instrumenttestsupport.h"

#include "modbuspeer/bronkhorstmodel.h"
#include "ptypair/ptypair.h"
#include "zel/core/control/controller.h"
#include "zel/drivers/bronkhorst/bronkhorstdevice.h"
#include "zel/drivers/net/serialconnection.h"

#include <QtTest/QtTest>

#include <memory>

using itest::ModbusPeer;
using zel::BronkhorstDevice;
using zel::Controller;
using zel::Parameter;
using ztest::BronkhorstModel;

// A Bronkhorst instrument on a serial line: the driver's node on a Modbus RTU client on one end
// of a pty pair, the instrument model answering unit 3 on the other.
class tst_BronkhorstRtu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void readsWritesAndCouplesOverRtu();

private:
    std::unique_ptr<ztest::PtyPair> m_pty;
    ModbusPeer m_peer;
    std::unique_ptr<BronkhorstModel> m_model;
};

void tst_BronkhorstRtu::initTestCase()
{
    if (!ztest::PtyPair::available())
        QSKIP(ztest::PtyPair::missingMessage());
    m_pty = std::make_unique<ztest::PtyPair>();
    QString error;
    QVERIFY2(m_pty->start(&error), qPrintable(error));
    m_model = std::make_unique<BronkhorstModel>(m_peer);
    m_model->setRegister(BronkhorstModel::ControlMode, 4);
    QVERIFY2(m_peer.startRtu(m_pty->b(), 3, &error), qPrintable(error));
}

void tst_BronkhorstRtu::cleanupTestCase()
{
    // The peer stops before the model built on it is destroyed. This also runs after
    // initTestCase() skipped, when m_pty is still null, hence the check below.
    m_peer.stop();
    m_model.reset();
    if (m_pty)
        m_pty->stop();
}

void tst_BronkhorstRtu::readsWritesAndCouplesOverRtu()
{
    ttest::Fixture fixture;
    zel::SerialConnection connection;
    zel::ModbusRtuClient client(nullptr, &fixture.context);
    client.setConnection(&connection);
    BronkhorstDevice device(nullptr, &fixture.context);
    device.setObjectName(QStringLiteral("MFC3"));
    device.modbus()->setNodeId(3);
    device.modbus()->setModbusClient(&client);
    QVERIFY(!device.ready());
    connection.setBaudRate(115200);
    connection.setPort(m_pty->a());
    QTRY_VERIFY_WITH_TIMEOUT(device.ready(), 10000);
    QCOMPARE(device.toString(), QStringLiteral("MFC3 Node 3"));
    // The first ready state reads the parameters that carry the driver flag, the unit texts
    // among them.
    QTRY_COMPARE_WITH_TIMEOUT(device.parm(QStringLiteral("OP_CAP_UNIT"), false)->raw(),
                              QVariant(QByteArray("ln/min")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(device.controlMode()->raw(), QVariant(4), 10000);
    device.setReadyRequirement(zel::Device::Disabled);
    // Calls still running would add requests after the log is cleared and upset the exact
    // comparisons below.
    QTRY_COMPARE_WITH_TIMEOUT(device.callsInFlight(), 0, 10000);
    // The model started with control mode 4, which the controller shows as Idle.
    QCOMPARE(device.controller()->state(), Controller::Idle);
    for (const ModbusPeer::Request &r : m_peer.requests())
        QCOMPARE(r.unit, 3);
    m_peer.clearRequests();

    QCOMPARE(itest::readNow(&device, device.measure()), QString());
    QCOMPARE(device.measure()->raw().toDouble(), 10.0);
    QCOMPARE(itest::writeNow(&device, device.setpoint(), 25.0), QString());
    device.controller()->setState(Controller::Setpoint);
    // 25.0 as an IEEE single is 0x41C80000, so the two registers carry 0x41C8 = 16840 and 0. The
    // Setpoint state goes out as control mode 0 in register 36.
    QTRY_COMPARE_WITH_TIMEOUT(itest::requestLog(m_peer),
                              QStringList({ "3@41216+2", "16@41240=16840,0", "16@36=0" }), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(device.callsInFlight(), 0, 10000);
    m_peer.clearRequests();

    // The mode changes in the instrument alone, so it takes a read of controlMode() for the
    // controller to follow; 22 becomes Safe.
    m_model->setRegister(BronkhorstModel::ControlMode, 22);
    QCOMPARE(itest::readNow(&device, device.controlMode()), QString());
    QCOMPARE(device.controller()->state(), Controller::Safe);
    device.wink();
    QTRY_COMPARE_WITH_TIMEOUT(m_model->winks(), 1, 10000);
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "3@36+1", "16@0=14592" }));
}

QTEST_GUILESS_MAIN(tst_BronkhorstRtu)
#include "tst_bronkhorst_rtu.moc"
