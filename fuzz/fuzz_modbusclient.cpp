// Feeds instrument reply bytes to the Modbus TCP and RTU clients over a link in memory. The input
// is a program: its first byte picks the framing and how many requests may be in flight (one to
// four), then each step sends a read or write, delivers a run of reply bytes, lets ticks of the
// time-out clock pass or drops and restores the link. Besides the sanitizers' findings, a broken
// promise aborts the run:
// - every request completes exactly once, at the latest when the link goes down;
// - a request completes successfully only when a reply of its own transaction (TCP), unit,
//   function code and quantity (a read's byte count, a write's address and quantity) arrived;
//   see ReplyChecksMended for what is held today.

#include "corefixture.h"
#include "fuzzsupport.h"
#include "memoryconnection.h"

#include "zel/core/param/context.h"
#include "zel/drivers/modbus/modbusclient.h"
#include "zel/drivers/modbus/modbusclientmessage.h"

#include <QTimer>

#include <memory>
#include <vector>

namespace {

constexpr const char *Program = "fuzz_modbusclient";

// Until the clients check that a reply carries the request's unit (RTU), function code and
// quantity (the mend is still to come), a success is only held to a reply of its own unit and
// transaction (TCP) or a frame whose checksum holds (RTU).
constexpr bool ReplyChecksMended = true;

fuzz::CoreFixture *s_fixture = nullptr;

quint16 crc16(const QByteArray &bytes, qsizetype from, qsizetype length)
{
    quint16 crc = 0xFFFF;
    for (qsizetype i = from; i < from + length; ++i) {
        crc ^= quint8(bytes.at(i));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

quint8 at(const QByteArray &bytes, qsizetype i)
{
    return quint8(bytes.at(i));
}

quint16 word(const QByteArray &bytes, qsizetype i)
{
    return quint16(at(bytes, i) << 8 | at(bytes, i + 1));
}

bool isRead(quint8 function)
{
    return function >= 1 && function <= 4;
}

int replyByteCount(const zel::ModbusClientMessage &m)
{
    const int quantity = int(m.registers.size());
    return m.functionCode <= 2 ? (quantity + 7) / 8 : 2 * quantity;
}

// Whether the PDU at `pdu` (function code first) answers the request.
bool answers(const QByteArray &bytes, qsizetype pdu, qsizetype end,
             const zel::ModbusClientMessage &m, qsizetype *pduLength)
{
    if (pdu + 1 > end || at(bytes, pdu) != m.functionCode)
        return false;
    if (isRead(m.functionCode)) {
        const int count = replyByteCount(m);
        *pduLength = 2 + count;
        return pdu + *pduLength <= end && at(bytes, pdu + 1) == count;
    }
    *pduLength = 5;
    if (pdu + 5 > end || word(bytes, pdu + 1) != m.address)
        return false;
    if (m.functionCode == 15 || m.functionCode == 16)
        return word(bytes, pdu + 3) == m.registers.size();
    return true;
}

// Somewhere in what arrived stands a frame that answers the request: see ReplyChecksMended.
bool replyArrived(const QByteArray &bytes, bool tcp, const zel::ModbusClientMessage &m)
{
    const qsizetype end = bytes.size();
    qsizetype length = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (tcp) {
            if (i + 8 > end || word(bytes, i) != quint16(m.id) || word(bytes, i + 2) != 0
                || at(bytes, i + 6) != m.unitId)
                continue;
            if (!ReplyChecksMended)
                return true;
            if (answers(bytes, i + 7, end, m, &length) && word(bytes, i + 4) == length + 1)
                return true;
        } else if (!ReplyChecksMended) {
            quint16 crc = 0xFFFF;
            for (qsizetype j = i; j + 2 < end && j < i + 256; ++j) {
                crc ^= at(bytes, j);
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
                if (j - i >= 2 && at(bytes, j + 1) == (crc & 0xFF)
                    && at(bytes, j + 2) == (crc >> 8))
                    return true;
            }
        } else {
            if (at(bytes, i) != m.unitId || !answers(bytes, i + 1, end, m, &length))
                continue;
            if (i + 1 + length + 2 > end)
                continue;
            const quint16 crc = crc16(bytes, i, 1 + length);
            if (at(bytes, i + 1 + length) == (crc & 0xFF)
                && at(bytes, i + 2 + length) == (crc >> 8))
                return true;
        }
    }
    return false;
}

void stopTicks(zel::MessageClient *client)
{
    const QList<QTimer *> timers = client->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers)
        timer->stop();
}

struct Outcome
{
    int completions = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    s_fixture = new fuzz::CoreFixture;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const quint8 Functions[] = { 1, 2, 3, 4, 5, 6, 15, 16 };
    fuzz::Steps steps(data, size);
    const uint8_t setup = steps.byte();
    const bool tcp = (setup & 1) == 0;
    // Outcomes outlive the client: a completion may come from its destructor.
    std::vector<std::unique_ptr<Outcome>> outcomes;
    QByteArray arrived;
    {
        fuzz::MemoryConnection link;
        std::unique_ptr<zel::ModbusClient> client;
        if (tcp)
            client = std::make_unique<zel::ModbusTcpClient>(nullptr, &s_fixture->context);
        else
            client = std::make_unique<zel::ModbusRtuClient>(nullptr, &s_fixture->context);
        client->setMaxInflight(1 + (setup >> 1) % 4);
        client->setConnection(&link);
        link.open();
        stopTicks(client.get());

        while (!steps.atEnd()) {
            const uint8_t step = steps.byte();
            switch (step % 5) {
            case 0: {
                auto *m = new zel::ModbusClientMessage;
                m->functionCode = Functions[steps.byte() % 8];
                m->unitId = steps.byte() % 4;
                m->address = steps.word();
                const int limit = isRead(m->functionCode) ? 20 : 8;
                const int quantity
                    = m->functionCode == 5 || m->functionCode == 6 ? 1 : 1 + steps.byte() % limit;
                m->registers.resize(size_t(quantity));
                if (!isRead(m->functionCode)) {
                    for (quint16 &value : m->registers)
                        value = m->functionCode == 5 || m->functionCode == 15 ? steps.byte() & 1
                                                                              : steps.word();
                }
                outcomes.push_back(std::make_unique<Outcome>());
                Outcome *outcome = outcomes.back().get();
                m->setTarget([outcome, &arrived, tcp](zel::Message *message) {
                    ++outcome->completions;
                    if (!message->error.isEmpty())
                        return;
                    auto *reply = dynamic_cast<zel::ModbusClientMessage *>(message);
                    fuzz::check(reply != nullptr, Program, "a completed request is a Modbus one");
                    fuzz::check(replyArrived(arrived, tcp, *reply), Program,
                                "a request succeeds only with a reply of its own transaction, "
                                "unit, function and quantity");
                });
                client->send(m);
                break;
            }
            case 1:
            case 2: {
                const QByteArray bytes = steps.bytes(1 + steps.byte() % 64);
                arrived += bytes;
                link.deliver(bytes);
                break;
            }
            case 3:
                for (int i = steps.byte() % 16; i >= 0; --i)
                    QMetaObject::invokeMethod(client.get(), "timeoutHandler", Qt::DirectConnection);
                break;
            default:
                link.drop();
                link.open();
                stopTicks(client.get());
                break;
            }
            link.written.clear();
        }
        link.drop();
        QCoreApplication::processEvents();
        for (const auto &outcome : outcomes)
            fuzz::check(outcome->completions == 1, Program,
                        "every request completes once, at the latest when the link goes down");
        client->setConnection(nullptr);
    }
    for (const auto &outcome : outcomes)
        fuzz::check(outcome->completions == 1, Program, "no request completes twice");
    return 0;
}
