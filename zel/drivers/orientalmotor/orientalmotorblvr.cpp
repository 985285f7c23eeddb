#include "zel/drivers/orientalmotor/orientalmotorblvr.h"

#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/drivers/orientalmotor/orientalmotorblvrtable.h"
#include "zel/serialize/jsontypemapper.h"

#include <QMetaEnum>

#include <array>
#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<OrientalMotorBLVR> s_type(QStringLiteral("zel::OrientalMotorBLVR"));

constexpr int OpTypeAddress = 90;
constexpr int DriverInputAddress = 124;
constexpr int ReadNvAddress = 400;
constexpr int WriteNvAddress = 402;
constexpr int ResetNvAddress = 404;

constexpr qsizetype OpVelocityIndex = 2;
constexpr qsizetype DriverStatusIndex = 5;

} // namespace

ModbusCodec::RegisterType OrientalMotorBLVRConverter::registerType(Parameter *parameter)
{
    return RegisterType(orientalMotorBLVRTable[size_t(parameter->paramId())].registerType);
}

OrientalMotorBLVRConverter *OrientalMotorBLVR::converter()
{
    static OrientalMotorBLVRConverter s_converter;
    return &s_converter;
}

OrientalMotorBLVR::OrientalMotorBLVR(QObject *parent, Context *cctx)
    : SimpleDevice(parent, cctx)
{
    for (qsizetype i = 0; i < qsizetype(orientalMotorBLVRTable.size()); ++i) {
        const OrientalMotorBLVRTableEntry &row = orientalMotorBLVRTable[size_t(i)];
        auto *p = new Parameter(this, int(i), 0, QString(row.name));
        p->setWritable(row.writable);
        p->setPolledOnce(row.polledOnce);
        if (!row.unit.isEmpty()) {
            if (auto *gui = qobject_cast<ParamGuiData *>(
                    p->getOrCreateComponent(Parameter::CID_Gui, true)))
                gui->setUnit(QString(row.unit));
        }
        m_parameters.insert(p->objectName(), p);
    }
    const auto setEnum = [this](const char *name, const QMetaEnum &metaEnum) {
        if (auto *e = qobject_cast<EnumComponent *>(
                m_parameters.value(QLatin1String(name))->getOrCreateComponent(Parameter::CID_Enum,
                                                                              true)))
            e->setMetaEnum(metaEnum);
    };
    setEnum("OP_TYPE", QMetaEnum::fromType<OperationType>());
    setEnum("OP_TRIGGER", QMetaEnum::fromType<Trigger>());
    Parameter *status
        = m_parameters.value(QString(orientalMotorBLVRTable[DriverStatusIndex].name));
    status->setDriverFlag(true);
    connect(&m_modbus, &ModbusNode::connectedChanged, this, &Device::readyChanged);
    connect(status, &Parameter::rawChanged, this, &OrientalMotorBLVR::statusChanged);
}

void OrientalMotorBLVR::readRawBulk(std::span<Parameter *const> params, int, IoCollector *collector,
                                    Zel::IoFlags flags)
{
    auto *mapper = new ModbusBulkIoMapper(context(), converter(), Modbus::M_RW_WORDS);
    for (Parameter *p : params)
        mapper->add(orientalMotorBLVRTable[size_t(p->paramId())].address, p, true);
    mapper->run(&m_modbus, flags, collector);
}

void OrientalMotorBLVR::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                                 Zel::IoFlags flags)
{
    std::array<quint16, 2> registers {};
    converter()->encode(param, raw, registers.data());
    ModbusDriver::writeRegisters(this, &m_modbus, Modbus::M_RW_WORDS,
                                 orientalMotorBLVRTable[size_t(param->paramId())].address,
                                 registers, collector, flags);
}

void OrientalMotorBLVR::statusChanged()
{
    Parameter *status
        = m_parameters.value(QString(orientalMotorBLVRTable[DriverStatusIndex].name));
    const quint32 word = quint32(status->raw().toLongLong());
    const QMetaEnum flags = QMetaEnum::fromType<OutputFlags>();
    QStringList set;
    for (int i = 0; i < flags.keyCount(); ++i) {
        if (word & quint32(flags.value(i)))
            set.append(QLatin1String(flags.key(i)));
    }
    qDebug() << "[orientalmotorblvr] status: " << set.join(QLatin1Char('|'));
    if (!(word & F_ON_MON))
        return;
    qDebug() << "[orientalmotorblvr] start velocity control";
    m_parameters.value(QString(orientalMotorBLVRTable[OpVelocityIndex].name))
        ->syncNow(Parameter::WfWriteBarrier);
}

void OrientalMotorBLVR::command(int address, std::span<const quint32> words)
{
    std::array<quint16, 14> registers {};
    for (size_t i = 0; i < words.size(); ++i) {
        registers[2 * i] = quint16(words[i] >> 16);
        registers[2 * i + 1] = quint16(words[i] & 0xFFFF);
    }
    m_modbus.writeRegistersAsync(
        Modbus::M_RW_WORDS, address, std::span<const quint16>(registers.data(), 2 * words.size()),
        this,
        [](OrientalMotorBLVR *, ModbusClientMessage *reply) {
            qDebug() << Q_FUNC_INFO << "Write complete" << reply->error;
        });
}

void OrientalMotorBLVR::operationBlock(quint32 type, quint32 velocity)
{
    const std::array<quint32, 7> words { type, 0, velocity, 1000, 2500, 1000, NormalStart };
    command(OpTypeAddress, words);
}

void OrientalMotorBLVR::start()
{
    // The operator's velocity when OP_VELOCITY holds one; a drive started before the first
    // read of it runs at the default.
    quint32 velocity = DefaultStartVelocity;
    Parameter *p = m_parameters.value(QString(orientalMotorBLVRTable[OpVelocityIndex].name));
    bool ok = false;
    const double raw = p->raw().toDouble(&ok);
    if (ok && std::isfinite(raw) && raw >= 0 && raw <= 4294967295.0)
        velocity = quint32(std::llround(raw));
    operationBlock(Velocity, velocity);
}

void OrientalMotorBLVR::stop()
{
    operationBlock(StopNormal, 0);
}

void OrientalMotorBLVR::enable()
{
    const quint32 word = 1;
    command(DriverInputAddress, std::span<const quint32>(&word, 1));
}

void OrientalMotorBLVR::disable()
{
    const quint32 word = 0;
    command(DriverInputAddress, std::span<const quint32>(&word, 1));
}

void OrientalMotorBLVR::readNV()
{
    const quint32 word = 1;
    command(ReadNvAddress, std::span<const quint32>(&word, 1));
}

void OrientalMotorBLVR::writeNV()
{
    const quint32 word = 1;
    command(WriteNvAddress, std::span<const quint32>(&word, 1));
}

void OrientalMotorBLVR::resetNV()
{
    const quint32 word = 1;
    command(ResetNvAddress, std::span<const quint32>(&word, 1));
}

QJsonValue OrientalMotorBLVR::toJson(JsonContext *context)
{
    return ModbusDriver::toJson(this, &m_modbus, context);
}

void OrientalMotorBLVR::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
}

} // namespace zel
