/*
 * Publishes two parameters through a bridge and a TCP server on a free local port, then polls them
 * with the client of a TcpLink. A value set in one parameter must come out as registers, and
 * registers written by the client must arrive in the other.
 */
#include "../modbus_server_support.h"
#include "../modbustestsupport.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusbridge.h"

#include <QtTest/QtTest>

using zel::Modbus;
using zel::ModbusMapping;

// The system's own Modbus TCP client reads and writes the system's own bridge over loopback.
class TestModbusLoop : public QObject
{
    Q_OBJECT

private slots:
    void clientPollsBridge();
};

void TestModbusLoop::clientPollsBridge()
{
    mtest::TcpLink link;
    zel::ModbusTcpServer server(nullptr, nullptr);
    server.tcpServer()->setPort(stest::freePort());
    zel::ModbusBridge bridge(nullptr, nullptr);
    bridge.setObjectName("loop");
    bridge.modbusNode()->setModbusServer(&server);
    zel::Parameter temperature(&link.fixture.context);
    zel::Parameter setpoint(&link.fixture.context);
    auto *t = new zel::ModbusBridgeParameter;
    t->setObjectName("T");
    t->setMemory(Modbus::M_RO_WORDS);
    t->setAddress(100);
    t->setParameter(&temperature);
    bridge.parameters()->append(t);
    auto *s = new zel::ModbusBridgeParameter;
    s->setObjectName("SP");
    s->setMemory(Modbus::M_RW_WORDS);
    s->setEncoding(ModbusMapping::INT32_BE);
    s->setAddress(0);
    s->setParameter(&setpoint);
    bridge.parameters()->append(s);
    // Words are counted from address 0, so T at 100 with its two registers makes 102.
    QTest::ignoreMessage(QtInfoMsg, "[modbusbridge] \"loop\" R/O Bits: 0 R/W Bits: 0 "
                                    "R/O Words: 102 R/W Words: 2");
    // isDirty() clears while the event loop runs, so wait for that before a client reads.
    QTRY_VERIFY(!bridge.isDirty());
    temperature.assignValue(21.5);

    QVERIFY(link.connectTo(quint16(server.tcpServer()->port())));
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 100, 2, link.recorder.callback());
    // 21.5 as a 32-bit float is 0x41AC0000: the high word 0x41AC, 16812, comes first, then 0.
    QTRY_COMPARE(link.recorder.done, QStringList { "16812,0" });
    const quint16 values[] = { 0xFFFF, 0xFFF6 };
    link.node.writeRegistersAsync(Modbus::M_RW_WORDS, 0, values, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 2);
    // 0xFFFF and 0xFFF6 join to 0xFFFFFFF6, which is -10 as a signed 32-bit number.
    QCOMPARE(setpoint.value().toInt(), -10);
    // T ends at register 101; this read also wants 102, so it fails as a whole.
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 101, 2, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 3);
    QVERIFY(link.recorder.done.last().contains("Modbus exception 2"));
}

QTEST_GUILESS_MAIN(TestModbusLoop)
#include "tst_modbus_loop.moc"
