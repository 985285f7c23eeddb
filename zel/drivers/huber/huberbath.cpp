/*
 * Talks to a Huber bath by sending 16-byte frames and decoding 24-byte status replies into four
 * parameters. frame() builds each request, the protocol pairs replies with requests in sending
 * order, and the handler set on each message finishes the caller's collector. A bulk read stores
 * the whole reply through applyStatus, while a write only reports whether it was answered.
 * Handlers can run after the bath has begun to go away, so they check the device and its first
 * parameter before touching anything.
 */
#include "zel/drivers/huber/huberbath.h"

#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<HuberBath> s_bathType(QStringLiteral("zel::HuberBath"));
const JsonTypeRegistration<HuberBath2> s_bath2Type(QStringLiteral("zel::HuberBath2"));
const JsonTypeRegistration<HuberProtocol> s_protocolType(QStringLiteral("zel::HuberProtocol"));

// In table order, which is sorted by name.
const std::array<QLatin1StringView, 4> parameterNames { {
    QLatin1StringView("controlMode"),
    QLatin1StringView("setpoint"),
    QLatin1StringView("temperature"),
    QLatin1StringView("temperatureExternal"),
} };

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A four-digit field as a signed 16-bit count; false for anything that is not hexadecimal.
bool hexField(const QByteArray &field, qint16 *count)
{
    // The digit test comes first because toUInt alone would also take forms such as "0x1F". It
    // also rejects a field of asterisks.
    if (field.size() != 4 || !std::all_of(field.cbegin(), field.cend(), isHexDigit))
        return false;
    *count = qint16(quint16(field.toUInt(nullptr, 16)));
    return true;
}

} // namespace

HuberMessage::~HuberMessage() = default;

// The status request "[M01G0D******" sums to 704, and 704 % 256 is 192, so its checksum is "C0".
// Padding keeps two digits for sums below 16, which holds the frame length fixed.
QByteArray huberChecksum(const QByteArray &frame)
{
    uint sum = 0;
    for (qsizetype i = 0; i < 13 && i < frame.size(); ++i)
        sum += quint8(frame.at(i));
    return QByteArray::number(sum % 256, 16).toUpper().rightJustified(2, '0');
}

// ---------------------------------------------------------------------------------------------
// HuberProtocol

HuberProtocol::HuberProtocol(QObject *parent, Context *context)
    : MessageClient(parent, context)
{
}

HuberProtocol::~HuberProtocol() = default;

// Takes at most one reply per call and returns the message it finishes, or null while there is
// nothing to finish. Replies carry no request number that is looked at here, so pairing rests on
// order alone.
Message *HuberProtocol::parseBuffer(QByteArray &buffer, MessageQueue &inflight)
{
    auto *message = static_cast<HuberMessage *>(inflight.oldest());
    if (!message) {
        // Bytes that arrive with no request waiting are dropped; left in the buffer, they would be
        // taken as the start of the next request's reply.
        buffer.clear();
        return nullptr;
    }
    // A partial reply stays buffered until the rest arrives. This also keeps the fixed offsets
    // below within bounds.
    if (buffer.size() < ReplySize)
        return nullptr;
    if (buffer.at(0) == '[' && buffer.at(4) == 'G')
        message->reply = buffer.left(ReplySize);
    else
        message->error = QStringLiteral("[huber] protocol error: missing delimiters");
    // The 24 bytes are consumed whether or not the delimiters matched, so a bad frame fails one
    // request and is not parsed again for the next.
    buffer.remove(0, ReplySize);
    return message;
}

QByteArray HuberProtocol::encodeMessage(const Message *message)
{
    return static_cast<const HuberMessage *>(message)->request;
}

// ---------------------------------------------------------------------------------------------
// HuberBath

HuberBath::HuberBath(QObject *parent, Context *context)
    : HuberBath(parent, context, 1)
{
}

// The scale is the number of counts per degree: 1 here for HuberBath, 100 for HuberBath2. The
// parameters are created in ParameterId order, which must stay the order of parameterNames because
// parm() uses a name's position as the index.
HuberBath::HuberBath(QObject *parent, Context *context, int temperatureScale)
    : OwnedClientDevice<Device>(parent, context)
    , m_controller(this, Controller::StoreNone, context)
    , m_parameters { {
          new Parameter(this, ControlMode, 0, QString(parameterNames[0])),
          new Parameter(this, SetpointId, 0, QString(parameterNames[1])),
          new Parameter(this, Temperature, 0, QString(parameterNames[2])),
          new Parameter(this, TemperatureExternal, 0, QString(parameterNames[3])),
      } }
    , m_protocol(this, context)
    , m_temperatureScale(temperatureScale)
{
    attachClient(&m_protocol, QLatin1StringView("protocol"));
    m_parameters[Temperature]->setWritable(false);
    m_parameters[TemperatureExternal]->setWritable(false);
    // Polled although it may carry no name: the controller depends on it.
    m_parameters[ControlMode]->setDriverFlag(true);
    connect(m_parameters[ControlMode], &Parameter::valueChanged, this,
            &HuberBath::controlModeChanged);
    connect(&m_controller, &Controller::stateChanged, this, &HuberBath::stateChangedHandler);
    m_controller.setSetpoint(m_parameters[SetpointId]);
    m_controller.setInput(m_parameters[Temperature]);
}

// The body runs before the members are destroyed and before QObject clears the QPointers to this
// bath. A handler called in that window still sees a live device pointer, so the nulled entries
// are what tell it to stop.
HuberBath::~HuberBath()
{
    // Requests that the protocol fails from here on find their device gone.
    for (Parameter *&param : m_parameters) {
        delete param;
        param = nullptr;
    }
}

// The checksum is taken once 13 bytes are in place, which requires a setpoint field of exactly
// four characters. With the checksum and CR the frame comes to 16 bytes.
QByteArray HuberBath::frame(char control, const QByteArray &setpoint)
{
    QByteArray bytes = QByteArrayLiteral("[M01G0D");
    bytes += control;
    bytes += '*';
    bytes += setpoint;
    bytes += huberChecksum(bytes);
    bytes += '\r';
    return bytes;
}

Parameter *HuberBath::parm(const QString &key, bool)
{
    const auto it = std::lower_bound(parameterNames.begin(), parameterNames.end(), key,
                                     [](QLatin1StringView name, const QString &wanted) {
                                         return QString::compare(name, wanted) < 0;
                                     });
    // lower_bound gives the first name not less than the key, so an unknown "pressure" lands on
    // "setpoint" and needs the equality test. Unknown names yield null; the create argument has no
    // effect, since the parameters exist from construction.
    if (it == parameterNames.end() || *it != key)
        return nullptr;
    return m_parameters[std::size_t(it - parameterNames.begin())];
}

QStringList HuberBath::parmKeys() const
{
    QStringList keys;
    for (QLatin1StringView name : parameterNames)
        keys.append(QString(name));
    return keys;
}

// The mode is at offset 7 and the fields start at 9, 13 and 17. With a scale of 100, "09C4" is
// 2500 counts, or 25.0 degrees. A garbled field does not stop the others from being stored.
bool HuberBath::applyStatus(const QByteArray &reply, QString *error)
{
    m_parameters[ControlMode]->setRawRead(reply.at(7) == 'I');
    bool readable = true;
    for (int id : { SetpointId, Temperature, TemperatureExternal }) {
        const QByteArray field = reply.mid(9 + 4 * (id - SetpointId), 4);
        qint16 count = 0;
        if (hexField(field, &count)) {
            m_parameters[std::size_t(id)]->setRawRead(count / double(m_temperatureScale));
            continue;
        }
        // Never a reading of 0 for a field the bath garbled.
        m_parameters[std::size_t(id)]->setRawRead(QVariant());
        // Only the first garbled field is reported; later ones leave the message as it is.
        if (readable)
            *error = QStringLiteral("[huber] protocol error: not hexadecimal: ")
                + QString::fromLatin1(field);
        readable = false;
    }
    return readable;
}

// The requested parameters and group are ignored because one reply refreshes all four.
void HuberBath::readRawBulk(std::span<Parameter *const>, int, IoCollector *collector, Zel::IoFlags)
{
    auto *message = new HuberMessage;
    message->request = statusRequest();
    message->setTarget([collector, device = QPointer<HuberBath>(this)](Message *m) {
        if (!device || !device->m_parameters[0]) {
            collector->complete(IoResult(QStringLiteral("Device went AWOL")));
            return;
        }
        QString error = m->error;
        // After a protocol error the reply is not decoded, so the parameters keep their last
        // values.
        if (error.isEmpty())
            device->applyStatus(static_cast<HuberMessage *>(m)->reply, &error);
        if (!error.isEmpty())
            error = QStringLiteral("Device: %1 Error: %3").arg(device->objectName(), error);
        collector->complete(IoResult(error));
    });
    m_protocol.send(message);
}

void HuberBath::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                         Zel::IoFlags)
{
    const auto refuse = [&](const QString &why) {
        collector->complete(IoResult(QStringLiteral("Device: %1 Param: %2 Error: %3")
                                         .arg(toString(), param->fullName(), why)));
    };
    auto *message = new HuberMessage;
    if (param == m_parameters[ControlMode]) {
        // A mode switch sends asterisks in place of a setpoint, so it carries no temperature.
        message->request = frame(raw.toBool() ? 'I' : 'O', "****");
    } else if (param == m_parameters[SetpointId]) {
        bool ok = false;
        const double degrees = raw.toDouble(&ok);
        // Halves away from zero; a count outside the 16-bit field is never wrapped.
        const double count = std::round(degrees * m_temperatureScale);
        // NaN passes both range comparisons, hence the separate finite test. The message has not
        // been sent yet, so it is deleted here, and the collector completes before writeRaw
        // returns.
        if (!ok || !std::isfinite(count) || count < -32768 || count > 32767) {
            delete message;
            return refuse(QStringLiteral("value out of range"));
        }
        // At a scale of 100, -5.25 degrees gives -525 counts, 65011 as unsigned, and is sent as
        // "FDF3".
        const auto field = quint16(qint16(count));
        message->request
            = frame('*', QByteArray::number(field, 16).toUpper().rightJustified(4, '0'));
    } else {
        message->request = statusRequest();
    }
    message->setTarget([collector, device = QPointer<HuberBath>(this),
                        param = QPointer<Parameter>(param)](Message *m) {
        // The parameter is guarded as well because the error text below needs its name.
        if (!device || !param || !device->m_parameters[0]) {
            collector->complete(IoResult(QStringLiteral("Device or parameter went AWOL")));
            return;
        }
        if (!m->error.isEmpty()) {
            collector->complete(
                IoResult(QStringLiteral("Device: %1 Param: %2 Error: %3")
                             .arg(device->toString(), param->fullName(), m->error)));
            return;
        }
        // The status in the reply is left to the next poll.
        collector->complete(IoResult());
    });
    m_protocol.send(message);
}

// This and stateChangedHandler pass through the same m_controlLink, one for each direction between
// the bath's mode and the controller's state.
void HuberBath::controlModeChanged()
{
    m_controlLink.modeChanged(m_controller, m_parameters[ControlMode]);
}

void HuberBath::stateChangedHandler()
{
    m_controlLink.stateChanged(m_controller, m_parameters[ControlMode], "[HuberBath]");
}

QJsonValue HuberBath::toJson(JsonContext *context)
{
    QJsonObject json = OwnedClientDevice::toJson(context).toObject();
    json.insert(QStringLiteral("controller"), context->toJson(&m_controller));
    return json;
}

// The controller is a member, so it is filled in place after the base has loaded. Without a
// "controller" object in the JSON it keeps its current settings.
void HuberBath::fromJson(const QJsonValue &json, JsonContext *context)
{
    OwnedClientDevice::fromJson(json, context);
    const QJsonValue controller = json.toObject().value(QLatin1String("controller"));
    if (controller.isObject())
        context->fromJson(&m_controller, controller);
}

// ---------------------------------------------------------------------------------------------
// HuberBath2

HuberBath2::HuberBath2(QObject *parent, Context *context)
    : HuberBath(parent, context, 100)
{
}

HuberBath2::~HuberBath2() = default;

} // namespace zel
