/*
 * Drives a PfeifferPump against a scripted peer and compares the exact telegrams sent, the raw
 * values stored and the error texts reported. Each test builds its own Pump, opens its link over
 * TCP or a pty where it needs one, scripts the peer's answers and then calls readRaw() or
 * writeRaw() with a Collector that records the outcome. The script has to be in place before the
 * request goes out. Answers are built by reply() and expected read requests by readRequest(),
 * while telegrams_data() holds literal bytes that do not depend on either helper.
 */
#include "../linedevicetestsupport.h"
#include "zel/drivers/pfeiffer/pfeiffer.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QRegularExpression>

using ltest::Transport;
using zel::PfeifferPump;
using Chunks = QList<ztest::ScriptedPeer::Chunk>;

namespace {

// A pump kept away from the poller, so that the peer's script sees only the test's requests.
struct Pump
{
    Pump()
    {
        device->setObjectName(QStringLiteral("pump"));
        device->setReadyRequirement(zel::Device::Disabled);
    }

    zel::Parameter *param(const QString &name) { return device->parm(name, false); }

    // The order of these members matters. The device is built with a pointer to the fixture's
    // context, so the fixture has to come first, and destruction in reverse order ends the device
    // before the link and the fixture.
    ltest::Fixture fixture;
    ltest::Link link;
    std::unique_ptr<PfeifferPump> device
        = std::make_unique<PfeifferPump>(nullptr, &fixture.context);
    // Borrowed from the device, which must therefore be declared above it. The pointer is not
    // valid after the device is gone.
    zel::MessageClient *client = device->protocol();
};

// The pump's answer for a parameter number: address, action 10, number, length, data,
// checksum, CR.
QByteArray reply(int number, const QByteArray &data)
{
    // The number is padded to three digits and the data length to two. rightJustified() does not
    // cut longer text, so a number above 999 or data above 99 bytes would shift the fields behind
    // it. The closing 000 holds the place of the checksum.
    QByteArray telegram = "00110" + QByteArray::number(number).rightJustified(3, '0')
        + QByteArray::number(data.size()).rightJustified(2, '0') + data + "000\r";
    // The three characters before the CR are overwritten with the checksum, which is the sum of
    // the characters before it modulo 256. For reply(27, "002") these are 0011002703002, which add
    // up to 640, so the checksum is 128.
    telegram.replace(telegram.size() - 4, 3, zel::pfeifferChecksum(telegram));
    return telegram;
}

QByteArray readRequest(int number)
{
    // A read differs from the pump's answer in its action, 00 instead of 10, and carries the two
    // characters =? as data, hence the fixed length 02.
    QByteArray telegram = "00100" + QByteArray::number(number).rightJustified(3, '0') + "02=?000\r";
    telegram.replace(telegram.size() - 4, 3, zel::pfeifferChecksum(telegram));
    return telegram;
}

} // namespace

class tst_Pfeiffer : public QObject
{
    Q_OBJECT

private slots:
    // Every warning is expected by the test that causes it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void parameters();
    void telegrams_data();
    void telegrams();
    void reads_data();
    void reads();
    void refusedGasModes_data();
    void refusedGasModes();
    void mergedRepliesLostLinkAndJson();
};

void tst_Pfeiffer::parameters()
{
    Pump p;
    const QStringList keys { "enableVenting",    "errorCode",      "gasMode",
                             "motorTemperature", "operatingHours", "pumpingStation",
                             "standby",          "turboFreq",      "turboMotor" };
    QCOMPARE(p.device->parmKeys(), keys);
    // Matched to the keys by position: the third key, gasMode, has number 27. A new parameter
    // needs its entry at the same index in both lists, and the keys are expected in alphabetical
    // order.
    const QList<int> numbers { 12, 303, 27, 346, 311, 10, 2, 309, 23 };
    const QStringList writable { "enableVenting", "gasMode", "pumpingStation", "standby",
                                 "turboMotor" };
    for (int i = 0; i < keys.size(); ++i) {
        zel::Parameter *param = p.param(keys[i]);
        QVERIFY(param);
        QCOMPARE(param->objectName(), keys[i]);
        QCOMPARE(param->paramId(), numbers[i]);
        QVERIFY(param->polled());
        QCOMPARE(param->writable(), writable.contains(keys[i]));
    }
    // Names are case sensitive, so a capital T finds nothing.
    QCOMPARE(p.device->parm(QStringLiteral("TurboFreq"), true), nullptr);
    // Counted after the loop has asked for the nine keys. The failed lookup just above must not
    // have added a tenth.
    QCOMPARE(p.device->constructedParameters().size(), 9);
    QCOMPARE(p.device->autoPoller(), p.client->autoPoller());
}

void tst_Pfeiffer::telegrams_data()
{
    QTest::addColumn<QString>("param");
    // An invalid QVariant marks a row that reads, a valid one is the value to write.
    QTest::addColumn<QVariant>("write");
    QTest::addColumn<QByteArray>("telegram");

    QTest::newRow("read turboFreq") << "turboFreq" << QVariant() << QByteArray("0010030902=?107\r");
    QTest::newRow("read standby") << "standby" << QVariant() << QByteArray("0010000202=?097\r");
    // Taken apart, the telegram is address 001, action 10, number 012, length 06, data 111111 and
    // checksum 017. A switch travels as six equal digits, not as a single one. The sixteen
    // characters before the checksum add up to 785, and 785 modulo 256 is 17, padded to three
    // digits.
    QTest::newRow("venting on") << "enableVenting" << QVariant(true)
                                << QByteArray("0011001206111111017\r");
    QTest::newRow("venting off") << "enableVenting" << QVariant(false)
                                 << QByteArray("0011001206000000011\r");
    QTest::newRow("gas mode 1") << "gasMode" << QVariant(1) << QByteArray("0011002703001127\r");
    // A double is accepted as long as it is a whole number; 999 is also the largest value that
    // fits the three digits.
    QTest::newRow("gas mode 999") << "gasMode" << QVariant(999.0)
                                  << QByteArray("0011002703999153\r");
}

// The exact bytes of each telegram at the pump; any well-framed answer completes a write.
void tst_Pfeiffer::telegrams()
{
    QFETCH(QString, param);
    QFETCH(QVariant, write);
    QFETCH(QByteArray, telegram);

    Pump p;
    LTEST_OPEN_LINK(p.link, *p.client, Transport::Tcp);
    const int number = p.param(param)->paramId();
    // The answer to a read must be decodable by the parameter, and 111111 serves both the number
    // and the switch read here. The answer to a write is six zeros even for gasMode, whose own
    // data is three digits long.
    p.link.peer.expect(telegram, reply(number, write.isValid() ? "000000" : "111111"));
    ltest::Collector collector;
    if (write.isValid())
        p.device->writeRaw(p.param(param), write, &collector, {});
    else
        p.device->readRaw(p.param(param), &collector, {});
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, QString());
    // The literal is compared with what arrived, so a mistake shared by the driver and
    // zel::pfeifferChecksum() shows up here, although it would go unnoticed in tests that build
    // both sides with that function.
    QCOMPARE(p.link.peer.received(), telegram);
}

void tst_Pfeiffer::reads_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QString>("param");
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("error");

    // Has to be the same text that reads() stores before the request, since the failing rows
    // compare against it.
    const QVariant unchanged("before");
    for (Transport t : { Transport::Pty, Transport::Tcp }) {
        const char *n = ltest::transportName(t);
        const QByteArray freq = reply(309, "000650");
        QTest::addRow("%s: speed", n)
            << t << "turboFreq" << Chunks { { freq } } << QVariant(650u) << QString();
        // The 20 bytes of the answer become 20 chunks, so the driver has to collect a telegram
        // across many arrivals.
        Chunks bytes;
        for (char c : freq)
            bytes.append({ QByteArray(1, c), 1 });
        QTest::addRow("%s: byte by byte", n)
            << t << "turboFreq" << bytes << QVariant(650u) << QString();
        // The error code stays a byte array. The other rows of this loop turn their digits into an
        // unsigned number or a bool.
        QTest::addRow("%s: error code", n)
            << t << "errorCode" << Chunks { { reply(303, "Err001") } }
            << QVariant(QByteArray("Err001")) << QString();
        QTest::addRow("%s: switch on", n)
            << t << "standby" << Chunks { { reply(2, "111111") } } << QVariant(true) << QString();
        QTest::addRow("%s: switch off", n)
            << t << "turboMotor" << Chunks { { reply(23, "000000") } } << QVariant(false)
            << QString();
        QTest::addRow("%s: gas mode", n)
            << t << "gasMode" << Chunks { { reply(27, "002") } } << QVariant(2u) << QString();
    }
    const Transport tcp = Transport::Tcp;
    QByteArray noCr = reply(309, "000650");
    // The length is right but the last of the 20 characters is no CR. The extra 0011 looks like
    // the start of another telegram and must not change the outcome.
    noCr.back() = '\n';
    QTest::newRow("missing cr") << tcp << "turboFreq" << Chunks { { noCr + "0011" } } << unchanged
                                << "[pfeiffer] protocol error: missing cr";
    QByteArray badSum = reply(309, "000650");
    // Index 16 is the first checksum digit, after 10 characters of header and 6 of data. Here the
    // checksum is 031, which becomes 131; a 9 would wrap to 0 so that the character stays a digit.
    badSum[16] = badSum[16] == '9' ? '0' : char(badSum[16] + 1);
    QTest::newRow("wrong checksum")
        << tcp << "turboFreq" << Chunks { { badSum } } << unchanged << "[pfeiffer] checksum error";
    // Framing and checksum are correct, so the number alone gives the answer away as belonging to
    // a different request.
    QTest::newRow("another parameter")
        << tcp << "turboFreq" << Chunks { { reply(10, "111111") } } << unchanged
        << "[pfeiffer] reply for parameter 10, expected 309";
    // The pump refuses with a word in the data field. That word becomes the error text as it
    // stands, without the [pfeiffer] prefix that the driver's own errors carry.
    QTest::newRow("NO_DEF") << tcp << "turboFreq" << Chunks { { reply(309, "NO_DEF") } }
                            << unchanged << "NO_DEF";
    QTest::newRow("_RANGE") << tcp << "gasMode" << Chunks { { reply(27, "_RANGE") } } << unchanged
                            << "_RANGE";
    QTest::newRow("_LOGIC") << tcp << "standby" << Chunks { { reply(2, "_LOGIC") } } << unchanged
                            << "_LOGIC";
    // The error quotes the whole telegram, checksum included; trimmed() takes off the CR.
    QTest::newRow("not decimal") << tcp << "operatingHours" << Chunks { { reply(311, "00x650") } }
                                 << unchanged
                                 << "Couldn't convert to value: "
            + QString::fromLatin1(reply(311, "00x650").trimmed());
    QTest::newRow("too short") << tcp << "motorTemperature" << Chunks { { reply(346, "42") } }
                               << unchanged
                               << "Couldn't convert to value: "
            + QString::fromLatin1(reply(346, "42").trimmed());
    // An empty chunk list tells reads() to script a silent peer and to run the timeout itself.
    QTest::newRow("silence") << tcp << "turboFreq" << Chunks() << unchanged << "Timeout (1s)";
}

// A failed read stores nothing: the parameter keeps what it had.
void tst_Pfeiffer::reads()
{
    QFETCH(Transport, transport);
    QFETCH(QString, param);
    QFETCH(Chunks, chunks);
    QFETCH(QVariant, raw);
    QFETCH(QString, error);

    Pump p;
    zel::Parameter *target = p.param(param);
    target->setRawRead(QStringLiteral("before"));
    LTEST_OPEN_LINK(p.link, *p.client, transport);
    // From here on the client's ticks come from the test, so the timeout row does not depend on
    // real time.
    ltest::stopTicks(*p.client);
    const QByteArray request = readRequest(target->paramId());
    if (chunks.isEmpty())
        p.link.peer.expectSilence(request);
    else
        p.link.peer.expect(request, chunks);
    ltest::Collector collector;
    p.device->readRaw(target, &collector, {});
    // The request must have reached the peer before any tick is given, otherwise the timeout could
    // run against a request that is still on its way.
    QTRY_COMPARE(p.link.peer.received(), request);
    if (chunks.isEmpty())
        ltest::tick(*p.client, 11);
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, error);
    QCOMPARE(target->raw(), raw);
    // Whether the read succeeded or failed, its message must leave the queue, or it would keep
    // blocking a place for later requests.
    QCOMPARE(p.client->inflightQueue().count(), 0);
}

void tst_Pfeiffer::refusedGasModes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("1000") << QVariant(1000);
    QTest::newRow("negative") << QVariant(-1);
    // Refused rather than rounded, in contrast to 999.0 in telegrams_data(), which is whole.
    QTest::newRow("fraction") << QVariant(2.5);
    QTest::newRow("text") << QVariant("argon");
    // Converting infinity to an integer is undefined in C++, so a range check has to come before
    // any conversion.
    QTest::newRow("infinite") << QVariant(qInf());
}

// A gas mode that three digits cannot carry is refused and nothing is sent.
void tst_Pfeiffer::refusedGasModes()
{
    QFETCH(QVariant, value);
    Pump p;
    LTEST_OPEN_LINK(p.link, *p.client, Transport::Tcp);
    ltest::Collector collector;
    p.device->writeRaw(p.param(QStringLiteral("gasMode")), value, &collector, {});
    // Compared without waiting: the refusal is reported before writeRaw() returns.
    QCOMPARE(collector.count, 1);
    QCOMPARE(collector.error, QStringLiteral("[pfeiffer] value out of range"));
    QCOMPARE(p.client->waitQueue().count() + p.client->inflightQueue().count(), 0);
}

// Runs several scenes on one pump, so their order counts: the limit of two requests in flight set
// at the start is still expected in the JSON at the end, and the link is cut only after the scenes
// that need it.
void tst_Pfeiffer::mergedRepliesLostLinkAndJson()
{
    Pump p;
    LTEST_OPEN_LINK(p.link, *p.client, Transport::Tcp);
    // Two replies in one chunk are taken one after the other.
    p.client->setMaxInflight(2);
    // The first request gets no answer of its own; both replies arrive after the second. With just
    // one request allowed in flight the second would have to wait for the first, and the script
    // would stall.
    p.link.peer.expectSilence(readRequest(309));
    p.link.peer.expect(readRequest(311), reply(309, "000100") + reply(311, "012345"));
    ltest::Collector speed, hours;
    p.device->readRaw(p.param(QStringLiteral("turboFreq")), &speed, {});
    p.device->readRaw(p.param(QStringLiteral("operatingHours")), &hours, {});
    QTRY_COMPARE(hours.count, 1);
    // Needs no waiting, as the reply for the speed stands first in the chunk and is finished
    // before the one for the hours.
    QCOMPARE(speed.count, 1);
    QCOMPARE(speed.error, QString());
    QCOMPARE(hours.error, QString());
    QCOMPARE(p.param(QStringLiteral("turboFreq"))->raw(), QVariant(100u));
    QCOMPARE(p.param(QStringLiteral("operatingHours"))->raw(), QVariant(12345u));

    // An answer to a write that the pump refuses fails the write.
    p.link.peer.expect("0011001006111111015\r", reply(10, "_LOGIC"));
    ltest::Collector write;
    p.device->writeRaw(p.param(QStringLiteral("pumpingStation")), true, &write, {});
    QTRY_COMPARE(write.count, 1);
    QCOMPARE(write.error, QStringLiteral("_LOGIC"));

    // The link drops mid-request.
    p.link.peer.expectSilence(readRequest(346));
    // Created before the read, so that the match cannot be missed. Waiting for it makes sure that
    // the request is in flight when the link is cut.
    QSignalSpy matched(&p.link.peer, &ztest::ScriptedPeer::stepMatched);
    ltest::Collector lost;
    p.device->readRaw(p.param(QStringLiteral("motorTemperature")), &lost, {});
    QVERIFY(matched.wait(5000));
    // Taken while the link is still up, so the expected text does not depend on what description()
    // returns after the cut.
    const QString text = p.link.description() + QStringLiteral(": Disconnected");
    p.link.cut();
    QTRY_COMPARE(lost.count, 1);
    QCOMPARE(lost.error, text);
    QVERIFY(!p.device->ready());

    // A name that differs from the default, so that the copy below can only have it from the JSON.
    p.param(QStringLiteral("gasMode"))->setName(QStringLiteral("gas"));
    zel::JsonContext writing(&p.fixture.factories);
    const QJsonObject json = writing.toJson(p.device.get()).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::PfeifferPump"));
    QCOMPARE(json.value("protocol").toObject().value("@type").toString(),
             QStringLiteral("zel::PfeifferProtocol"));
    QCOMPARE(json.value("protocol").toObject().value("maxInflight").toInt(), 2);
    Pump copy;
    zel::JsonContext reading(&copy.fixture.factories);
    reading.fromJson(copy.device.get(), json);
    QCOMPARE(copy.client->maxInflight(), 2);
    QCOMPARE(copy.param(QStringLiteral("gasMode"))->name(), QStringLiteral("gas"));
}

QTEST_GUILESS_MAIN(tst_Pfeiffer)
#include "tst_pfeiffer.moc"
