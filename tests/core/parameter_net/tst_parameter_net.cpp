/*
 * Follows a parameter's value between a client and a server without a real connection. On a
 * client, assignValue sends a command and changes nothing locally; on a server, receiveMessage
 * carries the command out and reports the parameter as changed. stateMessage then describes value
 * and time, and applyStateMessage takes them over on the client. The fixture's net records what
 * was sent and changed, and the tests hand messages over themselves. A second group of tests
 * compares the direct encoder, appendEncodedState, byte for byte with the QJsonObject way. The
 * clock is fixed at 1000, so that stamped times can be compared exactly.
 */
#include "../paramtestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace zel;
using ztest::CoreFixture;

namespace {

// Only the syntax is asserted. Valid text whose top level is not an object comes back as an empty
// object.
QJsonObject parseObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(text, &error).object();
    Q_ASSERT(error.error == QJsonParseError::NoError);
    return object;
}

// The state's bytes as the general road writes them: stateMessage() with its id, compact.
QByteArray generalEncoding(Parameter &p, int id)
{
    // A QJsonObject keeps its keys sorted, so "@id" is written first although it is inserted last.
    // For id 123, time 100 and the value true the bytes are {"@id":123,"t":100,"v":true}, and the
    // direct encoder has to produce the same order.
    QJsonObject state = p.stateMessage();
    state.insert(QStringLiteral("@id"), id);
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

} // namespace

class tst_ParameterNet : public QObject
{
    Q_OBJECT

private slots:
    void init() { ztest::setTime(1000.0); }
    // Runs after a failed test too, so the fixed clock does not outlive the test that set it.
    void cleanup() { TimeBase::resetTestClock(); }

    void isNetMsgReceiver();
    void clientSendsCommand_data();
    void clientSendsCommand();
    void serverReceives_data();
    void serverReceives();
    void serverChangeGoesToClients();
    void stateMessage_data();
    void stateMessage();
    void encodedStateBytes_data();
    void encodedStateBytes();
    void encodedStateBytesOfManyNumbers();
    void applyStateMessage();
    void applyStateMessageBadInput();
    void mirrorRoundTrip();
};

void tst_ParameterNet::isNetMsgReceiver()
{
    CoreFixture f;
    Parameter p(&f.context);
    QVERIFY(qobject_cast<NetMsgReceiver *>(&p));
    // A qobject_cast to an interface goes by its identifier string. This pins that string, which
    // plugins or other libraries would have to match.
    QVERIFY(p.qt_metacast("zel.NetMsgReceiver"));
}

// Only the bare WfUpdateValue stays local. The row before it has the same bit together with
// another one and is sent.
void tst_ParameterNet::clientSendsCommand_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("sent");

    QTest::newRow("default") << int(Parameter::WfDefault) << true;
    QTest::newRow("assign") << int(Parameter::WfAssign) << true;
    QTest::newRow("sync") << int(Parameter::WfSync) << true;
    QTest::newRow("enable-control-and-update") << int(Parameter::WfEnableControl | Parameter::WfUpdateValue)
                                               << true;
    // Exactly WfUpdateValue: a local recomputation, nothing to ask the server for.
    QTest::newRow("update-value-only") << int(Parameter::WfUpdateValue) << false;
}

void tst_ParameterNet::clientSendsCommand()
{
    QFETCH(int, flags);
    QFETCH(bool, sent);

    CoreFixture f;
    f.net.setRole(Net::Client);
    Parameter p(&f.device, 7, 0, "flow");
    p.setName("Flow");
    // Gives raw and value 1 at time 500, so that any local effect of the later write would be
    // visible against a known state.
    p.setRaw(1.0);
    p.updateValueFromRaw(500.0);
    // Forgets what the preparation reported. The spies are created after it for the same reason,
    // so all the checks speak of assignValue alone.
    f.net.changed.clear();
    QSignalSpy raw(&p, &Parameter::rawChanged);
    QSignalSpy value(&p, &Parameter::valueChanged);

    p.assignValue(3.5, Parameter::WriteFlags(flags), 900.25);
    ztest::settle();

    QCOMPARE(f.net.sent.size(), sent ? 1 : 0);
    if (sent) {
        const QJsonObject message = f.net.sent.first();
        QCOMPARE(message.value("v"), QJsonValue(3.5));
        QCOMPARE(message.value("f"), QJsonValue(flags));
        QCOMPARE(message.value("t"), QJsonValue(900.25));
        QCOMPARE(message.value("@c"), QJsonValue("assignValue"));
        QCOMPARE(message.value("_debug"), QJsonValue("Flow"));
        QVERIFY(message.contains("@id"));
        // Closes the list of keys: a further field in the command would change the size and fail
        // here.
        QCOMPARE(message.size(), 6);
    }
    // Nothing happens locally: the server's state will come back.
    QCOMPARE(raw.count(), 0);
    QCOMPARE(value.count(), 0);
    QCOMPARE(p.raw(), QVariant(1.0));
    QCOMPARE(p.value(), QVariant(1.0));
    // The time given with the write, 900.25, went only into the message. The parameter keeps 500
    // until a state arrives.
    QCOMPARE(p.valueUpdateTime(), 500.0);
    QVERIFY(!p.writeQueued());
    QVERIFY(f.device.writes.isEmpty());
    QVERIFY(f.net.changed.isEmpty());
}

// The rows change one field of a command at a time. A missing or badly typed "f" or "t" falls back
// to a default and the write still happens; a missing or unknown "@c" stops it altogether.
void tst_ParameterNet::serverReceives_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("time");

    const QVariant none;
    // The time base reads 1000; the parameter starts with raw 1, value 1 at time 500.
    QTest::newRow("complete") << QByteArray(R"({"@c": "assignValue", "v": 5, "f": 19, "t": 900})")
                              << QVariant(5.0) << QVariant(5.0) << 900.0;
    QTest::newRow("no-f-is-default") << QByteArray(R"({"@c": "assignValue", "v": 5, "t": 900})")
                                     << QVariant(5.0) << QVariant(5.0) << 900.0;
    QTest::newRow("no-t-is-now") << QByteArray(R"({"@c": "assignValue", "v": 5})")
                                 << QVariant(5.0) << QVariant(5.0) << 1000.0;
    // A time ahead of the server's clock is cut to now. Otherwise a client with a wrong clock
    // could push the time so far forward that later updates would look old.
    QTest::newRow("future-t-is-now") << QByteArray(R"({"@c": "assignValue", "v": 5, "t": 1e12})")
                                     << QVariant(5.0) << QVariant(5.0) << 1000.0;
    // A number written as text is not converted but counts as missing, so the result is 1000 and
    // not 900.
    QTest::newRow("string-t-is-now") << QByteArray(R"({"@c": "assignValue", "v": 5, "t": "900"})")
                                     << QVariant(5.0) << QVariant(5.0) << 1000.0;
    QTest::newRow("null-t-is-now") << QByteArray(R"({"@c": "assignValue", "v": 5, "t": null})")
                                   << QVariant(5.0) << QVariant(5.0) << 1000.0;
    // The value is taken, but 100 lies before the current 500 and the update time does not go
    // backwards.
    QTest::newRow("old-t-keeps-time") << QByteArray(R"({"@c": "assignValue", "v": 5, "t": 100})")
                                      << QVariant(5.0) << QVariant(5.0) << 500.0;
    // Without flags only raw is written: the value stays 1 and its time stays 500.
    QTest::newRow("assign-only") << QByteArray(R"({"@c": "assignValue", "v": 5, "f": 0, "t": 900})")
                                 << QVariant(5.0) << QVariant(1.0) << 500.0;
    // Bits this system does not define are dropped; the defined ones still act.
    QTest::newRow("extra-bits") << QByteArray(R"({"@c": "assignValue", "v": 5, "f": 4194240, "t": 900})")
                                << QVariant(5.0) << QVariant(1.0) << 500.0;
    // 1026 is 1024 + 2. The 1024 is dropped and the 2 remains, which is enough to update the
    // value.
    QTest::newRow("extra-bits-with-update") << QByteArray(R"({"@c": "assignValue", "v": 5, "f": 1026, "t": 900})")
                                            << QVariant(5.0) << QVariant(5.0) << 900.0;
    // -1 has all bits set, so after masking every defined flag is on. It is a whole number and
    // therefore not replaced by the default, unlike the 2.5 in the next row.
    QTest::newRow("negative-f") << QByteArray(R"({"@c": "assignValue", "v": 5, "f": -1, "t": 900})")
                                << QVariant(5.0) << QVariant(5.0) << 900.0;
    QTest::newRow("fraction-f-is-default") << QByteArray(R"({"@c": "assignValue", "v": 5, "f": 2.5, "t": 900})")
                                           << QVariant(5.0) << QVariant(5.0) << 900.0;
    QTest::newRow("text-value") << QByteArray(R"({"@c": "assignValue", "v": "open", "t": 900})")
                                << QVariant("open") << QVariant("open") << 900.0;
    // JSON has one number type, so the 1 in the list is expected back as a double.
    QTest::newRow("list-value") << QByteArray(R"({"@c": "assignValue", "v": [1, "a"], "t": 900})")
                                << QVariant(QVariantList {1.0, "a"})
                                << QVariant(QVariantList {1.0, "a"}) << 900.0;
    // A missing "v" is still a write: it makes raw and value invalid and moves the time to 900. It
    // is not treated as a damaged message.
    QTest::newRow("no-v-is-invalid") << QByteArray(R"({"@c": "assignValue", "t": 900})")
                                     << none << none << 900.0;
    // Anything but "assignValue" is ignored.
    QTest::newRow("unknown-command") << QByteArray(R"({"@c": "frobnicate", "v": 5, "t": 900})")
                                     << QVariant(1.0) << QVariant(1.0) << 500.0;
    QTest::newRow("no-command") << QByteArray(R"({"v": 5, "t": 900})") << QVariant(1.0)
                                << QVariant(1.0) << 500.0;
    QTest::newRow("non-string-command") << QByteArray(R"({"@c": 1, "v": 5})") << QVariant(1.0)
                                        << QVariant(1.0) << 500.0;
    QTest::newRow("empty") << QByteArray("{}") << QVariant(1.0) << QVariant(1.0) << 500.0;
}

void tst_ParameterNet::serverReceives()
{
    QFETCH(QByteArray, message);
    QFETCH(QVariant, raw);
    QFETCH(QVariant, value);
    QFETCH(double, time);

    CoreFixture f;
    f.net.setRole(Net::Server);
    Parameter p(&f.context);
    p.setRaw(1.0);
    p.updateValueFromRaw(500.0);

    // The sender is null, so carrying out a command must not depend on knowing which client it
    // came from.
    p.receiveMessage(&f.net, nullptr, parseObject(message));
    QCOMPARE(p.raw(), raw);
    QCOMPARE(p.value(), value);
    QCOMPARE(p.valueUpdateTime(), time);
    // The server carries the command out itself and must not send one of its own.
    QVERIFY(f.net.sent.isEmpty());
}

void tst_ParameterNet::serverChangeGoesToClients()
{
    CoreFixture f;
    f.net.setRole(Net::Server);
    Parameter p(&f.context);
    QSignalSpy values(&p, &Parameter::valueChanged);
    p.receiveMessage(&f.net, nullptr, parseObject(R"({"@c": "assignValue", "v": 2})"));
    QCOMPARE(values.count(), 1);
    // One entry, so the message was reported once although it set raw, value and time.
    QCOMPARE(f.net.changed, QList<QObject *> {&p});
    // The command had no time, so the state carries the clock's 1000. It holds the value and its
    // time and nothing about raw.
    QCOMPARE(p.stateMessage(), parseObject(R"({"t": 1000, "v": 2})"));
}

void tst_ParameterNet::stateMessage_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("text") << QVariant("closed") << QByteArray(R"({"t": 100.0, "v": "closed"})");
    QTest::newRow("number") << QVariant(2.25) << QByteArray(R"({"t": 100.0, "v": 2.25})");
    QTest::newRow("bool") << QVariant(true) << QByteArray(R"({"t": 100.0, "v": true})");
    QTest::newRow("list") << QVariant(QVariantList {1, "x"})
                          << QByteArray(R"({"t": 100.0, "v": [1, "x"]})");
    // No value is written as an explicit null; the key is not left out.
    QTest::newRow("invalid") << QVariant() << QByteArray(R"({"t": 100.0, "v": null})");
}

void tst_ParameterNet::stateMessage()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);

    CoreFixture f;
    Parameter p(&f.context);
    // Sets value and time directly, without going through raw or the clock, so each row decides
    // exactly what is encoded.
    p.setValueInternal(value, 100.0);
    QCOMPARE(p.stateMessage(), parseObject(expected));
}

// ownRoad tells whether the direct encoder takes the value. It does for doubles, floats, signed
// integers, bools and no value; text, lists and unsigned numbers are left to the general way. The
// times are varied as well, because they go through the same number formatting.
void tst_ParameterNet::encodedStateBytes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("time");
    QTest::addColumn<bool>("ownRoad");

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This is 2^53. Up to it a double holds every whole number exactly; beyond it there are gaps,
    // so the rows around it test where whole values can no longer be printed simply as integers.
    const double integerLimit = 9007199254740992.0;
    QTest::newRow("fraction") << QVariant(2.25) << 1766150000.123 << true;
    QTest::newRow("whole double") << QVariant(1000000.0) << 100.0 << true;
    // Negative zero equals zero in a comparison, so only the compared bytes show how its sign is
    // treated.
    QTest::newRow("negative zero") << QVariant(-0.0) << 0.0 << true;
    QTest::newRow("integer limit") << QVariant(integerLimit) << -integerLimit << true;
    QTest::newRow("past the limit") << QVariant(9.1e15) << 1e16 << true;
    QTest::newRow("large") << QVariant(1.2345678901234568e17) << 1e300 << true;
    QTest::newRow("small") << QVariant(1e-7) << 2.5e-300 << true;
    // The smallest positive double. It has a single significant bit, which makes it a hard case
    // for finding the shortest text.
    QTest::newRow("denormal") << QVariant(5e-324) << 0.1 << true;
    // Where the shortest text changes between decimal and exponent notation.
    QTest::newRow("ten-thousandth") << QVariant(0.0001) << 0.00012 << true;
    QTest::newRow("hundred-thousandth") << QVariant(-0.00001) << 0.000123 << true;
    QTest::newRow("wide whole past the limit") << QVariant(1.7968873107179399e19) << 1.2003693070755666e19
                                              << true;
    QTest::newRow("round past the limit") << QVariant(1e21) << 1.5e17 << true;
    QTest::newRow("largest") << QVariant(std::numeric_limits<double>::max()) << -1e-300 << true;
    // JSON has no notation for NaN or infinity, and Qt writes null in their place. The next row
    // does this for the time as well as the value.
    QTest::newRow("NaN") << QVariant(nan) << 100.0 << true;
    QTest::newRow("infinities") << QVariant(-inf) << inf << true;
    // 0.1f as a double is 0.10000000149011612. Printing the float's own short text, 0.1, would
    // give different bytes.
    QTest::newRow("float") << QVariant(0.1f) << 100.5 << true;
    QTest::newRow("int") << QVariant(-42) << 100.0 << true;
    // 2^60 lies far beyond 2^53, so this integer also covers the range where a detour through
    // double can lose digits for other values.
    QTest::newRow("long long") << QVariant(qint64(1) << 60) << 100.0 << true;
    QTest::newRow("true") << QVariant(true) << 100.0 << true;
    QTest::newRow("false") << QVariant(false) << 100.0 << true;
    QTest::newRow("none") << QVariant() << 100.0 << true;
    // The quote, the backslash and the line break would each need escaping, which the direct
    // encoder leaves to the general way.
    QTest::newRow("text") << QVariant("a\"b\\c\n") << 100.0 << false;
    QTest::newRow("list") << QVariant(QVariantList {1, "x"}) << 100.0 << false;
    // This is 2^64 - 1, more than a signed 64-bit integer can hold, so handling it as one would
    // turn it negative.
    QTest::newRow("unsigned") << QVariant(quint64(-1)) << 100.0 << false;
}

// A state written without a QJsonObject has the bytes the general road writes; values it does
// not take leave the buffer alone.
void tst_ParameterNet::encodedStateBytes()
{
    QFETCH(QVariant, value);
    QFETCH(double, time);
    QFETCH(bool, ownRoad);

    CoreFixture f;
    Parameter p(&f.context);
    p.setValueInternal(value, time);
    // Starts with other content, as the encoder has to append. On a refusal the buffer must still
    // be exactly this, with no half-written state behind it.
    QByteArray out("head");
    QCOMPARE(p.appendEncodedState(123, out), ownRoad);
    if (ownRoad)
        QCOMPARE(out, "head" + generalEncoding(p, 123));
    else
        QCOMPARE(out, QByteArray("head"));
}

// Numbers of every size and kind, drawn from their bit patterns, from short decimals at every
// scale and from whole values.
void tst_ParameterNet::encodedStateBytesOfManyNumbers()
{
    CoreFixture f;
    Parameter p(&f.context);
    // The fixed seed makes each run draw the same numbers, so a failure can be repeated.
    std::mt19937_64 random(89);
    // The remainder by 3 picks the kind of number. Since 3 and 13 share no factor, the
    // whole-number branch still meets every shift from 0 to 12.
    for (int i = 0; i < 30000; ++i) {
        double value;
        if (i % 3 == 0) {
            // Raw bits reach the whole exponent range, and can also give NaN, infinities and
            // denormals, which arithmetic on ordinary numbers would hardly produce.
            const quint64 bits = random();
            std::memcpy(&value, &bits, sizeof value);
        } else if (i % 3 == 1) {
            // A whole number from -1000000 to 1000000 times a power of ten from -30 to 30. Draws
            // of 1250000 and 26, for example, give 250000 * 10^-4 = 25.
            value = double(qint64(random() % 2000001) - 1000000)
                    * std::pow(10.0, int(random() % 61) - 30);
        } else {
            // Whole numbers around the integer limit and below; the offset is taken in unsigned
            // arithmetic, so that a draw near the lowest integer wraps instead of overflowing.
            value = double(qint64((random() >> (i % 13)) - (quint64(1) << 50)));
        }
        // Times from 0 to 3999999999.999 in steps of a thousandth, the form a time in seconds with
        // milliseconds has.
        const double time = double(qint64(random() % 4000000000000)) / 1000.0;
        p.setValueInternal(value, time);
        QByteArray out;
        // The encoder may not refuse any double, whatever its size. The id is the loop counter, so
        // ids of one to five digits are covered on the way.
        QVERIFY(p.appendEncodedState(i, out));
        QCOMPARE(out, generalEncoding(p, i));
    }
}

// Applies four states in a row to one parameter. Each builds on the value and time left by the one
// before, so their order matters.
void tst_ParameterNet::applyStateMessage()
{
    CoreFixture f;
    f.net.setRole(Net::Client);
    Parameter p(&f.context);
    // Gives raw a value of its own before the spies exist, so the end of the test can show that no
    // state touched it.
    p.setRaw(7);
    QSignalSpy raw(&p, &Parameter::rawChanged);
    QSignalSpy value(&p, &Parameter::valueChanged);
    QSignalSpy time(&p, &Parameter::valueUpdateTimeChanged);
    QSignalSpy poll(&p, &Parameter::pollChanged);

    p.applyStateMessage(parseObject(R"({"t": 900, "v": 4.5})"));
    QCOMPARE(p.value(), QVariant(4.5));
    QCOMPARE(p.valueUpdateTime(), 900.0);
    // The polled value follows a state at once, without a separate poll.
    QCOMPARE(p.pollValue(), QVariant(4.5));
    QCOMPARE(value.count(), 1);
    QCOMPARE(time.count(), 1);
    QCOMPARE(poll.count(), 1);

    // Equal value, later time: only the time moves.
    p.applyStateMessage(parseObject(R"({"t": 950, "v": 4.5})"));
    QCOMPARE(value.count(), 1);
    QCOMPARE(time.count(), 2);
    QCOMPARE(p.valueUpdateTime(), 950.0);

    // An older server time changes only the value.
    p.applyStateMessage(parseObject(R"({"t": 10, "v": 6})"));
    QCOMPARE(p.value(), QVariant(6.0));
    // 10 lies before 950, so the time stays. The value is still taken, because the server's state
    // counts even when its stamp is older.
    QCOMPARE(p.valueUpdateTime(), 950.0);

    // Without "t" the local time stamps it.
    p.applyStateMessage(parseObject(R"({"v": 8})"));
    QCOMPARE(p.value(), QVariant(8.0));
    // The clock's 1000 is later than 950, so here the time does move.
    QCOMPARE(p.valueUpdateTime(), 1000.0);

    // raw is not part of the state; nothing goes back to the server.
    QCOMPARE(raw.count(), 0);
    QCOMPARE(p.raw(), QVariant(7));
    QVERIFY(f.net.sent.isEmpty());
}

void tst_ParameterNet::applyStateMessageBadInput()
{
    CoreFixture f;
    Parameter p(&f.context);
    // A valid value at time 500, so that both the fallback to the clock and the loss of the value
    // can be seen.
    p.setValueInternal(3.0, 500.0);

    // A "t" that is not a number is treated as missing; a missing "v" is no value.
    p.applyStateMessage(parseObject(R"({"t": "900", "v": 4})"));
    QCOMPARE(p.valueUpdateTime(), 1000.0);
    QCOMPARE(p.value(), QVariant(4.0));
    p.applyStateMessage(parseObject(R"({"t": 1100})"));
    QVERIFY(!p.value().isValid());
    // 1100 is ahead of the clock and is kept. A command's time is cut to now on the server, but a
    // state's time is taken as the server gave it.
    QCOMPARE(p.valueUpdateTime(), 1100.0);
}

// Takes one write the whole way: command from the client, execution on the server, state back to
// the client. Two fixtures keep the roles and recorded messages apart within one process.
void tst_ParameterNet::mirrorRoundTrip()
{
    // Server and client each with their own network role.
    CoreFixture server;
    server.net.setRole(Net::Server);
    CoreFixture client;
    client.net.setRole(Net::Client);
    Parameter onServer(&server.context);
    Parameter onClient(&client.context);
    onServer.setName("Level");
    onClient.setName("Level");

    onClient.assignValue(QVariantList {1, 2}, Parameter::WfDefault, 990.0);
    QCOMPARE(client.net.sent.size(), 1);
    // The recorded command is handed over unchanged, so this also checks that what a client writes
    // is what a server understands, including the flags.
    onServer.receiveMessage(&server.net, nullptr, client.net.sent.first());
    // The integers 1 and 2 come out as doubles after the passage through JSON.
    QCOMPARE(onServer.value(), QVariant(QVariantList {1.0, 2.0}));
    // 990 is before the clock's 1000 and later than anything the parameter had, so the client's
    // own time survives.
    QCOMPARE(onServer.valueUpdateTime(), 990.0);
    QCOMPARE(server.net.changed, QList<QObject *> {&onServer});

    onClient.applyStateMessage(onServer.stateMessage());
    QCOMPARE(onClient.value(), onServer.value());
    QCOMPARE(onClient.valueUpdateTime(), 990.0);
    // Raw was written only on the server. The client mirrors the value, and its own raw stays
    // unset even though the write began there.
    QVERIFY(!onClient.raw().isValid());
}

QTEST_GUILESS_MAIN(tst_ParameterNet)
#include "tst_parameter_net.moc"
