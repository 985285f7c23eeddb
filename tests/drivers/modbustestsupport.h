#pragma once

// Shared by the Modbus client, node and bulk-read tests: the transport fixtures, a recorder of
// request outcomes, and helpers that bring a Modbus TCP client up against a peer.

#include "modbuspeer/modbuspeer.h"
#include "transporttestsupport.h"
#include "zel/drivers/modbus/modbusclient.h"
#include "zel/drivers/modbus/modbusnode.h"

#include <QStringList>

namespace mtest {

// "1,2,3" for a successful request, its error text otherwise.
inline QString outcome(const zel::ModbusClientMessage *m)
{
    if (!m->error.isEmpty())
        return m->error;
    QStringList values;
    for (quint16 v : m->registers)
        values.append(QString::number(v));
    return values.join(QLatin1Char(','));
}

// Collects the outcomes of requests in completion order.
struct Recorder
{
    QStringList done;
    zel::ModbusNode::Callback callback()
    {
        return [this](zel::ModbusClientMessage *m) { done.append(outcome(m)); };
    }
};

// A Modbus TCP client with its connection and a node (unit 1) on it.
struct TcpLink
{
    TcpLink()
    {
        client.setConnection(&connection);
        node.setModbusClient(&client);
    }

    bool connectTo(quint16 port)
    {
        connection.setHost(QStringLiteral("127.0.0.1"));
        connection.setPort(port);
        return QTest::qWaitFor([this] { return client.connected(); }, 10000);
    }

    QString prefix() const { return connection.description() + QLatin1String(": "); }

    // Declared first: the client's destruction still completes requests into it.
    Recorder recorder;
    ttest::Fixture fixture;
    zel::TcpConnection connection;
    zel::ModbusTcpClient client { nullptr, &fixture.context };
    zel::ModbusNode node;
};

} // namespace mtest
