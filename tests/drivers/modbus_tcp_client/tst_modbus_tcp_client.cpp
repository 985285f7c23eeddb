/*
 * Runs a Modbus TCP client against four kinds of peers: a shared in-process peer with real
 * registers, scripted peers that expect and send exact bytes, a connection that answers from
 * inside write, and a pymodbus server in a child process. Requests go through a node and complete
 * in callbacks, whose outcomes a recorder keeps as text; most tests spin the event loop until
 * enough outcomes have arrived. Where timeouts matter, the client's ticks are stopped and driven
 * by hand. The shared peer keeps its registers and switches from test to test, so the order of the
 * test functions counts.
 */
#include "../modbustestsupport.h"

#include <QProcess>
#include <QtTest/QtTest>

#include <memory>

using mtest::TcpLink;
using zel::Modbus;
using ztest::ModbusPeer;

namespace {

// Spaces are removed first, so that frames can be grouped by field: "0001 0000 0006 01 03 0000
// 0001" becomes 12 bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Narrows the ints of a data row to registers; 65535 is the largest value that survives. An empty
// list stays empty, which is how a row says that it only reads.
QList<quint16> words(const QList<int> &values)
{
    return QList<quint16>(values.begin(), values.end());
}

// The first request of every scripted link: read one holding register at 0 on unit 1.
const QByteArray readOne = hex("0001 0000 0006 01 03 0000 0001");
// The length 5 counts the unit, function, byte count and two data bytes, so the frame has 6 + 5 =
// 11 bytes. The register 000A is recorded as "10".
const QByteArray replyOne = hex("0001 0000 0005 01 03 02 000A");

// A unit inside the process that answers each read while it is being written, before write
// returns: the one kind of link on which a reply can arrive while the client is still sending.
// While held it keeps the replies until release(). Register i holds i.
class AnsweringConnection : public zel::Connection
{
public:
    // Since open() does nothing, the link has to report itself connected from the start; otherwise
    // the client would have nothing to send on.
    AnsweringConnection() { setConnected(true); }

    void hold() { m_held = true; }
    void release()
    {
        // Cleared before the first reply is emitted: the client sends its next request while it
        // handles that reply, and write() must then answer at once instead of storing.
        m_held = false;
        // The member is emptied before the loop, so nothing that happens during a signal can
        // change the list being walked.
        const QList<QByteArray> replies = std::exchange(m_replies, {});
        for (const QByteArray &reply : replies)
            emit recvData(reply);
    }

    void open() override { }
    QString description() const override { return QStringLiteral("in-process"); }
    qint64 write(const QByteArray &data) override
    {
        // Read as unsigned bytes, because a plain char may be signed and a byte above 0x7F would
        // then spoil the shifted values below.
        const auto *b = reinterpret_cast<const quint8 *>(data.constData());
        // Takes only a whole 12-byte read request: a 7-byte header, the function (3 or 4), address
        // and count. Anything else is a failed write.
        if (data.size() != 12 || (b[7] != 3 && b[7] != 4))
            return -1;
        const int address = (b[8] << 8) | b[9];
        const int count = (b[10] << 8) | b[11];
        // Copying the request's header keeps its transaction and unit ids, by which the client
        // matches the reply; only the length has to change.
        QByteArray reply = data.left(7);
        // The length covers unit, function and byte count plus two bytes per register, so a count
        // of 2 gives 3 + 4 = 7.
        reply[4] = char((3 + 2 * count) >> 8);
        reply[5] = char(3 + 2 * count);
        reply.append(char(b[7]));
        reply.append(char(2 * count));
        // High byte first, as Modbus sends registers: address 10 with count 2 yields 000A 000B,
        // recorded as "10,11".
        for (int i = 0; i < count; ++i) {
            reply.append(char((address + i) >> 8));
            reply.append(char(address + i));
        }
        if (m_held)
            m_replies.append(reply);
        else
            emit recvData(reply);
        return data.size();
    }
    QJsonValue toJson(zel::JsonContext *) override { return QJsonValue(); }
    void fromJson(const QJsonValue &, zel::JsonContext *) override { }

private:
    bool m_held = false;
    QList<QByteArray> m_replies;
};

} // namespace

// Qt Test runs the slots in the order they are declared here and feeds each function the rows of
// its _data twin. Keep exceptionSwitch behind againstLibmodbus, as it checks a register which that
// test has written.
class tst_ModbusTcpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void againstLibmodbus_data();
    void againstLibmodbus();
    void exceptionSwitch();
    void silentPeerTimesOut();
    void peerClosesTheConnection();

    void exactFrames_data();
    void exactFrames();
    void malformedReplies_data();
    void malformedReplies();
    void mergedReplies();
    void brokenStreamReconnects_data();
    void brokenStreamReconnects();
    void silentUnitDoesNotStarveOthers();
    void lateReplyIsDropped();
    void transactionIds();
    void destroyedWithRequestsQueued();
    void nextRequestGoesOutBeforeDelivery_data();
    void nextRequestGoesOutBeforeDelivery();
    void repliesDuringTheSendAheadWaitTheirTurn();

    void againstPymodbus();

private:
    // One peer for the whole run. Its request log also carries over, so a test that counts
    // requests clears the log first.
    ModbusPeer m_peer;
};

// If this fails, Qt Test runs none of the test functions, so they can rely on the peer listening
// and on these values.
void tst_ModbusTcpClient::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
    // Only 100 and 101 are set here. Their neighbours 99 and 102 stay unset, which the "missing
    // register" and "partly missing" rows need to get exception 2.
    m_peer.setValues(ModbusPeer::HoldingRegisters, 100, { 0x1234, 0xABCD });
    m_peer.setValues(ModbusPeer::InputRegisters, 0, { 1, 2, 3, 4 });
    m_peer.setValues(ModbusPeer::Coils, 0, { 1, 0, 1, 0, 1, 0, 1, 0, 1, 0 });
    m_peer.setValues(ModbusPeer::DiscreteInputs, 0, { 0, 0, 0, 1, 1, 0 });
    // Targets for the write rows, kept apart from the ranges that are only read, so that a write
    // cannot upset the expectation of another row.
    m_peer.setValues(ModbusPeer::HoldingRegisters, 200, QList<quint16>(10, 0));
    m_peer.setValues(ModbusPeer::Coils, 50, QList<quint16>(10, 0));
    // Register 1000 + i holds i. 125 registers are the most that one Modbus read may ask for.
    QList<quint16> block;
    for (int i = 0; i < 125; ++i)
        block.append(quint16(i));
    m_peer.setValues(ModbusPeer::HoldingRegisters, 1000, block);
}

// An empty "written" makes a row a read, and an empty "expected" stands for the numbers 0 to count
// - 1. "function" is the code the peer must have seen, which shows that the client picked the
// right one for the memory area.
void tst_ModbusTcpClient::againstLibmodbus_data()
{
    QTest::addColumn<int>("memory");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("written");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("function");

    // The peer holds 0x1234 and 0xABCD here, which are 4660 and 43981 in decimal; swapped bytes
    // would show up at once.
    QTest::newRow("holding") << int(Modbus::M_RW_WORDS) << 100 << 2 << QList<int>()
                             << QStringLiteral("4660,43981") << 3;
    QTest::newRow("input") << int(Modbus::M_RO_WORDS) << 0 << 4 << QList<int>()
                           << QStringLiteral("1,2,3,4") << 4;
    QTest::newRow("coils") << int(Modbus::M_RW_BITS) << 0 << 10 << QList<int>()
                           << QStringLiteral("1,0,1,0,1,0,1,0,1,0") << 1;
    // Starts at 2 in 0,0,0,1,1,0, so the result 0,1,1 also shows that the address offset is
    // honoured for bits.
    QTest::newRow("discrete inputs")
        << int(Modbus::M_RO_BITS) << 2 << 3 << QList<int>() << QStringLiteral("0,1,1") << 2;
    QTest::newRow("125 registers")
        << int(Modbus::M_RW_WORDS) << 1000 << 125 << QList<int>() << QString() << 3;
    // A finished write records the values written, so the expected text repeats them. 65535 covers
    // the top of the register range.
    QTest::newRow("write registers")
        << int(Modbus::M_RW_WORDS) << 200 << 3 << QList<int> { 7, 8, 65535 }
        << QStringLiteral("7,8,65535") << 16;
    QTest::newRow("write coils") << int(Modbus::M_RW_BITS) << 50 << 4 << QList<int> { 1, 1, 0, 1 }
                                 << QStringLiteral("1,1,0,1") << 15;
    QTest::newRow("missing register") << int(Modbus::M_RW_WORDS) << 102 << 1 << QList<int>()
                                      << QStringLiteral("Modbus exception 2") << 3;
    QTest::newRow("partly missing") << int(Modbus::M_RW_WORDS) << 99 << 3 << QList<int>()
                                    << QStringLiteral("Modbus exception 2") << 3;
}

void tst_ModbusTcpClient::againstLibmodbus()
{
    QFETCH(int, memory);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(QList<int>, written);
    QFETCH(QString, expected);
    QFETCH(int, function);

    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    // Cleared once the link is up, so that the log checked below holds this row's request alone.
    m_peer.clearRequests();
    const auto area = Modbus::Memory(memory);
    const QList<quint16> values = words(written);
    if (written.isEmpty())
        link.node.readRegistersAsync(area, address, count, link.recorder.callback());
    else
        link.node.writeRegistersAsync(
            area, address, std::span<const quint16>(values.constData(), size_t(values.size())),
            link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 1);
    // Builds the long text for the 125 registers, "0,1,2,...,124", instead of spelling it out in
    // the row.
    if (expected.isEmpty()) {
        QStringList all;
        for (int i = 0; i < count; ++i)
            all.append(QString::number(i));
        expected = all.join(QLatin1Char(','));
    }
    // The client puts its description in front of an exception. The data function has no link to
    // ask for it, so it is added here.
    if (expected.startsWith(QLatin1String("Modbus exception")))
        expected.prepend(link.prefix());
    QCOMPARE(link.recorder.done.first(), expected);

    const QList<ModbusPeer::Request> log = m_peer.requests();
    // Exactly one entry: the 125 registers too must be fetched by a single request.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().unit, 1);
    QCOMPARE(log.first().function, function);
    QCOMPARE(log.first().address, address);
    QCOMPARE(log.first().count, count);
    QCOMPARE(log.first().written, values);
    // Looks into the peer itself, so a write that is merely acknowledged does not pass. The cast
    // needs both enums to number the areas alike. For reads the list is empty and the loop does
    // nothing.
    for (qsizetype i = 0; i < values.size(); ++i)
        QCOMPARE(m_peer.value(ModbusPeer::Area(memory), address + int(i)), values[i]);
}

void tst_ModbusTcpClient::exceptionSwitch()
{
    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    m_peer.setException(4);
    const quint16 one[] = { 1 };
    link.node.writeRegistersAsync(Modbus::M_RW_WORDS, 200, one, link.recorder.callback());
    link.node.readRegistersAsync(Modbus::M_RO_BITS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 2);
    // Switched off before the comparisons, because a failing one returns from the function and
    // would leave the shared peer refusing the requests of later tests.
    m_peer.setException(0);
    QCOMPARE(link.recorder.done,
             QStringList(
                 { link.prefix() + "Modbus exception 4", link.prefix() + "Modbus exception 4" }));
    // The 7 was put there by the "write registers" row of againstLibmodbus. The refused write of 1
    // must not have replaced it.
    QCOMPARE(m_peer.value(ModbusPeer::HoldingRegisters, 200), std::optional<quint16>(7));
}

void tst_ModbusTcpClient::silentPeerTimesOut()
{
    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    // From here on time passes for the client only through tick(), so a slow machine cannot cause
    // an early timeout.
    ttest::stopTicks(link.client);
    m_peer.clearRequests();
    m_peer.setSilentRequests(1);
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 0, 1, link.recorder.callback());
    // The request has to reach the peer before the ticks start, as its timeout runs from the
    // moment it is on the wire.
    QTRY_COMPARE(m_peer.requestCount(), 1);
    // Ten ticks must not yet expire a request with a timeout of 1 s; the tick after them must.
    ttest::tick(link.client, 10);
    QVERIFY(link.recorder.done.isEmpty());
    ttest::tick(link.client);
    QCOMPARE(link.recorder.done, QStringList { QStringLiteral("Timeout (1s)") });

    // The link stays usable.
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 1, 1, link.recorder.callback());
    // Only one request was to be met with silence, so this one is answered: input register 1 holds
    // 2.
    QTRY_COMPARE(link.recorder.done.size(), 2);
    QCOMPARE(link.recorder.done.last(), QStringLiteral("2"));
}

void tst_ModbusTcpClient::peerClosesTheConnection()
{
    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    const QString prefix = link.prefix();
    m_peer.setCloseOnNextRequest(true);
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 0, 1, link.recorder.callback());
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 1, 1, link.recorder.callback());
    // The first request is in flight and the second still queued when the peer hangs up. Both
    // targets must hear of it, or a caller would wait forever.
    QTRY_COMPARE(link.recorder.done.size(), 2);
    for (const QString &done : std::as_const(link.recorder.done))
        QVERIFY2(done.endsWith(QLatin1String("Disconnected")), qPrintable(done));
    QVERIFY(!link.node.connected());
}

void tst_ModbusTcpClient::exactFrames_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole") << QList<QByteArray> { replyOne } << QStringLiteral("10");
    // Cuts the frame between the two bytes of its length field, so the client cannot know the
    // frame's size from the first piece.
    QTest::newRow("split 5 + 6") << QList<QByteArray> { replyOne.left(5), replyOne.mid(5) }
                                 << QStringLiteral("10");
    // Here the header and function code are complete, but the byte count and data are still to
    // come.
    QTest::newRow("split 8 + 3") << QList<QByteArray> { replyOne.left(8), replyOne.mid(8) }
                                 << QStringLiteral("10");
    // The first frame carries 99 and the second a valid 10. Neither may be delivered, since
    // nothing after a bad header can be trusted to start a frame.
    QTest::newRow("protocol 1 breaks the stream")
        << QList<QByteArray> { hex("0001 0001 0005 01 03 02 0063") + replyOne }
        << QStringLiteral("*Broken stream (protocol id 1, length 5)");
    // No request has transaction id 9, so its value 99 is ignored, and the request still completes
    // with the frame that follows.
    QTest::newRow("stray transaction dropped")
        << QList<QByteArray> { hex("0009 0000 0005 01 03 02 0063"), replyOne }
        << QStringLiteral("10");
    // An exception reply repeats the function with its high bit set, 03 becoming 83, followed by
    // the exception code.
    QTest::newRow("exception") << QList<QByteArray> { hex("0001 0000 0003 01 83 02") }
                               << QStringLiteral("*Modbus exception 2");
}

void tst_ModbusTcpClient::exactFrames()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, expected);

    TcpLink link;
    ztest::ScriptedPeer peer;
    QList<ztest::ScriptedPeer::Chunk> reply;
    for (const QByteArray &chunk : std::as_const(chunks))
        reply.append({ chunk, reply.isEmpty() ? 0 : 20 });
    peer.expect(readOne, reply);
    QVERIFY(peer.listen());
    QVERIFY(link.connectTo(peer.port()));
    // A leading star stands for the client's description, which is known only once the link
    // exists.
    if (expected.startsWith(QLatin1Char('*')))
        expected = link.prefix() + expected.mid(1);

    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 1);
    QCOMPARE(link.recorder.done.first(), expected);
    QCOMPARE(peer.errors(), QStringList());
}

void tst_ModbusTcpClient::malformedReplies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    // Replies to the first request (transaction 1, unit 1, one holding register at 0). "*": behind
    // the client's description; a reply that is dropped or never complete ends by timeout.
    const QString timeout = QStringLiteral("Timeout (1s)");
    const QString partial = QStringLiteral("*Partial packet received");
    const QString unknown = QStringLiteral("*Unknown function");
    // Keyed by file name. An input file without an entry here gets "<unlisted>" below and fails
    // its row, so a new file cannot go untested unnoticed.
    const QHash<QString, QString> expectations {
        { "byte-count-beyond-mbap-length.bin", partial },
        { "exception-without-code.bin", partial },
        { "fewer-registers.bin", "*Server returned fewer registers than expected" },
        { "function-0.bin", unknown },
        { "function-7.bin", unknown },
        { "function-17.bin", unknown },
        // A header no frame has: the stream has lost its framing.
        { "garbage.bin", "*Broken stream (protocol id 48879, length 258)" },
        { "huge-mbap-length.bin", "*Broken stream (protocol id 0, length 65535)" },
        { "mbap-length-0.bin", "*Broken stream (protocol id 0, length 0)" },
        { "mbap-length-1.bin", "*Broken stream (protocol id 0, length 1)" },
        { "only-header.bin", timeout },
        { "pdu-shorter-than-mbap-length.bin", "*Incorrect packet length" },
        { "protocol-1.bin", "*Broken stream (protocol id 1, length 5)" },
        { "read-reply-without-byte-count.bin", partial },
        { "stray-transaction.bin", timeout },
        { "wrong-unit.bin", "*Incorrect unit id" },
    };
    const QDir dir(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/modbustcp"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    for (const QString &file : files)
        QTest::newRow(qPrintable(file))
            << dir.filePath(file) << expectations.value(file, QStringLiteral("<unlisted>"));
}

void tst_ModbusTcpClient::malformedReplies()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QVERIFY2(expected != QLatin1String("<unlisted>"), "every input needs its expectation");

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    TcpLink link;
    ttest::stopTicks(link.client);
    ztest::ScriptedPeer peer;
    peer.expect(readOne, bytes);
    QVERIFY(peer.listen());
    QVERIFY(link.connectTo(peer.port()));
    if (expected.startsWith(QLatin1Char('*')))
        expected = link.prefix() + expected.mid(1);
    // Counts what has reached the client. A reply that is dropped leaves no other trace, so this
    // is how the test knows that the bytes have been handled.
    qsizetype received = 0;
    connect(&link.connection, &zel::Connection::recvData, &link.client,
            [&received](const QByteArray &data) { received += data.size(); });

    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(received, bytes.size());
    // With all bytes in, the request must still be pending; only then do eleven ticks take it past
    // its 1 s timeout.
    if (expected == QLatin1String("Timeout (1s)")) {
        QVERIFY(link.recorder.done.isEmpty());
        ttest::tick(link.client, 11);
    }
    // Comparing the whole list also catches a target that is called twice.
    QCOMPARE(link.recorder.done, QStringList { expected });
}

void tst_ModbusTcpClient::mergedReplies()
{
    TcpLink link;
    // Both requests have to be on the wire before any reply comes; with one in flight the second
    // would wait for the first answer.
    link.client.setMaxInflight(2);
    ztest::ScriptedPeer peer;
    const QByteArray second = hex("0002 0000 0006 01 04 0005 0002");
    peer.expectSilence(readOne);
    // Two replies of 11 and 13 bytes sent as one block. The client must cut them apart by their
    // length fields and give each to its own request.
    peer.expect(second, replyOne + hex("0002 0000 0007 01 04 04 0001 0002"));
    QVERIFY(peer.listen());
    QVERIFY(link.connectTo(peer.port()));
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 5, 2, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 2);
    QCOMPARE(link.recorder.done, QStringList({ "10", "1,2" }));
}

// A header with a length no frame has, or another protocol id: the request in flight fails,
// the connection is opened again (once), and the device is served at once afterwards instead
// of waiting for 64 KiB that never come.
void tst_ModbusTcpClient::brokenStreamReconnects_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("reason");

    QTest::newRow("length 0") << hex("0001 0000 0000 01") << "protocol id 0, length 0";
    QTest::newRow("length 1") << hex("0001 0000 0001 01") << "protocol id 0, length 1";
    // One more than the largest possible length, 254: the unit id and a PDU of at most 253 bytes.
    QTest::newRow("length 255") << hex("0001 0000 00FF 01 03 02 000A") << "protocol id 0, length 255";
    QTest::newRow("length 65535") << hex("0001 0000 FFFF 01 03 02 000A")
                                  << "protocol id 0, length 65535";
    QTest::newRow("protocol id 7") << hex("0001 0007 0005 01 03 02 000A")
                                   << "protocol id 7, length 5";
}

void tst_ModbusTcpClient::brokenStreamReconnects()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, reason);

    TcpLink link;
    ztest::ScriptedPeer peer;
    // The valid reply behind the bad header has the right transaction id, yet it must be thrown
    // away with the rest of the buffer.
    peer.expect(readOne, reply + replyOne);
    // The new connection goes on with transaction id 2; the counter does not start over. The value
    // 0014 is recorded as "20".
    peer.expect(hex("0002 0000 0006 01 03 0000 0001"), hex("0002 0000 0005 01 03 02 0014"));
    QVERIFY(peer.listen());
    QVERIFY(link.connectTo(peer.port()));
    const QString prefix = link.prefix();
    // Announced before the request, as the warning comes while the reply is handled. The test also
    // fails if the warning never appears.
    QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^\\[%1\\] Broken stream \\(%2\\): \\d+ "
                                              "received bytes dropped, opening the connection "
                                              "again$")
                                       .arg(QRegularExpression::escape(link.connection.description()),
                                            QRegularExpression::escape(reason))));
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 1);
    QCOMPARE(link.recorder.done.first(), prefix + "Broken stream (" + reason + ")");
    // The target has run but the link is still down: opening it again is left to the event loop.
    QVERIFY(!link.client.connected());
    QTRY_VERIFY_WITH_TIMEOUT(link.client.connected() && peer.clientCount() == 2, 5000);
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 2);
    QCOMPARE(link.recorder.done.last(), QStringLiteral("20"));
    // Still two clients, the first connection and one reopening, so the second request caused no
    // further reconnect.
    QCOMPARE(peer.clientCount(), 2);
    QCOMPARE(peer.errors(), QStringList());
}

// A unit that does not answer does not expire the requests queued behind it for another unit:
// each has its whole timeout once it is on the wire.
void tst_ModbusTcpClient::silentUnitDoesNotStarveOthers()
{
    TcpLink link;
    ttest::stopTicks(link.client);
    link.client.setTimeoutDelay(0.5);
    ztest::ScriptedPeer peer;
    peer.expectSilence(hex("0001 0000 0006 02 03 0000 0001"));
    peer.expect(hex("0002 0000 0006 01 03 0000 0001"), hex("0002 0000 0005 01 03 02 000A"));
    QVERIFY(peer.listen());
    QVERIFY(link.connectTo(peer.port()));
    zel::ModbusNode unit2;
    unit2.setModbusClient(&link.client);
    unit2.setNodeId(2);
    unit2.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    // One step left means that the silent unit's request has arrived and the other one is still
    // held back by the client.
    QTRY_COMPARE(peer.stepsLeft(), 1);
    // Six ticks exceed the 0.5 s timeout of the first request. The second is sent only after that,
    // so the comparison below finds just the one timeout.
    ttest::tick(link.client, 6);
    QCOMPARE(link.recorder.done, QStringList { "Timeout (0.5s)" });
    QTRY_COMPARE(link.recorder.done.size(), 2);
    QCOMPARE(link.recorder.done.last(), QStringLiteral("10"));
}

void tst_ModbusTcpClient::lateReplyIsDropped()
{
    TcpLink link;
    ttest::stopTicks(link.client);
    ztest::ScriptedPeer peer;
    const QByteArray second = hex("0002 0000 0006 01 03 0000 0001");
    peer.expectSilence(readOne);
    // The late reply to the first request comes in front of the reply to the second.
    peer.expect(second, replyOne + hex("0002 0000 0005 01 03 02 0014"));
    QVERIFY(peer.listen());
    QVERIFY(link.connectTo(peer.port()));
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(peer.received().size(), readOne.size());
    ttest::tick(link.client, 11);
    // Goes out with transaction id 2. The late frame with id 1 no longer matches a request, so the
    // result is "20" and not the "10" it carries.
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 2);
    QCOMPARE(link.recorder.done, QStringList({ "Timeout (1s)", "20" }));
}

void tst_ModbusTcpClient::transactionIds()
{
    ttest::Fixture fixture;
    zel::ModbusTcpClient client(nullptr, &fixture.context);
    QCOMPARE(client.nextMessageId(), 1u);
    // Uses up the ids 2 to 65535. The next one wraps to 0, which is handed out like any other id,
    // and then comes 1 again.
    for (int i = 2; i < 65536; ++i)
        client.nextMessageId();
    QCOMPARE(client.nextMessageId(), 0u);
    QCOMPARE(client.nextMessageId(), 1u);
}

void tst_ModbusTcpClient::destroyedWithRequestsQueued()
{
    // Declared first and so destroyed last, since the callbacks write to it even while the client
    // goes away.
    mtest::Recorder recorder;
    ttest::Fixture fixture;
    zel::TcpConnection connection;
    // On the heap, so that the client can be destroyed while its connection and node live on.
    auto client = std::make_unique<zel::ModbusTcpClient>(nullptr, &fixture.context);
    client->setConnection(&connection);
    zel::ModbusNode node;
    node.setModbusClient(client.get());
    ztest::ScriptedPeer peer;
    peer.expectSilence(readOne);
    QVERIFY(peer.listen());
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(peer.port());
    QTRY_VERIFY(client->connected());

    for (int i = 0; i < 3; ++i)
        node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, recorder.callback());
    // Waits until the first request is on the wire, so that destruction meets both kinds of
    // requests: one in flight and two waiting.
    QTRY_COMPARE(peer.received().size(), readOne.size());
    QCOMPARE(client->inflightQueue().count(), 1);
    QCOMPARE(client->waitQueue().count(), 2);
    // The destructor itself fails the three requests: the next line checks them without spinning
    // the event loop.
    client.reset();
    QCOMPARE(recorder.done.size(), 3);
    for (const QString &done : std::as_const(recorder.done))
        QVERIFY2(done.endsWith(QLatin1String("Disconnected")), qPrintable(done));
    // The node must have dropped its pointer to the client. A later read then reports the error at
    // once instead of using a dead object.
    QCOMPARE(node.modbusClient(), nullptr);
    node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, recorder.callback());
    QCOMPARE(recorder.done.last(), QStringLiteral("[modbusnode] bus not configured"));
}

void tst_ModbusTcpClient::nextRequestGoesOutBeforeDelivery_data()
{
    QTest::addColumn<bool>("followUp");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QList<int>>("wire");

    // Reads of one input register each: 0 and 1 waiting, 2 idle; with a follow-up, the target
    // of 0 asks for 3. "address: in flight/waiting/idle" as each target sees the queues.
    QTest::newRow("waiting and idle")
        << false << QStringList({ "0: 1/0/1", "1: 0/0/1", "2: 0/0/0" }) << QList<int> { 0, 1, 2 };
    // When 0 is delivered, 1 is already in flight. Its target queues 3, which goes out before 1 is
    // delivered, hence 1/0/1 again. At 3 nothing waits and idle 2 stays back; it is sent only
    // after that target has run.
    QTest::newRow("a target sends a follow-up")
        << true << QStringList({ "0: 1/0/1", "1: 1/0/1", "3: 0/0/1", "2: 0/0/0" })
        << QList<int> { 0, 1, 3, 2 };
}

// The next waiting request is on the wire before the target of a reply runs; an idle request
// still waits for what the targets send, so the peer sees the same order as before.
void tst_ModbusTcpClient::nextRequestGoesOutBeforeDelivery()
{
    QFETCH(bool, followUp);
    QFETCH(QStringList, seen);
    QFETCH(QList<int>, wire);

    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    QCOMPARE(link.client.maxInflight(), 1);
    m_peer.clearRequests();
    QStringList observed;
    // A std::function and not a plain lambda variable, because the target passes itself on for the
    // follow-up request.
    std::function<void(zel::ModbusClientMessage *)> target = [&](zel::ModbusClientMessage *m) {
        // On failure this leaves only the lambda. The entry is then missing from the list, so the
        // wait below fails as well.
        QVERIFY2(m->error.isEmpty(), qPrintable(m->error));
        observed.append(QStringLiteral("%1: %2/%3/%4")
                            .arg(m->address)
                            .arg(link.client.inflightQueue().count())
                            .arg(link.client.waitQueue().count())
                            .arg(link.client.idleQueue().count()));
        if (followUp && m->address == 0)
            link.node.readRegistersAsync(Modbus::M_RO_WORDS, 3, 1, target);
    };
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 0, 1, target);
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 1, 1, target);
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 2, 1, target, zel::Zel::IoFlagIdle);
    QTRY_COMPARE(observed.size(), seen.size());
    QCOMPARE(observed, seen);

    QList<int> received;
    for (const ModbusPeer::Request &request : m_peer.requests()) {
        QCOMPARE(request.function, 4);
        received.append(request.address);
    }
    // The order in which the peer got the requests, checked apart from what the targets saw of the
    // queues.
    QCOMPARE(received, wire);
}

// The requests sent ahead of deliveries are answered at once on this link: each reply waits
// until the target before it has run, so that targets run in the order of their replies and
// never inside one another.
void tst_ModbusTcpClient::repliesDuringTheSendAheadWaitTheirTurn()
{
    ttest::Fixture fixture;
    AnsweringConnection connection;
    zel::ModbusTcpClient client(nullptr, &fixture.context);
    client.setConnection(&connection);
    zel::ModbusNode node;
    node.setModbusClient(&client);
    QVERIFY(client.connected());

    QStringList order;
    int depth = 0;
    int deepest = 0;
    auto target = [&](zel::ModbusClientMessage *m) {
        // The depth goes above 1 only if a target is entered while another is still running.
        deepest = std::max(deepest, ++depth);
        order.append(mtest::outcome(m));
        --depth;
    };
    // Keeps back the first reply, so that the other three requests pile up in the queue before
    // anything is delivered.
    connection.hold();
    for (int address : { 10, 20, 30, 40 })
        node.readRegistersAsync(Modbus::M_RO_WORDS, address, 2, target);
    QCOMPARE(client.inflightQueue().count(), 1);
    QCOMPARE(client.waitQueue().count(), 3);
    // Everything happens inside this call: the reply for 10 makes the client send 20, which is
    // answered within write(), and so on to 40. The checks below therefore need no event loop.
    connection.release();
    QCOMPARE(order, QStringList({ "10,11", "20,21", "30,31", "40,41" }));
    QCOMPARE(deepest, 1);
    QCOMPARE(client.inflightQueue().count() + client.waitQueue().count(), 0);
}

void tst_ModbusTcpClient::againstPymodbus()
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("python3-pymodbus is not installed");
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral(PYMODBUS_SERVER) });
    QVERIFY(server.waitForStarted());
    // The server prints its port once it listens. Stopping early also ends the wait, so a missing
    // module does not cost the full 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() == QProcess::NotRunning, 20000);
    // No line, or one that is not a number, gives 0. That skips the test if the module is missing
    // and fails it otherwise.
    const quint16 port = quint16(server.readLine().trimmed().toUInt());
    if (port == 0 && server.readAllStandardError().contains("ModuleNotFoundError"))
        QSKIP("python3-pymodbus is not installed");
    QVERIFY(port != 0);

    {
        // The link lives in its own block, so the client is gone before the server is told to
        // stop.
        TcpLink link;
        QVERIFY(link.connectTo(port));
        const quint16 values[] = { 5, 6 };
        link.node.readRegistersAsync(Modbus::M_RW_WORDS, 10, 3, link.recorder.callback());
        link.node.readRegistersAsync(Modbus::M_RO_WORDS, 199, 1, link.recorder.callback());
        link.node.readRegistersAsync(Modbus::M_RW_BITS, 0, 4, link.recorder.callback());
        link.node.readRegistersAsync(Modbus::M_RO_BITS, 1, 3, link.recorder.callback());
        link.node.writeRegistersAsync(Modbus::M_RW_WORDS, 20, values, link.recorder.callback());
        link.node.readRegistersAsync(Modbus::M_RW_WORDS, 20, 2, link.recorder.callback());
        link.node.readRegistersAsync(Modbus::M_RW_WORDS, 250, 2, link.recorder.callback());
        // Seven requests are queued at once, and their outcomes must come in the order of the
        // calls. The read at 20 follows the write there and must return the new values.
        QTRY_COMPARE(link.recorder.done.size(), 7);
        QCOMPARE(link.recorder.done,
                 QStringList({ "1010,1011,1012", "1199", "0,1,0,1", "1,0,1", "5,6", "5,6",
                               link.prefix() + "Modbus exception 2" }));
    }
    // The end of its standard input is the server's cue to exit; if it has not done so within 5
    // seconds it is killed.
    server.closeWriteChannel();
    if (!server.waitForFinished(5000))
        server.kill();
    // Waits after a kill too, so that the QProcess is not destroyed with its child still running.
    server.waitForFinished();
}

// An event loop without a GUI is enough here, so the test also runs where there is no display.
QTEST_GUILESS_MAIN(tst_ModbusTcpClient)
#include "tst_modbus_tcp_client.moc"
