#pragma once

#include "modbuspeer/modbuspeer.h"

#include <QByteArray>

#include <mutex>

namespace ztest {

// A Bronkhorst FLOW-BUS instrument on a ModbusPeer, at the holding registers its Modbus
// interface documents: one register at process * 32 + FLOW-BUS number for byte and integer
// parameters, two (floats, longs, high word first) or eight (strings, two bytes a register,
// high byte first) at (process * 32 + number + 4096) * 8. Only the registers the driver uses are
// present; written values are stored. Writing 0x3900 to register 0 is a wink (counted). Writing
// 0 and then 3 to the reset register (3688) zeroes the counter (the float at 59400). Writing 9
// to the calibration mode (3681) starts zeroing: the control mode (36) then reads 9 for the
// next `zeroingReads` reads and 0 after. Installs its hooks on the peer for its lifetime; any
// thread.
class BronkhorstModel
{
public:
    // Register addresses of the parameters the driver uses.
    enum Address {
        Wink = 0,
        InitReset = 10,
        ControlMode = 36,
        AlarmInfo = 52,
        AlarmMaximum = 3105,
        CounterSetpointMode = 3333,
        CounterMode = 3336,
        CalibrationMode = 3681,
        Reset = 3688,
        ControlFunction = 3690,
        CapacityUnit = 33272,
        Measure = 41216,
        Setpoint = 41240,
        Measure1 = 41472,
        Setpoint1 = 41496,
        Measure2 = 41728,
        Setpoint2 = 41752,
        CounterValue = 59400,
        CounterLimit = 59416,
        CounterUnit = 59448,
        ValveOutput = 61960,
        PidKp = 62120,
        UserTag = 61744,
    };

    // Clears the peer's image and fills it: measure 10, setpoint 0, capacity unit "ln/min",
    // counter unit "ln", counter 5, everything else 0.
    explicit BronkhorstModel(ModbusPeer &peer);
    ~BronkhorstModel();
    BronkhorstModel(const BronkhorstModel &) = delete;
    BronkhorstModel &operator=(const BronkhorstModel &) = delete;

    void setZeroingReads(int reads);
    int winks();
    void setRegister(int address, quint16 value);
    void setFloat(int address, float value);
    float floatAt(int address) const;
    // The bytes in eight registers, zero-padded (cut at 16).
    void setString(int address, const QByteArray &bytes);

private:
    void beforeRequest(const ModbusPeer::Request &request);
    void afterWrite(const ModbusPeer::Request &request);

    ModbusPeer &m_peer;
    std::mutex m_mutex;
    int m_zeroingReads = 0;
    int m_zeroingLeft = -1;
    bool m_resetArmed = false;
    int m_winks = 0;
};

} // namespace ztest
