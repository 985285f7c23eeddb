#include "../modbus_server_support.h"
#include "../transporttestsupport.h"
#include "zel/core/filters/filter.h"
#include "zel/core/filters/filterchain.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusbridge.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/nameregistry.h"

#include <QJsonArray>
#include <QProcess>

#include <QSignalSpy>
#include <QtTest/QtTest>

using stest::await;
using zel::Modbus;
using zel::ModbusBridge;
using zel::ModbusBridgeParameter;
using zel::ModbusMapping;
using Master = ztest::ModbusMaster;

namespace {

struct Entry
{
    QString name;
    int encoding;
    int memory;
    int address;
    int words = 0;
};

// A bridge on a Modbus TCP server of its own (free loopback port), with one parameter per
// entry.
struct BridgeFixture
{
    BridgeFixture() { bridge.modbusNode()->setModbusServer(&server); }

    ModbusBridgeParameter *add(const Entry &e)
    {
        auto *parameter = new zel::Parameter(&fixture.context);
        parameter->setName(e.name);
        parameters.append(parameter);
        auto *p = new ModbusBridgeParameter;
        p->setObjectName(e.name);
        // Through the stored numbers, as project JSON holds them: some name nothing.
        p->setEncodingValue(int(e.encoding));
        p->setMemoryValue(e.memory);
        p->setAddress(e.address);
        p->setWords(e.words);
        p->setParameter(parameter);
        bridge.parameters()->append(p);
        return p;
    }

    // Runs the layout pass that the changes scheduled, expecting its info line.
    void layout(const QString &line)
    {
        QTest::ignoreMessage(QtInfoMsg, qPrintable(line));
        QTRY_VERIFY(!bridge.isDirty());
    }

    ttest::Fixture fixture;
    zel::ModbusTcpServer server { nullptr, nullptr };
    ModbusBridge bridge { nullptr, nullptr };
    QList<zel::Parameter *> parameters;
    ~BridgeFixture() { qDeleteAll(parameters); }
};

QString info(int a, int b, int c, int d)
{
    return QStringLiteral("[modbusbridge] \"b\" R/O Bits: %1 R/W Bits: %2 R/O Words: %3 "
                          "R/W Words: %4")
            .arg(a)
            .arg(b)
            .arg(c)
            .arg(d);
}

// The filter of an instrument whose values end at 10: it has no raw value beyond.
class RangeFilter : public zel::Filter
{
public:
    using zel::Filter::Filter;
    using zel::Filter::filterApply;
    using zel::Filter::filterInverse;
    QVariant filterApply(const QVariant &value, Direction) override { return value; }
    QVariant filterInverse(const QVariant &value, Direction) override
    {
        return value.toDouble() <= 10 ? QVariant(value.toDouble()) : QVariant();
    }
};

// Reads unit 1 of the loopback server at `port` with pymodbus, one line per read
// ("holding:0:4" …): the values, or "exception N". Empty when pymodbus is missing.
QStringList pymodbusRead(quint16 port, const QStringList &reads)
{
    QProcess client;
    client.start(QStringLiteral("/usr/bin/python3"),
                 QStringList { QStringLiteral(PYMODBUS_READ), QString::number(port) } + reads);
    if (!client.waitForStarted())
        return {};
    // The bridge answers on this thread: its event loop runs while the client reads.
    if (!QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 30000))
        client.kill();
    client.waitForFinished();
    if (client.readAllStandardError().contains("ModuleNotFoundError"))
        return {};
    return QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

Q_DECLARE_METATYPE(QList<Entry>)

class TestModbusBridge : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void refreshBeforeRead();
    void clientWrites();
    void refusedWrites_data();
    void refusedWrites();
    void layoutChangesSeenByPymodbus();
    void json();
};

void TestModbusBridge::layout_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QList<int>>("lengths");

    const auto F = ModbusMapping::FLOAT32_BE;
    QTest::newRow("two floats") << QList<Entry> { { "a", F, 3, 0 }, { "c", F, 3, 2 } } << QString()
                                << QList<int> { 0, 0, 0, 4 };
    QTest::newRow("ascending") << QList<Entry> { { "a", F, 3, 0 }, { "c", F, 3, 10 } } << QString()
                               << QList<int> { 0, 0, 0, 12 };
    QTest::newRow("descending is a conflict")
            << QList<Entry> { { "a", F, 3, 10 }, { "c", F, 3, 0 } }
            << "[modbusbridge] \"b\" Address conflict detected for: \"c\""
            << QList<int> { 0, 0, 0, 12 };
    QTest::newRow("same address, other areas")
            << QList<Entry> { { "a", ModbusMapping::BOOL, 0, 5 }, { "c", F, 2, 5 },
                              { "d", F, 3, 5 } }
            << QString() << QList<int> { 6, 0, 7, 7 };
    QTest::newRow("end 65535") << QList<Entry> { { "a", F, 2, 65533 } } << QString()
                               << QList<int> { 0, 0, 65535, 0 };
    QTest::newRow("65534 out of range") << QList<Entry> { { "a", F, 2, 65534 } }
                                        << "[modbusbridge] \"b\" Address out of range: \"a\""
                                        << QList<int> { 0, 0, 0, 0 };
    QTest::newRow("bad memory") << QList<Entry> { { "a", F, 7, 0 } }
                                << "[modbusbridge] \"b\" Address out of range: \"a\""
                                << QList<int> { 0, 0, 0, 0 };
    QTest::newRow("bad encoding") << QList<Entry> { { "a", 17, 3, 0 } }
                                  << "[modbusbridge] \"b\" Address out of range: \"a\""
                                  << QList<int> { 0, 0, 0, 0 };
    QTest::newRow("UINT16 words 7, text words 7")
            << QList<Entry> { { "a", ModbusMapping::UINT16, 3, 0, 7 },
                              { "c", ModbusMapping::STRING_UTF8_BE, 3, 1, 7 } }
            << QString() << QList<int> { 0, 0, 0, 8 };
    QTest::newRow("empty") << QList<Entry>() << QString() << QList<int> { 0, 0, 0, 0 };
}

void TestModbusBridge::layout()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, warning);
    QFETCH(QList<int>, lengths);

    BridgeFixture f;
    f.bridge.setObjectName("b");
    for (const Entry &e : entries)
        f.add(e);
    f.bridge.markDirty();
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    f.layout(info(lengths[0], lengths[1], lengths[2], lengths[3]));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(int(f.bridge.modbusNode()->length(Modbus::Memory(i))), lengths[i]);
    for (const ModbusBridgeParameter *p : f.bridge.layout())
        if (p->encoding() == ModbusMapping::UINT16)
            QCOMPARE(p->words(), 1);
        else if (p->encoding() == ModbusMapping::STRING_UTF8_BE)
            QCOMPARE(p->words(), 7);
}

// libmodbus reads: entries that start in the range are refreshed first, others keep what the
// node held.
void TestModbusBridge::refreshBeforeRead()
{
    BridgeFixture f;
    f.bridge.setObjectName("b");
    f.server.tcpServer()->setPort(stest::freePort());
    f.add({ "a", ModbusMapping::FLOAT32_BE, 3, 0 });
    f.add({ "c", ModbusMapping::FLOAT32_BE, 3, 2 });
    f.add({ "s", ModbusMapping::STRING_UTF8_BE, 2, 0, 2 });
    f.add({ "r", ModbusMapping::INT16_REAL, 2, 2 });
    f.layout(info(0, 0, 3, 4));
    f.parameters[0]->assignValue(1.0);
    f.parameters[1]->assignValue(2.0);
    f.parameters[2]->assignValue(QStringLiteral("abc"));
    f.parameters[3]->assignValue(1.5);

    Master master;
    QVERIFY(master.connectTcp(f.server.tcpServer()->port()));
    QCOMPARE(await(master.read(1, 3, 0, 4)).values,
             (QList<quint16> { 0x3F80, 0, 0x4000, 0 }));
    f.parameters[0]->assignValue(1.1); // low word 0xCCCD, if it were refreshed
    QCOMPARE(await(master.read(1, 3, 1, 1)).values, QList<quint16> { 0 });
    QCOMPARE(await(master.read(1, 4, 0, 3)).values, (QList<quint16> { 0x6162, 0x6300, 32767 }));
    f.parameters[2]->assignValue(QStringLiteral("abcde"));
    QCOMPARE(await(master.read(1, 4, 0, 2)).values, (QList<quint16> { 0x6162, 0x6364 }));
}

// Client writes assign values.
void TestModbusBridge::clientWrites()
{
    BridgeFixture f;
    f.bridge.setObjectName("b");
    f.server.tcpServer()->setPort(stest::freePort());
    f.add({ "r", ModbusMapping::INT16_REAL, 3, 0 });
    f.add({ "bool", ModbusMapping::BOOL, 3, 1 });
    f.add({ "f", ModbusMapping::FLOAT32_BE, 3, 3 });
    f.add({ "coil", ModbusMapping::BOOL, 1, 0 });
    f.layout(info(0, 1, 0, 5));

    Master master;
    QVERIFY(master.connectTcp(f.server.tcpServer()->port()));
    QCOMPARE(await(master.write(1, 16, 0, { 16384, 5 })).error, 0);
    QVERIFY(qAbs(f.parameters[0]->value().toDouble() - 16384.0 / 32767) < 1e-9);
    QCOMPARE(f.parameters[1]->value(), QVariant(true));
    // Only the second half of the float: an entry starting before the write is not assigned.
    f.parameters[2]->assignValue(1.0);
    QCOMPARE(await(master.write(1, 6, 4, { 1 })).error, 0);
    QCOMPARE(f.parameters[2]->value().toDouble(), 1.0);
    QCOMPARE(await(master.write(1, 5, 0, { 1 })).error, 0);
    QCOMPARE(f.parameters[3]->value(), QVariant(true));
}

// A write the bridge refuses is answered as refused, before the node copies it: 02 for an
// entry whose parameter is not writable (also when the write reaches only part of it), 04 for
// a value the parameter refuses (a filter without a raw value for it). Nothing is
// assigned and the registers stay as they were.
void TestModbusBridge::refusedWrites_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<quint16>>("values");
    QTest::addColumn<int>("exception");

    QTest::newRow("FC16 over a locked entry") << 16 << 0 << QList<quint16> { 1, 77 } << 2;
    QTest::newRow("FC6 on a locked entry") << 6 << 1 << QList<quint16> { 77 } << 2;
    QTest::newRow("FC16 into the second half of a locked float")
        << 16 << 3 << QList<quint16> { 0x4000 } << 2;
    QTest::newRow("FC5 on a locked coil") << 5 << 0 << QList<quint16> { 1 } << 2;
    QTest::newRow("FC6 refused by the filter") << 6 << 4 << QList<quint16> { 50 } << 4;
    QTest::newRow("FC16 with a refused value behind a locked one")
        << 16 << 1 << QList<quint16> { 7, 0, 0, 50 } << 2;
}

void TestModbusBridge::refusedWrites()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(QList<quint16>, values);
    QFETCH(int, exception);

    BridgeFixture f;
    f.bridge.setObjectName("b");
    f.server.tcpServer()->setPort(stest::freePort());
    f.add({ "open", ModbusMapping::UINT16, 3, 0 });
    f.add({ "locked", ModbusMapping::UINT16, 3, 1 });
    f.add({ "lockedFloat", ModbusMapping::FLOAT32_BE, 3, 2 });
    f.add({ "calibrated", ModbusMapping::UINT16, 3, 4 });
    f.add({ "lockedCoil", ModbusMapping::BOOL, 1, 0 });
    f.layout(info(0, 1, 0, 5));
    for (int i : { 1, 2, 4 }) {
        f.parameters[i]->setWritable(false);
    }
    // A filter with no raw value for 50.
    auto *chain = qobject_cast<zel::FilterChain *>(
            f.parameters[3]->createComponent(zel::Parameter::CID_FilterChain));
    chain->filters()->append(new RangeFilter(nullptr, &f.fixture.context));
    QVERIFY(!chain->filterValueToRaw(50.0).isValid());
    QCOMPARE(chain->filterValueToRaw(4.0), QVariant(4.0));
    const QList<QVariant> before { 3, 9, 2.5, 4, false };
    for (int i = 0; i < 5; ++i)
        f.parameters[i]->assignValue(before.at(i));
    // The registers as the node holds them, refreshed by a read.
    Master master;
    QVERIFY(master.connectTcp(f.server.tcpServer()->port()));
    const QList<quint16> registers = await(master.read(1, 3, 0, 5)).values;
    QCOMPARE(registers.size(), 5);
    QList<quint16> coils { f.bridge.modbusNode()->get(Modbus::M_RW_BITS, 0) };

    const char *name = exception == 2 ? "locked" : "calibrated";
    if (function == 5 || QByteArray(QTest::currentDataTag()).contains("Coil"))
        name = "lockedCoil";
    else if (QByteArray(QTest::currentDataTag()).contains("float"))
        name = "lockedFloat";
    if (exception == 2)
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("[modbusbridge] \"b\" Parameter not "
                                                       "writable: \"%1\"")
                                                .arg(QLatin1String(name))));
    else
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                     "^\\[modbusbridge\\] \"b\" Value refused: \"%1\"")
                                                        .arg(QLatin1String(name))));
    const Master::Result w = await(master.write(1, function, address, values));
    QCOMPARE(w.exception(), exception);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.parameters[i]->value(), before.at(i));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.bridge.modbusNode()->get(Modbus::M_RW_WORDS, i), registers.at(i));
    QCOMPARE(f.bridge.modbusNode()->get(Modbus::M_RW_BITS, 0), coils.at(0));
}

// After every layout pass the image holds what the layout maps and nothing else: a moved,
// removed or left-out entry leaves no value behind, as an independent client (pymodbus) reads
// it, also in registers it reads without refreshing the entry that covers them.
void TestModbusBridge::layoutChangesSeenByPymodbus()
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("python3-pymodbus is not installed");
    BridgeFixture f;
    f.bridge.setObjectName("b");
    f.server.tcpServer()->setPort(stest::freePort());
    ModbusBridgeParameter *a = f.add({ "a", ModbusMapping::FLOAT32_BE, 3, 0 });
    ModbusBridgeParameter *d = f.add({ "d", ModbusMapping::UINT16, 3, 2 });
    ModbusBridgeParameter *c = f.add({ "c", ModbusMapping::UINT16, 3, 4 });
    ModbusBridgeParameter *s = f.add({ "s", ModbusMapping::STRING_UTF8_BE, 2, 0, 3 });
    ModbusBridgeParameter *coil = f.add({ "coil", ModbusMapping::BOOL, 1, 2 });
    d->setObjectName(QString()); // as entries made in the editor are: the warning names "d"
    f.layout(info(0, 3, 3, 5));
    f.parameters[0]->assignValue(1.0);
    f.parameters[1]->assignValue(9);
    f.parameters[2]->assignValue(7);
    f.parameters[3]->assignValue(QStringLiteral("abcdef"));
    f.parameters[4]->assignValue(true);
    const quint16 port = f.server.tcpServer()->port();
    const QStringList all { "holding:0:5", "input:0:3", "coils:0:3" };
    QStringList read = pymodbusRead(port, all);
    if (read.isEmpty())
        QSKIP("python3-pymodbus is not installed");
    QCOMPARE(read, QStringList({ "16256,0,9,0,7", "24930,25444,25958", "0,0,1" }));

    // The float moves onto d's register, which makes d a conflict; the text shrinks to one
    // register, the coil moves down. Register 2 is now the float's low word (not refreshed
    // by a read from 2), registers the text and the coil left read 0 or are gone.
    a->setAddress(1);
    s->setWords(1);
    coil->setAddress(0);
    QTest::ignoreMessage(QtWarningMsg, "[modbusbridge] \"b\" Address conflict detected for: \"d\"");
    f.layout(info(0, 1, 1, 5));
    f.parameters[1]->assignValue(10);
    read = pymodbusRead(port, { "holding:2:1", "holding:0:1", "input:0:1", "input:1:1",
                                "coils:0:1", "coils:1:1" });
    QCOMPARE(read, QStringList({ "0", "0", "24930", "exception 2", "1", "exception 2" }));
    read = pymodbusRead(port, { "holding:0:5" });
    QCOMPARE(read, QStringList({ "0,16256,0,0,7" }));

    // c goes, and so does its register: the image ends with the float.
    f.bridge.parameters()->removeOne(c);
    QTest::ignoreMessage(QtWarningMsg, "[modbusbridge] \"b\" Address conflict detected for: \"d\"");
    f.layout(info(0, 1, 1, 3));
    read = pymodbusRead(port, { "holding:0:3", "holding:3:1" });
    QCOMPARE(read, QStringList({ "0,16256,0", "exception 2" }));
}

// Through the type names, as a project holds a bridge: written with its entries and read back
// into a bridge made by type name, whose entries find their parameters by reference.
void TestModbusBridge::json()
{
    BridgeFixture f;
    f.bridge.setObjectName("b");
    f.bridge.modbusNode()->setNodeId(4);
    f.add({ "a", ModbusMapping::INT16, 3, 7 });
    f.add({ "s", ModbusMapping::STRING_UTF8_BE, 2, 0, 3 });
    f.layout(info(0, 0, 3, 8));
    zel::JsonObjectRegistry ids;
    zel::JsonContext writer(&f.fixture.factories, nullptr, &ids);
    const QJsonObject json = writer.toJson(&f.bridge).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::ModbusBridge"));
    QCOMPARE(json.value("objectName").toString(), QStringLiteral("b"));
    QCOMPARE(json.value("modbusNode").toObject().value("nodeId").toInt(), 4);
    const QJsonArray entries = json.value("parameters").toArray();
    QCOMPARE(entries.size(), 2);
    const QJsonObject a = entries[0].toObject();
    QCOMPARE(a.value("@type").toString(), QStringLiteral("zel::ModbusBridgeParameter"));
    QCOMPARE(a.value("parameter").toInt(), ids.objectToId(f.parameters[0]));
    QCOMPARE(a.value("encoding").toInt(), int(ModbusMapping::INT16));
    QCOMPARE(a.value("words").toInt(), 1);

    // Another document's ids, in which the parameters hold the ids they were written with.
    zel::JsonObjectRegistry readIds;
    for (zel::Parameter *p : std::as_const(f.parameters))
        readIds.registerObjectId(p, ids.objectToId(p));
    zel::NameRegistry names;
    zel::JsonContext reader(&f.fixture.factories, nullptr, &readIds);
    f.fixture.factories.registerDefaultFactory<ModbusBridge>(&names);
    std::unique_ptr<QObject> made(reader.constructFromJson(QString(), json, nullptr));
    auto *copy = qobject_cast<ModbusBridge *>(made.get());
    QVERIFY(copy);
    QCOMPARE(names.lookup(QStringLiteral("zel::ModbusBridge"), QStringLiteral("b")), copy);
    QCOMPARE(copy->modbusNode()->nodeId(), 4);
    QCOMPARE(copy->parameters()->rowCount(), 2);
    auto *s = qobject_cast<ModbusBridgeParameter *>(copy->parameters()->get(1));
    QVERIFY(s);
    QCOMPARE(s->parameter(), f.parameters[1]);
    QCOMPARE(s->words(), 3);
    QTest::ignoreMessage(QtInfoMsg, "[modbusbridge] \"b\" R/O Bits: 0 R/W Bits: 0 R/O Words: 3 "
                                    "R/W Words: 8");
    QTRY_VERIFY(!copy->isDirty());
    QCOMPARE(copy->layout().size(), 2);
}

QTEST_GUILESS_MAIN(TestModbusBridge)
#include "tst_modbus_bridge.moc"
