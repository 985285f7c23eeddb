/*
 * Imitates the instrument by filling the peer's holding registers and reacting to requests through
 * two hooks. beforeRequest() counts down a running zeroing on reads of the control mode, and
 * afterWrite() turns certain writes into winks, a counter reset or the start of that countdown.
 * The hooks and the test share the model's state under m_mutex, while register values live in the
 * peer, which must outlive the model.
 */
#include "modbuspeer/bronkhorstmodel.h"

namespace ztest {

BronkhorstModel::BronkhorstModel(ModbusPeer &peer)
    : m_peer(peer)
{
    peer.clearImage();
    for (int a : { Wink, InitReset, ControlMode, AlarmInfo, AlarmMaximum, CounterSetpointMode,
                   CounterMode, CalibrationMode, Reset, ControlFunction })
        peer.setValue(ModbusPeer::HoldingRegisters, a, 0);
    for (int a : { Measure, Setpoint, Measure1, Setpoint1, Measure2, Setpoint2, CounterValue,
                   CounterLimit, ValveOutput, PidKp })
        peer.setValues(ModbusPeer::HoldingRegisters, a, { 0, 0 });
    setFloat(Measure, 10.0f);
    setFloat(CounterValue, 5.0f);
    setString(CapacityUnit, "ln/min");
    setString(CounterUnit, "ln");
    // An empty string still writes eight zero registers, so the tag can be read.
    setString(UserTag, QByteArray());
    // The hooks capture `this`, which is why the destructor replaces them with empty ones.
    peer.setRequestHook([this](const ModbusPeer::Request &r) { beforeRequest(r); });
    peer.setWriteHook([this](const ModbusPeer::Request &r) { afterWrite(r); });
}

BronkhorstModel::~BronkhorstModel()
{
    m_peer.setRequestHook({});
    m_peer.setWriteHook({});
}

// Takes effect at the next start of a zeroing; a countdown already running keeps its number.
void BronkhorstModel::setZeroingReads(int reads)
{
    std::lock_guard lock(m_mutex);
    m_zeroingReads = reads;
}

int BronkhorstModel::winks()
{
    std::lock_guard lock(m_mutex);
    return m_winks;
}

void BronkhorstModel::setRegister(int address, quint16 value)
{
    m_peer.setValue(ModbusPeer::HoldingRegisters, address, value);
}

void BronkhorstModel::setFloat(int address, float value)
{
    m_peer.setFloat(ModbusPeer::HoldingRegisters, address, value, ModbusPeer::HighWordFirst);
}

float BronkhorstModel::floatAt(int address) const
{
    // -1 stands for a float that is not there, so a stored -1 looks the same.
    return m_peer.floatValue(ModbusPeer::HoldingRegisters, address, ModbusPeer::HighWordFirst)
        .value_or(-1.0f);
}

void BronkhorstModel::setString(int address, const QByteArray &bytes)
{
    QList<quint16> words(8, 0);
    // "ln" becomes 0x6C6E in the first register, followed by seven zeros. The quint8 cast keeps
    // bytes above 0x7F from being sign-extended into the high half.
    for (int i = 0; i < qMin(16, int(bytes.size())); ++i)
        words[i / 2] |= quint16(quint8(bytes[i])) << (i % 2 ? 0 : 8);
    m_peer.setValues(ModbusPeer::HoldingRegisters, address, words);
}

void BronkhorstModel::beforeRequest(const ModbusPeer::Request &request)
{
    if (request.function != 3 || request.address != ControlMode)
        return;
    std::lock_guard lock(m_mutex);
    if (m_zeroingLeft < 0)
        return;
    // With 2 zeroing reads, two reads find the old control mode and the third finds 0. A value of
    // -1 means that no zeroing runs.
    if (m_zeroingLeft == 0) {
        m_zeroingLeft = -1;
        m_peer.setValue(ModbusPeer::HoldingRegisters, ControlMode, 0);
    } else {
        --m_zeroingLeft;
    }
}

void BronkhorstModel::afterWrite(const ModbusPeer::Request &request)
{
    if (request.written.isEmpty())
        return;
    const quint16 value = request.written.first();
    std::lock_guard lock(m_mutex);
    switch (request.address) {
    case Wink:
        if (value == 0x3900)
            ++m_winks;
        break;
    case Reset:
        if (value == 3 && m_resetArmed)
            m_peer.setFloat(ModbusPeer::HoldingRegisters, CounterValue, 0.0f,
                            ModbusPeer::HighWordFirst);
        // Any write other than 0 disarms, so each reset needs its own 0 directly before the 3.
        m_resetArmed = value == 0;
        break;
    case CalibrationMode:
        if (value == 9)
            m_zeroingLeft = m_zeroingReads;
        break;
    default:
        break;
    }
}

} // namespace ztest
