/*
 * Checks ClickPLC both as a bare device fed with address-list text and as a device talking Modbus
 * TCP to a simulated controller on the loopback address. The text goes in through setConfig, which
 * turns rows into named points; parm then makes a parameter for a point on demand. The connected
 * tests set the list first, wait for the device to become ready and idle with an empty request
 * log, and then compare results, values and the exact requests the peer saw. The peer is shared by
 * the whole run, so its register image and log are reset before each test.
 */
#include "../instrumenttestsupport.h"

#include "zel/core/param/contextfactory.h"
#include "zel/drivers/click/clickplc.h"
#include "zel/drivers/net/tcpconnection.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QtTest/QtTest>

using itest::ModbusPeer;
using zel::ClickPLC;
using zel::Parameter;

namespace {

// One row of the controller's address export: eleven fields, type in 2, name in 3, address in 5.
QString row(const QString &type, const QString &name, const QString &address)
{
    // The three-argument arg() fills the places in one pass, so a percent sign inside a name is
    // not substituted again. Nothing is quoted here: a comma in an argument would shift the later
    // fields, which is why the quoting cases write their rows out by hand.
    return QStringLiteral("1,X001,%1,%2,,%3,0,,,,note\n").arg(type, name, address);
}

// Parsing drops the first line whatever it holds, so a list without this header loses its first
// point.
const QString Header = QStringLiteral(
    "Seq,Address,Type,Nickname,Initial,Modbus Address,Retentive,a,b,c,d\n");

// The address list the simulator below serves.
QString plantList()
{
    // Addresses are hexadecimal: 2001h is 8193, 7000h is 28672, 0A0Bh is 2571. The rows are
    // deliberately not in name order, and the two Output(DF) floats lie two registers apart, so
    // they touch and can be read in one block.
    return Header + row("Input(X)", "Start", "0002h") + row("Output(Y)", "Pump", "2001h")
        + row("Output(Y)", "Valve", "2002h") + row("Input(DF)", "Level", "7000h")
        + row("Output(DF)", "Setpoint", "0A0Bh") + row("Output(DF)", "Limit", "0A0Dh");
}

// A controller with the points of plantList: a float is two registers, the low word first.
void simulateClick(ModbusPeer &peer)
{
    // Drops whatever an earlier write test left behind before the known values go in.
    peer.clearImage();
    // Only address 2, the Start input, is on; its neighbours are off, so a read that is one
    // address out gives false.
    peer.setValues(ModbusPeer::DiscreteInputs, 0, { 0, 0, 1, 0 });
    peer.setValues(ModbusPeer::Coils, 0x2001, { 1, 0 });
    peer.setFloat(ModbusPeer::InputRegisters, 0x7000, 12.5f, ModbusPeer::LowWordFirst);
    peer.setFloat(ModbusPeer::HoldingRegisters, 0x0A0B, -3.25f, ModbusPeer::LowWordFirst);
    peer.setFloat(ModbusPeer::HoldingRegisters, 0x0A0D, 100.0f, ModbusPeer::LowWordFirst);
}

// The controller with its own client on a TCP connection to the peer.
struct Plc
{
    // The port is left to connect(), so a test can set the list, or a port that is only stored,
    // without going through the peer.
    explicit Plc(ModbusPeer &peer)
        : peer(peer)
    {
        connection.setHost(QStringLiteral("127.0.0.1"));
        device.modbusTcpClient()->setConnection(&connection);
    }

    // Returns true once the device is ready and has no call pending. The log is cleared after that
    // wait, so the requests of the start-up do not count as the test's own.
    bool connect()
    {
        connection.setPort(peer.port());
        if (!QTest::qWaitFor([this] { return device.ready(); }, 10000))
            return false;
        const bool idle = QTest::qWaitFor([this] { return device.callsInFlight() == 0; }, 10000);
        peer.clearRequests();
        return idle;
    }

    // Gives an empty string on success, the error text on failure, and "no completion" after ten
    // seconds without a result. The group of the first parameter is passed for the whole list, so
    // the list must not be empty and its points must share one area.
    QString readBulk(const QList<Parameter *> &params)
    {
        itest::Collector collector;
        device.readRawBulk(params, params.first()->groupId(), &collector, {});
        if (!QTest::qWaitFor([&] { return !collector.results.isEmpty(); }, 10000))
            return QStringLiteral("no completion");
        return collector.results.first();
    }

    // The order of these members matters: they are destroyed in reverse, so the device goes before
    // the connection and the context it was given.
    ModbusPeer &peer;
    ttest::Fixture fixture;
    zel::TcpConnection connection;
    ClickPLC device { nullptr, &fixture.context };
};

// Needs the const_cast because parm(name, true) makes the parameter when it does not exist yet.
QString describe(const ClickPLC &plc, const QString &name)
{
    auto &device = const_cast<ClickPLC &>(plc);
    Parameter *p = device.parm(name, true);
    if (!p)
        return QStringLiteral("none");
    // Pump gives "1@8193:10w". The group is the area: 0 bit inputs, 1 coils, 2 input registers, 3
    // holding registers. The register type is 10 for the bit points and 11 for the floats.
    return QStringLiteral("%1@%2:%3%4")
        .arg(p->groupId())
        .arg(p->paramId())
        .arg(device.entryOf(p)->registerType)
        .arg(p->writable() ? "w" : "");
}

} // namespace

class tst_ClickPLC : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void parsing_data();
    void parsing();
    void parametersOnDemand();
    void editsKeepUnchangedPoints();
    void replacedNameDropsItsParameter();
    void reads();
    void writes_data();
    void writes();
    void largeList();
    void json();

private:
    ModbusPeer m_peer;
};

// A failure here keeps Qt Test from running the test functions, which would otherwise each wait
// for a peer that is not listening.
void tst_ClickPLC::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

// Qt Test calls this before each test function and again before each data row, so a write in one
// row cannot reach the next.
void tst_ClickPLC::init()
{
    simulateClick(m_peer);
    m_peer.clearRequests();
}

// Each point as "area@address:registerType" plus "w" when writable, in parmKeys order.
void tst_ClickPLC::parsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("points");
    // An empty warning means that none is expected.
    QTest::addColumn<QString>("warning");

    QTest::newRow("empty") << QString() << QStringList() << QString();
    QTest::newRow("header only") << Header << QStringList() << QString();
    // Ghost is well formed but stands on the first line, so it is taken for the header and only
    // Real becomes a point.
    QTest::newRow("data-like header never a point")
        << row("Input(X)", "Ghost", "0001h") + row("Input(X)", "Real", "0001h")
        << QStringList { "Real=0@1:10" } << QString();
    QTest::newRow("four kinds, sorted by name")
        << plantList()
        << QStringList { "Level=2@28672:11", "Limit=3@2573:11w", "Pump=1@8193:10w",
                         "Setpoint=3@2571:11w", "Start=0@2:10", "Valve=1@8194:10w" }
        << QString();
    // Ten fields instead of eleven: the row is dropped without a warning.
    QTest::newRow("short row skipped")
        << Header + "1,X001,Input(X),Short,,0001h,0,,,note\n" << QStringList() << QString();
    QTest::newRow("unknown type")
        << Header + row("Output(DS)", "Word", "0001h") << QStringList()
        << "zel::ClickPLC::parseConfig Unknown I/O Type: \"Output(DS)\"";
    // Both the lower case and the trailing space keep this from matching Input(X); nothing is
    // trimmed or folded.
    QTest::newRow("type compared exactly")
        << Header + row("input(x) ", "Lower", "0001h") << QStringList()
        << "zel::ClickPLC::parseConfig Unknown I/O Type: \"input(x) \"";
    // The first four characters are the address and the rest is ignored: "00FFFFh" is 00FF, or
    // 255. Four characters that are not all hex digits give 0, so "-001" does not become a
    // negative address, and the closing h may be absent.
    QTest::newRow("address: only four hex digits")
        << Header + row("Input(X)", "A", "00FFFFh") + row("Input(X)", "B", "zz12")
            + row("Input(X)", "C", "-001") + row("Input(X)", "D", "FFFF")
        << QStringList { "A=0@255:10", "B=0@0:10", "C=0@0:10", "D=0@65535:10" } << QString();
    QTest::newRow("later row of a name wins")
        << Header + row("Input(X)", "Twin", "0001h") + row("Output(DF)", "Twin", "0010h")
        << QStringList { "Twin=3@16:11w" } << QString();
    // Points are told apart by name, so one address may carry several of them.
    QTest::newRow("shared address, two points")
        << Header + row("Input(X)", "One", "0005h") + row("Input(X)", "Two", "0005h")
        << QStringList { "One=0@5:10", "Two=0@5:10" } << QString();
    // A doubled quote inside a quoted field stands for one quote, and the quotes around the type
    // and the address are removed before these are interpreted.
    QTest::newRow("quoted fields")
        << Header + "1,X001,\"Output(Y)\",\"Say \"\"hi\"\"\",,\"0003h\",0,,,,note\n"
        << QStringList { "Say \"hi\"=1@3:10w" } << QString();
    // The open quote ends with its line and does not swallow the following row.
    QTest::newRow("unterminated quote skips its row")
        << Header + "1,X001,Input(X),\"Open,,0001h,0,,,,note\n" + row("Input(X)", "Next", "0002h")
        << QStringList { "Next=0@2:10" } << QString();
    QTest::newRow("junk after a quote skips its row")
        << Header + "1,X001,Input(X),\"Bad\"x,,0001h,0,,,,note\n" + row("Input(X)", "Good", "0002h")
        << QStringList { "Good=0@2:10" } << QString();
    QTest::newRow("names stay as written")
        << Header + row("Input(X)", QString::fromUtf8("Kühler°µ"), "0001h")
        << QStringList { QString::fromUtf8("Kühler°µ=0@1:10") } << QString();
}

void tst_ClickPLC::parsing()
{
    QFETCH(QString, text);
    QFETCH(QStringList, points);
    QFETCH(QString, warning);
    ttest::Fixture fixture;
    ClickPLC plc(nullptr, &fixture.context);
    QSignalSpy keys(&plc, &zel::Device::parmKeysChanged);
    QSignalSpy config(&plc, &ClickPLC::configChanged);
    // Both texts hold the row.
    for (int i = 0; i < 2 && !warning.isEmpty(); ++i)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // An empty text differs from the initial one only by being set: announce it anyway.
    plc.setConfig(text + QLatin1Char(' '));
    // Takes the added space away again, so this is a second change of text. The space itself forms
    // a row too short to be a point, hence both texts give the same points.
    plc.setConfig(text);
    // parmKeysChanged follows a change of the text, even when the resulting names are the same.
    QCOMPARE(keys.size(), 2);
    QCOMPARE(config.size(), 2);
    QStringList described;
    for (const QString &name : plc.parmKeys())
        described.append(name + QLatin1Char('=') + describe(plc, name));
    QCOMPARE(described, points);
}

void tst_ClickPLC::parametersOnDemand()
{
    ttest::Fixture fixture;
    ClickPLC plc(nullptr, &fixture.context);
    QVERIFY(plc.parmKeys().isEmpty());
    plc.setConfig(plantList());
    QSignalSpy made(&plc, &zel::Device::constructedParametersChanged);
    // With false, parm only looks for an existing parameter; the point is in the list, but nothing
    // has been made for it. The next two lines ask for names that are not listed, the second
    // differing from Pump by case alone.
    QVERIFY(!plc.parm("Pump", false));
    QVERIFY(!plc.parm("Unknown", true));
    QVERIFY(!plc.parm("pump", true));
    QCOMPARE(made.size(), 0);
    QVERIFY(plc.constructedParameters().isEmpty());
    Parameter *pump = plc.parm("Pump", true);
    QVERIFY(pump);
    QCOMPARE(plc.parm("Pump", false), pump);
    QCOMPARE(plc.parm("Pump", true), pump);
    // One signal for the one parameter made; the later lookups return the same object silently.
    QCOMPARE(made.size(), 1);
    Parameter *level = plc.parm("Level", true);
    // Ordered by name, not by creation: Level comes first though Pump was made before it.
    QCOMPARE(plc.constructedParameters(), QList<Parameter *>({ level, pump }));

    // The same text again changes nothing; another one rebuilds.
    QSignalSpy keys(&plc, &zel::Device::parmKeysChanged);
    plc.setConfig(plantList());
    QCOMPARE(keys.size(), 0);
    QCOMPARE(plc.parm("Pump", false), pump);
}

// An edit keeps the parameter of every point whose name, area and address stay; the others
// go with their points.
void tst_ClickPLC::editsKeepUnchangedPoints()
{
    ttest::Fixture fixture;
    ClickPLC plc(nullptr, &fixture.context);
    plc.setConfig(plantList());
    // A QPointer turns null when its object is deleted, so the checks below can tell a dropped
    // parameter without touching freed memory.
    QPointer<Parameter> pump = plc.parm("Pump", true);
    QPointer<Parameter> valve = plc.parm("Valve", true);
    QPointer<Parameter> level = plc.parm("Level", true);
    QPointer<Parameter> start = plc.parm("Start", true);
    // A name set by the user shows that the parameter object itself survives the edit, not just a
    // new one for the same point.
    pump->setName(QStringLiteral("FeedPump"));

    // Pump stays as it was, Valve moves from 2002h to 2003h, Level keeps its address but changes
    // from area 2 to area 3, Start is missing and Extra is new.
    plc.setConfig(Header + row("Output(Y)", "Pump", "2001h") + row("Output(Y)", "Valve", "2003h")
                  + row("Output(DF)", "Level", "7000h") + row("Input(X)", "Extra", "0009h"));
    QVERIFY(pump);
    QCOMPARE(plc.parm("Pump", false), pump.data());
    QCOMPARE(pump->name(), QStringLiteral("FeedPump"));
    QVERIFY(!valve); // moved
    QVERIFY(!level); // other area
    QVERIFY(!start); // gone from the list
    // The list still has a Valve, but at its new address no parameter has been made for it.
    QVERIFY(!plc.parm("Valve", false));
    QCOMPARE(plc.constructedParameters(), QList<Parameter *>({ pump.data() }));
    // The entry keeps the name from the list; setName changed only the parameter.
    QCOMPARE(plc.entryOf(pump)->name, QStringLiteral("Pump"));

    plc.setConfig(QString());
    QVERIFY(!pump);
    QVERIFY(plc.parmKeys().isEmpty());
}

// A row replacing a point of the same name (a name listed twice in one edit) takes the earlier
// point's place for good: its parameter goes, and the area and address of the earlier point
// lead nowhere unless another point lives there.
void tst_ClickPLC::replacedNameDropsItsParameter()
{
    ttest::Fixture fixture;
    ClickPLC plc(nullptr, &fixture.context);
    plc.setConfig(Header + row("Input(X)", "Twin", "0001h"));
    QPointer<Parameter> twin = plc.parm("Twin", true);
    // The first row equals the existing point and alone would keep its parameter; the second row
    // then replaces the point, and the parameter goes with it.
    plc.setConfig(Header + row("Input(X)", "Twin", "0001h") + row("Input(X)", "Twin", "0002h"));
    QVERIFY(!twin);
    Parameter *again = plc.parm("Twin", true);
    QCOMPARE(again->paramId(), 2);
    // A parameter made by hand at the abandoned area and address. It is declared after the device
    // and so is destroyed before it.
    Parameter stray(&plc, 1, zel::Modbus::M_RO_BITS, QStringLiteral("stray"));
    QVERIFY(!plc.entryOf(&stray));
    const QString result = itest::writeNow(&plc, &stray, 1);
    QVERIFY2(result.contains("No I/O entry"), qPrintable(result));
}

void tst_ClickPLC::reads()
{
    Plc plc(m_peer);
    plc.device.setConfig(plantList());
    QVERIFY(plc.connect());
    Parameter *start = plc.device.parm("Start", true);
    Parameter *level = plc.device.parm("Level", true);
    Parameter *setpoint = plc.device.parm("Setpoint", true);
    Parameter *limit = plc.device.parm("Limit", true);
    Parameter *pump = plc.device.parm("Pump", true);
    Parameter *valve = plc.device.parm("Valve", true);
    // Each call stays within one area. Pump and Valve are neighbours and share a request; Limit
    // and Setpoint are passed in falling order, yet go out as one block of four registers from
    // 2571.
    QCOMPARE(plc.readBulk({ start }), QString());
    QCOMPARE(plc.readBulk({ pump, valve }), QString());
    QCOMPARE(plc.readBulk({ level }), QString());
    QCOMPARE(plc.readBulk({ limit, setpoint }), QString());
    // Entries read function@address+count, with the Modbus functions 1 for coils, 2 for bit
    // inputs, 3 for holding and 4 for input registers.
    QCOMPARE(itest::requestLog(m_peer),
             QStringList({ "2@2+1", "1@8193+2", "4@28672+2", "3@2571+4" }));
    QCOMPARE(start->raw(), QVariant(true));
    QCOMPARE(pump->raw(), QVariant(true));
    QCOMPARE(valve->raw(), QVariant(false));
    QCOMPARE(level->raw().toDouble(), 12.5);
    QCOMPARE(setpoint->raw().toDouble(), -3.25);
    QCOMPARE(limit->raw().toDouble(), 100.0);

    // A failed block reaches the collector.
    m_peer.setException(2);
    const QString failed = plc.readBulk({ level });
    // Reset before the check, because a failing QVERIFY2 returns at once and would leave the
    // shared peer answering with errors.
    m_peer.setException(0);
    QVERIFY2(!failed.isEmpty() && failed != "no completion", qPrintable(failed));
}

void tst_ClickPLC::writes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("requests");
    // -3.25f is 0xC0500000: low word 0 first.
    QTest::newRow("float, low word first")
        << "Setpoint" << QVariant(-3.25) << QString() << QStringList { "16@2571=0,49232" };
    // Function 15 writes coils and function 16 writes registers; the values follow the equals
    // sign.
    QTest::newRow("coil on") << "Pump" << QVariant(true) << QString() << QStringList { "15@8193=1" };
    QTest::newRow("coil off") << "Valve" << QVariant(0) << QString() << QStringList { "15@8194=0" };
    // The input areas are read-only: the write fails with a message and the request list stays
    // empty.
    QTest::newRow("bit input refused unsent")
        << "Start" << QVariant(true) << "cannot be written" << QStringList();
    QTest::newRow("float input refused unsent")
        << "Level" << QVariant(1.0) << "cannot be written" << QStringList();
}

void tst_ClickPLC::writes()
{
    QFETCH(QString, name);
    QFETCH(QVariant, raw);
    QFETCH(QString, error);
    QFETCH(QStringList, requests);
    Plc plc(m_peer);
    plc.device.setConfig(plantList());
    QVERIFY(plc.connect());
    const QString result = itest::writeNow(&plc.device, plc.device.parm(name, true), raw);
    QVERIFY2(error.isEmpty() ? result.isEmpty() : result.contains(error), qPrintable(result));
    // One more pass of the event loop lets a late request show up, which matters for the rows that
    // expect none.
    QCoreApplication::processEvents();
    QCOMPARE(itest::requestLog(m_peer), requests);
}

void tst_ClickPLC::largeList()
{
    QString text = Header;
    // Names are padded to five digits so that text order equals number order and DF19999 sorts
    // last. The addresses are four hex digits: 19999 becomes 4e1f.
    for (int i = 0; i < 20000; ++i)
        text += row("Output(DF)", QStringLiteral("DF%1").arg(i, 5, 10, QLatin1Char('0')),
                    QStringLiteral("%1h").arg(i % 0x10000, 4, 16, QLatin1Char('0')));
    ttest::Fixture fixture;
    ClickPLC plc(nullptr, &fixture.context);
    plc.setConfig(text);
    QCOMPARE(plc.parmKeys().size(), 20000);
    QCOMPARE(plc.parmKeys().last(), QStringLiteral("DF19999"));
    // Parsing alone makes no parameters, however long the list is.
    QVERIFY(plc.constructedParameters().isEmpty());
    QCOMPARE(plc.parm("DF19999", true)->paramId(), 19999);
}

void tst_ClickPLC::json()
{
    Plc plc(m_peer);
    plc.device.setObjectName(QStringLiteral("click"));
    // Serves only as a value to find again in the JSON; connect() is not called in this test.
    plc.connection.setPort(1502);
    plc.device.setConfig(plantList());
    plc.device.parm("Setpoint", true)->setName(QStringLiteral("OvenSetpoint"));
    plc.device.parm("Start", true); // unnamed: not stored
    zel::JsonContext writer(&plc.fixture.factories);
    const QJsonObject stored = writer.toJson(&plc.device).toObject();
    QCOMPARE(stored.value("@type").toString(), QStringLiteral("zel::ClickPLC"));
    QCOMPARE(stored.value("config").toString(), plantList());
    QVERIFY(stored.value("modbusTcpClient").isObject());
    // The modbus node is not stored, so loading has to tie it to the client again, which is
    // checked further down.
    QVERIFY(!stored.contains("modbus"));
    QCOMPARE(stored.value("modbusTcpClient")["connection"]["port"].toInt(), 1502);
    QCOMPARE(stored.value("parameters").toObject().keys(), QStringList({ "Setpoint" }));

    ttest::Fixture fixture;
    zel::registerContextFactory(&fixture.context, &zel::Device::staticMetaObject);
    zel::JsonContext reader(&fixture.factories);
    // Built without a parent, so the unique_ptr is the owner.
    std::unique_ptr<QObject> copy(reader.constructFromJson(QString(), stored, nullptr));
    auto *loaded = qobject_cast<ClickPLC *>(copy.get());
    QVERIFY(loaded);
    QCOMPARE(loaded->objectName(), QStringLiteral("click"));
    QCOMPARE(loaded->parmKeys(), plc.device.parmKeys());
    // The stored entry brings its parameter back during loading, without a call to parm.
    QStringList made;
    for (Parameter *p : loaded->constructedParameters())
        made.append(p->objectName() + QLatin1Char('=') + p->name());
    QCOMPARE(made, QStringList({ "Setpoint=OvenSetpoint" }));
    QCOMPARE(loaded->modbus()->modbusClient(), loaded->modbusTcpClient());
    QCOMPARE(writer.toJson(loaded->modbusTcpClient()).toObject().value("connection"),
             stored.value("modbusTcpClient").toObject().value("connection"));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ClickPLC)
#include "tst_clickplc.moc"
