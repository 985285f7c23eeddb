#pragma once

// Shared by the Modbus server tests: a TCP server with a node on a free loopback port, raw
// frames and waiting for a libmodbus master's answer.

#include "modbuspeer/modbusmaster.h"
#include "zel/drivers/modbus/modbusserver.h"
#include "zel/drivers/modbus/modbusservernode.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QtTest>

#include <chrono>
#include <future>

namespace stest {

inline quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Spins the event loop (the server answers there) until the master's request is done.
inline ztest::ModbusMaster::Result await(std::future<ztest::ModbusMaster::Result> f)
{
    const bool ready = QTest::qWaitFor(
            [&f] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            20000);
    if (!ready)
        qFatal("Modbus master request never finished");
    return f.get();
}

// An MBAP frame: transaction id, protocol id, unit id and PDU; the length from the PDU unless
// given.
inline QByteArray mbap(quint16 tid, const QByteArray &pdu, quint8 unit = 1, quint16 protocol = 0,
                       int length = -1)
{
    QByteArray f;
    const quint16 len = length < 0 ? quint16(pdu.size() + 1) : quint16(length);
    f.append(char(tid >> 8)).append(char(tid)).append(char(protocol >> 8)).append(char(protocol));
    f.append(char(len >> 8)).append(char(len)).append(char(unit)).append(pdu);
    return f;
}

inline QByteArray readHolding(quint16 address, quint16 count)
{
    return QByteArray::fromHex(QStringLiteral("03%1%2")
                                       .arg(address, 4, 16, QLatin1Char('0'))
                                       .arg(count, 4, 16, QLatin1Char('0'))
                                       .toLatin1());
}

// A Modbus TCP server on a free loopback port and a node for unit 1 with ten registers in
// each area (holding register i holds 100 + i).
struct TcpServerFixture
{
    TcpServerFixture()
    {
        server.tcpServer()->setPort(freePort());
        node.setModbusServer(&server);
        for (int t = 0; t < 4; ++t)
            node.resize(zel::Modbus::Memory(t), 10);
        for (int i = 0; i < 10; ++i)
            node.set(zel::Modbus::M_RW_WORDS, i, quint16(100 + i));
    }
    quint16 port() { return quint16(server.tcpServer()->port()); }

    bool connectRaw(QTcpSocket &socket)
    {
        socket.connectToHost(QHostAddress::LocalHost, port());
        return socket.waitForConnected(10000);
    }

    zel::ModbusTcpServer server { nullptr, nullptr };
    zel::ModbusServerNode node;
};

// Reads one whole MBAP reply from the socket, spinning the event loop.
inline QByteArray readFrame(QTcpSocket &socket)
{
    QByteArray frame;
    const bool ok = QTest::qWaitFor(
            [&] {
                if (socket.bytesAvailable() >= 6 && frame.isEmpty()) {
                    const QByteArray head = socket.peek(6);
                    const int len = (quint8(head[4]) << 8) | quint8(head[5]);
                    if (socket.bytesAvailable() >= 6 + len)
                        frame = socket.read(6 + len);
                }
                return !frame.isEmpty();
            },
            20000);
    return ok ? frame : QByteArray();
}

} // namespace stest
