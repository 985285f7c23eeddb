/*
 * Runs IcpDasET7000 against a Modbus TCP peer on the loopback address and checks its channel
 * names, its reads and writes, and its JSON form. init() resets the peer's values and request log
 * before a test, and the test builds its own Module with the channel counts it needs. Tests that
 * cause traffic call Module::connect() first, which empties the log once the device is idle, so
 * later entries come from the test's own calls. A log entry gives function code and address, then
 * +count for a read or =value for a write: 4@0+3 reads three input registers from address 0.
 */
#include "../instrumenttestsupport.h"

#include "zel/core/param/contextfactory.h"
#include "zel/drivers/icpdas/icpdaset7000.h"
#include "zel/drivers/net/tcpconnection.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QtTest/QtTest>

using itest::ModbusPeer;
using zel::IcpDasET7000;
using zel::Parameter;

namespace {

// An ET-7016-like module: every channel holds a value at its own number in its kind's area,
// and nothing lies beyond the eighth channel, so a read past the channels fails.
void simulateEt7000(ModbusPeer &peer)
{
    peer.clearImage();
    peer.setValues(ModbusPeer::DiscreteInputs, 0, { 1, 0, 1, 1, 0, 0, 1, 0 });
    // Coil 1 is the one coil that is on, so a read of do1 can be told from a read of its
    // neighbours.
    peer.setValues(ModbusPeer::Coils, 0, { 0, 1, 0, 0, 0, 0, 0, 0 });
    // These are raw 16-bit words that the device reads as signed: 0x8000 is -32768, the lowest
    // value, and 32767 is full scale.
    peer.setValues(ModbusPeer::InputRegisters, 0, { 16384, 0x8000, 32767, 0, 0, 0, 0, 0 });
    // 0xC000 is 49152 unsigned but -16384 as a signed word.
    peer.setValues(ModbusPeer::HoldingRegisters, 0, { 0, 0xC000, 0, 0, 0, 0, 0, 0 });
}

// The device with its own client on a TCP connection to the peer.
struct Module
{
    // The default of eight channels per kind matches the peer's image. The port is left to
    // connect(), so tests of names and counts can use a Module without connecting it.
    explicit Module(ModbusPeer &peer, int di = 8, int dout = 8, int ai = 8, int ao = 8)
        : peer(peer)
    {
        connection.setHost(QStringLiteral("127.0.0.1"));
        device.modbusTcpClient()->setConnection(&connection);
        device.setDigitalInputs(di);
        device.setDigitalOutputs(dout);
        device.setAnalogInputs(ai);
        device.setAnalogOutputs(ao);
    }

    // Connects and waits for the reads the first ready state queues; clears the log.
    bool connect()
    {
        connection.setPort(peer.port());
        if (!QTest::qWaitFor([this] { return device.ready(); }, 10000))
            return false;
        // Ready is not enough: a call still in flight could reach the peer after the log is
        // cleared and appear among the test's own requests.
        const bool idle = QTest::qWaitFor([this] { return device.callsInFlight() == 0; }, 10000);
        peer.clearRequests();
        return idle;
    }

    // Constructs the parameter on first use and returns the same object afterwards; the result is
    // null if the device refuses the name.
    Parameter *make(const QString &name) { return device.parm(name, true); }

    // Reads the named channels in one bulk call and returns its error text, empty on success. The
    // first name supplies the group id for the whole call, so the list must not be empty and its
    // names must be of one kind.
    QString readBulk(const QStringList &names)
    {
        QList<Parameter *> params;
        for (const QString &name : names)
            params.append(make(name));
        itest::Collector collector;
        device.readRawBulk(params, params.first()->groupId(), &collector, {});
        if (!QTest::qWaitFor([&] { return !collector.results.isEmpty(); }, 10000))
            return QStringLiteral("no completion");
        return collector.results.first();
    }

    ModbusPeer &peer;
    ttest::Fixture fixture;
    zel::TcpConnection connection;
    // Declared last so that it is destroyed first, while the connection and the context it was
    // given still exist.
    IcpDasET7000 device { nullptr, &fixture.context };
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot it
// is named after, which then runs once per row, with init() before each run.
class tst_IcpDasET7000 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void parmKeysFollowCounts();
    void countSignals();
    void countsOutOfRange_data();
    void countsOutOfRange();
    void parameterNames_data();
    void parameterNames();
    void channelKinds();
    void loweringACountKeepsChannels();
    void reads_data();
    void reads();
    void sharedCoil();
    void writes_data();
    void writes();
    void parserStatusAnnouncesOnce();
    void json();

private:
    // One peer serves the whole run; writes change its values, which is why init() has to restore
    // them.
    ModbusPeer m_peer;
};

void tst_IcpDasET7000::initTestCase()
{
    QString error;
    // A failure here makes Qt Test skip the test functions, since none could reach the peer.
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_IcpDasET7000::init()
{
    simulateEt7000(m_peer);
    m_peer.clearRequests();
}

// Keys are listed by kind in the order di, do, ai, ao, whatever order the counts are set in, and
// they follow a count both up and down.
void tst_IcpDasET7000::parmKeysFollowCounts()
{
    Module module(m_peer, 0, 0, 0, 0);
    IcpDasET7000 &d = module.device;
    QCOMPARE(d.parmKeys(), QStringList {});
    QVERIFY(d.constructedParameters().isEmpty());
    d.setDigitalInputs(2);
    d.setDigitalOutputs(1);
    d.setAnalogInputs(1);
    QCOMPARE(d.parmKeys(), QStringList({ "di0", "di1", "do0", "ai0" }));
    d.setDigitalInputs(8);
    d.setDigitalOutputs(4);
    d.setAnalogInputs(0);
    QCOMPARE(d.parmKeys(),
             QStringList({ "di0", "di1", "di2", "di3", "di4", "di5", "di6", "di7", "do0", "do1",
                           "do2", "do3" }));
    d.setAnalogOutputs(2);
    // The first 12 keys are the 8 digital inputs and 4 digital outputs; with no analog inputs, the
    // analog outputs come straight after.
    QCOMPARE(d.parmKeys().mid(12), QStringList({ "ao0", "ao1" }));
    // No name is made into a parameter until it is asked for.
    QVERIFY(d.constructedParameters().isEmpty());
    // With false as second argument, parm() is a pure lookup: di0 is a valid key here but has no
    // object yet.
    QVERIFY(!d.parm(QStringLiteral("di0"), false));
}

void tst_IcpDasET7000::countSignals()
{
    Module module(m_peer, 1, 1, 1, 1);
    IcpDasET7000 &d = module.device;
    QSignalSpy keys(&d, &zel::Device::parmKeysChanged);
    QSignalSpy di(&d, &IcpDasET7000::digitalInputsChanged);
    QSignalSpy dout(&d, &IcpDasET7000::digitalOutputsChanged);
    QSignalSpy ai(&d, &IcpDasET7000::analogInputsChanged);
    QSignalSpy ao(&d, &IcpDasET7000::analogOutputsChanged);
    // Setting a count to the value it already has must be silent, for its own signal and for the
    // key list.
    d.setDigitalInputs(1);
    d.setAnalogOutputs(1);
    QCOMPARE(keys.size() + di.size() + ao.size(), 0);
    d.setDigitalOutputs(3);
    QCOMPARE(dout.size(), 1);
    QCOMPARE(keys.size(), 1);
    // Goes through the Qt property system, which returns true only for a declared, writable
    // property; the setter must emit the same signals as a direct call.
    QVERIFY(d.setProperty("analogInputs", 5));
    QCOMPARE(d.analogInputs(), 5);
    QCOMPARE(ai.size(), 1);
    QCOMPARE(keys.size(), 2);
    QCOMPARE(di.size() + ao.size(), 0);
}

// A negative count is stored as 0 and one above 65536 as 65536, with a warning in both cases;
// 65536 itself is accepted as it stands.
void tst_IcpDasET7000::countsOutOfRange_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("warning");
    QTest::newRow("negative") << -1 << 0
                              << "zel::IcpDasET7000(et) digitalInputs -1 is negative, using 0";
    QTest::newRow("most negative") << INT_MIN << 0
                                   << QString("zel::IcpDasET7000(et) digitalInputs %1 is negative, "
                                              "using 0")
                                          .arg(INT_MIN);
    QTest::newRow("a script's 1e9") << 1000000000 << 65536
                                    << "zel::IcpDasET7000(et) digitalInputs 1000000000 is more "
                                       "than 65536 channels, using 65536";
    QTest::newRow("at the cap") << 65536 << 65536 << QString();
}

void tst_IcpDasET7000::countsOutOfRange()
{
    QFETCH(int, count);
    QFETCH(int, stored);
    QFETCH(QString, warning);
    // Starts from three inputs so that a result of 0 is a real change and not the initial state.
    Module module(m_peer, 3, 0, 0, 0);
    // The warning text contains the object name, so the name must be set before the count.
    module.device.setObjectName(QStringLiteral("et"));
    // The expected message must be announced before the setter runs; Qt Test fails the row if it
    // then does not arrive.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    module.device.setDigitalInputs(count);
    QCOMPARE(module.device.digitalInputs(), stored);
    QCOMPARE(module.device.parmKeys().size(), stored);
    // A count of 0 leaves no last key to look at. For 65536 channels the last key is di65535, as
    // numbering starts at 0.
    if (stored)
        QCOMPARE(module.device.parmKeys().last(), QStringLiteral("di%1").arg(stored - 1));
}

// A name is two letters and a decimal channel number below the count of its kind. In the accepted
// rows a first letter a adds 2 to the group id and a second letter o adds 1, while other letters
// add nothing: xo1 gives group 1, bz3 group 0 and ao0 group 3.
void tst_IcpDasET7000::parameterNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("groupId");
    QTest::addColumn<int>("paramId");
    // Counts 8, 2, 2, 2; groupId -1: refused.
    QTest::newRow("empty") << "" << -1 << 0;
    QTest::newRow("one letter") << "a" << -1 << 0;
    QTest::newRow("prefix only") << "do" << -1 << 0;
    QTest::newRow("negative") << "do-1" << -1 << 0;
    QTest::newRow("plus sign") << "do+1" << -1 << 0;
    QTest::newRow("blank") << "do 1" << -1 << 0;
    QTest::newRow("hex") << "do0x1" << -1 << 0;
    QTest::newRow("beyond int") << "do99999999999" << -1 << 0;
    // With two analog inputs the valid numbers are 0 and 1, so the count itself is the first
    // number refused.
    QTest::newRow("at the count") << "ai2" << -1 << 0;
    QTest::newRow("last input") << "di7" << 0 << 7;
    QTest::newRow("output") << "do1" << 1 << 1;
    QTest::newRow("analog input") << "ai1" << 2 << 1;
    QTest::newRow("analog output") << "ao0" << 3 << 0;
    QTest::newRow("other first letter") << "xo1" << 1 << 1;
    QTest::newRow("other letters") << "bz3" << 0 << 3;
    QTest::newRow("leading zero") << "di07" << 0 << 7;
}

void tst_IcpDasET7000::parameterNames()
{
    QFETCH(QString, name);
    QFETCH(int, groupId);
    QFETCH(int, paramId);
    Module module(m_peer, 8, 2, 2, 2);
    QSignalSpy made(&module.device, &zel::Device::constructedParametersChanged);
    Parameter *p = module.device.parm(name, true);
    // A refused name must leave no trace: no object, no signal and no entry in the constructed
    // list.
    if (groupId < 0) {
        QVERIFY(!p);
        QCOMPARE(made.size(), 0);
        QVERIFY(module.device.constructedParameters().isEmpty());
        return;
    }
    QVERIFY(p);
    // The object keeps the name exactly as asked for, so di07 stays di07 although its channel
    // number is 7.
    QCOMPARE(p->objectName(), name);
    QCOMPARE(p->groupId(), groupId);
    QCOMPARE(p->paramId(), paramId);
    // Groups 1 and 3 are the digital and analog outputs, the two kinds that can be written.
    QCOMPARE(p->writable(), groupId == 1 || groupId == 3);
    QVERIFY(p->polled());
    QCOMPARE(made.size(), 1);
    // Asking again, with or without permission to construct, returns the same object and must not
    // emit the signal again.
    QCOMPARE(module.device.parm(name, true), p);
    QCOMPARE(module.device.parm(name, false), p);
    QCOMPARE(made.size(), 1);
}

void tst_IcpDasET7000::channelKinds()
{
    Module module(m_peer, 2, 2, 2, 2);
    // The refusal depends on the count at the time of the call and is not remembered: once the
    // count is 4, the same name is accepted.
    QVERIFY(!module.make("ai2"));
    module.device.setAnalogInputs(4);
    Parameter *ai2 = module.make("ai2");
    QVERIFY(ai2);
    QCOMPARE(module.make("ai2"), ai2);
    QCOMPARE(module.device.constructedParameters(), QList<Parameter *> { ai2 });
    // The device may have no auto poller, but if it has one it must be the one of its Modbus
    // client.
    QVERIFY(!module.device.autoPoller()
            || module.device.autoPoller() == module.device.modbusTcpClient()->autoPoller());
    auto *converter = IcpDasET7000::converter();
    // Digital channels travel as single bits; analog ones as signed 16-bit words presented as real
    // numbers.
    QCOMPARE(converter->registerType(module.make("di1")), zel::ModbusCodec::BOOL);
    QCOMPARE(converter->registerType(module.make("do1")), zel::ModbusCodec::BOOL);
    QCOMPARE(converter->registerType(ai2), zel::ModbusCodec::INT16_REAL);
    QCOMPARE(converter->registerType(module.make("ao1")), zel::ModbusCodec::INT16_REAL);
}

// Lowering a count shortens the key list but does not destroy parameters already constructed, so
// pointers held elsewhere stay valid and can still be read.
void tst_IcpDasET7000::loweringACountKeepsChannels()
{
    Module module(m_peer, 8, 0, 0, 0);
    Parameter *di6 = module.make("di6");
    QVERIFY(module.connect());
    module.device.setDigitalInputs(4);
    QCOMPARE(module.device.parmKeys().size(), 4);
    QCOMPARE(module.device.parm(QStringLiteral("di6"), false), di6);
    QCOMPARE(itest::readNow(&module.device, di6), QString());
    // Input 6 is 1 in the peer's image, and the request goes to address 6 although the count is
    // now 4.
    QCOMPARE(di6->raw(), QVariant(true));
    QCOMPARE(itest::requestLog(m_peer), QStringList { "2@6+1" });
    // Not made anew beyond the lowered count.
    QVERIFY(!module.make("di5"));
}

void tst_IcpDasET7000::reads_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QVariantList>("values");
    // The names are out of order on purpose. Addresses 2 and 3 are adjacent and share a request,
    // while the gap at 1 is not read over, so 0 gets a request of its own. The values are listed
    // in the order of the names.
    QTest::newRow("discrete inputs merged")
        << QStringList { "di3", "di0", "di2" } << QStringList { "2@0+1", "2@2+2" }
        << QVariantList { true, true, true };
    QTest::newRow("coils") << QStringList { "do0", "do1" } << QStringList { "1@0+2" }
                           << QVariantList { false, true };
    // The divisor is 32767 for both signs, so 16384 reads slightly above 0.5 and -32768 slightly
    // below -1.
    QTest::newRow("input registers signed, full scale 32767")
        << QStringList { "ai0", "ai1", "ai2" } << QStringList { "4@0+3" }
        << QVariantList { 16384 / 32767.0, -32768 / 32767.0, 1.0 };
    QTest::newRow("holding registers")
        << QStringList { "ao1" } << QStringList { "3@1+1" } << QVariantList { -16384 / 32767.0 };
}

void tst_IcpDasET7000::reads()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, requests);
    QFETCH(QVariantList, values);
    Module module(m_peer);
    QVERIFY(module.connect());
    QCOMPARE(module.readBulk(names), QString());
    QCOMPARE(itest::requestLog(m_peer), requests);
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(module.make(names[i])->raw(), values[i]);
    // Pins the lower end as a literal number: -32768 / 32767 is about -1.0000305, so the raw value
    // is not clamped to -1.
    if (names.contains("ai1"))
        QVERIFY(qAbs(module.make("ai1")->raw().toDouble() + 1.00003) < 1e-5);
}

void tst_IcpDasET7000::sharedCoil()
{
    // "xo1" names the same coil as "do1": both read and both follow a write of either.
    Module module(m_peer, 0, 2, 0, 0);
    QVERIFY(module.connect());
    Parameter *do1 = module.make("do1");
    Parameter *xo1 = module.make("xo1");
    // Two names for one channel give two separate parameter objects, so the device must keep both
    // in step itself.
    QVERIFY(do1 && xo1 && do1 != xo1);
    QCOMPARE(module.readBulk({ "do1", "xo1" }), QString());
    QCOMPARE(do1->raw(), QVariant(true));
    QCOMPARE(xo1->raw(), QVariant(true));
    QCOMPARE(itest::writeNow(&module.device, xo1, false), QString());
    // The write went through xo1, yet it lands on coil 1, the address do1 also uses.
    QCOMPARE(m_peer.value(ModbusPeer::Coils, 1), std::optional<quint16>(0));
    QCOMPARE(module.readBulk({ "do1", "xo1" }), QString());
    QCOMPARE(do1->raw(), QVariant(false));
    QCOMPARE(xo1->raw(), QVariant(false));
    // One request serves both names.
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "1@1+1", "15@1=0", "1@1+1" }));
}

// Outputs are written with the multiple-write function codes, 15 for coils and 16 for registers,
// even for a single channel.
void tst_IcpDasET7000::writes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("coil on") << "do2" << QVariant(true) << QString() << QStringList { "15@2=1" };
    QTest::newRow("coil off") << "do1" << QVariant(false) << QString() << QStringList { "15@1=0" };
    // 0.5 * 32767 is 16383.5, which is rounded up to 16384.
    QTest::newRow("half scale") << "ao0" << QVariant(0.5) << QString()
                                << QStringList { "16@0=16384" };
    QTest::newRow("above full scale")
        << "ao0" << QVariant(2.0) << QString() << QStringList { "16@0=32767" };
    // Values below the range are clamped to -32768, which the log shows as the unsigned word
    // 32768; the lower limit is therefore not -32767.
    QTest::newRow("below full scale")
        << "ao1" << QVariant(-2.0) << QString() << QStringList { "16@1=32768" };
    // A write to an input is refused before anything is sent, hence the empty request list.
    QTest::newRow("discrete input")
        << "di0" << QVariant(true) << "[modbusnode] area is read-only" << QStringList {};
    QTest::newRow("input register")
        << "ai0" << QVariant(0.5) << "[modbusnode] area is read-only" << QStringList {};
}

void tst_IcpDasET7000::writes()
{
    QFETCH(QString, name);
    QFETCH(QVariant, raw);
    QFETCH(QString, error);
    QFETCH(QStringList, requests);
    Module module(m_peer);
    QVERIFY(module.connect());
    const QString result = itest::writeNow(&module.device, module.make(name), raw);
    // A row without an error text demands success; otherwise the text may appear anywhere in the
    // result.
    QVERIFY2(error.isEmpty() ? result.isEmpty() : result.contains(error), qPrintable(result));
    // Lets pending events run before the log is compared, so that the comparison does not come too
    // early.
    QCoreApplication::processEvents();
    QCOMPARE(itest::requestLog(m_peer), requests);
}

// Between classBegin() and componentComplete() a count's own signal is emitted at once, but
// parmKeysChanged is held back, so several counts set from QML cause a single announcement.
void tst_IcpDasET7000::parserStatusAnnouncesOnce()
{
    Module module(m_peer, 0, 0, 0, 0);
    QQmlParserStatus *status = qobject_cast<QQmlParserStatus *>(&module.device);
    QVERIFY(status);
    QSignalSpy keys(&module.device, &zel::Device::parmKeysChanged);
    QSignalSpy di(&module.device, &IcpDasET7000::digitalInputsChanged);
    status->classBegin();
    module.device.setDigitalInputs(4);
    module.device.setAnalogOutputs(2);
    QCOMPARE(di.size(), 1);
    QCOMPARE(keys.size(), 0);
    status->componentComplete();
    QCOMPARE(keys.size(), 1);
    // 4 digital inputs and 2 analog outputs make the 6 keys.
    QCOMPARE(module.device.parmKeys().size(), 6);
    // After completion the key signal is immediate again.
    module.device.setDigitalInputs(5);
    QCOMPARE(keys.size(), 2);
}

void tst_IcpDasET7000::json()
{
    Module module(m_peer, 2, 1, 0, 2);
    module.device.setObjectName(QStringLiteral("io"));
    module.connection.setPort(1502);
    module.make("di0")->setName(QStringLiteral("LevelSwitch"));
    module.make("ao1")->setName(QStringLiteral("Valve"));
    module.make("do0"); // unnamed: not stored
    zel::JsonContext writer(&module.fixture.factories);
    const QJsonObject stored = writer.toJson(&module.device).toObject();
    QCOMPARE(stored.value("@type").toString(), QStringLiteral("zel::IcpDasET7000"));
    QCOMPARE(stored.value("digitalInputs").toInt(), 2);
    QCOMPARE(stored.value("digitalOutputs").toInt(), 1);
    QCOMPARE(stored.value("analogInputs").toInt(), 0);
    QCOMPARE(stored.value("analogOutputs").toInt(), 2);
    QVERIFY(stored.value("modbusTcpClient").isObject());
    QVERIFY(!stored.contains("modbus"));
    // do0 was constructed but has no name, so it is left out. QJsonObject sorts its keys, which
    // puts ao1 before di0.
    QCOMPARE(stored.value("parameters").toObject().keys(), QStringList({ "ao1", "di0" }));

    // The copy is read into a fixture of its own, so it cannot lean on objects belonging to the
    // first device.
    ttest::Fixture fixture;
    zel::registerContextFactory(&fixture.context, &zel::Device::staticMetaObject);
    zel::JsonContext reader(&fixture.factories);
    // The object is created without a parent, so the pointer owns it; being declared after the
    // fixture, it is destroyed before the context goes.
    std::unique_ptr<QObject> copy(reader.constructFromJson(QString(), stored, nullptr));
    auto *et = qobject_cast<IcpDasET7000 *>(copy.get());
    QVERIFY(et);
    QCOMPARE(et->objectName(), QStringLiteral("io"));
    // The keys come from the stored counts 2, 1, 0 and 2, so they include channels that had no
    // stored parameter.
    QCOMPARE(et->parmKeys(), QStringList({ "di0", "di1", "do0", "ao0", "ao1" }));
    QStringList made;
    for (Parameter *p : et->constructedParameters())
        made.append(p->objectName() + QLatin1Char('=') + p->name());
    // Only the two named parameters are constructed on reading, each with its name restored.
    QCOMPARE(made, QStringList({ "ao1=Valve", "di0=LevelSwitch" }));
    QCOMPARE(et->modbus()->modbusClient(), et->modbusTcpClient());
    QCOMPARE(et->modbus()->nodeId(), 1);
    // Writing the copy's client out again and comparing the JSON covers the whole connection
    // without listing its properties.
    QCOMPARE(writer.toJson(et->modbusTcpClient()).toObject().value("connection"),
             stored.value("modbusTcpClient").toObject().value("connection"));
    QCOMPARE(stored.value("modbusTcpClient")["connection"]["port"].toInt(), 1502);
}

QTEST_GUILESS_MAIN(tst_IcpDasET7000)
#include "tst_icpdas_et7000.moc"
