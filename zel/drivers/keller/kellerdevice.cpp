#include "zel/drivers/keller/kellerdevice.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJSEngine>

#include <algorithm>
#include <cstring>

namespace zel {

namespace {

const JsonTypeRegistration<KellerDevice> s_type(QStringLiteral("zel::KellerDevice"));

struct KellerChannel
{
    const char *name;
    int address;
};

constexpr KellerChannel Channels[4] = {
    { "pressure1", 2 },
    { "pressure2", 4 },
    { "temperature1", 8 },
    { "temperature2", 10 },
};

constexpr int ZeroP1 = 0xFF00;
constexpr int ResetZeroP1 = 0xFF02;
constexpr int ZeroP2 = 0xFF04;
constexpr int ResetZeroP2 = 0xFF06;

} // namespace

KellerDevice::KellerDevice(QObject *parent, Context *cctx)
    : Device(parent, cctx)
{
    for (size_t i = 0; i < m_params.size(); ++i) {
        m_params[i]
            = new Parameter(this, Channels[i].address, 0, QString::fromLatin1(Channels[i].name));
        m_params[i]->setWritable(false);
    }
    connect(&m_modbus, &ModbusNode::connectedChanged, this, &Device::readyChanged);
}

KellerDevice::~KellerDevice()
{
    for (Parameter *&p : m_params) {
        delete p;
        p = nullptr;
    }
}

QString KellerDevice::toString() const
{
    return QStringLiteral("%1 %2").arg(objectName(), m_modbus.toString());
}

void KellerDevice::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    ModbusDriver::readSingle(
        this, &m_modbus, param, Modbus::M_RW_WORDS, param->paramId(), 2, collector, flags,
        [](Device *d, Parameter *p, IoCollector *c, ModbusClientMessage *reply) {
            if (!reply->error.isEmpty()) {
                Device::deliverRead(
                    p, c, QVariant(),
                    QStringLiteral("Device: %1, Param: %2, Message: %3, Error: %4")
                        .arg(d->toString(), p->name(), reply->toString(), reply->error));
                return;
            }
            const quint32 bits = (quint32(reply->registers[0]) << 16) | reply->registers[1];
            float value;
            std::memcpy(&value, &bits, sizeof value);
            Device::deliverRead(p, c, double(value), QString());
        });
}

Parameter *KellerDevice::parm(const QString &key, bool)
{
    const auto it = std::lower_bound(
        m_params.begin(), m_params.end(), key,
        [](const Parameter *p, const QString &k) { return p->objectName() < k; });
    return it != m_params.end() && (*it)->objectName() == key ? *it : nullptr;
}

QStringList KellerDevice::parmKeys() const
{
    QStringList keys;
    keys.reserve(qsizetype(m_params.size()));
    for (const Parameter *p : m_params)
        keys.append(p->objectName());
    return keys;
}

QJsonValue KellerDevice::toJson(JsonContext *context)
{
    return ModbusDriver::toJson(this, &m_modbus, context);
}

void KellerDevice::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
}

QJSValue KellerDevice::toScriptValue(ScriptEngine *engine)
{
    return jsEngineOf(engine)->toScriptValue(SKellerDevice(this));
}

QMetaType KellerDevice::scriptType() const
{
    return QMetaType::fromType<SKellerDevice>();
}

void KellerDevice::setZeroP1()
{
    sendZero(ZeroP1);
}

void KellerDevice::resetZeroP1()
{
    sendZero(ResetZeroP1);
}

void KellerDevice::setZeroP2()
{
    sendZero(ZeroP2);
}

void KellerDevice::resetZeroP2()
{
    sendZero(ResetZeroP2);
}

void KellerDevice::sendZero(int address)
{
    static constexpr quint16 Zero[2] = { 0, 0 };
    // Guarded rather than bound to the device: a failure is still reported once it is gone.
    m_modbus.writeRegistersAsync(Modbus::M_RW_WORDS, address, std::span<const quint16>(Zero),
                                 [device = QPointer<KellerDevice>(this)](ModbusClientMessage *m) {
                                     if (!m->error.isEmpty())
                                         qWarning().noquote()
                                             << static_cast<const DeviceBase *>(device.data())
                                             << m->error;
                                 });
}

void SKellerDevice::setZeroP1() const
{
    if (m_device)
        m_device->setZeroP1();
}

void SKellerDevice::setZeroP2() const
{
    if (m_device)
        m_device->setZeroP2();
}

void SKellerDevice::resetZeroP1() const
{
    if (m_device)
        m_device->resetZeroP1();
}

void SKellerDevice::resetZeroP2() const
{
    if (m_device)
        m_device->resetZeroP2();
}

} // namespace zel
