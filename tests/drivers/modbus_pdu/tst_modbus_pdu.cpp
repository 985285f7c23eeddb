/*
 * Checks the Modbus PDU functions without any transport: encoding and parsing in both directions,
 * finding a PDU's length from its first bytes, the CRC, text in registers and the mapping between
 * functions and memory areas. Most tests are pairs, where the _data slot fills a table and the
 * slot of the same name runs once per row. PDUs are written as hex text and turned into bytes by
 * the helpers. Bits and registers alike are held one per quint16, and the size of that buffer is
 * the quantity of a request, even for a read, where the contents don't matter.
 */
#include "zel/drivers/modbus/modbus.h"

#include <QMetaEnum>
#include <QtTest/QtTest>

using zel::Modbus;

namespace {

using Buffer = boost::container::small_vector<quint16, 20>;

// The spaces only mark the borders of fields and are removed before decoding: "01 0013 0013" gives
// five bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The pointer is good only while data lives and stays unchanged, so don't pass a temporary whose
// bytes are needed after the statement.
const quint8 *bytes(const QByteArray &data)
{
    return reinterpret_cast<const quint8 *>(data.constData());
}

// Rows hold int because QCOMPARE prints that well in lists; here each value is cut to its low 16
// bits.
Buffer buffer(const QList<int> &values)
{
    Buffer b;
    for (int v : values)
        b.push_back(quint16(v));
    return b;
}

QList<int> list(const Buffer &b)
{
    QList<int> values;
    for (quint16 v : b)
        values.append(v);
    return values;
}

// Value first, then count, the reverse of the QList constructor. A read of n elements is written
// as repeated(0, n).
QList<int> repeated(int value, int count)
{
    return QList<int>(count, value);
}

} // namespace

class tst_ModbusPdu : public QObject
{
    Q_OBJECT

private slots:
    void enumerations();

    void encodeRequest_data();
    void encodeRequest();
    void encodeReply_data();
    void encodeReply();

    void replyLength_data();
    void replyLength();
    void requestLength_data();
    void requestLength();

    void parseReply_data();
    void parseReply();
    void parseRequest_data();
    void parseRequest();

    void crc16_data();
    void crc16();

    void textPacking_data();
    void textPacking();

    void mappings();
};

void tst_ModbusPdu::enumerations()
{
    const QMetaEnum function = QMetaEnum::fromType<Modbus::Function>();
    QList<int> values;
    for (int i = 0; i < function.keyCount(); ++i)
        values.append(function.value(i));
    // QMetaEnum lists keys in the order of declaration, so this pins the order as well as the
    // values.
    QCOMPARE(values, (QList<int> { 2, 1, 15, 5, 4, 3, 16, 6 }));
    QCOMPARE(Modbus::functionName(4), QStringLiteral("FC_READ_INPUT_REGISTERS"));
    // A code without an enumerator gives an empty name.
    QCOMPARE(Modbus::functionName(7), QString());

    const QMetaEnum memory = QMetaEnum::fromType<Modbus::Memory>();
    QCOMPARE(memory.keyToValue("M_RO_BITS"), 0);
    QCOMPARE(memory.keyToValue("M_RW_WORDS"), 3);

    const QMetaEnum exception = QMetaEnum::fromType<Modbus::ExceptionCode>();
    QCOMPARE(exception.keyCount(), 11);
    // valueToKey() returns null for a value without a key; the exception codes have a gap at 9.
    QVERIFY(!exception.valueToKey(9));
    QCOMPARE(exception.keyToValue("EC_GATEWAY_TARGET_DEVICE_FAILED_TO_RESPOND"), 11);
}

void tst_ModbusPdu::encodeRequest_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<QByteArray>("expected");

    // The zeros are placeholders: 19 of them make the quantity 0x13, which here happens to equal
    // the address.
    QTest::newRow("read coils") << 1 << 0x13 << repeated(0, 19) << hex("01 0013 0013");
    QTest::newRow("read discrete inputs") << 2 << 0xC4 << repeated(0, 22) << hex("02 00C4 0016");
    QTest::newRow("read holding") << 3 << 0x6B << repeated(0, 3) << hex("03 006B 0003");
    QTest::newRow("read input") << 4 << 8 << repeated(0, 1) << hex("04 0008 0001");
    // Any value but 0 switches a coil on, and on the wire that is always FF00: the 7 doesn't show.
    QTest::newRow("write coil on") << 5 << 0xAC << QList<int> { 7 } << hex("05 00AC FF00");
    QTest::newRow("write coil off") << 5 << 0xAC << QList<int> { 0 } << hex("05 00AC 0000");
    QTest::newRow("write register") << 6 << 1 << QList<int> { 0x0003 } << hex("06 0001 0003");
    // The first coil goes into the lowest bit. 1,0,1,1,0,0,1,1 sets bits 0, 2, 3, 6 and 7, which
    // is 0xCD; the last two coils, 1,0, give 0x01. The unused high bits stay 0.
    QTest::newRow("write 10 coils") << 15 << 0x13 << QList<int> { 1, 0, 1, 1, 0, 0, 1, 1, 1, 0 }
                                    << hex("0F 0013 000A 02 CD 01");
    // Quantity 2 is followed by the byte count 4, two bytes per register.
    QTest::newRow("write registers")
        << 16 << 1 << QList<int> { 0x000A, 0x0102 } << hex("10 0001 0002 04 000A 0102");
    // Only the function code is written, without address or quantity.
    QTest::newRow("unknown function") << 7 << 1 << repeated(0, 2) << hex("07");
    // Beyond the standard limits nothing is written, so no frame outgrows its buffer.
    QTest::newRow("read 126 registers") << 3 << 0 << repeated(0, 126) << QByteArray();
    QTest::newRow("write 124 registers") << 16 << 0 << repeated(1, 124) << QByteArray();
    QTest::newRow("write 1969 coils") << 15 << 0 << repeated(1, 1969) << QByteArray();
    QTest::newRow("read 2001 bits") << 1 << 0 << repeated(0, 2001) << QByteArray();
    // The smallest quantity is 1. As with the oversized rows, a length of 0 tells the caller that
    // there is nothing to send.
    QTest::newRow("read nothing") << 3 << 0 << QList<int>() << QByteArray();
    // Functions 5 and 6 have room for exactly one value.
    QTest::newRow("single write of two") << 6 << 0 << QList<int> { 1, 2 } << QByteArray();
}

void tst_ModbusPdu::encodeRequest()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(QList<int>, registers);
    QFETCH(QByteArray, expected);

    const Buffer b = buffer(registers);
    // A guard byte behind the largest PDU shows that nothing writes past it.
    QByteArray out(Modbus::MaxPduSize + 1, char(0x5A));
    const int length
        = Modbus::encodePduRequest(reinterpret_cast<quint8 *>(out.data()), function,
                                   quint16(address), std::span<const quint16>(b.data(), b.size()));
    // The rows that must be refused expect an empty array, so they pass only when the length is 0.
    QCOMPARE(out.left(length).toHex(' '), expected.toHex(' '));
    QCOMPARE(out.at(Modbus::MaxPduSize), char(0x5A));
}

void tst_ModbusPdu::encodeReply_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<int>("exception");
    QTest::addColumn<QByteArray>("expected");

    // Nine bits need two bytes. The first eight give 0xCD as in the request, the ninth is bit 0 of
    // the second byte.
    QTest::newRow("bits") << 1 << 0 << QList<int> { 1, 0, 1, 1, 0, 0, 1, 1, 1 } << 0
                          << hex("01 02 CD 01");
    QTest::newRow("registers") << 3 << 0 << QList<int> { 0x022B, 0, 0x64 } << 0
                               << hex("03 06 022B 0000 0064");
    // A single write is answered with the same five bytes as the request.
    QTest::newRow("coil echo") << 5 << 0xAC << QList<int> { 1 } << 0 << hex("05 00AC FF00");
    QTest::newRow("register echo") << 6 << 1 << QList<int> { 3 } << 0 << hex("06 0001 0003");
    // The reply to a multiple write names the address and the quantity, here 2, but not the
    // values.
    QTest::newRow("write registers") << 16 << 1 << QList<int> { 1, 2 } << 0 << hex("10 0001 0002");
    // An exception wins over the data: function 3 becomes 0x83, the code follows and the register
    // is ignored.
    QTest::newRow("exception") << 3 << 0 << QList<int> { 1 } << 2 << hex("83 02");
    QTest::newRow("unknown function") << 8 << 0 << QList<int>() << 0 << hex("08");
}

void tst_ModbusPdu::encodeReply()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(QList<int>, registers);
    QFETCH(int, exception);
    QFETCH(QByteArray, expected);

    const Buffer b = buffer(registers);
    QByteArray out(Modbus::MaxPduSize, 0);
    const int length
        = Modbus::encodePduReply(reinterpret_cast<quint8 *>(out.data()), function, quint16(address),
                                 std::span<const quint16>(b.data(), b.size()), exception);
    QCOMPARE(out.left(length).toHex(' '), expected.toHex(' '));
}

void tst_ModbusPdu::replyLength_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<int>("length");

    // -1 means that more bytes are needed before the length can be told, -2 that the function
    // isn't supported and no further byte would help.
    QTest::newRow("nothing") << QByteArray() << -1;
    // An exception reply has two bytes whatever its code, so the first byte is enough.
    QTest::newRow("exception") << hex("83") << 2;
    QTest::newRow("read without count") << hex("03") << -1;
    // The function and the byte count take two bytes, and the count announces four more.
    QTest::newRow("read") << hex("03 04") << 6;
    QTest::newRow("bits") << hex("02 01") << 3;
    // Function, address and quantity or value make five bytes, for single and multiple writes
    // alike.
    QTest::newRow("write echo") << hex("10") << 5;
    QTest::newRow("single echo") << hex("05") << 5;
    QTest::newRow("function 0") << hex("00") << -2;
    QTest::newRow("function 7") << hex("07") << -2;
    // The second byte changes nothing; the function alone decides.
    QTest::newRow("function 14") << hex("0E 00") << -2;
    QTest::newRow("function 17") << hex("11") << -2;
}

void tst_ModbusPdu::replyLength()
{
    QFETCH(QByteArray, pdu);
    QFETCH(int, length);
    QCOMPARE(Modbus::pduReplyLength(bytes(pdu), pdu.size()), length);
}

void tst_ModbusPdu::requestLength_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<int>("length");

    QTest::newRow("nothing") << QByteArray() << -1;
    // Reads and single writes have a fixed size, so one byte settles it. The result is the full
    // length of the PDU, not the bytes still to come.
    QTest::newRow("read") << hex("03") << 5;
    QTest::newRow("single write") << hex("06 00") << 5;
    // The byte count is the sixth byte, and only five are here.
    QTest::newRow("multiple write, short") << hex("10 0001 0002") << -1;
    // Six bytes up to and including the byte count, plus the four it announces.
    QTest::newRow("multiple write") << hex("10 0001 0002 04") << 10;
    QTest::newRow("coils") << hex("0F 0013 000A 02") << 8;
    QTest::newRow("function 7") << hex("07") << -2;
    QTest::newRow("function 17") << hex("11") << -2;
}

void tst_ModbusPdu::requestLength()
{
    QFETCH(QByteArray, pdu);
    QFETCH(int, length);
    QCOMPARE(Modbus::pduRequestLength(bytes(pdu), pdu.size()), length);
}

void tst_ModbusPdu::parseReply_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    // The buffer as it goes in. Its size is the quantity that was asked for, and its contents show
    // whether a rejected reply has overwritten anything.
    QTest::addColumn<QList<int>>("request");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("after");

    const QString invalid = QStringLiteral("Invalid reply");
    // Good data replaces the contents of the buffer; an empty error means success.
    QTest::newRow("registers") << hex("03 04 0102 FFFF") << 3 << 0 << repeated(0, 2) << QString()
                               << QList<int> { 0x0102, 0xFFFF };
    // Two registers need four bytes. Six is a count that doesn't fit the request, so it is refused
    // and not cut down.
    QTest::newRow("byte count one larger")
        << hex("04 06 0001 0002 0003") << 4 << 0 << repeated(9, 2) << invalid << repeated(9, 2);
    // The lowest bit comes first: 0xCD gives 1,0,1,1,0,0,1,1 and 0x01 gives the last two bits 1,0.
    QTest::newRow("bits") << hex("01 02 CD 01") << 1 << 0 << repeated(7, 10) << QString()
                          << QList<int> { 1, 0, 1, 1, 0, 0, 1, 1, 1, 0 };
    QTest::newRow("bits, byte count one larger")
        << hex("02 03 CD 01 00") << 2 << 0 << repeated(7, 10) << invalid << repeated(7, 10);
    QTest::newRow("fewer registers")
        << hex("03 02 0001") << 3 << 0 << repeated(9, 2)
        << QStringLiteral("Server returned fewer registers than expected") << repeated(9, 2);
    // One byte carries eight bits, but nine were asked for, so two bytes are needed.
    QTest::newRow("fewer bits") << hex("02 01 FF") << 2 << 0 << repeated(9, 9)
                                << QStringLiteral("Server returned fewer bits than expected")
                                << repeated(9, 9);
    QTest::newRow("exception 2") << hex("83 02") << 3 << 0 << repeated(9, 1)
                                 << QStringLiteral("Modbus exception 2") << repeated(9, 1);
    // 0x90 is function 16 with bit 7 set, and the code 0x0B is printed as 11.
    QTest::newRow("exception 11 in decimal")
        << hex("90 0B") << 16 << 0 << repeated(9, 1) << QStringLiteral("Modbus exception 11")
        << repeated(9, 1);
    // 0x84 belongs to function 4 but the request was function 3, so its exception code isn't
    // reported.
    QTest::newRow("exception of another function")
        << hex("84 02") << 3 << 0 << repeated(9, 1) << invalid << repeated(9, 1);
    // An unsupported function gets its own message, before the reply is compared with the function
    // of the request.
    QTest::newRow("function 7") << hex("07 00") << 3 << 0 << repeated(9, 1)
                                << QStringLiteral("Unknown function code: 7") << repeated(9, 1);
    QTest::newRow("function 17") << hex("11 00") << 3 << 0 << repeated(9, 1)
                                 << QStringLiteral("Unknown function code: 17") << repeated(9, 1);
    // A reply of another function never passes as data: a write echo read as registers gave
    // "0,0", a coil reply to a register read "1,1".
    QTest::newRow("write echo answering a read")
        << hex("10 0000 0002") << 3 << 0 << repeated(9, 2) << invalid << repeated(9, 2);
    QTest::newRow("coil reply to a register read")
        << hex("01 04 0101 0101") << 3 << 0 << repeated(9, 2) << invalid << repeated(9, 2);
    QTest::newRow("input registers answering holding registers")
        << hex("04 04 0001 0002") << 3 << 0 << repeated(9, 2) << invalid << repeated(9, 2);
    QTest::newRow("read reply to a write")
        << hex("03 04 0001 0002") << 16 << 0 << repeated(9, 2) << invalid << repeated(9, 2);
    // 0x64 is 100. A confirmed write leaves the written values in the buffer, from where a
    // completion can hand them on.
    QTest::newRow("write echo") << hex("10 0064 0002") << 16 << 100 << repeated(5, 2) << QString()
                                << repeated(5, 2);
    QTest::newRow("write short") << hex("10 0064 0001") << 16 << 100 << repeated(5, 2)
                                 << QStringLiteral("Couldn't write all data") << repeated(5, 2);
    // Both fields are wrong, which fixes the order of the checks: the address is reported before
    // the quantity.
    QTest::newRow("wrong address and count")
        << hex("10 0065 0001") << 16 << 100 << repeated(5, 2) << QStringLiteral("Address mismatch")
        << repeated(5, 2);
    QTest::newRow("coils echo wrong address")
        << hex("0F 0000 0002") << 15 << 1 << repeated(1, 2) << QStringLiteral("Address mismatch")
        << repeated(1, 2);
    QTest::newRow("register echo") << hex("06 0001 0005") << 6 << 1 << repeated(5, 1) << QString()
                                   << repeated(5, 1);
    // The echo of a single write has to match as a whole. A difference is just an invalid reply,
    // without the closer message that a multiple write gets.
    QTest::newRow("register echo, another address")
        << hex("06 9999 0005") << 6 << 1 << repeated(5, 1) << invalid << repeated(5, 1);
    QTest::newRow("register echo, another value")
        << hex("06 0001 1234") << 6 << 1 << repeated(5, 1) << invalid << repeated(5, 1);
    QTest::newRow("coil echo on") << hex("05 0003 FF00") << 5 << 3 << repeated(1, 1) << QString()
                                  << repeated(1, 1);
    // FF00 was sent for the value 1, so an echo of 0000 is a coil in the other state.
    QTest::newRow("coil echo off for on")
        << hex("05 0003 0000") << 5 << 3 << repeated(1, 1) << invalid << repeated(1, 1);
    // Every word of replies of all lengths, high byte first, each byte of its own value.
    for (int count : { 1, 2, 3, 4, 5, 7, 8, 9, 62, 123, 124, 125 }) {
        QByteArray pdu;
        // The byte count still fits one byte at the largest size, 2 * 125 = 250.
        pdu.append(char(4)).append(char(2 * count));
        QList<int> words;
        for (int i = 0; i < count; ++i) {
            // High bytes climb and low bytes fall: word 0 is 0x01FF, word 1 is 0x03FD. A swap of
            // bytes or a skipped word therefore changes the result at any position.
            const int word = ((2 * i + 1) << 8 | (255 - 2 * i)) & 0xFFFF;
            pdu.append(char(word >> 8)).append(char(word & 0xFF));
            words.append(word);
        }
        QTest::addRow("%d registers", count)
            << pdu << 4 << 0 << repeated(0, count) << QString() << words;
    }
    // Not a reply a client hands over, but the parser must stop at the PDU's end.
    QTest::newRow("byte count beyond the PDU")
        << hex("03 04 0001") << 3 << 0 << repeated(9, 2)
        << QStringLiteral("Partial packet received") << repeated(9, 2);
}

void tst_ModbusPdu::parseReply()
{
    QFETCH(QByteArray, pdu);
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(QList<int>, request);
    QFETCH(QString, error);
    QFETCH(QList<int>, after);

    Buffer b = buffer(request);
    QCOMPARE(Modbus::parsePduReply(bytes(pdu), pdu.size(), function, quint16(address), b), error);
    // Checked for failures too: a rejected reply must leave the buffer as it was.
    QCOMPARE(list(b), after);
}

void tst_ModbusPdu::parseRequest_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<int>("exception");
    QTest::addColumn<QString>("debug");

    // A read request fills the buffer with zeros up to the quantity, so a server can see how many
    // values to supply.
    QTest::newRow("read") << hex("03 006B 0003") << true << 3 << 0x6B << repeated(0, 3) << 0
                          << QString();
    // Only FF 00 and 00 00 are coil values; anything else is refused with exception 03.
    const QString coilValue = QStringLiteral("zel::Modbus::parsePduRequest coil value not FF00 or 0000");
    QTest::newRow("coil on") << hex("05 0001 FF00") << true << 5 << 1 << QList<int> { 1 } << 0
                             << QString();
    QTest::newRow("coil value 00 01")
        << hex("05 0001 0001") << false << 5 << 1 << QList<int>() << 3 << coilValue;
    QTest::newRow("coil value 12 34")
        << hex("05 0001 1234") << false << 5 << 1 << QList<int>() << 3 << coilValue;
    QTest::newRow("coil value FF FF")
        << hex("05 0001 FFFF") << false << 5 << 1 << QList<int>() << 3 << coilValue;
    QTest::newRow("coil off") << hex("05 0001 0000") << true << 5 << 1 << QList<int> { 0 } << 0
                              << QString();
    QTest::newRow("register") << hex("06 0002 ABCD") << true << 6 << 2 << QList<int> { 0xABCD } << 0
                              << QString();
    // The second byte carries only the ninth coil, in bit 0.
    QTest::newRow("9 coils in 2 bytes")
        << hex("0F 0000 0009 02 FF 01") << true << 15 << 0 << repeated(1, 9) << 0 << QString();
    // Nine coils need two bytes, so a byte count of 1 contradicts the quantity and gives exception
    // 3.
    QTest::newRow("9 coils in 1 byte")
        << hex("0F 0000 0009 01 FF") << false << 15 << 0 << QList<int>() << 3
        << QStringLiteral("zel::Modbus::parsePduRequest bits != bytes");
    QTest::newRow("registers") << hex("10 0001 0002 04 000A 0102") << true << 16 << 1
                               << QList<int> { 10, 0x102 } << 0 << QString();
    // Two registers need four bytes, and the byte count says three.
    QTest::newRow("registers, wrong count")
        << hex("10 0001 0002 03 000A 01") << false << 16 << 1 << QList<int>() << 3
        << QStringLiteral("zel::Modbus::parsePduRequest words != bytes");
    // The result is true although the function is unknown, and the refusal stands in the exception
    // code 1. A caller has to look at both.
    QTest::newRow("function 7") << hex("07") << true << 7 << 0 << QList<int>() << 1
                                << QStringLiteral("zel::Modbus::parsePduRequest unknown function");
    // 0x83 without bit 7 is 3, so the request is read as function 3.
    QTest::newRow("bit 7 cleared")
        << hex("83 0000 0001") << true << 3 << 0 << repeated(0, 1) << 0 << QString();
}

void tst_ModbusPdu::parseRequest()
{
    QFETCH(QByteArray, pdu);
    QFETCH(bool, ok);
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(QList<int>, registers);
    QFETCH(int, exception);
    QFETCH(QString, debug);

    // Set only for rows that expect a message, because an expected message that doesn't come fails
    // the test.
    if (!debug.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debug));
    // -1 is expected by no row, so the checks below show that the parser sets the function and the
    // exception on success and on refusal.
    int f = -1;
    quint16 a = 0;
    int e = -1;
    Buffer b;
    // The parser gets no length. The PDU has to be complete already, which is what
    // pduRequestLength() is there to find out.
    QCOMPARE(Modbus::parsePduRequest(bytes(pdu), f, a, b, e), ok);
    QCOMPARE(f, function);
    QCOMPARE(e, exception);
    // After a refusal the address and the registers aren't compared, so these columns carry no
    // promise in such rows.
    if (ok) {
        QCOMPARE(int(a), address);
        QCOMPARE(list(b), registers);
    }
}

void tst_ModbusPdu::crc16_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");

    QTest::newRow("read request") << hex("01 03 0000 000A") << 0xC5CD;
    // The usual check value of CRC-16/MODBUS is 0x4B37. crc16() returns it with its bytes
    // exchanged, so writing the high byte first gives the order on the wire.
    QTest::newRow("check value") << QByteArray("123456789") << 0x374B;
    // With no data the start value comes back unchanged.
    QTest::newRow("empty") << QByteArray() << 0xFFFF;
}

void tst_ModbusPdu::crc16()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    QCOMPARE(int(Modbus::crc16(bytes(data), data.size())), crc);
}

void tst_ModbusPdu::textPacking_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<QByteArray>("back");

    // The first character goes into the high half: A and B make 0x4142. C is filled up with a zero
    // byte, and the register left over becomes 0.
    QTest::newRow("odd") << QByteArray("ABC") << 3 << QList<int> { 0x4142, 0x4300, 0 }
                         << QByteArray("ABC");
    // The text fills both registers and leaves no room for a terminator, so reading back has to
    // stop at the count.
    QTest::newRow("even, filled") << QByteArray("ABCD") << 2 << QList<int> { 0x4142, 0x4344 }
                                  << QByteArray("ABCD");
    // Two registers hold four characters; the rest is dropped without an error.
    QTest::newRow("cut") << QByteArray("ABCDEF") << 2 << QList<int> { 0x4142, 0x4344 }
                         << QByteArray("ABCD");
    QTest::newRow("empty") << QByteArray() << 2 << QList<int> { 0, 0 } << QByteArray();
    // Packing takes all four bytes, but reading back ends at the first zero, so B and C are lost.
    // The explicit length keeps the array from ending at that zero already.
    QTest::newRow("zero in a low half")
        << QByteArray("A\0BC", 4) << 2 << QList<int> { 0x4100, 0x4243 } << QByteArray("A");
}

void tst_ModbusPdu::textPacking()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QFETCH(QList<int>, registers);
    QFETCH(QByteArray, back);

    // Filled with a value that no row expects, so a register that isn't written shows up.
    std::vector<quint16> r(size_t(count), 0x7777);
    zel::stringToRegisters(text, r.data(), count);
    QList<int> packed(r.begin(), r.end());
    QCOMPARE(packed, registers);
    QCOMPARE(zel::registersToString(r.data(), count), back);
}

void tst_ModbusPdu::mappings()
{
    QCOMPARE(Modbus::functionOfMemory(Modbus::M_RO_BITS, false), 2);
    QCOMPARE(Modbus::functionOfMemory(Modbus::M_RW_BITS, false), 1);
    QCOMPARE(Modbus::functionOfMemory(Modbus::M_RO_WORDS, false), 4);
    QCOMPARE(Modbus::functionOfMemory(Modbus::M_RW_WORDS, false), 3);
    // Writes map to the multiple forms 15 and 16, not to the single ones 5 and 6.
    QCOMPARE(Modbus::functionOfMemory(Modbus::M_RW_BITS, true), 15);
    QCOMPARE(Modbus::functionOfMemory(Modbus::M_RW_WORDS, true), 16);
    // The read-only areas have no write function, which -1 reports.
    QCOMPARE(Modbus::functionOfMemory(Modbus::M_RO_WORDS, true), -1);
    QCOMPARE(Modbus::functionOfMemory(Modbus::M_RO_BITS, true), -1);
    // Several functions share an area, so the two mappings aren't inverses: 5 gives M_RW_BITS, and
    // writing that area gives 15.
    const QList<QPair<int, Modbus::Memory>> memory {
        { 1, Modbus::M_RW_BITS },   { 5, Modbus::M_RW_BITS },  { 15, Modbus::M_RW_BITS },
        { 2, Modbus::M_RO_BITS },   { 3, Modbus::M_RW_WORDS }, { 6, Modbus::M_RW_WORDS },
        { 16, Modbus::M_RW_WORDS }, { 4, Modbus::M_RO_WORDS },
    };
    for (const auto &[function, area] : memory)
        QCOMPARE(Modbus::memoryOfFunction(function), area);
}

QTEST_GUILESS_MAIN(tst_ModbusPdu)
#include "tst_modbus_pdu.moc"
