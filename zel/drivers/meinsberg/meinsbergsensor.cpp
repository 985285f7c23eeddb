/*
 * Reads measuring sensors that share one bus, using fixed 11-byte request and reply frames. A
 * sensor turns a parameter's id into a request and passes it through its connection to the bus
 * client. There parseBuffer() matches an incoming frame to the oldest request, and the message's
 * target decodes the value into the parameter and completes the collector. The bus does not belong
 * to its sensors, so each sensor lists its open requests and ends them in its destructor.
 */
#include "zel/drivers/meinsberg/meinsbergsensor.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"

#include <QJsonObject>
#include <QtEndian>

namespace zel {

namespace {

const JsonTypeRegistration<MeinsbergProtocol>
    s_protocolType(QStringLiteral("zel::MeinsbergProtocol"));
const JsonTypeRegistration<MeinsbergConnection>
    s_connectionType(QStringLiteral("zel::MeinsbergConnection"));
const JsonTypeRegistration<MeinsbergSensor> s_sensorType(QStringLiteral("zel::MeinsbergSensor"));

constexpr int MeasurementId = 0x01040000;
constexpr int TemperatureId = 0x06040000;
constexpr int DeviceTypeId = 0x1D010200;

// Spreads the id over the frame: index at offset 2, value width at 3, command at 4; offsets 5 to 8
// stay zero. Node 1 with MeasurementId 0x01040000 gives 28 01 00 04 01 00 00 00 00 04 29, the
// checksum being 01 ^ 00 ^ 04 ^ 01 = 04.
QByteArray requestFrame(int node, int paramId)
{
    QByteArray frame(MeinsbergProtocol::FrameSize, '\0');
    frame[0] = '(';
    frame[1] = char(node & 0xFF);
    frame[2] = char((paramId >> 8) & 0xFF);
    frame[3] = char((paramId >> 16) & 0xFF);
    frame[4] = char((paramId >> 24) & 0xFF);
    frame[9] = char(meinsbergChecksum(frame));
    frame[10] = ')';
    return frame;
}

// The little-endian value at offset 5, as wide as the parameter's id says.
QVariant decodeValue(const QByteArray &reply, int paramId)
{
    // The widest value fills offsets 5 to 8 and ends just before the checksum. The reply must be a
    // whole frame; parseBuffer() stores nothing shorter.
    const auto *value = reinterpret_cast<const uchar *>(reply.constData() + 5);
    // TemperatureId 0x06040000 has width 4 and decodes as a float; DeviceTypeId 0x1D010200 has
    // width 1, a single byte. A width other than 4, 2 or 1 yields an invalid QVariant.
    switch ((paramId >> 16) & 0xFF) {
    case 4:
        return qFromLittleEndian<float>(value);
    case 2:
        return int(qFromLittleEndian<quint16>(value));
    case 1:
        return int(value[0]);
    default:
        return QVariant();
    }
}

} // namespace

quint8 meinsbergChecksum(const QByteArray &frame)
{
    quint8 sum = 0;
    // Stops at offset 8, so a receive buffer with further bytes behind the frame can be passed as
    // it is.
    for (qsizetype i = 1; i <= 8 && i < frame.size(); ++i)
        sum ^= quint8(frame.at(i));
    return sum;
}

MeinsbergMessage::~MeinsbergMessage() = default;

QString MeinsbergMessage::toString() const
{
    return QStringLiteral("Command: %1, Response: %2")
        .arg(QString::fromLatin1(request.toHex(' ')), QString::fromLatin1(reply.toHex(' ')));
}

// ---------------------------------------------------------------------------------------------
// MeinsbergProtocol

MeinsbergProtocol::MeinsbergProtocol(QObject *parent, Context *context)
    : MessageClient(parent, context)
{
    if (NameRegistry *names = context ? context->nameRegistry() : nullptr)
        names->category<MeinsbergProtocol>()->trackObject(this);
}

MeinsbergProtocol::~MeinsbergProtocol() = default;

Message *MeinsbergProtocol::parseBuffer(QByteArray &buffer, MessageQueue &inflight)
{
    auto *message = static_cast<MeinsbergMessage *>(inflight.oldest());
    // With nothing in flight no request can claim these bytes; if kept, they would be taken for
    // the start of the next reply.
    if (!message) {
        buffer.clear();
        return nullptr;
    }
    if (buffer.size() < FrameSize)
        return nullptr;
    const QByteArray &request = message->request;
    // The three parameter ids carry the commands 01, 06 and 1D, so a late temperature reply is not
    // mistaken for a measurement from the same unit.
    if (buffer.at(1) != request.at(1) || buffer.at(4) != request.at(4)) {
        // Another unit's answer, or a late one to another command: this request waits on.
        buffer.clear();
        return nullptr;
    }
    if (buffer.at(0) != '(' || buffer.at(10) != ')')
        message->error = QStringLiteral("[meinsberg] protocol error: missing delimiters");
    else if (quint8(buffer.at(9)) != meinsbergChecksum(buffer))
        message->error = QStringLiteral("[meinsberg] protocol error: checksum mismatch");
    else
        message->reply = buffer.left(FrameSize);
    // A faulty frame is removed too, so the next one starts at offset 0. Bytes behind this frame
    // are kept for the next call.
    buffer.remove(0, FrameSize);
    return message;
}

QByteArray MeinsbergProtocol::encodeMessage(const Message *message)
{
    return static_cast<const MeinsbergMessage *>(message)->request;
}

// ---------------------------------------------------------------------------------------------
// MeinsbergConnection

MeinsbergConnection::MeinsbergConnection(QObject *parent)
    : QObject(parent)
{
}

MeinsbergConnection::~MeinsbergConnection() = default;

void MeinsbergConnection::setBus(MeinsbergProtocol *bus)
{
    if (m_bus == static_cast<MessageClient *>(bus))
        return;
    if (connected())
        emit connectedChanged();
    // Both handles must be cut before they are overwritten below, or the old bus would keep
    // signalling this object with no way left to stop it.
    disconnect(m_forward);
    disconnect(m_gone);
    m_bus = bus;
    if (bus) {
        m_forward = connect(bus, &MessageClient::connectedChanged, this,
                            &MeinsbergConnection::connectedChanged);
        // A bus removed from the tree leaves its sensors without one.
        m_gone = connect(bus, &QObject::destroyed, this, [this] {
            // QPointer is already null when destroyed is emitted, so listeners to the two signals
            // below see connected() false and bus() null.
            disconnect(m_forward);
            emit connectedChanged();
            emit busChanged();
        });
    }
    if (connected())
        emit connectedChanged();
    emit busChanged();
}

void MeinsbergConnection::setNode(int node)
{
    if (m_node == node)
        return;
    // Kept as the full int, though requestFrame() sends the low byte: node 257 goes out as 01.
    m_node = node;
    emit nodeChanged();
}

void MeinsbergConnection::send(Message *message)
{
    if (m_bus)
        m_bus->send(message);
    else
        message->fail(QStringLiteral("[meinsberg] bus not configured"));
}

QJsonValue MeinsbergConnection::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("node"), m_node);
    json.insert(QStringLiteral("meinsbergProtocol"), context->objectToId(m_bus.data()));
    return json;
}

void MeinsbergConnection::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    setNode(object.value(QLatin1String("node")).toInt(m_node));
    const int id = object.value(QLatin1String("meinsbergProtocol")).toInt();
    if (id > 0) {
        context->objectFromId(
            id,
            [self = QPointer<MeinsbergConnection>(this)](QObject *object) {
                // The QPointer covers a callback that comes after this connection is gone. An
                // object of another type casts to null and so clears the bus.
                if (self)
                    self->setBus(qobject_cast<MeinsbergProtocol *>(object));
            },
            false);
    }
}

// ---------------------------------------------------------------------------------------------
// MeinsbergSensor

MeinsbergSensor::MeinsbergSensor(QObject *parent, Context *context)
    : SimpleDevice(parent, context)
    , m_measurement(new Parameter(this, MeasurementId, 0, QStringLiteral("measurement")))
    , m_temperature(new Parameter(this, TemperatureId, 0, QStringLiteral("temperature")))
    , m_deviceType(new Parameter(this, DeviceTypeId, 0, QStringLiteral("deviceType")))
{
    for (Parameter *param : { m_measurement, m_temperature, m_deviceType }) {
        m_parameters.insert(param->objectName(), param);
        param->setWritable(false);
    }
    m_deviceType->setPolledOnce(true);
    connect(&m_connection, &MeinsbergConnection::connectedChanged, this, &Device::readyChanged);
}

MeinsbergSensor::~MeinsbergSensor()
{
    // The bus outlives the sensor: what is still queued there for it ends now ("deleted"),
    // never later, when its collectors may be gone.
    disconnect(&m_connection, nullptr, this, nullptr);
    // Deleting a message runs its target, which sees this flag and answers "Device removed"
    // without touching the parameter. The target also takes the message out of m_pending, which is
    // why the loop walks a copy.
    m_removing = true;
    const QList<MeinsbergMessage *> pending = m_pending;
    for (MeinsbergMessage *message : pending)
        delete message;
}

void MeinsbergSensor::setIgnoreIoErrors(bool ignore)
{
    if (m_ignoreIoErrors == ignore)
        return;
    m_ignoreIoErrors = ignore;
    emit ignoreIoErrorsChanged();
}

bool MeinsbergSensor::ready() const
{
    return m_connection.connected();
}

AutoPoller *MeinsbergSensor::autoPoller() const
{
    return m_connection.bus() ? m_connection.bus()->autoPoller() : nullptr;
}

void MeinsbergSensor::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags)
{
    auto *message = new MeinsbergMessage;
    message->request = requestFrame(m_connection.node(), param->paramId());
    // Listed before send(), because without a bus the message fails at once and its target takes
    // it out again.
    m_pending.append(message);
    // The ignore setting is captured here, so a change affects later reads only. Sensor and
    // parameter are held weakly, since either may be gone when the bus answers.
    message->setTarget([collector, sensor = QPointer<MeinsbergSensor>(this),
                        param = QPointer<Parameter>(param), ignore = m_ignoreIoErrors,
                        message](Message *m) {
        if (sensor)
            sensor->m_pending.removeOne(message);
        if (sensor && sensor->m_removing) {
            collector->complete(IoResult(QStringLiteral("Device removed")));
            return;
        }
        if (!param) {
            collector->complete(IoResult(QStringLiteral("Parameter disappeared")));
            return;
        }
        if (m->error.isEmpty()) {
            param->setRawRead(
                decodeValue(static_cast<MeinsbergMessage *>(m)->reply, param->paramId()));
            collector->complete(IoResult());
            return;
        }
        // One arg() call with all four texts replaces them in a single pass, so a "%1" inside a
        // name is left alone.
        const QString text = QStringLiteral("Device: %1, Param: %2, Message: %3, Error: %4")
                                 .arg(sensor ? sensor->toString() : QString(), param->fullName(),
                                      m->toString(), m->error);
        if (ignore) {
            // Sensors on a shared bus drop out now and then; the value stays as it was.
            qDebug().noquote() << "[meinsberg] ignored:" << text;
            collector->complete(IoResult());
            return;
        }
        collector->complete(IoResult(text));
    });
    m_connection.send(message);
}

QJsonValue MeinsbergSensor::toJson(JsonContext *context)
{
    QJsonObject json = Device::toJson(context).toObject();
    json.insert(QStringLiteral("connection"), m_connection.toJson(context));
    json.insert(QStringLiteral("ignoreIoErrors"), m_ignoreIoErrors);
    return json;
}

void MeinsbergSensor::fromJson(const QJsonValue &json, JsonContext *context)
{
    Device::fromJson(json, context);
    const QJsonObject object = json.toObject();
    const QJsonValue connection = object.value(QLatin1String("connection"));
    if (connection.isObject())
        m_connection.fromJson(connection, context);
    setIgnoreIoErrors(object.value(QLatin1String("ignoreIoErrors")).toBool(m_ignoreIoErrors));
}

} // namespace zel
