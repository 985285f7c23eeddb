/*
 * Checks how a bulk mapper turns parameters at register addresses into block reads, and how values
 * and errors come back. A spec string is parsed into entries, makeMapper() makes parameters of
 * them, and run() reads them from a TCP peer whose holding registers hold their own address. The
 * tests then compare the peer's request log, the raw values and the collected errors. The peer
 * lives for the whole run, while link, parameters and codec types are renewed before a test or
 * data row.
 */
#include "../modbustestsupport.h"

#include "zel/core/io/allocationcache.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbuscodec.h"

#include <QtTest/QtTest>

#include <memory>

using mtest::TcpLink;
using zel::Modbus;
using zel::ModbusBulkIoMapper;
using zel::ModbusCodec;
using zel::Parameter;
using ztest::ModbusPeer;

namespace {

// One register: UINT16; two: UINT32_BE. The peer's holding register a holds a, so a parameter
// at a reads a, or (a << 16) | (a + 1).
class Codec : public ModbusCodec
{
public:
    RegisterType registerType(Parameter *parameter) override
    {
        return types.value(parameter, UINT16);
    }
    // Keyed by pointer, so init() empties it: a new Parameter could be allocated where an old
    // UINT32_BE one was and would inherit its type.
    QHash<Parameter *, RegisterType> types;
};

QVariant expectedValue(int address, int count)
{
    // Address 200 with two registers gives (200 << 16) | 201 = 13107401.
    if (count == 1)
        return QVariant(address);
    return QVariant(uint((address << 16) | (address + 1)));
}

// Adds one string per completion, empty on success, so the size of the list also shows how often a
// run completed.
class Collector : public zel::IoCollector
{
public:
    void complete(const zel::IoResult &result) override { errors.append(result.error); }
    QStringList errors;
};

struct Entry
{
    int address;
    int count;
    bool mergeable;
};

// "10:2 12:1 13:2!" — address, register count, '!' for a non-mergeable entry.
QList<Entry> parseEntries(const QString &spec)
{
    QList<Entry> entries;
    for (const QString &item : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // "13:2!" gives alone = true and the parts 13 and 2, hence the entry { 13, 2, false }.
        const bool alone = item.endsWith(QLatin1Char('!'));
        const QStringList parts = QString(item).remove(QLatin1Char('!')).split(QLatin1Char(':'));
        entries.append({ parts[0].toInt(), parts[1].toInt(), !alone });
    }
    return entries;
}

} // namespace

class tst_BulkMapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void plans_data();
    void plans();
    void noEntriesCompletesAtOnce();
    void withoutClient();
    void failedBlocks();
    void failedBlockWhoseFirstParameterIsGone();

private:
    // Parameters for the entries, added to a mapper in the order given.
    ModbusBulkIoMapper *makeMapper(const QList<Entry> &entries);
    QStringList blockReads() const;

    ModbusPeer m_peer;
    std::unique_ptr<TcpLink> m_link;
    Codec m_codec;
    std::vector<std::unique_ptr<Parameter>> m_params;
};

void tst_BulkMapper::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
    for (int a = 0; a < 300; ++a)
        m_peer.setValue(ModbusPeer::HoldingRegisters, a, quint16(a));
    // A read that covers this register is answered with exception 2, which the tests of failed
    // blocks rely on.
    m_peer.removeValue(ModbusPeer::HoldingRegisters, 150);
}

void tst_BulkMapper::init()
{
    // The parameters were made on the old link's context, so they go before that link is replaced.
    m_params.clear();
    m_codec.types.clear();
    m_link = std::make_unique<TcpLink>();
    QVERIFY(m_link->connectTo(m_peer.port()));
    m_peer.clearRequests();
}

// The tests do not delete a mapper they have run, because it returns to its cache on completion;
// one that is never run is deleted by the caller. m_params follows the order of the entries, so
// one index fits both lists.
ModbusBulkIoMapper *tst_BulkMapper::makeMapper(const QList<Entry> &entries)
{
    auto *mapper = new ModbusBulkIoMapper(&m_link->fixture.context, &m_codec, Modbus::M_RW_WORDS);
    for (const Entry &e : entries) {
        auto parameter = std::make_unique<Parameter>(&m_link->fixture.context);
        parameter->setObjectName(QStringLiteral("p%1").arg(e.address));
        // Without this, registerType() would answer UINT16 for a two-register entry.
        if (e.count == 2)
            m_codec.types.insert(parameter.get(), ModbusCodec::UINT32_BE);
        mapper->add(e.address, parameter.get(), e.mergeable);
        m_params.push_back(std::move(parameter));
    }
    return mapper;
}

QStringList tst_BulkMapper::blockReads() const
{
    QStringList reads;
    for (const ModbusPeer::Request &r : m_peer.requests())
        reads.append(QStringLiteral("%1+%2").arg(r.address).arg(r.count));
    return reads;
}

void tst_BulkMapper::plans_data()
{
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QStringList>("reads");
    // Per entry, in add order: whether it receives the value of its registers.
    QTest::addColumn<QList<bool>>("receives");

    QTest::newRow("adjacent merge")
        << "10:2 12:1 13:2" << QStringList { "10+5" } << QList<bool> { true, true, true };
    QTest::newRow("any order") << "13:2 10:2 12:1" << QStringList { "10+5" }
                               << QList<bool> { true, true, true };
    QTest::newRow("a gap splits") << "10:1 12:1" << QStringList { "10+1", "12+1" }
                                  << QList<bool> { true, true };
    // 10:2 covers 10 and 11, so 11:2 starts inside it and is read on its own.
    QTest::newRow("overlap splits")
        << "10:2 11:2" << QStringList { "10+2", "11+2" } << QList<bool> { true, true };
    // The entry at 11 is not merged, and its neighbours 10 and 12 are not joined across it either.
    QTest::newRow("non-mergeable alone")
        << "10:1 11:1! 12:1" << QStringList { "10+1", "11+1", "12+1" }
        << QList<bool> { true, true, true };
    // 140 registers exceed the 125 that one Modbus read may ask for. A parameter is not split, so
    // the first block ends after 62 parameters (124 registers) and the other 8 take 16.
    QString seventy;
    for (int i = 0; i < 70; ++i)
        seventy += QStringLiteral("%1:2 ").arg(2 * i);
    QTest::newRow("70 x 2") << seventy << QStringList { "0+124", "124+16" }
                            << QList<bool>(70, true);
    QTest::newRow("same address, both receive")
        << "10:1 10:1 11:1" << QStringList { "10+2" } << QList<bool> { true, true, true };
    // 20 and 21 merge into one read of two registers. The second parameter at 20 has another count
    // than the first and gets no value, yet the run reports no error.
    QTest::newRow("same address, other count")
        << "20:1 20:2 21:1" << QStringList { "20+2" } << QList<bool> { true, false, true };
}

void tst_BulkMapper::plans()
{
    QFETCH(QString, entries);
    QFETCH(QStringList, reads);
    QFETCH(QList<bool>, receives);

    const QList<Entry> list = parseEntries(entries);
    ModbusBulkIoMapper *mapper = makeMapper(list);
    Collector collector;
    Collector second;
    mapper->setErrorCollector(&second);
    mapper->run(&m_link->node, {}, &collector);
    QTRY_COMPARE(collector.errors.size(), 1);
    QCOMPARE(collector.errors, QStringList { QString() });
    QCOMPARE(second.errors, QStringList { QString() });
    QCOMPARE(blockReads(), reads);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QVariant raw = m_params[size_t(i)]->raw();
        if (receives[i])
            QCOMPARE(raw, expectedValue(list[i].address, list[i].count));
        else
            QVERIFY2(!raw.isValid(), qPrintable(raw.toString()));
    }
}

void tst_BulkMapper::noEntriesCompletesAtOnce()
{
    ModbusBulkIoMapper *mapper = makeMapper({});
    // Only the address is kept for the comparison; the mapper must not be used after run().
    const void *block = mapper;
    Collector collector;
    mapper->run(&m_link->node, {}, &collector);
    QCOMPARE(collector.errors, QStringList { QString() });
    // It went back to its cache: the next mapper takes the same block.
    ModbusBulkIoMapper *next = makeMapper({});
    QCOMPARE(static_cast<const void *>(next), block);
    delete next;
    // Gives a stray request the chance to show up before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_BulkMapper::withoutClient()
{
    zel::ModbusNode node;
    // The run completes before run() returns. Three separate entries cannot be read but one error
    // is reported, that of the lowest address, although 20 was added first.
    ModbusBulkIoMapper *mapper = makeMapper(parseEntries("20:1 10:1 30:1!"));
    Collector collector;
    Collector second;
    mapper->setErrorCollector(&second);
    mapper->run(&node, {}, &collector);
    const QString error = QStringLiteral(
        "Param: :p10, Message: MsgId: 0, NodeId: 1, Function: FC_READ_MULTIPLE_HOLDING_REGISTERS, "
        "Addr: 10(0xa), Count: 1, Error: [modbusnode] bus not configured");
    QCOMPARE(collector.errors, QStringList { error });
    QCOMPARE(second.errors, QStringList { error });
}

void tst_BulkMapper::failedBlocks()
{
    // 149 and 150 fail together (150 has no value); 10 and 200 still deliver.
    ModbusBulkIoMapper *mapper = makeMapper(parseEntries("10:1 149:1 150:1 200:2"));
    Collector collector;
    mapper->run(&m_link->node, {}, &collector);
    QTRY_COMPARE(collector.errors.size(), 1);
    // The blocks are read in address order, so the failing one is the second message, MsgId 2.
    QCOMPARE(blockReads(), (QStringList { "10+1", "149+2", "200+2" }));
    QVERIFY2(collector.errors.first().startsWith(QStringLiteral(
                 "Param: :p149, Message: MsgId: 2, NodeId: 1, Function: "
                 "FC_READ_MULTIPLE_HOLDING_REGISTERS, Addr: 149(0x95), Count: 2, Error: ")),
             qPrintable(collector.errors.first()));
    QVERIFY(collector.errors.first().endsWith(m_link->prefix() + "Modbus exception 2"));
    QCOMPARE(m_params[0]->raw(), QVariant(10));
    QVERIFY(!m_params[1]->raw().isValid());
    QVERIFY(!m_params[2]->raw().isValid());
    QCOMPARE(m_params[3]->raw(), expectedValue(200, 2));
}

void tst_BulkMapper::failedBlockWhoseFirstParameterIsGone()
{
    ModbusBulkIoMapper *mapper = makeMapper(parseEntries("149:1 150:1 160:1"));
    Collector collector;
    mapper->run(&m_link->node, {}, &collector);
    // Gone while their blocks are on the bus: skipped, and the failure still reported.
    m_params[0].reset();
    m_params[2].reset();
    QTRY_COMPARE(collector.errors.size(), 1);
    // With p149 destroyed the message has no parameter name; p150, alive in the same block, is not
    // named in its place.
    QVERIFY2(collector.errors.first().startsWith(QStringLiteral("Param: , Message: ")),
             qPrintable(collector.errors.first()));
    // 149 and 150 share one read, 160 is the other.
    QCOMPARE(m_peer.requestCount(), 2);
}

QTEST_GUILESS_MAIN(tst_BulkMapper)
#include "tst_bulk_mapper.moc"
