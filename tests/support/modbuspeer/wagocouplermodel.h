#pragma once

#include "modbuspeer/modbuspeer.h"

#include <QList>

#include <mutex>

namespace ztest {

// A WAGO 750 Modbus TCP coupler on a ModbusPeer, as WAGO documents it: the process-image sizes
// (0x1022 output words, 0x1023 input words, 0x1024 output bits, 0x1025 input bits), the module
// table at 0x2030 (the coupler's number, then one word per module, then a zero unless all 64
// slots are used), the MAC address at 0x1031, the nameplate (0x2011 series, 0x2012 item, 0x2036
// diagnostics; registers from 0x2030 on answer by their start address, as on the coupler, so a
// read at 0x2030 is the table and one at 0x2036 the diagnostics); the input image from address 0 (discrete inputs, input registers) and the output
// image from 512 (coils, holding registers). Coupler registers answer on both register functions.
//
// The watchdog: 0x1000 its time in 100 ms, 0x1006 its state (0 stopped, 1 running, 2 expired),
// 0x1008 stops it (0x55AA or 0xAA55), 0x100A 1 selects the alternative mode, in which every write
// that changes the trigger 0x1003 restarts it; in the standard mode a non-zero time starts it
// and every request restarts it. When it runs out the state becomes 2 and the output image is
// cleared. Time is the peer's steady clock; the state is brought up to date when a request
// arrives and when a test asks, so a gap longer than the time between two triggers is always
// seen. Installs its hooks on the peer for its lifetime; any thread.
class WagoCouplerModel
{
public:
    struct Sizes
    {
        int outputWords = 0;
        int inputWords = 0;
        int outputBits = 0;
        int inputBits = 0;
    };

    // Fills the peer's image (which it clears first) for the coupler `coupler` (its 750-number)
    // with `modules` as the module table.
    WagoCouplerModel(ModbusPeer &peer, quint16 coupler, const QList<quint16> &modules,
                     const Sizes &sizes);
    ~WagoCouplerModel();
    WagoCouplerModel(const WagoCouplerModel &) = delete;
    WagoCouplerModel &operator=(const WagoCouplerModel &) = delete;

    int watchdogState();
    int expiries();
    // The longest time between two restarts of a running watchdog so far, in ms.
    qint64 longestTriggerGapMs();

    // The image sizes of the digital, 750-404 and 750-511 modules of a table; analog modules
    // count `analogChannels` words each in their direction (4xx inputs, 5xx outputs).
    static Sizes sizesOf(const QList<quint16> &modules, int analogChannels);

private:
    void update(qint64 now);
    void beforeRequest(const ModbusPeer::Request &request);
    void afterWrite(const ModbusPeer::Request &request);
    void restart(qint64 now);

    ModbusPeer &m_peer;
    Sizes m_sizes;
    QList<quint16> m_table;
    std::mutex m_mutex;
    int m_state = 0;
    int m_time = 0;
    bool m_alternative = false;
    int m_trigger = -1;
    qint64 m_deadline = 0;
    qint64 m_lastRestart = -1;
    qint64 m_longestGap = 0;
    int m_expiries = 0;
};

} // namespace ztest
