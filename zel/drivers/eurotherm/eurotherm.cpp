#include "zel/drivers/eurotherm/eurotherm.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/eurotherm/eurothermtable.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/modbusdriver.h"
#include "zel/serialize/jsontypemapper.h"

namespace zel {

namespace {

const JsonTypeRegistration<Eurotherm> s_type(QStringLiteral("zel::Eurotherm"));

constexpr int ProbeAddress = 1;
constexpr int MaxProbes = 5;

} // namespace

Eurotherm::Eurotherm(QObject *parent, Context *cctx)
    : SimpleDevice(parent, cctx)
{
    for (qsizetype i = 0; i < qsizetype(eurothermTable.size()); ++i) {
        const EurothermTableEntry &row = eurothermTable[size_t(i)];
        auto *p = new Parameter(this, int(i), 0, QString(row.name));
        p->setWritable(row.writable);
        m_parameters.insert(p->objectName(), p);
    }
}

void Eurotherm::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    ModbusDriver::readSingle(this, &m_modbus, param, Modbus::M_RW_WORDS,
                             eurothermTable[size_t(param->paramId())].address, 1, collector, flags,
                             &Eurotherm::completeRead);
}

void Eurotherm::completeRead(Device *, Parameter *param, IoCollector *collector,
                             ModbusClientMessage *reply)
{
    const double scale = eurothermTable[size_t(param->paramId())].scale;
    ModbusDriver::deliver(param, collector, reply,
                          reply->error.isEmpty() ? reply->registers[0] / scale : 0.0);
}

void Eurotherm::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                         Zel::IoFlags flags)
{
    const EurothermTableEntry &row = eurothermTable[size_t(param->paramId())];
    QString error;
    const std::optional<quint16> word = ModbusDriver::scaledRegister(raw, row.scale, &error);
    if (!word) {
        ModbusDriver::refuse(collector, error);
        return;
    }
    ModbusDriver::writeRegisters(this, &m_modbus, Modbus::M_RW_WORDS, row.address,
                                 std::span<const quint16>(&*word, 1), collector, flags);
}

QJsonValue Eurotherm::toJson(JsonContext *context)
{
    return ModbusDriver::toJson(this, &m_modbus, context);
}

void Eurotherm::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
}

void Eurotherm::startAutoDetect()
{
    sendProbe(1);
}

void Eurotherm::sendProbe(int attempt)
{
    m_modbus.readRwRegisters(ProbeAddress, 1, this, &Eurotherm::probeDone, attempt);
}

void Eurotherm::probeDone(ModbusClientMessage *reply)
{
    const int attempt = int(reply->code);
    if (reply->error.isEmpty()) {
        m_autoDetected = true;
        emit autoDetectedChanged(true);
    } else if (attempt < MaxProbes) {
        sendProbe(attempt + 1);
    } else {
        m_autoDetected = false;
        emit autoDetectedChanged(false);
    }
}

} // namespace zel
