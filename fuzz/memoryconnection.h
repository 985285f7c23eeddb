#pragma once
// A byte stream in memory in place of a TCP or serial link, for the fuzz programs of the drivers
// (they link zel_drivers).

#include "zel/drivers/net/connection.h"

#include <QByteArray>
#include <QJsonValue>

namespace fuzz {

// A link that is always there: what the client writes is kept, what the program delivers
// arrives as a batch of received bytes; up and down at the program's word.
class MemoryConnection : public zel::Connection
{
public:
    void open() override { setConnected(true); }
    QString description() const override { return QStringLiteral("memory"); }
    qint64 write(const QByteArray &data) override
    {
        written += data;
        return data.size();
    }
    void deliver(const QByteArray &data) { emit recvData(data); }
    void drop() { setConnected(false); }
    QJsonValue toJson(zel::JsonContext *) override { return QJsonValue(); }
    void fromJson(const QJsonValue &, zel::JsonContext *) override { }

    QByteArray written;
};

} // namespace fuzz
