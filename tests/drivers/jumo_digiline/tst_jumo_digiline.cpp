/*
 * Runs the two digiLine drivers, JumoDigiLineCR and JumoDigiLinePH, against a simulated Modbus TCP
 * instrument. The tests follow a parameter through its life: created by name on demand, read alone
 * or in bulk, decoded from registers, written, stored as JSON and deleted with its device. One
 * peer serves all tests and is reset by init(), while a test that talks to it builds its own rig,
 * whose connect() leaves an empty request log. Expected requests are compared as short text, so a
 * change in how registers are grouped shows up even when the values stay right.
 */
#include "../digilinetestsupport.h"
#include "../instrumenttestsupport.h"

#include "zel/core/param/contextfactory.h"
#include "zel/core/param/datatype.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/jumo/jumodigiline.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QtTest/QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using itest::ModbusPeer;
using zel::JumoDigiLineBase;
using zel::JumoDigiLineCR;
using zel::JumoDigiLinePH;
using zel::Parameter;

namespace {

// The registers of a float, low word first.
QList<quint16> lowWordFirst(float value)
{
    quint32 bits;
    // Copies the bit pattern without converting the number. 2.5f is 0x40200000, which gives {
    // 0x0000, 0x4020 }.
    std::memcpy(&bits, &value, sizeof bits);
    return { quint16(bits & 0xFFFF), quint16(bits >> 16) };
}

// Creates the parameters in the order of the names, which need not be table order. An unknown name
// would put a null pointer into the list.
QList<Parameter *> make(JumoDigiLineBase &device, const QStringList &names)
{
    QList<Parameter *> params;
    for (const QString &name : names)
        params.append(device.parm(name, true));
    return params;
}

} // namespace

class tst_JumoDigiLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void offersTheTable();
    void parametersOnDemand_data();
    void parametersOnDemand();
    void conductivityTakesTheUnitText();
    void sensorSubtype();
    void bulkReads_data();
    void bulkReads();
    void decoding_data();
    void decoding();
    void writes_data();
    void writes();
    void json_data();
    void json();
    void destructionDeletesTheMadeParameters();

private:
    // Shared by all tests, so registers and log entries outlast a single test until init() runs
    // again.
    ModbusPeer m_peer;
};

// The peer is started once. If that fails, Qt Test runs none of the test functions.
void tst_JumoDigiLine::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

// Runs before each test function and also before each data row. This matters because decoding()
// overwrites registers that other tests read.
void tst_JumoDigiLine::init()
{
    dtest::simulateDigiLine(m_peer);
    m_peer.clearRequests();
}

// Uses unconnected devices: the list of names comes from the driver's table and needs no
// instrument.
void tst_JumoDigiLine::offersTheTable()
{
    itest::Rig<JumoDigiLineCR> cr(m_peer);
    itest::Rig<JumoDigiLinePH> ph(m_peer);
    const QStringList keys = cr.device.parmKeys();
    QCOMPARE(keys.size(), 24);
    QCOMPARE(keys.first(), QStringLiteral("DEVICE_NAME"));
    QCOMPARE(keys.last(), QStringLiteral("STRESS"));
    QCOMPARE(keys.indexOf("COMP_CONDUCTIVITY"), 11);
    // Both models offer the same names; they differ in their default parameters, conductivity for
    // one and pH for the other.
    QCOMPARE(ph.device.parmKeys(), keys);
    // Listing the names must not create parameters.
    QVERIFY(cr.device.constructedParameters().isEmpty());
    QCOMPARE(cr.device.defaultParameters(),
             QStringList({ "COMP_CONDUCTIVITY", "COMP_TEMPERATURE" }));
    QCOMPARE(ph.device.defaultParameters(), QStringList({ "COMP_PH", "COMP_TEMPERATURE" }));
    // Nothing outside the table, whatever the create flag says; names are case-sensitive.
    QSignalSpy made(&cr.device, &zel::Device::constructedParametersChanged);
    for (const char *name : { "comp_ph", "COMP_PH ", "", "TEMPERATURE" })
        QVERIFY2(!cr.device.parm(QString::fromLatin1(name), true), name);
    QCOMPARE(made.size(), 0);
    // Looks up the interface by its identifier, as qobject_cast does for interfaces, and gives
    // null if the driver does not declare it.
    QVERIFY(cr.device.qt_metacast("zel.BulkIoTrait"));
}

// The id is the position in the table: DEVICE_NAME is first with 0 and STRESS last of 24 with 23.
// Group 3 holds the writable interface settings, which bulkReads() sees fetched with function 3,
// and group 2 the values fetched with function 4.
void tst_JumoDigiLine::parametersOnDemand_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("paramId");
    QTest::addColumn<int>("groupId");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("polledOnce");
    QTest::addColumn<QString>("unit");
    QTest::newRow("pH") << "COMP_PH" << 18 << 2 << false << false << "pH";
    QTest::newRow("mV") << "UNCOMP_PH" << 19 << 2 << false << false << "mV";
    QTest::newRow("temperature") << "COMP_TEMPERATURE" << 12 << 2 << false << false
                                 << QString::fromUtf8("°C");
    QTest::newRow("fixed temperature, read once")
        << "COMP_TEMPERATURE_FIXED" << 17 << 2 << false << true << QString::fromUtf8("°C");
    QTest::newRow("identity text") << "DEVICE_NAME" << 0 << 2 << false << true << "";
    QTest::newRow("interface address") << "IF_ADDRESS" << 7 << 3 << true << true << "";
    QTest::newRow("interface response time")
        << "IF_MIN_RESPONSE_TIME" << 10 << 3 << true << true << "";
    QTest::newRow("stress") << "STRESS" << 23 << 2 << false << false << "";
}

void tst_JumoDigiLine::parametersOnDemand()
{
    QFETCH(QString, name);
    QFETCH(int, paramId);
    QFETCH(int, groupId);
    QFETCH(bool, writable);
    QFETCH(bool, polledOnce);
    QFETCH(QString, unit);
    itest::Rig<JumoDigiLinePH> rig(m_peer);
    // Without the create flag an unmade parameter is not found, even though its name is in the
    // table.
    QVERIFY(!rig.device.parm(name, false));
    QSignalSpy made(&rig.device, &zel::Device::constructedParametersChanged);
    Parameter *p = rig.device.parm(name, true);
    QVERIFY(p);
    QCOMPARE(made.size(), 1);
    QCOMPARE(p->objectName(), name);
    QCOMPARE(p->paramId(), paramId);
    QCOMPARE(p->groupId(), groupId);
    QCOMPARE(p->writable(), writable);
    QCOMPARE(p->polledOnce(), polledOnce);
    // Holds for the rows that are read once as well: polledOnce narrows polling and does not
    // switch it off.
    QCOMPARE(p->polled(), true);
    QCOMPARE(p->guiData()->unit(), unit);
    // The device is the QObject parent and so owns the parameter.
    QCOMPARE(p->parent(), &rig.device);
    // A second request returns the same object with either flag value, and the signal count below
    // stays at 1.
    QCOMPARE(rig.device.parm(name, true), p);
    QCOMPARE(rig.device.parm(name, false), p);
    QCOMPARE(made.size(), 1);
    QCOMPARE(rig.device.constructedParameters(), QList<Parameter *> { p });
}

void tst_JumoDigiLine::conductivityTakesTheUnitText()
{
    itest::Rig<JumoDigiLineCR> rig(m_peer);
    QSignalSpy made(&rig.device, &zel::Device::constructedParametersChanged);
    Parameter *conductivity = rig.device.parm(QStringLiteral("COMP_CONDUCTIVITY"), true);
    // This lookup does not create anything, so a result proves that making the conductivity also
    // made its unit text. That explains the two signals below for one call.
    Parameter *unitText = rig.parm("COMP_CONDUCTIVITY_UNIT");
    QVERIFY(conductivity && unitText);
    QCOMPARE(made.size(), 2);
    QVERIFY(unitText->polledOnce());
    QCOMPARE(unitText->guiData()->type(), zel::DataType::String);
    QVERIFY(!conductivity->polledOnce());
    QStringList order;
    for (Parameter *p : rig.device.constructedParameters())
        order.append(p->objectName());
    QCOMPARE(order, QStringList({ "COMP_CONDUCTIVITY", "COMP_CONDUCTIVITY_UNIT" }));
    // A unit set by hand on the PH device's conductivity stays.
    itest::Rig<JumoDigiLinePH> other(m_peer);
    Parameter *kept = other.device.parm(QStringLiteral("COMP_CONDUCTIVITY"), true);
    // Set before connecting, so the unit text from the instrument arrives when a unit is already
    // there.
    kept->guiData()->setUnit(QStringLiteral("S/m"));

    // Through the poller: the unit text is read once after the connection, the value polled.
    for (Parameter *p : { conductivity, unitText, kept, other.parm("COMP_CONDUCTIVITY_UNIT") })
        p->setName(p->objectName() + QLatin1Char('.') + p->device()->metaObject()->className());
    // The four parameters now have names such as "COMP_CONDUCTIVITY.zel::JumoDigiLineCR", so the
    // poller takes them up after the connection. The class name keeps those of the two devices
    // apart.
    QVERIFY(rig.connect());
    QVERIFY(other.connect());
    // The raw text keeps the trailing space that fills its third register; the unit derived from
    // it in the next check is trimmed.
    QTRY_COMPARE(unitText->raw(), QVariant(QStringLiteral("mS/cm ")));
    QTRY_COMPARE(conductivity->guiData()->unit(), QStringLiteral("mS/cm"));
    QTRY_COMPARE(conductivity->raw(), QVariant(1234.5));
    // Waiting for this text comes first. Otherwise the check of the kept unit could pass merely
    // because nothing had arrived yet.
    QTRY_COMPARE(other.parm("COMP_CONDUCTIVITY_UNIT")->raw(), QVariant(QStringLiteral("mS/cm ")));
    QCOMPARE(kept->guiData()->unit(), QStringLiteral("S/m"));
}

void tst_JumoDigiLine::sensorSubtype()
{
    itest::Rig<JumoDigiLinePH> rig(m_peer);
    QVERIFY(rig.connect());
    Parameter *subtype = rig.device.parm(QStringLiteral("SENSOR_SUBTYPE"), true);
    // The component links the raw number to the keys of a Qt enum, which the checks below use in
    // both directions: 3 is SS_pH_T, and the display text for 3 is the one the component gives.
    auto *e = qobject_cast<zel::EnumComponent *>(
        subtype->getOrCreateComponent(Parameter::CID_Enum, false));
    QVERIFY(e);
    QCOMPARE(QByteArray(e->metaEnum().name()), QByteArray("SensorSubtype"));
    QCOMPARE(itest::readNow(&rig.device, subtype), QString());
    QCOMPARE(subtype->raw(), QVariant(3));
    QCOMPARE(e->metaEnum().valueToKey(subtype->raw().toInt()), "SS_pH_T");
    QCOMPARE(subtype->guiData()->valueToDisplay(subtype->raw()), e->keyToValue(3));
    QVERIFY(e->indexOfKey(3) >= 0);
    const QMetaEnum keys = QMetaEnum::fromType<JumoDigiLineBase::SensorSubtype>();
    QCOMPARE(keys.keyCount(), 8);
    QCOMPARE(keys.keyToValue("SS_pH_T_analog_out"), 7);
    // The type has no key set.
    Parameter *type = rig.device.parm(QStringLiteral("SENSOR_TYPE"), true);
    // Asking for the enum component gives null here, so the sensor type stays a plain number.
    QVERIFY(!type->getOrCreateComponent(Parameter::CID_Enum, false));
}

// Names are often listed out of address order on purpose. Values follow the order of the names,
// requests the order of the addresses.
void tst_JumoDigiLine::bulkReads_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QVariantList>("values");
    // Two floats of two registers each lie side by side, hence one read of 4 registers from 8196.
    QTest::newRow("conductivity and temperature in one request")
        << QStringList { "COMP_TEMPERATURE", "COMP_CONDUCTIVITY" } << QStringList { "4@8196+4" }
        << QVariantList { 25.0, 1234.5 };
    // The flag at 8203 is far from the three single registers at 9856 to 9858, so it gets its own
    // request, which goes first although STRESS is named first.
    QTest::newRow("stress rows together, invalid flag alone")
        << QStringList { "STRESS", "INVALID_CONDUCTIVITY", "STRESS_ALARM", "STRESS_PRE_ALARM" }
        << QStringList { "4@8203+1", "4@9856+3" } << QVariantList { 42, false, false, true };
    // The texts touch without a gap, as 512 + 30 = 542 and 542 + 96 = 638. Joining either
    // neighbouring pair would still need 30 + 96 = 126 registers, one more than the 125 that
    // Modbus allows in a read.
    QTest::newRow("three texts back to back: 126 registers never fit a block")
        << QStringList { "SENSOR_ORIGIN", "TAG_NUMBER", "DESCRIPTION" }
        << QStringList { "4@512+30", "4@542+96", "4@638+30" }
        << QVariantList { "Made in Fulda", "TIC-101", "Cooling water" };
    // The serial number is text, so its leading zeros survive.
    QTest::newRow("identity") << QStringList { "DEVICE_NAME", "SERIAL_NUMBER", "SENSOR_TYPE" }
                              << QStringList { "4@0+5", "4@256+11" }
                              << QVariantList { "CR-01", "00123456", 16 };
    // Registers 768 to 770 form one block, and 773 is read alone: even the gap of two registers is
    // not bridged.
    QTest::newRow("interface settings from holding registers")
        << QStringList { "IF_MIN_RESPONSE_TIME", "IF_ADDRESS", "IF_DATA_FORMAT", "IF_BAUD_RATE" }
        << QStringList { "3@768+3", "3@773+1" } << QVariantList { 10, 5, 1, 4 };
    QTest::newRow("temperatures apart")
        << QStringList { "TEMPERATURE_INPUT", "COMP_TEMPERATURE_FIXED", "MEASURED_TEMPERATURE" }
        << QStringList { "4@8450+2", "4@8708+2", "4@9760+2" } << QVariantList { 21.5, 20.0, 24.0 };
    QTest::newRow("pH pair") << QStringList { "UNCOMP_PH", "COMP_PH" } << QStringList { "4@9728+4" }
                             << QVariantList { -12.5, 7.25 };
}

void tst_JumoDigiLine::bulkReads()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, requests);
    QFETCH(QVariantList, values);
    itest::Rig<JumoDigiLineCR> rig(m_peer);
    QVERIFY(rig.connect());
    const QList<Parameter *> params = make(rig.device, names);
    itest::Collector collector;
    // The call takes a single group, here that of the first parameter, so the names in a row have
    // to belong to the same group.
    rig.device.readRawBulk(params, params.first()->groupId(), &collector, {});
    // A bulk read reports one completion, even when it took three requests.
    QTRY_COMPARE(collector.results, QStringList { QString() });
    QCOMPARE(itest::requestLog(m_peer), requests);
    for (qsizetype i = 0; i < params.size(); ++i)
        QCOMPARE(params[i]->raw(), values[i]);
}

// Floats from 1.0e37 upwards stand for a missing reading and become NaN, but infinity, NaN and
// large negative values pass unchanged. The rows sit on both sides of that limit.
void tst_JumoDigiLine::decoding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<quint16>>("registers");
    QTest::addColumn<QVariant>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("1.0e37 marks no reading")
        << "COMP_PH" << QList<quint16> { 0xBDC2, 0x7CF0 } << QVariant(nan);
    QTest::newRow("above 1.0e37") << "COMP_PH" << lowWordFirst(3.0e38f) << QVariant(nan);
    // The expected value is widened from the float, because 9.9e36 written as a double differs
    // from it in the last digits.
    QTest::newRow("just below 1.0e37")
        << "COMP_PH" << lowWordFirst(9.9e36f) << QVariant(double(9.9e36f));
    QTest::newRow("pi, low word first")
        << "COMP_PH" << lowWordFirst(3.1415927f) << QVariant(double(3.1415927f));
    QTest::newRow("minus 1.0e38 passed on")
        << "COMP_PH" << lowWordFirst(-1.0e38f) << QVariant(double(-1.0e38f));
    QTest::newRow("infinity passed on")
        << "COMP_PH" << QList<quint16> { 0, 0x7F80 } << QVariant(inf);
    QTest::newRow("minus infinity") << "COMP_PH" << QList<quint16> { 0, 0xFF80 } << QVariant(-inf);
    QTest::newRow("NaN passed on") << "COMP_PH" << QList<quint16> { 1, 0x7FC0 } << QVariant(nan);
    // 96 registers hold 192 bytes, so no room is left for an end mark. The differing last letter
    // shows whether the final byte gets lost.
    QList<quint16> full = dtest::textRegisters(QByteArray(191, 'x') + 'y', 96);
    QTest::newRow("192 bytes without end mark")
        << "DESCRIPTION" << full << QVariant(QString(191, u'x') + u'y');
    // The length 5 is given explicitly, as the byte array would otherwise end at the zero itself.
    // The "CD" behind it must not appear.
    QTest::newRow("ends at the first zero byte")
        << "DEVICE_NAME" << dtest::textRegisters(QByteArray("AB\0CD", 5), 5) << QVariant("AB");
    // The literal is split because the B would otherwise be read as another hex digit of the
    // escape. Bytes that are not UTF-8 become replacement characters, the same as in the expected
    // text.
    QTest::newRow("invalid UTF-8") << "DEVICE_NAME"
                                   << dtest::textRegisters("A\xff\xfe"
                                                           "B",
                                                           5)
                                   << QVariant(QString::fromUtf8("A\xff\xfe"
                                                                 "B"));
    // The first character takes two bytes, so the text fills all 6 bytes of the three registers.
    QTest::newRow("UTF-8 unit") << "COMP_CONDUCTIVITY_UNIT"
                                << dtest::textRegisters("\xc2\xb5S/cm", 3)
                                << QVariant(QString::fromUtf8("µS/cm"));
    // Only the top bit is set, so a decoder that looked at the lowest bit alone would fail.
    QTest::newRow("any non-zero flag is set")
        << "STRESS_ALARM" << QList<quint16> { 0x8000 } << QVariant(true);
    // A signed reading would give -1 here.
    QTest::newRow("stress is unsigned") << "STRESS" << QList<quint16> { 0xFFFF } << QVariant(65535);
}

void tst_JumoDigiLine::decoding()
{
    QFETCH(QString, name);
    QFETCH(QList<quint16>, registers);
    QFETCH(QVariant, expected);
    itest::Rig<JumoDigiLineCR> rig(m_peer);
    QVERIFY(rig.connect());
    Parameter *p = rig.device.parm(name, true);
    // Put the registers where the parameter lives, found by reading it once.
    QCOMPARE(itest::readNow(&rig.device, p), QString());
    // connect() emptied the log and the parameter is unnamed, so the poller stays out and the
    // first request is this read.
    const ModbusPeer::Request first = m_peer.requests().first();
    // A row must supply exactly as many registers as the parameter occupies.
    QCOMPARE(first.count, registers.size());
    // Only input registers are changed, so the rows can name only parameters that are read from
    // there.
    m_peer.setValues(ModbusPeer::InputRegisters, first.address, registers);
    QCOMPARE(itest::readNow(&rig.device, p), QString());
    // NaN is not equal to itself, so QCOMPARE on the variants would fail. The type is checked
    // first, because a text "nan" would also convert to NaN. Infinity takes the other branch.
    if (expected.typeId() == QMetaType::Double && std::isnan(expected.toDouble())) {
        QCOMPARE(p->raw().typeId(), QMetaType::Double);
        QVERIFY2(std::isnan(p->raw().toDouble()), qPrintable(p->raw().toString()));
    } else {
        QCOMPARE(p->raw(), expected);
    }
    // Calls the converter directly, without a device; 2.5 is exact in both float and double.
    QCOMPARE(zel::DigilineMbConverter::decodeFloat(lowWordFirst(2.5f).constData()), 2.5);
}

// A single register is still written with function 16. Values outside 16 bits are limited and not
// wrapped: 70000 is sent as 65535 and not as 4464, and -3 as 0 and not as 65533.
void tst_JumoDigiLine::writes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("address") << "IF_ADDRESS" << QVariant(7) << QString()
                             << QStringList { "16@768=7" };
    QTest::newRow("70000 is sent as 65535")
        << "IF_BAUD_RATE" << QVariant(70000) << QString() << QStringList { "16@769=65535" };
    QTest::newRow("negative is sent as 0")
        << "IF_DATA_FORMAT" << QVariant(-3) << QString() << QStringList { "16@770=0" };
    QTest::newRow("response time")
        << "IF_MIN_RESPONSE_TIME" << QVariant(20.4) << QString() << QStringList { "16@773=20" };
    // The write is refused before anything is sent, so the request list stays empty.
    QTest::newRow("input register") << "COMP_PH" << QVariant(7.0)
                                    << "write not supported: read-only register" << QStringList {};
    QTest::newRow("input text") << "TAG_NUMBER" << QVariant("TIC-102")
                                << "write not supported: read-only register" << QStringList {};
}

void tst_JumoDigiLine::writes()
{
    QFETCH(QString, name);
    QFETCH(QVariant, raw);
    QFETCH(QString, error);
    QFETCH(QStringList, requests);
    itest::Rig<JumoDigiLineCR> rig(m_peer);
    QVERIFY(rig.connect());
    QCOMPARE(itest::writeNow(&rig.device, rig.device.parm(name, true), raw), error);
    // Handles pending events first, so that a further request triggered by the write has a chance
    // to show up in the log.
    QCoreApplication::processEvents();
    QCOMPARE(itest::requestLog(m_peer), requests);
}

void tst_JumoDigiLine::json_data()
{
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("savedType");
    QTest::newRow("CR") << "zel::JumoDigiLineCR"
                        << "zel::JumoDigiLineCR"
                        << "zel::JumoDigiLineCR";
    QTest::newRow("PH") << "zel::JumoDigiLinePH"
                        << "zel::JumoDigiLinePH"
                        << "zel::JumoDigiLinePH";
    // The two old names load as the CR model and are saved under its present name, so a file
    // changes its type text on the next save.
    QTest::newRow("old name Digiline") << "zel::Digiline"
                                       << "zel::JumoDigiLineCR"
                                       << "zel::JumoDigiLineCR";
    QTest::newRow("old name JumoDigiLine") << "zel::JumoDigiLine"
                                           << "zel::JumoDigiLineCR"
                                           << "zel::JumoDigiLineCR";
}

void tst_JumoDigiLine::json()
{
    QFETCH(QString, storedType);
    QFETCH(QString, className);
    QFETCH(QString, savedType);
    // Parameters are keyed by their table name, while the inner "name" is the one given by the
    // user. Only two of the 24 are listed.
    const QJsonObject stored {
        { "@type", storedType },
        { "objectName", "cond1" },
        { "modbus", QJsonObject { { "nodeId", 4 } } },
        { "parameters",
          QJsonObject { { "INVALID_CONDUCTIVITY", QJsonObject { { "name", "Invalid" } } },
                        { "STRESS", QJsonObject { { "name", "Stress" } } } } },
    };
    ttest::Fixture fixture;
    zel::registerContextFactory(&fixture.context, &zel::Device::staticMetaObject);
    zel::JsonContext reader(&fixture.factories);
    // No parent is given, so the pointer owns the device. It is declared after the fixture and
    // therefore destroyed before it.
    std::unique_ptr<QObject> object(reader.constructFromJson(QString(), stored, nullptr));
    // Gives null both when nothing was built and when the object is of another type, so the check
    // below covers both cases.
    auto *device = qobject_cast<JumoDigiLineBase *>(object.get());
    QVERIFY(device);
    QCOMPARE(QString::fromLatin1(device->metaObject()->className()), className);
    QCOMPARE(device->objectName(), QStringLiteral("cond1"));
    QCOMPARE(device->modbus()->nodeId(), 4);
    QStringList made;
    // Loading creates just the listed parameters and gives them their stored names.
    for (Parameter *p : device->constructedParameters())
        made.append(p->objectName() + QLatin1Char('=') + p->name());
    QCOMPARE(made, QStringList({ "INVALID_CONDUCTIVITY=Invalid", "STRESS=Stress" }));

    zel::JsonContext writer(&fixture.factories);
    const QJsonObject saved = writer.toJson(device).toObject();
    QCOMPARE(saved.value("@type").toString(), savedType);
    // Only the parameters that were made are saved, not the whole table. QJsonObject returns its
    // keys sorted, so the expected list is alphabetical.
    QCOMPARE(saved.value("parameters").toObject().keys(),
             QStringList({ "INVALID_CONDUCTIVITY", "STRESS" }));
    QCOMPARE(saved.value("modbus").toObject().value("nodeId").toInt(), 4);
}

void tst_JumoDigiLine::destructionDeletesTheMadeParameters()
{
    ttest::Fixture fixture;
    // Made on the heap so that the test can delete it while the fixture and the list of deleted
    // objects still exist.
    auto *device = new JumoDigiLinePH(nullptr, &fixture.context);
    // Created in the reverse of table order, with ids 23, 18 and 0, so that creation order and
    // table order cannot be confused in the final check.
    const QList<Parameter *> params = make(*device, { "STRESS", "COMP_PH", "DEVICE_NAME" });
    QList<QObject *> gone;
    // The signal is sent from the QObject destructor, when the Parameter part is already gone. The
    // pointers are therefore only stored and compared, not followed.
    for (Parameter *p : params)
        connect(p, &QObject::destroyed, this, [&gone](QObject *o) { gone.append(o); });
    delete device;
    // In table order.
    QCOMPARE(gone, QList<QObject *>({ params[2], params[1], params[0] }));
}

QTEST_GUILESS_MAIN(tst_JumoDigiLine)
#include "tst_jumo_digiline.moc"
