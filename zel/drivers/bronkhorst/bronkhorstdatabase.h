#pragma once

#include "zel_drivers_export.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zel {

// One FLOW-BUS parameter as the catalogue knows it: its number, process and FLOW-BUS number,
// type, limits and flags from the embedded table, the symbolic name (and scale, unit, limit
// records) the system gives it, and the Modbus holding registers that carry it. A plain value,
// copied freely; the default record (number 0) is what a failed lookup returns.
class ZEL_DRIVERS_EXPORT BhtRecord
{
    Q_GADGET
    QML_VALUE_TYPE(bhtRecord)
    Q_PROPERTY(int paramId MEMBER paramId CONSTANT)
    Q_PROPERTY(int channel MEMBER channel CONSTANT)
    Q_PROPERTY(QString longName MEMBER longName CONSTANT)
    Q_PROPERTY(int process MEMBER process CONSTANT)
    Q_PROPERTY(int fbnr MEMBER fbnr CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(char varType MEMBER varType CONSTANT)
    Q_PROPERTY(int varLength MEMBER varLength CONSTANT)
    Q_PROPERTY(bool readable MEMBER readable CONSTANT)
    Q_PROPERTY(double min MEMBER min CONSTANT)
    Q_PROPERTY(double max MEMBER max CONSTANT)
    Q_PROPERTY(FlowbusEncType encType MEMBER encType CONSTANT)
    Q_PROPERTY(double scale MEMBER scale CONSTANT)
    Q_PROPERTY(QString unit MEMBER unit CONSTANT)
    Q_PROPERTY(QString enumName MEMBER enumName CONSTANT)
    Q_PROPERTY(QString limitMin MEMBER limitMin CONSTANT)
    Q_PROPERTY(QString limitMax MEMBER limitMax CONSTANT)
    Q_PROPERTY(bool writable MEMBER writable CONSTANT)
    Q_PROPERTY(bool poll MEMBER poll CONSTANT)
    Q_PROPERTY(int modbusAddress READ modbusAddress CONSTANT)
    Q_PROPERTY(int modbusAddressSmall READ modbusAddressSmall CONSTANT)
    Q_PROPERTY(int modbusAddressLarge READ modbusAddressLarge CONSTANT)
    Q_PROPERTY(int modbusSize READ modbusSize CONSTANT)

public:
    // How the value sits in registers: one register for CHAR and INT, two for FLOAT and LONG,
    // eight for STRING.
    enum FlowbusEncType { ENC_CHAR = 0, ENC_INT = 1, ENC_FLOAT = 2, ENC_LONG = 3, ENC_STRING = 4 };
    Q_ENUM(FlowbusEncType)

    // The one-register area is addressed by process * 32 + fbnr; the two- and eight-register
    // area by that number plus 4096, times 8.
    int modbusAddressSmall() const { return process * 32 + fbnr; }
    int modbusAddressLarge() const { return (modbusAddressSmall() + 4096) * 8; }
    int modbusAddress() const;
    int modbusSize() const;

    int paramId = 0;
    int channel = 0;
    QString longName;
    int process = 0;
    int fbnr = 0;
    QString description;
    char varType = 0;
    int varLength = 0;
    bool readable = false;
    double min = 0;
    double max = 0;
    FlowbusEncType encType = ENC_CHAR;
    double scale = 0;
    QString unit;
    QString enumName;
    QString limitMin;
    QString limitMax;
    bool writable = false;
    bool poll = false;
};

using FlowbusEncType = BhtRecord::FlowbusEncType;

// The catalogue of Bronkhorst FLOW-BUS parameters, read from the embedded table
// ":/zel/drivers/bronkhorst/allparameters.csv" by the first query of any kind and kept for the
// life of the program (a table that cannot be opened is tried again by the next query). It
// names the parameters the system uses, adds two records the table lacks and copies a few
// parameters for channels 1 and 2 of multi-channel instruments. Everything is class-wide; the
// QML singleton of zel.drivers only forwards to the static members. References returned by the
// lookups stay valid for the whole run. GUI thread only.
class ZEL_DRIVERS_EXPORT BronkhorstDatabase : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum ParName {
        P_SPECIAL_WINK = 1,
        P_SPECIAL_PRIMARY_NODE_ADDRESS = 2,
        P_SPECIAL_SECONDARY_NODE_ADDRESS = 3,
        P_SPECIAL_NEXT_NODE_ADDRESS = 4,
        P_SPECIAL_LAST_NODE_ADDRESS = 5,
        P_SPECIAL_INITRESET = 7,
        P_OP_SETPOINT_SLOPE = 10,
        P_OP_ANALOG_INPUT = 11,
        P_OP_CONTROL_MODE = 12,
        P_OP_CAP_100 = 21,
        P_OP_SENSOR_TYPE = 22,
        P_OP_CAP_UNIT_INDEX = 23,
        P_OP_FLUID_NUMBER = 24,
        P_OP_FLUID_NAME = 25,
        P_ALARM_INFO = 28,
        P_CTRL_SENSOR_DIFFERENTIATOR_DOWN = 50,
        P_CTRL_SENSOR_DIFFERENTIATOR_UP = 51,
        P_OP_VALVE_OUTPUT = 55,
        P_X_STATIC_DISPLAY_FACTOR = 56,
        P_X_DYNAMIC_DISPLAY_FACTOR = 57,
        P_SPECIAL_CALIBRATION_MODE = 58,
        P_CTRL_NORMAL_STEP_RESPONSE = 72,
        P_OP_SETPOINT_EXPONENTIAL_SMOOTHING_FILTER = 73,
        P_CTRL_SENSOR_EXPONENTIAL_SMOOTHING_FILTER = 74,
        P_SPECIAL_IOSTATUS = 86,
        P_ID_DEVICE_TYPE = 90,
        P_ID_BHTMODEL_NUMBER = 91,
        P_ID_SERIAL_NUMBER = 92,
        P_ID_CUSTOMER_MODEL = 93,
        P_ID_FIRMWARE_VERSION = 105,
        P_SPECIAL_RESET = 114,
        P_ID_USERTAG = 115,
        P_ALARM_MAXIMUM_LIMIT = 116,
        P_ALARM_MINIMUM_LIMIT = 117,
        P_ALARM_MODE = 118,
        P_ALARM_SETPOINT_MODE = 120,
        P_ALARM_NEW_SETPOINT = 121,
        P_COUNTER_VALUE = 122,
        P_COUNTER_UNIT_INDEX = 123,
        P_COUNTER_LIMIT = 124,
        P_COUNTER_SETPOINT_MODE = 126,
        P_COUNTER_NEW_SETPOINT = 127,
        P_COUNTER_UNIT = 128,
        P_OP_CAP_UNIT = 129,
        P_COUNTER_MODE = 130,
        P_OP_SLAVE_FACTOR = 139,
        P_CTRL_STABLE_RESPONSE = 141,
        P_OP_TEMPERATURE = 142,
        P_ALARM_RESET_ENABLE = 156,
        P_COUNTER_RESET_ENABLE = 157,
        P_X_MASTER_NODE = 158,
        P_CTRL_OPEN_FROM_ZERO_RESPONSE = 165,
        P_CTRL_PID_KP = 167,
        P_CTRL_PID_KI = 168,
        P_CTRL_PID_KD = 169,
        P_ID_IDENTIFICATION_NUMBER = 175,
        P_X_BHT11 = 176,
        P_ALARM_DELAY_TIME = 182,
        P_OP_CAP_0 = 183,
        P_OP_FMEASURE = 205,
        P_OP_FSETPOINT = 206,
        P_X_CAP_MIN = 247,
        P_X_CAP_MAX = 248,
        P_CTRL_CONTROLLER_SPEED = 254,
        P_OP_ACTUAL_DENSITY = 270,
        P_COUNTER_CONTROLLER_OVERRUN_DETECTION = 274,
        P_COUNTER_CONTROLLER_GAIN = 275,
        P_CTRL_VALVE_SAFE_STATE = 301,
        P_OP_SETPOINT_MONITOR_MODE = 329,
        P_OP_CONTROL_FUNCTION = 432,
        P_X_IDENTSTR = 1001,
        P_X_MODULEID = 1002
    };
    Q_ENUM(ParName)

    enum ControlMode {
        CM_BUS_OR_RS232 = 0,
        CM_ANALOG_INPUT = 1,
        CM_FLOW_BUS_SLAVE = 2,
        CM_VALVE_CLOSE = 3,
        CM_CONTROLLER_IDLE = 4,
        CM_TESTING_MODE = 5,
        CM_TUNING_MODE = 6,
        CM_SETPOINT_100 = 7,
        CM_VALVE_FULLY_OPEN = 8,
        CM_CALIBRATION_MODE = 9,
        CM_ANALOG_SLAVE = 10,
        CM_RESERVED_11 = 11,
        CM_SETPOINT_0 = 12,
        CM_FLOW_BUS_ANALOG_SLAVE = 13,
        CM_RESERVED_14 = 14,
        CM_RESERVED_15 = 15,
        CM_RESERVED_16 = 16,
        CM_RESERVED_17 = 17,
        CM_RS232 = 18,
        CM_RESERVED_19 = 19,
        CM_VALVE_STEERING = 20,
        CM_ANALOG_VALVE_STEERING = 21,
        CM_VALVE_SAFE_STATE = 22
    };
    Q_ENUM(ControlMode)

    enum CounterMode { CNTM_OFF = 0, CNTM_CONTINUOUS = 1, CNTM_UP_TO_LIMIT = 2 };
    Q_ENUM(CounterMode)

    enum ControlFunction {
        Flow = 0,
        UpstreamPressure = 1,
        DownstreamPressure = 2,
        FlowWithUpstreamPressureLimit = 3,
        FlowWithDownstreamPressureLimit = 4,
        UpstreamPressureWithFlowLimit = 5,
        DownstreamPressureWithFlowLimit = 6
    };
    Q_ENUM(ControlFunction)

    explicit BronkhorstDatabase(QObject *parent = nullptr);

    // The record with that number, else the empty record (after a warning).
    static const BhtRecord &find(int paramId);
    // The record of that symbolic name (exact, case-sensitive), else the empty record, silently.
    static const BhtRecord &find(const QString &enumName);
    // The lowest-numbered record of that process and FLOW-BUS number, else the empty record
    // (after a warning).
    static const BhtRecord &findByProcFbNr(int process, int fbnr);

    Q_INVOKABLE static QVariantList records();
    // 0 on an empty catalogue.
    Q_INVOKABLE static int firstParamId();
    Q_INVOKABLE static int lastParamId();
    Q_INVOKABLE static int count();
    // The next larger number; 0 when `paramId` is absent or the last.
    Q_INVOKABLE static int nextParamId(int paramId);
    Q_INVOKABLE static QVariant lookup(int paramId);
    // Every symbolic name, ascending.
    Q_INVOKABLE static QStringList paramKeys();
    // The texts of the control modes, indexed by ControlMode; reserved modes are empty.
    Q_INVOKABLE static QStringList controlModeList();

private:
    static void ensureLoaded();
    static void annotate(int paramId, const QString &enumName, double scale, const QString &unit,
                         const QString &limitMin, const QString &limitMax);
    static void addInternal(int paramId, const QString &enumName, FlowbusEncType encType,
                            int process, int fbnr, bool poll);
};

} // namespace zel
