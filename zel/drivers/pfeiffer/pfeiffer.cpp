#include "zel/drivers/pfeiffer/pfeiffer.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/net/lineclient.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<PfeifferPump> s_pumpType(QStringLiteral("zel::PfeifferPump"));
const JsonTypeRegistration<PfeifferProtocol>
    s_protocolType(QStringLiteral("zel::PfeifferProtocol"));

struct PumpParameter
{
    QLatin1StringView name;
    int number;
    bool writable;
};

// Sorted by name, which parm() relies on.
constexpr std::array<PumpParameter, PfeifferPump::ParameterCount> pumpParameters { {
    { QLatin1StringView("enableVenting"), 12, true },
    { QLatin1StringView("errorCode"), 303, false },
    { QLatin1StringView("gasMode"), 27, true },
    { QLatin1StringView("motorTemperature"), 346, false },
    { QLatin1StringView("operatingHours"), 311, false },
    { QLatin1StringView("pumpingStation"), 10, true },
    { QLatin1StringView("standby"), 2, true },
    { QLatin1StringView("turboFreq"), 309, false },
    { QLatin1StringView("turboMotor"), 23, true },
} };

bool isSwitch(int number)
{
    return number == 2 || number == 10 || number == 12 || number == 23;
}

QByteArray digits(int value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

// "001", the action, the parameter number, the data length and the data, then checksum and CR.
QByteArray telegram(const char *action, int number, const QByteArray &data)
{
    QByteArray bytes = "001";
    bytes += action;
    bytes += digits(number, 3);
    bytes += digits(int(data.size()), 2);
    bytes += data;
    bytes += "000\r";
    bytes.replace(bytes.size() - 4, 3, pfeifferChecksum(bytes));
    return bytes;
}

// A field of decimal digits only; false for anything else, an empty or short field included.
bool decimalField(const QByteArray &field, int width, uint *value)
{
    if (field.size() != width
        || !std::all_of(field.cbegin(), field.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    *value = field.toUInt();
    return true;
}

// The three-digit parameter number of a telegram, as a number where it is one.
QString numberText(const QByteArray &field)
{
    uint number = 0;
    return decimalField(field, 3, &number) ? QString::number(number) : QString::fromLatin1(field);
}

} // namespace

QByteArray pfeifferChecksum(const QByteArray &telegram)
{
    uint sum = 0;
    for (qsizetype i = 0; i + 4 < telegram.size(); ++i)
        sum += quint8(telegram.at(i));
    return digits(int(sum % 256), 3);
}

PfeifferMessage::~PfeifferMessage() = default;

QString PfeifferMessage::toString() const
{
    return Message::toString() + QStringLiteral(",telegram=")
        + QString::fromLatin1(telegram.trimmed());
}

// ---------------------------------------------------------------------------------------------
// PfeifferProtocol

PfeifferProtocol::PfeifferProtocol(QObject *parent, Context *context)
    : MessageClient(parent, context)
{
}

PfeifferProtocol::~PfeifferProtocol() = default;

Message *PfeifferProtocol::parseBuffer(QByteArray &buffer, MessageQueue &inflight)
{
    auto *message = static_cast<PfeifferMessage *>(inflight.oldest());
    if (!message) {
        buffer.clear();
        return nullptr;
    }
    if (buffer.size() < 10)
        return nullptr;
    const int n = buffer.mid(8, 2).toInt();
    if (buffer.size() < n + 14)
        return nullptr;
    if (buffer.at(n + 13) != '\r') {
        message->error = QStringLiteral("[pfeiffer] protocol error: missing cr");
        buffer.clear();
        return message;
    }
    message->reply = buffer.left(n + 14);
    buffer.remove(0, n + 14);
    const QByteArray &reply = message->reply;
    const QByteArray data = reply.mid(10, n);
    if (reply.mid(n + 10, 3) != pfeifferChecksum(reply)) {
        message->error = QStringLiteral("[pfeiffer] checksum error");
    } else if (reply.mid(5, 3) != message->telegram.mid(5, 3)) {
        // A late answer to an earlier request, or a pump out of step.
        message->error
            = QStringLiteral("[pfeiffer] reply for parameter %1, expected %2")
                  .arg(numberText(reply.mid(5, 3)), numberText(message->telegram.mid(5, 3)));
    } else if (data == "NO_DEF" || data == "_RANGE" || data == "_LOGIC") {
        message->error = QString::fromLatin1(data);
    }
    return message;
}

QByteArray PfeifferProtocol::encodeMessage(const Message *message)
{
    return static_cast<const PfeifferMessage *>(message)->telegram;
}

// ---------------------------------------------------------------------------------------------
// PfeifferPump

PfeifferPump::PfeifferPump(QObject *parent, Context *context)
    : OwnedClientDevice<Device>(parent, context)
    , m_client(this, context)
{
    attachClient(&m_client, QLatin1StringView("protocol"));
    for (std::size_t i = 0; i < pumpParameters.size(); ++i) {
        const PumpParameter &row = pumpParameters[i];
        m_parameters[i] = new Parameter(this, row.number, 0, QString(row.name));
        m_parameters[i]->setWritable(row.writable);
    }
}

PfeifferPump::~PfeifferPump()
{
    for (Parameter *&param : m_parameters) {
        delete param;
        param = nullptr;
    }
}

Parameter *PfeifferPump::parm(const QString &key, bool)
{
    const auto it = std::lower_bound(pumpParameters.begin(), pumpParameters.end(), key,
                                     [](const PumpParameter &row, const QString &wanted) {
                                         return QString::compare(row.name, wanted) < 0;
                                     });
    if (it == pumpParameters.end() || it->name != key)
        return nullptr;
    return m_parameters[std::size_t(it - pumpParameters.begin())];
}

QStringList PfeifferPump::parmKeys() const
{
    QStringList keys;
    for (const PumpParameter &row : pumpParameters)
        keys.append(QString(row.name));
    return keys;
}

void PfeifferPump::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags)
{
    auto *message = new PfeifferMessage;
    message->telegram = telegram("00", param->paramId(), "=?");
    message->setTarget([collector, device = QPointer<PfeifferPump>(this),
                        param = QPointer<Parameter>(param)](Message *m) {
        QString error = m->error;
        if (device && param && error.isEmpty()) {
            const QByteArray &reply = static_cast<PfeifferMessage *>(m)->reply;
            const int number = param->paramId();
            uint value = 0;
            QVariant raw;
            if (isSwitch(number))
                raw = reply.at(10) == '1';
            else if (number == 27 && decimalField(reply.mid(10, 3), 3, &value))
                raw = value;
            else if ((number == 309 || number == 311 || number == 346)
                     && decimalField(reply.mid(10, 6), 6, &value))
                raw = value;
            else if (number == 303)
                raw = reply.mid(10, 6);
            // Never a reading of 0 for digits the pump did not send.
            if (raw.isValid())
                param->setRawRead(raw);
            else
                error = unreadableNumberError(reply.trimmed());
        }
        collector->complete(IoResult(error));
    });
    m_client.send(message);
}

void PfeifferPump::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                            Zel::IoFlags)
{
    const int number = param->paramId();
    QByteArray data = "000000";
    if (isSwitch(number)) {
        data = raw == QVariant(true) ? "111111" : "000000";
    } else if (number == 27) {
        bool ok = false;
        const double mode = raw.toDouble(&ok);
        // Three digits on the wire: nothing larger, and nothing cut short.
        if (!ok || !std::isfinite(mode) || mode < 0 || mode > 999 || mode != std::floor(mode)) {
            collector->complete(IoResult(QStringLiteral("[pfeiffer] value out of range")));
            return;
        }
        data = digits(int(mode), 3);
    }
    auto *message = new PfeifferMessage;
    message->telegram = telegram("10", number, data);
    message->setTarget(collector);
    m_client.send(message);
}

} // namespace zel
