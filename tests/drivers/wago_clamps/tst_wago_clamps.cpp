/*
 * Tests the Wago fieldbus clamps, from channel lists and process image layout to Modbus traffic,
 * polling and JSON, against a local Modbus TCP peer. One peer serves the whole run, while the
 * coupler model on it is rebuilt for each test or data row. Most tests build a Node, which holds
 * the context, the coupler and its connection, and add clamps to it. Layout tests then call
 * configure() and read the offsets; I/O tests connect first and compare the request log. A clamp's
 * offset plus the zero-based channel index gives the address that must appear in that log.
 */
#include "../wagotestsupport.h"

#include "zel/serialize/jsoncontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest/QtTest>

using namespace zel;
using wtest::ModbusPeer;
using wtest::WagoCouplerModel;

class tst_WagoClamps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void kinds_data();
    void kinds();
    void setChannels_data();
    void setChannels();
    void removedChannelStopsPollingBeforeDeletion();
    void parm_data();
    void parm();
    void layoutFillsEachAreaInListOrder();
    void layoutIsRecomputedOnlyAfterAChange();
    void readsConvertEveryMapping_data();
    void readsConvertEveryMapping();
    void neighbouringChannelsAreReadInOneRequest();
    void writesEncodeOneRegisterOrCoil_data();
    void writesEncodeOneRegisterOrCoil();
    void refusedWrites();
    void readinessFollowsTheCoupler();
    void namedChannelsArePolled();
    void matchesAndAdopts();
    void json();
    void badJson_data();
    void badJson();

private:
    // Started once and shared by the tests. The model is built on it and declared after it, so the
    // model is destroyed first.
    ModbusPeer m_peer;
    std::unique_ptr<WagoCouplerModel> m_model;
};

// If the peer cannot start, Qt Test skips the test functions instead of letting each one fail on
// its own.
void tst_WagoClamps::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

// Runs before each test function and each data row, so register values set by one row do not leak
// into the next. The request list is cleared last, once the new model is in place.
void tst_WagoClamps::init()
{
    m_model = std::make_unique<WagoCouplerModel>(m_peer, 352, QList<quint16> {},
                                                 WagoCouplerModel::Sizes { 16, 16, 16, 16 });
    m_peer.clearRequests();
}

// Qt Test calls this after a failed test too, so the model is released before the next init()
// builds another on the same peer.
void tst_WagoClamps::cleanup()
{
    m_model.reset();
}

// The memory number is also the group id of the channels: 0 and 1 are the bit areas, 2 and 3 the
// word areas, and the odd one of each pair is writable. Mapping 10 is BOOL.
void tst_WagoClamps::kinds_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("memory");
    QTest::addColumn<int>("mapping");
    QTest::addColumn<bool>("writable");
    QTest::newRow("digital input") << "zel::WagoFieldbusDigitalInput" << 0 << 10 << false;
    QTest::newRow("digital output") << "zel::WagoFieldbusDigitalOutput" << 1 << 10 << true;
    QTest::newRow("analog input") << "zel::WagoFieldbusAnalogInput" << 2 << 7 << false;
    QTest::newRow("analog output") << "zel::WagoFieldbusAnalogOutput" << 3 << 7 << true;
}

// Each kind made by its type name, as a project or the user's list makes it.
void tst_WagoClamps::kinds()
{
    QFETCH(QString, type);
    QFETCH(int, memory);
    QFETCH(int, mapping);
    QFETCH(bool, writable);
    wtest::Node node(m_peer);
    JsonContext json(&node.fixture.factories);
    QJsonObject stored { { "@type", type }, { "objectName", "c1" }, { "channels", 2 } };
    // Goes through the coupler's list, so the clamp is created from "@type" and must end up with
    // the coupler as its parent.
    node.coupler.clamps()->fromJson(QJsonArray { stored }, &json);
    auto *clamp = qobject_cast<WagoFieldbusIOModule *>(node.coupler.clamps()->get(0));
    QVERIFY(clamp);
    QCOMPARE(clamp->parent(), &node.coupler);
    QCOMPARE(clamp->metaObject()->className(), type.toLatin1());
    QCOMPARE(int(clamp->memory()), memory);
    QCOMPARE(int(clamp->mapping()), mapping);
    QCOMPARE(clamp->readyRequirement(), Device::DontCare);
    QCOMPARE(clamp->parmKeys(), (QStringList { "channel1", "channel2" }));
    for (int i = 0; i < 2; ++i) {
        Parameter *p = clamp->constructedParameters().at(i);
        // Channel names count from 1 and parameter ids from 0, so "channel1" has id 0.
        QCOMPARE(p->paramId(), i);
        QCOMPARE(p->groupId(), memory);
        QCOMPARE(p->writable(), writable);
        QVERIFY(p->polled());
    }
    QCOMPARE(clamp->toString(), QStringLiteral("fieldbus1:c1"));
}

// Counts are held to 0..127: -1 becomes 0 and 500 becomes 127, both with a warning. 127 itself is
// accepted silently.
void tst_WagoClamps::setChannels_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("warning");
    QTest::newRow("0 to 3") << 0 << 3 << 3 << "";
    QTest::newRow("4 to 2") << 4 << 2 << 2 << "";
    QTest::newRow("same count") << 4 << 4 << 4 << "";
    QTest::newRow("negative") << 2 << -1 << 0 << "is negative";
    QTest::newRow("past 127") << 2 << 500 << 127 << "exceeds";
    QTest::newRow("127 kept") << 2 << 127 << 127 << "";
}

void tst_WagoClamps::setChannels()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, result);
    QFETCH(QString, warning);
    wtest::Node node(m_peer);
    auto *clamp = node.add<WagoFieldbusAnalogInput>("AI", from);
    // Lays out the old count first, so that the second configure() below has a finished layout to
    // replace.
    node.coupler.configure();
    const WagoMem before = clamp->m_size;

    QStringList order;
    // The three handlers append to one list, which checks the order of the signals as well as
    // their number.
    connect(clamp, &WagoFieldbusIOModule::channelsChanged, this, [&] { order << "channels"; });
    connect(clamp, &Device::parmKeysChanged, this, [&] { order << "keys"; });
    connect(clamp, &Device::constructedParametersChanged, this, [&] { order << "constructed"; });
    // An expected warning that does not arrive also fails the test.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    clamp->setChannels(to);

    // A count that stays the same must emit nothing.
    const QStringList expected = from == result
            ? QStringList {}
            : QStringList { "channels", "keys", "constructed" };
    QCOMPARE(order, expected);
    QCOMPARE(clamp->channels(), result);
    QCOMPARE(clamp->parmKeys().size(), result);
    // With no channels left, last() on the empty key list would be invalid.
    if (result > 0) {
        QCOMPARE(clamp->parmKeys().last(), QStringLiteral("channel%1").arg(result));
        QCOMPARE(clamp->parm(QStringLiteral("channel%1").arg(result), false)->paramId(),
                 result - 1);
    }
    // A changed count lays the process image out again at the next I/O.
    node.coupler.configure();
    // An analog input takes one input word per channel, so going from 4 to 2 channels must leave a
    // size of 2.
    QCOMPARE(clamp->m_size.roWords, from == result ? before.roWords : result);
}

void tst_WagoClamps::removedChannelStopsPollingBeforeDeletion()
{
    wtest::Node node(m_peer);
    auto *clamp = node.add<WagoFieldbusDigitalInput>("DI", 4);
    // A QPointer becomes null when its object is deleted, which lets the test tell "removed" from
    // "destroyed".
    QPointer<Parameter> doomed = clamp->parm(QStringLiteral("channel4"), false);
    QVERIFY(doomed->polled());
    clamp->setChannels(3);
    // Right after the removal the parameter still exists, but it is no longer polled or listed.
    // Code that still holds the pointer can therefore finish before the deletion.
    QVERIFY(doomed);
    QVERIFY(!doomed->polled());
    QVERIFY(!clamp->constructedParameters().contains(doomed.data()));
    // Deferred deletions wait for the event loop, which does not run here, so they are delivered
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(doomed.isNull());
}

// The lookup skips seven characters without comparing them and reads the rest as a number counted
// from 1. "channel2" and "xxxxxxx2" both give id 1, while 0, 5 (one past the four channels) and
// "x" give none.
void tst_WagoClamps::parm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("found"); // paramId, -1 for none
    QTest::newRow("channel2") << "channel2" << 1;
    QTest::newRow("channel4, the last") << "channel4" << 3;
    QTest::newRow("any seven characters") << "xxxxxxx2" << 1;
    QTest::newRow("channel0") << "channel0" << -1;
    QTest::newRow("channel5") << "channel5" << -1;
    QTest::newRow("shorter than seven") << "Gate" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("no number") << "channelx" << -1;
}

void tst_WagoClamps::parm()
{
    QFETCH(QString, name);
    QFETCH(int, found);
    wtest::Node node(m_peer);
    auto *clamp = node.add<WagoFieldbusAnalogOutput>("AO", 4);
    // The create flag makes no difference: the set of channels is fixed by the count, so a failed
    // lookup adds nothing.
    for (bool create : { false, true }) {
        // An ignored message covers one warning, so it is announced again for each of the two
        // lookups.
        if (found < 0)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("WagoFieldbusIOModule::parm.*Out of range"));
        Parameter *p = clamp->parm(name, create);
        QCOMPARE(p ? p->paramId() : -1, found);
    }
    QCOMPARE(clamp->constructedParameters().size(), 4);
}

// Each of the four areas has its own running offset. Input areas start at 0 and output areas at
// 512, and a clamp moves on only the areas it uses. DI2 starts at bit 4 because DI1 has 4
// channels, whatever stands between them in the list.
void tst_WagoClamps::layoutFillsEachAreaInListOrder()
{
    wtest::Node node(m_peer);
    auto *ai = node.add<WagoFieldbusAnalogInput>("AI", 2);
    auto *di1 = node.add<WagoFieldbusDigitalInput>("DI1", 4);
    auto *ao = node.add<WagoFieldbusAnalogOutput>("AO", 2);
    auto *di2 = node.add<WagoFieldbusDigitalInput>("DI2", 8);
    auto *counter = node.add<WagoFieldbusFrequency>("F");
    node.coupler.configure();
    QCOMPARE(ai->m_offset.roWords, 0);
    QCOMPARE(di1->m_offset.roBits, 0);
    QCOMPARE(ao->m_offset.rwWords, 512);
    QCOMPARE(di2->m_offset.roBits, 4);
    QCOMPARE(counter->m_offset.roWords, 2);
    QCOMPARE(counter->m_offset.rwWords, 514);
    // The order is input bits, output bits, input words, output words. Before the counter come 4 +
    // 8 input bits, no output bits, 2 input words and 2 output words, hence 12, 512, 2 and 514.
    QCOMPARE(counter->m_offset.toString(), QStringLiteral("Mem(12, 512, 2, 514)"));
    QCOMPARE(counter->m_size.toString(), QStringLiteral("Mem(0, 0, 3, 3)"));

    // Removing a clamp moves the ones behind it forward.
    node.coupler.clamps()->remove(0);
    node.coupler.configure();
    // Only the analog input's 2 words are gone; the analog output is still ahead, so the output
    // word offset stays at 514.
    QCOMPARE(counter->m_offset.roWords, 0);
    QCOMPARE(counter->m_offset.rwWords, 514);
}

void tst_WagoClamps::layoutIsRecomputedOnlyAfterAChange()
{
    wtest::Node node(m_peer);
    node.coupler.configure(); // an empty list is laid out too
    auto *ai = node.add<WagoFieldbusAnalogInput>("AI", 2);
    auto *ao = node.add<WagoFieldbusAnalogOutput>("AO", 2);
    node.coupler.configure();
    // A marker that the layout would never produce: it survives as long as configure() does
    // nothing and is overwritten once the layout runs again.
    ao->m_offset.rwWords = 999; // a clean layout is not recomputed
    node.coupler.configure();
    QCOMPARE(ao->m_offset.rwWords, 999);
    // Reordering the list counts as a change. The offsets come out as before, since the two clamps
    // use different areas.
    node.coupler.clamps()->move(1, 0);
    node.coupler.configure();
    QCOMPARE(ao->m_offset.rwWords, 512);
    QCOMPARE(ai->m_offset.roWords, 0);
}

// The register holds 16 bits, and the mapping decides how they are read. 0xFFFE is -2 signed and
// 65534 unsigned; 0x8001 is -32767, which divided by 32767 gives -1.0. For PT100, 0xFF38 is -200
// in tenths, so -20.0.
void tst_WagoClamps::readsConvertEveryMapping_data()
{
    QTest::addColumn<int>("mapping");
    QTest::addColumn<int>("word");
    QTest::addColumn<QVariant>("raw");
    QTest::newRow("INT16") << 5 << 0xFFFE << QVariant(-2);
    QTest::newRow("UINT16") << 6 << 0xFFFE << QVariant(65534);
    QTest::newRow("INT16_REAL half") << 7 << 16383 << QVariant(16383 / 32767.0);
    QTest::newRow("INT16_REAL negative") << 7 << 0x8001 << QVariant(-1.0);
    QTest::newRow("UINT16_REAL") << 8 << 65535 << QVariant(1.0);
    QTest::newRow("BOOL") << 10 << 3 << QVariant(true);
    QTest::newRow("PT100 -20.0") << 12 << 0xFF38 << QVariant(-20.0);
    QTest::newRow("750-474/000-200 half") << 13 << 12288 << QVariant(0.5);
}

void tst_WagoClamps::readsConvertEveryMapping()
{
    QFETCH(int, mapping);
    QFETCH(int, word);
    QFETCH(QVariant, raw);
    wtest::Node node(m_peer);
    // Takes input words 0 and 1, so the second channel of the next clamp lies at 2 + 1 = 3.
    // Without it, a read that ignored the offset could go unnoticed.
    node.add<WagoFieldbusAnalogInput>("AI0", 2);
    auto *ai = node.add<WagoFieldbusAnalogInput>("AI1", 2);
    ai->setMapping(WagoFieldbusIOModule::ConversionType(mapping));
    QVERIFY(node.connect());
    m_peer.setValue(ModbusPeer::InputRegisters, 3, quint16(word));
    Parameter *p = ai->parm(QStringLiteral("channel2"), false);
    QCOMPARE(itest::readNow(ai, p), QString());
    // The log reads function@address+count: Modbus function 4 (read input registers), address 3,
    // one register.
    QCOMPARE(node.log(), QStringList { "4@3+1" });
    // Compared as doubles with a tolerance, because the scaled values are quotients; a boolean
    // true counts as 1.0.
    QVERIFY2(qAbs(p->raw().toDouble() - raw.toDouble()) < 1e-9, qPrintable(p->raw().toString()));
}

// An analog input of four channels behind six input words reads 6..9 in one request.
void tst_WagoClamps::neighbouringChannelsAreReadInOneRequest()
{
    wtest::Node node(m_peer);
    node.add<WagoFieldbusAnalogInput>("AI0", 6);
    auto *ai = node.add<WagoFieldbusAnalogInput>("AI1", 4);
    auto *di = node.add<WagoFieldbusDigitalInput>("DI", 3);
    QVERIFY(node.connect());
    m_peer.setValues(ModbusPeer::InputRegisters, 6, { 1, 2, 3, 4 });
    m_peer.setValues(ModbusPeer::DiscreteInputs, 0, { 0, 1, 1 });
    itest::Collector collector;
    const QList<Parameter *> channels = ai->constructedParameters();
    ai->readRawBulk(channels, Modbus::M_RO_WORDS, &collector, {});
    const QList<Parameter *> bits = di->constructedParameters();
    di->readRawBulk(bits, Modbus::M_RO_BITS, &collector, {});
    // Both reads report to one collector, and an empty string stands for success.
    QTRY_COMPARE(collector.results, (QStringList { "", "" }));
    // One request per bulk read: four registers from 6, and three discrete inputs (function 2)
    // from 0.
    QCOMPARE(node.log(), (QStringList { "4@6+4", "2@0+3" }));
    QCOMPARE(channels[3]->raw().toDouble(), 4 / 32767.0);
    QCOMPARE(bits[0]->raw(), QVariant(false));
    QCOMPARE(bits[2]->raw(), QVariant(true));
}

// The expected text is function@address=value. Address 513 is the output base 512 plus the one
// channel of the clamp in front.
void tst_WagoClamps::writesEncodeOneRegisterOrCoil_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("mapping");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("request");
    QTest::newRow("AO 1.0") << "AO" << 7 << QVariant(1.0) << "16@513=32767";
    // Values beyond full scale are limited, so 2.0 is sent like 1.0 and does not wrap around.
    QTest::newRow("AO 2.0 clamped") << "AO" << 7 << QVariant(2.0) << "16@513=32767";
    // Negative values go out in two's complement: -32767 becomes 65536 - 32767 = 32769.
    QTest::newRow("AO -1.0") << "AO" << 7 << QVariant(-1.0) << "16@513=32769";
    // 0.5 * 65535 is 32767.5, which is rounded up to 32768.
    QTest::newRow("AO UINT16_REAL") << "AO" << 8 << QVariant(0.5) << "16@513=32768";
    // -20.0 is -200 in tenths, sent as 65536 - 200 = 65336.
    QTest::newRow("AO PT100") << "AO" << 12 << QVariant(-20.0) << "16@513=65336";
    QTest::newRow("DO true") << "DO" << 10 << QVariant(true) << "15@513=1";
    QTest::newRow("DO false") << "DO" << 10 << QVariant(false) << "15@513=0";
}

void tst_WagoClamps::writesEncodeOneRegisterOrCoil()
{
    QFETCH(QString, type);
    QFETCH(int, mapping);
    QFETCH(QVariant, raw);
    QFETCH(QString, request);
    wtest::Node node(m_peer);
    WagoFieldbusIOModule *clamp = nullptr;
    if (type == QLatin1String("AO")) {
        node.add<WagoFieldbusAnalogOutput>("AO0", 1);
        clamp = node.add<WagoFieldbusAnalogOutput>("AO1", 2);
    } else {
        node.add<WagoFieldbusDigitalOutput>("DO0", 1);
        clamp = node.add<WagoFieldbusDigitalOutput>("DO1", 2);
    }
    clamp->setMapping(WagoFieldbusIOModule::ConversionType(mapping));
    QVERIFY(node.connect());
    QCOMPARE(itest::writeNow(clamp, clamp->parm(QStringLiteral("channel1"), false), raw),
             QString());
    // The whole log is compared, so a write must cause exactly one request and no read-back.
    QCOMPARE(node.log(), QStringList { request });
}

void tst_WagoClamps::refusedWrites()
{
    wtest::Node node(m_peer);
    auto *ai = node.add<WagoFieldbusAnalogInput>("AI", 1);
    auto *ao = node.add<WagoFieldbusAnalogOutput>("AO", 1);
    QVERIFY(node.connect());
    // The refusal names the input clamp as its reason, which sets it apart from a value that
    // cannot be encoded.
    QCOMPARE(itest::writeNow(ai, ai->parm(QStringLiteral("channel1"), false), 1.0),
             QStringLiteral("write not supported: input clamp"));
    // NaN and text have no register value, so they must be refused before anything is sent; the
    // empty log below confirms it.
    QVERIFY(itest::writeNow(ao, ao->parm(QStringLiteral("channel1"), false), qQNaN())
                    .startsWith(QLatin1String("write refused")));
    QVERIFY(itest::writeNow(ao, ao->parm(QStringLiteral("channel1"), false), "abc")
                    .startsWith(QLatin1String("write refused")));
    QCOMPARE(node.log(), QStringList {});

    // A clamp outside a coupler has no way to the hardware.
    WagoFieldbusAnalogOutput orphan(nullptr, &node.fixture.context);
    orphan.setChannels(1);
    QVERIFY(!orphan.ready());
    QCOMPARE(orphan.autoPoller(), nullptr);
    // The write still completes with an error text, so a caller is not left waiting.
    QCOMPARE(itest::writeNow(&orphan, orphan.parm(QStringLiteral("channel1"), false), 1.0),
             QStringLiteral("no fieldbus coupler"));
}

void tst_WagoClamps::readinessFollowsTheCoupler()
{
    wtest::Node node(m_peer);
    auto *ai = node.add<WagoFieldbusAnalogInput>("AI", 1);
    // Attached before the first layout, so it counts every readiness change of this test.
    QSignalSpy spy(ai, &Device::readyChanged);
    // Laid out twice: still one forwarding connection.
    node.coupler.configure();
    node.coupler.invalidateConfiguration();
    node.coupler.configure();
    QVERIFY(node.connect());
    QVERIFY(ai->ready());
    // A second forwarding connection would deliver the same change twice and give 2 here.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(ai->autoPoller(), node.coupler.autoPoller());
    // Changing the port ends the connection to the peer, and the clamp must lose its readiness
    // with the coupler.
    node.connection.setPort(1);
    QTRY_VERIFY(!ai->ready());
    QCOMPARE(spy.size(), 2);
}

// Polling needs no clamp I/O first: the clamps of a coupler that turns ready, a clamp added to
// a ready coupler and channels added to a ready clamp all reach the poller.
void tst_WagoClamps::namedChannelsArePolled()
{
    wtest::Node node(m_peer);
    auto *ai = node.add<WagoFieldbusAnalogInput>("AI", 2);
    ai->parm(QStringLiteral("channel2"), false)->setName(QStringLiteral("temperature"));
    // Register 1 belongs to channel2. No test code reads it, so a valid raw value can only come
    // from the poller.
    m_peer.setValues(ModbusPeer::InputRegisters, 0, { 0, 16383 });
    node.connection.setPort(m_peer.port());
    QTRY_VERIFY_WITH_TIMEOUT(
            ai->parm(QStringLiteral("channel2"), false)->raw().isValid(), 10000);

    auto *ao = node.add<WagoFieldbusAnalogOutput>("AO", 1);
    ao->parm(QStringLiteral("channel1"), false)->setName(QStringLiteral("valve"));
    // The first output word is at 512, and 32767 is full scale, so the poller must deliver 1.0.
    m_peer.setValue(ModbusPeer::HoldingRegisters, 512, 32767);
    QTRY_COMPARE_WITH_TIMEOUT(ao->parm(QStringLiteral("channel1"), false)->raw().toDouble(), 1.0,
                              10000);

    ai->setChannels(3);
    Parameter *third = ai->parm(QStringLiteral("channel3"), false);
    third->setName(QStringLiteral("pressure"));
    // The new channel is the third input word of the first clamp, so its register is 0 + 2.
    m_peer.setValue(ModbusPeer::InputRegisters, 2, 32767);
    QTRY_COMPARE_WITH_TIMEOUT(third->raw().toDouble(), 1.0, 10000);
}

void tst_WagoClamps::matchesAndAdopts()
{
    wtest::Fixture fixture;
    WagoFieldbus coupler(nullptr, &fixture.context);
    WagoFieldbusAnalogInput configured(&coupler, &fixture.context);
    configured.setChannels(4);
    configured.setMapping(WagoFieldbusIOModule::PT100);
    WagoFieldbusAnalogInput sameOtherMapping(&coupler, &fixture.context);
    sameOtherMapping.setChannels(4);
    WagoFieldbusAnalogInput twoChannels(&coupler, &fixture.context);
    twoChannels.setChannels(2);
    WagoFieldbusFrequency counter(&coupler, &fixture.context);

    // The mapping is a setting of the user and does not affect the match; the kind and the channel
    // count do.
    QVERIFY(configured.matchesConfiguration(&sameOtherMapping));
    QVERIFY(!configured.matchesConfiguration(&twoChannels));
    QVERIFY(!configured.matchesConfiguration(&counter));
    // The check is not symmetric: the clamp it is called on decides. The counter accepts an analog
    // input here, though the analog input refused the counter above.
    QVERIFY(counter.matchesConfiguration(&configured));

    configured.setObjectName(QStringLiteral("kept"));
    // Takes over the channel count alone; the mapping and the object name set on this clamp stay.
    configured.adoptConfiguration(&twoChannels);
    QCOMPARE(configured.channels(), 2);
    QCOMPARE(configured.mapping(), WagoFieldbusIOModule::PT100);
    QCOMPARE(configured.objectName(), QStringLiteral("kept"));
    // The counter is of another kind, so adopting from it leaves the count at 2.
    configured.adoptConfiguration(&counter);
    QCOMPARE(configured.channels(), 2);
}

void tst_WagoClamps::json()
{
    wtest::Node node(m_peer);
    auto *ai = node.add<WagoFieldbusAnalogInput>("AI", 2);
    ai->setMapping(WagoFieldbusIOModule::PT100);
    ai->parm(QStringLiteral("channel2"), false)->setName(QStringLiteral("T2"));
    JsonContext json(&node.fixture.factories);
    const QJsonObject stored = json.toJson(ai).toObject();
    QCOMPARE(stored.value("@type").toString(), QStringLiteral("zel::WagoFieldbusAnalogInput"));
    QCOMPARE(stored.value("channels").toInt(), 2);
    // The mapping is stored as its enum number, not as a name.
    QCOMPARE(stored.value("mapping").toInt(), 12);
    QVERIFY(stored.value("parameters").toObject().contains("channel2"));

    // Channels come first, so the stored channel finds its parameter.
    WagoFieldbusAnalogInput copy(&node.coupler, &node.fixture.context);
    json.fromJson(&copy, stored);
    QCOMPARE(copy.channels(), 2);
    QCOMPARE(copy.mapping(), WagoFieldbusIOModule::PT100);
    QCOMPARE(copy.parm(QStringLiteral("channel2"), false)->name(), QStringLiteral("T2"));

    // Absent keys keep the kind's defaults.
    WagoFieldbusDigitalOutput plain(&node.coupler, &node.fixture.context);
    json.fromJson(&plain, QJsonObject { { "objectName", "DO" } });
    QCOMPARE(plain.channels(), 0);
    QCOMPARE(plain.mapping(), WagoFieldbusIOModule::BOOL);
}

// Two kinds of bad input are treated differently. A whole number out of range is limited to 0 or
// 127, while a fraction, a text or an unknown mapping is ignored and the earlier setting stays, 3
// channels or mapping 12.
void tst_WagoClamps::badJson_data()
{
    QTest::addColumn<QJsonValue>("channels");
    QTest::addColumn<QJsonValue>("mapping");
    QTest::addColumn<int>("resultChannels");
    QTest::addColumn<int>("resultMapping");
    QTest::addColumn<QString>("warning");
    QTest::newRow("negative channels") << QJsonValue(-3) << QJsonValue(7) << 0 << 7 << "negative";
    QTest::newRow("huge channels") << QJsonValue(1e12) << QJsonValue(7) << 127 << 7 << "exceeds";
    QTest::newRow("fractional channels")
            << QJsonValue(2.5) << QJsonValue(7) << 3 << 7 << "Invalid channels";
    QTest::newRow("text channels")
            << QJsonValue("four") << QJsonValue(7) << 3 << 7 << "Invalid channels";
    QTest::newRow("mapping 9") << QJsonValue(2) << QJsonValue(9) << 2 << 12 << "Invalid mapping";
    QTest::newRow("mapping 0") << QJsonValue(2) << QJsonValue(0) << 2 << 12 << "Invalid mapping";
    // The name of a valid mapping is refused too, since only the number is accepted.
    QTest::newRow("mapping text")
            << QJsonValue(2) << QJsonValue("PT100") << 2 << 12 << "Invalid mapping";
}

void tst_WagoClamps::badJson()
{
    QFETCH(QJsonValue, channels);
    QFETCH(QJsonValue, mapping);
    QFETCH(int, resultChannels);
    QFETCH(int, resultMapping);
    QFETCH(QString, warning);
    wtest::Fixture fixture;
    WagoFieldbus coupler(nullptr, &fixture.context);
    WagoFieldbusAnalogInput clamp(&coupler, &fixture.context);
    // These presets differ from the valid values in the rows, so a kept setting can be told from
    // one that was loaded.
    clamp.setChannels(3);
    clamp.setMapping(WagoFieldbusIOModule::PT100);
    JsonContext json(&fixture.factories);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    // A bad key does not stop the other from loading: with channels "four" the mapping still
    // becomes 7, and with mapping 9 the count still becomes 2.
    json.fromJson(&clamp, QJsonObject { { "channels", channels }, { "mapping", mapping } });
    QCOMPARE(clamp.channels(), resultChannels);
    QCOMPARE(int(clamp.mapping()), resultMapping);
}

QTEST_GUILESS_MAIN(tst_WagoClamps)
#include "tst_wago_clamps.moc"
