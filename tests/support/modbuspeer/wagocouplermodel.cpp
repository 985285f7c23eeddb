/*
 * Plays a fieldbus coupler on a ModbusPeer: the constructor fills the register image and installs
 * two hooks, and from then on requests drive a simulated watchdog. beforeRequest() lets an overdue
 * watchdog expire and, in the standard mode, restarts a running one; afterWrite() acts on writes
 * to the watchdog registers. No timer runs: update() compares the deadline with the time it is
 * given. The watchdog fields are guarded by m_mutex, which is taken before the peer's own lock, so
 * the peer must not hold its lock when it calls a hook.
 */
#include "modbuspeer/wagocouplermodel.h"

namespace ztest {

namespace {

constexpr int OutputBase = 512;
constexpr int ModuleTable = 0x2030;
constexpr int ModuleSlots = 64;
constexpr int Diagnostics = 0x2036;
constexpr int WdTime = 0x1000;
constexpr int WdTrigger = 0x1003;
constexpr int WdState = 0x1006;
constexpr int WdStop = 0x1008;
constexpr int WdAlternative = 0x100A;

} // namespace

WagoCouplerModel::Sizes WagoCouplerModel::sizesOf(const QList<quint16> &modules,
                                                  int analogChannels)
{
    Sizes s;
    for (quint16 word : modules) {
        // A set top bit marks a digital module, with its channel count in bits 8 to 14 and bit 0
        // set for inputs: 0x8401 adds 4 input bits, 0x8802 adds 8 output bits. Other words are
        // decimal module numbers; 404 and 511 are tested before the hundreds because they take
        // words in both directions. Numbers that match no case add nothing.
        if (word & 0x8000) {
            const int channels = (word >> 8) & 0x7F;
            (word & 1 ? s.inputBits : s.outputBits) += channels;
        } else if (word == 404) {
            s.inputWords += 3;
            s.outputWords += 3;
        } else if (word == 511) {
            s.inputWords += 4;
            s.outputWords += 4;
        } else if (word / 100 == 4) {
            s.inputWords += analogChannels;
        } else if (word / 100 == 5) {
            s.outputWords += analogChannels;
        }
    }
    return s;
}

WagoCouplerModel::WagoCouplerModel(ModbusPeer &peer, quint16 coupler,
                                   const QList<quint16> &modules, const Sizes &sizes)
    : m_peer(peer)
    , m_sizes(sizes)
{
    peer.clearImage();
    const auto both = [&peer](int address, const QList<quint16> &values) {
        peer.setValues(ModbusPeer::InputRegisters, address, values);
        peer.setValues(ModbusPeer::HoldingRegisters, address, values);
    };
    both(0x1022, { quint16(sizes.outputWords), quint16(sizes.inputWords),
                   quint16(sizes.outputBits), quint16(sizes.inputBits) });
    m_table = { coupler };
    // Cut or padded to 64 slots after the coupler's number, 65 words in all: three modules leave
    // 61 zeros.
    m_table.append(modules.mid(0, ModuleSlots));
    while (m_table.size() < 1 + ModuleSlots)
        m_table.append(0);
    both(ModuleTable, m_table);
    both(0x1031, { 0x0030, 0xDE0A, 0x1B2C });
    both(0x2011, { 750 });
    both(0x2012, { coupler });
    // Must follow the table, which also covers this address and would overwrite it.
    both(Diagnostics, { 0 });
    // The peer refuses reads and writes at an address without a value, so even registers that
    // start at 0 have to be set. The same goes for the zeroed process images below.
    for (int a : { WdTime, WdTrigger, WdState, WdStop, WdAlternative })
        peer.setValue(ModbusPeer::HoldingRegisters, a, 0);
    peer.setValues(ModbusPeer::InputRegisters, 0, QList<quint16>(sizes.inputWords, 0));
    peer.setValues(ModbusPeer::DiscreteInputs, 0, QList<quint16>(sizes.inputBits, 0));
    peer.setValues(ModbusPeer::HoldingRegisters, OutputBase,
                   QList<quint16>(sizes.outputWords, 0));
    peer.setValues(ModbusPeer::Coils, OutputBase, QList<quint16>(sizes.outputBits, 0));
    peer.setRequestHook([this](const ModbusPeer::Request &r) { beforeRequest(r); });
    peer.setWriteHook([this](const ModbusPeer::Request &r) { afterWrite(r); });
}

// The hooks hold this, so they have to go with the model. The peer must outlive it.
WagoCouplerModel::~WagoCouplerModel()
{
    m_peer.setRequestHook({});
    m_peer.setWriteHook({});
}

// Needs m_mutex held. Expiry comes strictly after the deadline: at 1500 a deadline of 1500 still
// runs, at 1501 it is over. Leaving state 1 makes each expiry count once.
void WagoCouplerModel::update(qint64 now)
{
    if (m_state != 1 || now <= m_deadline)
        return;
    m_state = 2;
    ++m_expiries;
    m_peer.setValue(ModbusPeer::HoldingRegisters, WdState, 2);
    m_peer.setValues(ModbusPeer::HoldingRegisters, OutputBase,
                     QList<quint16>(m_sizes.outputWords, 0));
    m_peer.setValues(ModbusPeer::Coils, OutputBase, QList<quint16>(m_sizes.outputBits, 0));
}

// Needs m_mutex held; without a time set it does nothing. A gap counts only from one restart to
// the next of a watchdog still running, so time spent stopped or expired stays out. The time is in
// units of 100 ms: 10 at now = 2000 gives a deadline of 3000.
void WagoCouplerModel::restart(qint64 now)
{
    if (m_time <= 0)
        return;
    if (m_state == 1 && m_lastRestart >= 0)
        m_longestGap = std::max(m_longestGap, now - m_lastRestart);
    m_lastRestart = now;
    m_state = 1;
    m_deadline = now + 100 * qint64(m_time);
    m_peer.setValue(ModbusPeer::HoldingRegisters, WdState, 1);
}

void WagoCouplerModel::beforeRequest(const ModbusPeer::Request &request)
{
    // The coupler's registers from 0x2030 on are not one image: a read at 0x2030 is the module
    // table, one at 0x2036 the diagnostics word.
    if (request.function == 3 || request.function == 4) {
        const auto area = request.function == 3 ? ModbusPeer::HoldingRegisters
                                                : ModbusPeer::InputRegisters;
        if (request.address == ModuleTable)
            m_peer.setValues(area, ModuleTable, m_table);
        else if (request.address == Diagnostics)
            m_peer.setValue(area, Diagnostics, 0);
    }
    std::lock_guard lock(m_mutex);
    // Expiry is checked before the restart; the other way round a late request would revive a
    // watchdog that had run out. The outputs are cleared before the reply is made, so that late
    // request already reads zeros.
    update(request.atMs);
    if (!m_alternative && m_state == 1)
        restart(request.atMs);
}

void WagoCouplerModel::afterWrite(const ModbusPeer::Request &request)
{
    if (request.function != 6 && request.function != 16)
        return;
    std::lock_guard lock(m_mutex);
    // One write can cover several registers, handled in address order: four values from 0x1000 set
    // the time first and the trigger at 0x1003 last.
    for (qsizetype i = 0; i < request.written.size(); ++i) {
        const int address = request.address + int(i);
        const int value = request.written[i];
        // The time is kept, but in the standard mode later requests do not start the watchdog
        // again, since they restart it just in state 1; that takes a new write of the time.
        if (address == WdStop && (value == 0x55AA || value == 0xAA55)) {
            m_state = 0;
            m_lastRestart = -1;
            m_peer.setValue(ModbusPeer::HoldingRegisters, WdState, 0);
        } else if (address == WdTime) {
            m_time = value;
            if (!m_alternative && value > 0)
                restart(request.atMs);
        } else if (address == WdAlternative) {
            m_alternative = value == 1;
        } else if (address == WdTrigger) {
            // m_trigger begins at -1, which no register value equals, so the first trigger write
            // counts as a change.
            if (m_alternative && value != m_trigger)
                restart(request.atMs);
            m_trigger = value;
        }
    }
}

int WagoCouplerModel::watchdogState()
{
    std::lock_guard lock(m_mutex);
    // Brings the state up to the peer's present time, so an expiry shows even if no request has
    // arrived since.
    update(m_peer.elapsedMs());
    return m_state;
}

int WagoCouplerModel::expiries()
{
    std::lock_guard lock(m_mutex);
    update(m_peer.elapsedMs());
    return m_expiries;
}

// Gaps are recorded at restarts, so the one still open is not included and no update is needed.
qint64 WagoCouplerModel::longestTriggerGapMs()
{
    std::lock_guard lock(m_mutex);
    return m_longestGap;
}

} // namespace ztest
