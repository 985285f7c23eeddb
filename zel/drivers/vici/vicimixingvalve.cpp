#include "zel/drivers/vici/vicimixingvalve.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/net/lineclient.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QPointer>

#include <cctype>

namespace zel {

namespace {

const JsonTypeRegistration<ViciMixingValve> s_valveType(QStringLiteral("zel::ViciMixingValve"));
const JsonTypeRegistration<ViciProtocol> s_protocolType(QStringLiteral("zel::ViciProtocol"));

// The two position digits of a report; false when they are not digits.
bool reportedPosition(const QByteArray &reply, int *position)
{
    const QByteArray digits = reply.mid(3, 2);
    if (digits.size() != 2 || !std::isdigit(uchar(digits.at(0)))
        || !std::isdigit(uchar(digits.at(1))))
        return false;
    *position = digits.toInt();
    return true;
}

} // namespace

ViciMessage::~ViciMessage() = default;

QString ViciMessage::toString() const
{
    return Message::toString() + QStringLiteral(",request=")
        + QString::fromLatin1(request.simplified());
}

// ---------------------------------------------------------------------------------------------
// ViciProtocol

ViciProtocol::ViciProtocol(QObject *parent, Context *context)
    : MessageClient(parent, context)
{
}

ViciProtocol::~ViciProtocol() = default;

Message *ViciProtocol::parseBuffer(QByteArray &buffer, MessageQueue &inflight)
{
    auto *message = static_cast<ViciMessage *>(inflight.oldest());
    if (!message) {
        buffer.clear();
        return nullptr;
    }
    if (buffer.size() < ReplySize)
        return nullptr;
    if (buffer.at(1) == 'C' && buffer.at(2) == 'P')
        message->reply = buffer.left(ReplySize - 1);
    else
        message->error = QStringLiteral("[vici] protocol error: incorrect msg");
    buffer.remove(0, ReplySize);
    return message;
}

QByteArray ViciProtocol::encodeMessage(const Message *message)
{
    return static_cast<const ViciMessage *>(message)->request;
}

// ---------------------------------------------------------------------------------------------
// ViciMixingValve

ViciMixingValve::ViciMixingValve(QObject *parent, Context *context)
    : OwnedClientDevice<Device>(parent, context)
    , m_position(new Parameter(this, 0, 0, QStringLiteral("position")))
    , m_protocol(this, context)
{
    attachClient(&m_protocol, QLatin1StringView("protocol"));
}

ViciMixingValve::~ViciMixingValve()
{
    delete m_position;
    m_position = nullptr;
}

Parameter *ViciMixingValve::parm(const QString &key, bool)
{
    return m_position && key == m_position->objectName() ? m_position : nullptr;
}

QStringList ViciMixingValve::parmKeys() const
{
    return { QStringLiteral("position") };
}

void ViciMixingValve::readRaw(Parameter *, IoCollector *collector, Zel::IoFlags)
{
    auto *message = new ViciMessage;
    message->request = "1CP\r\n";
    message->setTarget([collector, valve = QPointer<ViciMixingValve>(this)](Message *m) {
        QString error = m->error;
        if (error.isEmpty() && valve && valve->m_position) {
            const QByteArray &reply = static_cast<ViciMessage *>(m)->reply;
            int position = 0;
            // Never a position of 0 for digits the actuator did not send.
            if (reportedPosition(reply, &position))
                valve->m_position->setRawRead(position);
            else
                error = unreadableNumberError(reply);
        }
        collector->complete(IoResult(error));
    });
    m_protocol.send(message);
}

void ViciMixingValve::writeRaw(Parameter *, const QVariant &raw, IoCollector *collector,
                               Zel::IoFlags)
{
    bool ok = false;
    // Range-checked before the int conversion, which would wrap a huge number.
    const double number = raw.toDouble(&ok);
    const int n = ok && number >= 0 && number <= 99 ? raw.toInt() : -1;
    // The actuator reports two digits: a position it cannot report is never commanded.
    if (n < 0 || n > 99) {
        collector->complete(
            IoResult(QStringLiteral("[vici] value out of range: %1").arg(raw.toString())));
        return;
    }
    auto *message = new ViciMessage;
    message->request = "1GO" + QByteArray::number(n) + "\r\n1CP\r\n";
    message->setTarget([collector, valve = QPointer<ViciMixingValve>(this), n](Message *m) {
        QString error = m->error;
        if (error.isEmpty() && valve) {
            const QByteArray &reply = static_cast<ViciMessage *>(m)->reply;
            int position = 0;
            if (!reportedPosition(reply, &position))
                error = unreadableNumberError(reply);
            else if (position != n)
                error = QStringLiteral("[vici] command error: mixing valve setpoint not reached");
        }
        collector->complete(IoResult(error));
    });
    m_protocol.send(message);
}

} // namespace zel
