#include "../digilinetestsupport.h"
#include "../instrumenttestsupport.h"

#include "ptypair/ptypair.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/jumo/jumodigiline.h"
#include "zel/drivers/net/serialconnection.h"

#include <QtTest/QtTest>

#include <memory>

using itest::ModbusPeer;
using zel::JumoDigiLineCR;
using zel::Parameter;

// A digiLine conductivity sensor on a serial line: the driver's node on a Modbus RTU client on
// one end of a pty pair, the simulator answering unit 7 on the other.
class tst_JumoDigiLineRtu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void readsAndWritesOverRtu();

private:
    std::unique_ptr<ztest::PtyPair> m_pty;
    ModbusPeer m_peer;
};

void tst_JumoDigiLineRtu::initTestCase()
{
    if (!ztest::PtyPair::available())
        QSKIP(ztest::PtyPair::missingMessage());
    m_pty = std::make_unique<ztest::PtyPair>();
    QString error;
    QVERIFY2(m_pty->start(&error), qPrintable(error));
    dtest::simulateDigiLine(m_peer);
    QVERIFY2(m_peer.startRtu(m_pty->b(), 7, &error), qPrintable(error));
}

void tst_JumoDigiLineRtu::cleanupTestCase()
{
    m_peer.stop();
    if (m_pty)
        m_pty->stop();
}

void tst_JumoDigiLineRtu::readsAndWritesOverRtu()
{
    ttest::Fixture fixture;
    zel::SerialConnection connection;
    zel::ModbusRtuClient client(nullptr, &fixture.context);
    client.setConnection(&connection);
    JumoDigiLineCR device(nullptr, &fixture.context);
    device.modbus()->setNodeId(7);
    device.modbus()->setModbusClient(&client);
    // What a new device proposes, named as a user would.
    for (const QString &name : device.defaultParameters())
        device.parm(name, true)->setName(name);
    Parameter *conductivity = device.parm(QStringLiteral("COMP_CONDUCTIVITY"), false);
    Parameter *unitText = device.parm(QStringLiteral("COMP_CONDUCTIVITY_UNIT"), false);
    unitText->setName(QStringLiteral("unit"));
    Parameter *address = device.parm(QStringLiteral("IF_ADDRESS"), true);
    Parameter *description = device.parm(QStringLiteral("DESCRIPTION"), true);

    connection.setBaudRate(115200);
    connection.setPort(m_pty->a());
    QTRY_VERIFY_WITH_TIMEOUT(device.ready(), 10000);
    // The reads the connection queued: the polled values and the texts read once.
    QTRY_COMPARE_WITH_TIMEOUT(conductivity->raw(), QVariant(1234.5), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(conductivity->guiData()->unit(), QStringLiteral("mS/cm"), 10000);
    QCOMPARE(device.parm(QStringLiteral("COMP_TEMPERATURE"), false)->raw(), QVariant(25.0));
    QTRY_COMPARE_WITH_TIMEOUT(device.callsInFlight(), 0, 10000);
    m_peer.clearRequests();

    itest::Collector collector;
    const QList<Parameter *> texts { description, unitText };
    device.readRawBulk(texts, 2, &collector, {});
    QTRY_COMPARE_WITH_TIMEOUT(collector.results, QStringList { QString() }, 10000);
    QCOMPARE(description->raw(), QVariant(QStringLiteral("Cooling water")));
    QCOMPARE(itest::writeNow(&device, address, 70000), QString());
    QCOMPARE(m_peer.value(ModbusPeer::HoldingRegisters, 0x300), std::optional<quint16>(65535));
    QCOMPARE(itest::writeNow(&device, conductivity, 1.0),
             QStringLiteral("write not supported: read-only register"));
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "4@542+96", "4@8207+3", "16@768=65535" }));
    for (const ModbusPeer::Request &r : m_peer.requests())
        QCOMPARE(r.unit, 7);
}

QTEST_GUILESS_MAIN(tst_JumoDigiLineRtu)
#include "tst_jumo_digiline_rtu.moc"
