/*
 * Runs a repeating measuring cycle on a Modbus instrument. startMeasurement() writes the start
 * command, checkStatus() reads the status word until no field says running, readMeasurement()
 * fetches the two results, and measurementDone() counts the outcome and arms the timer for the
 * next round. Each step is started by the previous one's callback or timer, and m_measuring keeps
 * a second cycle from running beside it. A lost connection or a disabled device stops the chain at
 * startMeasurement(), and a change of either state calls it again.
 */
#include "zel/drivers/jumo/jumoecoline.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/jumo/jumoecolinetable.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QTimer>

namespace zel {

namespace {

const JsonTypeRegistration<JumoEcoLine> s_type(QStringLiteral("zel::JumoEcoLine"));
// The name of older projects.
const JsonTypeRegistration<JumoEcoLine> s_alias(QStringLiteral("zel::EcoLine"),
                                                &JumoEcoLine::staticMetaObject, true);

// Indexes into jumoEcoLineTable, which double as paramIds; the order must follow the table's rows.
enum Row { MeasureOk = 0, Start = 1, Status = 2, Temperature = 3, TurbidityNtu = 4 };

constexpr quint16 StartCommand = 31;
// A field of the status word that reads 7 means the measurement is still running; 4 to 6 mean
// it failed.
constexpr int Running = 7;
constexpr int LastGood = 3;

const JumoEcoLineTableEntry &entryOf(int row)
{
    return jumoEcoLineTable[size_t(row)];
}

int registersOf(const JumoEcoLineTableEntry &entry)
{
    return entry.registerCount ? entry.registerCount
                               : registerCountOfType(ModbusCodec::RegisterType(entry.registerType));
}

} // namespace

quint8 EcoLineMbConverter::registerCount(Parameter *parameter)
{
    return quint8(registersOf(entryOf(parameter->paramId())));
}

ModbusCodec::RegisterType EcoLineMbConverter::registerType(Parameter *parameter)
{
    return RegisterType(entryOf(parameter->paramId()).registerType);
}

EcoLineMbConverter *JumoEcoLine::converter()
{
    static EcoLineMbConverter s_converter;
    return &s_converter;
}

JumoEcoLine::JumoEcoLine(QObject *parent, Context *cctx)
    : SimpleDevice(parent, cctx)
{
    for (size_t i = 0; i < jumoEcoLineTable.size(); ++i) {
        const JumoEcoLineTableEntry &entry = jumoEcoLineTable[i];
        // The loop index becomes the paramId, so entryOf() can find the row again. None is polled:
        // MeasureOk and the two results are set by the measuring cycle.
        auto *p = new Parameter(this, int(i), entry.memory, QString(entry.name));
        p->setWritable(false);
        p->setPolled(false);
        m_parameters.insert(p->objectName(), p);
    }
    m_modbus.setNodeId(1);
    connect(&m_modbus, &ModbusNode::connectedChanged, this, &Device::readyChanged);
    connect(&m_modbus, &ModbusNode::connectedChanged, this, &JumoEcoLine::startMeasurement);
    connect(this, &Device::readyRequirementChanged, this, &JumoEcoLine::startMeasurement);
    startMeasurement();
}

JumoEcoLine::~JumoEcoLine()
{
    // m_modbus is a member and goes after this body has run; a connection change during its
    // destruction must not reach a device already partly destroyed.
    disconnect(&m_modbus, nullptr, this, nullptr);
    // Its read can no longer complete it: the mapper completes nothing once the node is gone.
    delete m_resultCollector;
    m_resultCollector = nullptr;
}

Parameter *JumoEcoLine::row(int paramId) const
{
    return m_parameters.value(QString(entryOf(paramId).name));
}

void JumoEcoLine::setMeasuring(bool measuring)
{
    if (m_measuring == measuring)
        return;
    m_measuring = measuring;
    emit measuringChanged();
}

void JumoEcoLine::setMeasureState(const QString &state)
{
    if (m_measureState == state)
        return;
    m_measureState = state;
    emit measureStateChanged();
}

// A timer already running keeps its old delay; the new value counts from the next one started.
void JumoEcoLine::setStatusDelay(int ms)
{
    if (m_statusDelay == ms)
        return;
    m_statusDelay = ms;
    emit statusDelayChanged();
}

void JumoEcoLine::setStatusInterval(int ms)
{
    if (m_statusInterval == ms)
        return;
    m_statusInterval = ms;
    emit statusIntervalChanged();
}

void JumoEcoLine::setStatusRetryInterval(int ms)
{
    if (m_statusRetryInterval == ms)
        return;
    m_statusRetryInterval = ms;
    emit statusRetryIntervalChanged();
}

void JumoEcoLine::setRestartDelay(int ms)
{
    if (m_restartDelay == ms)
        return;
    m_restartDelay = ms;
    emit restartDelayChanged();
}

void JumoEcoLine::startMeasurement()
{
    if (readyRequirement() == Disabled || !m_modbus.connected() || m_measuring)
        return;
    setMeasuring(true);
    setMeasureState(QStringLiteral("START MEASUREMENT"));
    // Static, so the data behind the span outlives this function, which may return before the
    // write has completed.
    static constexpr quint16 Command[1] = { StartCommand };
    // A failed start is not reported: the status poll tells what the instrument does.
    m_modbus.writeRegistersAsync(
        Modbus::M_RW_WORDS, entryOf(Start).address, std::span<const quint16>(Command),
        [device = QPointer<JumoEcoLine>(this)](ModbusClientMessage *) {
            // The device may be gone when the reply comes, hence the QPointer; as the timer's
            // context it also cancels the call if the device goes during the delay.
            if (device)
                QTimer::singleShot(device->m_statusDelay, device, &JumoEcoLine::checkStatus);
        });
}

void JumoEcoLine::checkStatus()
{
    setMeasureState(QStringLiteral("CHECK STATUS"));
    m_modbus.readRegistersAsync(Modbus::M_RW_WORDS, entryOf(Status).address, 1,
                                [device = QPointer<JumoEcoLine>(this)](ModbusClientMessage *m) {
                                    if (device)
                                        device->statusDone(m);
                                });
}

void JumoEcoLine::statusDone(ModbusClientMessage *reply)
{
    Parameter *ok = row(MeasureOk);
    // Failed reads repeat without limit and leave m_measuring set. After a reconnection this poll
    // carries on with the same cycle, and the startMeasurement() call made by the signal returns
    // at once.
    if (!reply->error.isEmpty() || reply->registers.empty()) {
        ok->setRaw(false);
        ok->updateValueFromRaw(TimeBase::now());
        QTimer::singleShot(m_statusRetryInterval, Qt::CoarseTimer, this, &JumoEcoLine::checkStatus);
        return;
    }
    // Two 3-bit fields; the bits above them carry nothing the cycle needs.
    const int low = reply->registers[0] & 7;
    // A status of 10 gives low 2 and high 1, both good; 57 gives low 1 and high 7, still running;
    // 40 gives low 0 and high 5, failed.
    const int high = (reply->registers[0] >> 3) & 7;
    // Tested first, so a failure in one field is not reported until the other has finished too.
    if (low == Running || high == Running) {
        QTimer::singleShot(m_statusInterval, Qt::CoarseTimer, this, &JumoEcoLine::checkStatus);
        return;
    }
    // The verdict is published before the results are fetched, and they are fetched whether it is
    // true or false.
    ok->setRaw(low <= LastGood && high <= LastGood);
    ok->updateValueFromRaw(TimeBase::now());
    readMeasurement();
}

void JumoEcoLine::readMeasurement()
{
    setMeasureState(QStringLiteral("READ MEASUREMENT"));
    auto *mapper = new ModbusBulkIoMapper(context(), converter(), Modbus::M_RW_WORDS);
    mapper->add(entryOf(Temperature).address, row(Temperature), true);
    mapper->add(entryOf(TurbidityNtu).address, row(TurbidityNtu), true);
    // One result read at a time: `measuring` keeps a second cycle out.
    Q_ASSERT(!m_resultCollector);
    // Stored before run(), because complete() clears the pointer and deletes the collector; an
    // assignment after an immediate completion would leave it dangling.
    m_resultCollector = new EcoLineMeasurementCollector(this);
    mapper->run(&m_modbus, {}, m_resultCollector);
}

void JumoEcoLine::measurementDone(const QString &error)
{
    setMeasureState(QStringLiteral("MEASURE COMPLETE"));
    if (error.isEmpty()) {
        ++m_measureSuccess;
        emit measureSuccessChanged();
        // A failed read stored nothing: its old values are not stamped as new ones.
        const double time = TimeBase::now();
        row(Temperature)->updateValueFromRaw(time);
        row(TurbidityNtu)->updateValueFromRaw(time);
        row(Temperature)->markRead();
        row(TurbidityNtu)->markRead();
    } else {
        ++m_measureFail;
        emit measureFailChanged();
    }
    // The shot fires from the event loop, so even with a delay of 0 startMeasurement() finds
    // m_measuring already false. If another trigger has a cycle running by then, the shot does
    // nothing.
    QTimer::singleShot(m_restartDelay, Qt::CoarseTimer, this, &JumoEcoLine::startMeasurement);
    setMeasuring(false);
}

void EcoLineMeasurementCollector::complete(const IoResult &result)
{
    if (JumoEcoLine *device = m_device.data()) {
        // Cleared before measurementDone(), whose signals run other code: were the device
        // destroyed there, its destructor would otherwise delete this collector while it is still
        // executing.
        device->m_resultCollector = nullptr;
        device->measurementDone(result.error);
    }
    delete this;
}

void JumoEcoLine::readRawBulk(std::span<Parameter *const> params, int groupId,
                              IoCollector *collector, Zel::IoFlags flags)
{
    auto *mapper = new ModbusBulkIoMapper(context(), converter(), Modbus::Memory(groupId));
    for (Parameter *p : params)
        mapper->add(entryOf(p->paramId()).address, p, true);
    mapper->run(&m_modbus, flags, collector);
}

void JumoEcoLine::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                           Zel::IoFlags flags)
{
    const JumoEcoLineTableEntry &entry = entryOf(param->paramId());
    if (entry.memory != Modbus::M_RW_WORDS && entry.memory != Modbus::M_RW_BITS) {
        ModbusDriver::refuse(collector, QStringLiteral("write not supported: read-only register"));
        return;
    }
    // Holds two registers, so a writable row may not need more: registersOf() sets how many the
    // span takes from it.
    std::array<quint16, 2> registers {};
    converter()->encode(param, raw, registers.data());
    ModbusDriver::writeRegisters(
        this, &m_modbus, Modbus::Memory(entry.memory), entry.address,
        std::span<const quint16>(registers.data(), size_t(registersOf(entry))), collector, flags);
}

QJsonValue JumoEcoLine::toJson(JsonContext *context)
{
    return ModbusDriver::toJson(this, &m_modbus, context);
}

void JumoEcoLine::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
}

} // namespace zel
