#include "zel/drivers/sartorius/sartoriuscubis.h"

#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/net/lineclient.h"
#include "zel/drivers/net/connection.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QJSEngine>
#include <QJsonObject>

namespace zel {

namespace {

const JsonTypeRegistration<SartoriusCubis> s_type(QStringLiteral("zel::SartoriusCubis"));

constexpr qsizetype WeightLineSize = 16;

} // namespace

SSartoriusCubis::SSartoriusCubis(SartoriusCubis *device)
    : m_device(device)
{
}

void SSartoriusCubis::zero()
{
    if (m_device)
        m_device->zero();
}

void SSartoriusCubis::tare()
{
    if (m_device)
        m_device->tare();
}

void SSartoriusCubis::calibrate()
{
    if (m_device)
        m_device->calibrate();
}

void SSartoriusCubis::beep()
{
    if (m_device)
        m_device->beep();
}

// ---------------------------------------------------------------------------------------------

SartoriusCubis::SartoriusCubis(QObject *parent, Context *context)
    : SimpleDevice(parent, context)
    , m_weight(new Parameter(this, 0, 0, QStringLiteral("WEIGHT")))
{
    m_weight->setPolled(false);
    m_weight->setWritable(false);
    ParamGuiData *gui = m_weight->guiData();
    gui->setType(DataType::Number);
    gui->setUnit(QStringLiteral("g"));
    gui->setDisplayDecimals(0);
    m_parameters.insert(m_weight->objectName(), m_weight);
}

SartoriusCubis::~SartoriusCubis()
{
    // A connection that is not a child outlives the device: it must not call back.
    if (m_connection)
        disconnect(m_connection, nullptr, this, nullptr);
}

void SartoriusCubis::setConnection(Connection *connection)
{
    if (m_connection == connection)
        return;
    if (m_connection) {
        disconnect(m_connection, &Connection::connectedChanged, this, &SartoriusCubis::updateReady);
        disconnect(m_connection, &Connection::recvData, this, &SartoriusCubis::recvData);
        disconnect(m_connection, &QObject::destroyed, this,
                   &SartoriusCubis::connectionDestroyedHandler);
    }
    m_connection = connection;
    if (connection) {
        connect(connection, &Connection::connectedChanged, this, &SartoriusCubis::updateReady);
        connect(connection, &Connection::recvData, this, &SartoriusCubis::recvData);
        connect(connection, &QObject::destroyed, this, &SartoriusCubis::connectionDestroyedHandler);
    }
    emit connectionChanged();
    updateReady();
}

void SartoriusCubis::connectionDestroyedHandler(QObject *object)
{
    Q_ASSERT(object == m_connection);
    m_connection = nullptr;
    emit connectionChanged();
    updateReady();
}

void SartoriusCubis::updateReady()
{
    const bool up = m_connection && m_connection->connected();
    if (up == m_connectionUp)
        return;
    m_connectionUp = up;
    emit readyChanged();
}

AutoPoller *SartoriusCubis::autoPoller() const
{
    return nullptr;
}

void SartoriusCubis::recvData(const QByteArray &data)
{
    m_buffer.append(data);
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
        const QByteArray line = m_buffer.left(end + 1);
        m_buffer.remove(0, end + 1);
        handleLine(line);
    }
    if (m_buffer.size() > MaxBuffer) {
        // No weight line is this long: a stream without line ends, never buffered without end.
        qDebug().noquote() << QStringLiteral("[sartoriuscube] %1 bytes without a line end, "
                                             "dropped")
                                  .arg(m_buffer.size());
        m_buffer.clear();
        m_buffer.squeeze();
    }
}

void SartoriusCubis::handleLine(const QByteArray &line)
{
    if (line.size() != WeightLineSize) {
        qDebug() << "[sartoriuscube] Unknown data received, ignoring:" << line;
        return;
    }
    QVariant raw;
    double number = 0;
    // Overload and underload displays carry no number.
    if (parseReplyNumber(line.mid(2, 9), &number))
        raw = line.at(0) == '-' ? -number : number;
    m_weight->setRaw(raw);
    m_weight->updateValueFromRaw(now());
    if (raw.isValid())
        m_weight->markRead();
}

void SartoriusCubis::sendCommand(char letter)
{
    if (!m_connectionUp)
        return;
    QByteArray command("\x1b");
    command += letter;
    command += "\r\n";
    m_connection->write(command);
}

void SartoriusCubis::tare()
{
    sendCommand('U');
}

void SartoriusCubis::zero()
{
    sendCommand('V');
}

void SartoriusCubis::calibrate()
{
    sendCommand('Z');
}

void SartoriusCubis::beep()
{
    sendCommand('Q');
}

QJsonValue SartoriusCubis::toJson(JsonContext *context)
{
    QJsonObject json = Device::toJson(context).toObject();
    json.insert(QStringLiteral("connection"),
                m_connection ? context->toJson(m_connection) : QJsonValue(QJsonValue::Null));
    return json;
}

void SartoriusCubis::fromJson(const QJsonValue &json, JsonContext *context)
{
    Device::fromJson(json, context);
    // Anything but a connection is refused before it is built.
    setConnection(qobject_cast<Connection *>(
        context->constructFromJson(QString(), json.toObject().value(QLatin1String("connection")),
                                   this, &Connection::staticMetaObject)));
}

QJSValue SartoriusCubis::toScriptValue(ScriptEngine *engine)
{
    return jsEngineOf(engine)->toScriptValue(SSartoriusCubis(this));
}

QMetaType SartoriusCubis::scriptType() const
{
    return QMetaType::fromType<SSartoriusCubis>();
}

} // namespace zel
