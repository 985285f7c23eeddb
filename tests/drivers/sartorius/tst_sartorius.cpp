/*
 * Tests the SartoriusCubis driver, which is not polled: the peer streams weight lines and the
 * device turns them into the raw value of its single parameter. A Balance holds both ends of the
 * link; open() connects them over a pty or TCP, and stream() sends bytes and returns once they
 * have come in, so the tests can compare values right away. Commands travel the other way and get
 * no answer. The later tests cover replacing or losing the connection, the script wrapper and the
 * JSON form.
 */
#include "../linedevicetestsupport.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/sartorius/sartoriuscubis.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QRegularExpression>

using ltest::Transport;
using zel::SartoriusCubis;

namespace {

// A balance on a connection to a peer that streams weight lines without being asked.
struct Balance
{
    Balance() { device->setObjectName(QStringLiteral("cubis")); }

    // Returns false with the reason in why when any step fails. The far end is set up first,
    // because the pty's path and the peer's port are needed to configure the connection.
    bool open(Transport how, QString *why)
    {
        if (how == Transport::Pty) {
            pty = std::make_unique<ztest::PtyPair>();
            if (!pty->start(why))
                return false;
            auto *serial = new zel::SerialConnection;
            // The Balance owns the connection and the device merely uses it, which lets
            // connectionAssignment() detach it or destroy it separately.
            connection.reset(serial);
            device->setConnection(serial);
            serial->setPort(pty->a());
            if (!peer.openPort(pty->b())) {
                *why = peer.errors().join(QLatin1Char('\n'));
                return false;
            }
        } else {
            if (!peer.listen()) {
                *why = QStringLiteral("cannot listen");
                return false;
            }
            auto *tcp = new zel::TcpConnection;
            connection.reset(tcp);
            device->setConnection(tcp);
            tcp->setHost(QStringLiteral("127.0.0.1"));
            tcp->setPort(peer.port());
        }
        // Waits for both ends. The device may see its side up before the peer has taken the
        // client, and bytes sent in between would have no receiver.
        if (!QTest::qWaitFor([this] { return device->connectionUp() && peer.hasClient(); },
                             10000)) {
            *why = QStringLiteral("the link did not come up");
            return false;
        }
        return true;
    }

    // Streams the bytes and waits until the device has received all of them.
    bool stream(const QByteArrayList &chunks)
    {
        // Listens to the connection, not to the device, so it also works while the device is
        // detached. It must exist before the first send or early bytes would not be counted.
        QSignalSpy received(connection.get(), &zel::Connection::recvData);
        qsizetype total = 0;
        for (const QByteArray &chunk : chunks) {
            peer.send(chunk);
            total += chunk.size();
        }
        // Bytes are added up instead of counting signals, because a transport may split a chunk or
        // join two. For the chunks of 7 and 9 bytes of a split line the sum must reach 16, in
        // however many arrivals.
        return QTest::qWaitFor(
            [&] {
                qsizetype sum = 0;
                for (const QList<QVariant> &args : std::as_const(received))
                    sum += args.at(0).toByteArray().size();
                return sum == total;
            },
            10000);
    }

    // Destroyed from the bottom up: the device goes while its connection still exists, and the
    // connection closes before the peer and the pty do.
    std::unique_ptr<ztest::PtyPair> pty;
    ztest::ScriptedPeer peer;
    std::unique_ptr<zel::Connection> connection;
    ltest::Fixture fixture;
    std::unique_ptr<SartoriusCubis> device
        = std::make_unique<SartoriusCubis>(nullptr, &fixture.context);
};

// A macro because QSKIP and QVERIFY2 return from the function they stand in; inside a helper they
// would leave the test running. For the same reason it fits only functions that return void.
#define OPEN_BALANCE(balance, transport)                                                           \
    do {                                                                                           \
        if ((transport) == Transport::Pty && !ztest::PtyPair::available())                         \
            QSKIP(ztest::PtyPair::missingMessage());                                               \
        QString why_;                                                                              \
        QVERIFY2((balance).open((transport), &why_), qPrintable(why_));                            \
    } while (false)

// One full line: the sign, the number set between blanks, the unit, a blank, then CR and LF.
const QByteArray plus("+  123.4500 g \r\n");
const QByteArray minus("-  123.4500 g \r\n");

} // namespace

class tst_Sartorius : public QObject
{
    Q_OBJECT

private slots:
    // Every warning is expected by the test that causes it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void shape();
    void stream_data();
    void stream();
    void unboundedStream();
    void commands_data();
    void commands();
    void connectionAssignment();
    void scriptWrapperAndJson();
};

void tst_Sartorius::shape()
{
    Balance b;
    zel::Parameter *weight = b.device->weight();
    QCOMPARE(b.device->parmKeys(), QStringList { "WEIGHT" });
    QCOMPARE(b.device->parm(QStringLiteral("WEIGHT"), false), weight);
    QCOMPARE(weight->paramId(), 0);
    QVERIFY(!weight->polled());
    QVERIFY(!weight->writable());
    QCOMPARE(weight->guiData()->type(), zel::DataType::Number);
    QCOMPARE(weight->guiData()->unit(), QStringLiteral("g"));
    QCOMPARE(weight->guiData()->displayDecimals(), 0);
    // Invalid, not zero, until the first line has arrived.
    QVERIFY(!weight->raw().isValid());
    QCOMPARE(b.device->autoPoller(), nullptr);
    // A balance without any connection counts as ready although its link is not up.
    QVERIFY(b.device->ready());
    QVERIFY(!b.device->connectionUp());
    // There is no request to send, so the read fails at once, before readRaw() returns.
    ltest::Collector read;
    b.device->readRaw(weight, &read, {});
    QCOMPARE(read.error, QStringLiteral("read not implemented"));
}

void tst_Sartorius::stream_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QStringList>("ignored");

    // Rows below rely on this length: left(15) has to cut off exactly the LF.
    QCOMPARE(plus.size(), 16);
    for (Transport t : { Transport::Pty, Transport::Tcp }) {
        const char *n = ltest::transportName(t);
        QTest::addRow("%s: positive", n)
            << t << QByteArrayList { plus } << QVariant(123.45) << QStringList();
        // Both lines are handled in order, so the value of the second remains.
        QTest::addRow("%s: two lines, one chunk", n)
            << t << QByteArrayList { plus + minus } << QVariant(-123.45) << QStringList();
        // Cut inside the number, into "-  123." and "4500 g \r\n". Neither part is a weight by
        // itself.
        QTest::addRow("%s: split line", n) << t << QByteArrayList { minus.left(7), minus.mid(7) }
                                           << QVariant(-123.45) << QStringList();
    }
    const Transport tcp = Transport::Tcp;
    // A line of the right form without digits makes the value invalid; the 123.45 from before must
    // not stay as if it were current.
    QTest::newRow("overload") << tcp << QByteArrayList { plus, "+  HHHHHHHH g \r\n" } << QVariant()
                              << QStringList();
    // Blanks in place of the sign and a varying number of them around the digits are accepted; the
    // line is still 16 bytes long.
    QTest::newRow("blanks around")
        << tcp << QByteArrayList { "   0.0      g \r\n" } << QVariant(0.0) << QStringList();
    // The LF ends the line, but with the CR missing it is no weight line. It is reported and
    // dropped, and the earlier value stays.
    QTest::newRow("15 bytes: LF without CR")
        << tcp << QByteArrayList { plus, "+  123.4500 g \n" } << QVariant(123.45)
        << QStringList { "[sartoriuscube] Unknown data received, ignoring: \"+  123.4500 g \\n\"" };
    QTest::newRow("acknowledgement")
        << tcp << QByteArrayList { "OK\r\n", minus } << QVariant(-123.45)
        << QStringList { "[sartoriuscube] Unknown data received, "
                         "ignoring: \"OK\\r\\n\"" };
    // All but the LF has arrived. The line is neither used nor reported, so the raw value is still
    // that of the first one.
    QTest::newRow("no line end yet")
        << tcp << QByteArrayList { plus, minus.left(15) } << QVariant(123.45) << QStringList();
}

void tst_Sartorius::stream()
{
    QFETCH(Transport, transport);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QVariant, raw);
    QFETCH(QStringList, ignored);

    Balance b;
    OPEN_BALANCE(b, transport);
    // Announced before the bytes are sent, since a debug message is matched when it appears. QTest
    // also fails the test if an announced message never comes.
    for (const QString &message : std::as_const(ignored))
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
    QVERIFY(b.stream(chunks));
    QCOMPARE(b.device->weight()->raw(), raw);
    // The value follows the raw value at once, through the filter chain.
    QCOMPARE(b.device->weight()->value(), raw);
}

// A peer that never sends a line end cannot make the device buffer without end.
void tst_Sartorius::unboundedStream()
{
    Balance b;
    OPEN_BALANCE(b, Transport::Tcp);
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("^\\[sartoriuscube\\] \\d+ bytes without a line end, "
                                            "dropped$"));
    // One byte more than the buffer may hold, without any line end.
    QVERIFY(b.stream({ QByteArray(SartoriusCubis::MaxBuffer + 1, '7') }));
    // An ordinary line right afterwards shows that the sevens are really gone; left in the buffer,
    // they would stand in front of the plus sign and spoil it.
    QVERIFY(b.stream({ plus }));
    QCOMPARE(b.device->weight()->raw(), QVariant(123.45));
}

void tst_Sartorius::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes");
    // A command is ESC, one letter, CR and LF. In a C++ literal \x1b takes in any hex digits that
    // follow, so this spelling works for U, V, Z and Q but would not for a letter from A to F.
    QTest::newRow("tare") << "tare" << QByteArray("\x1bU\r\n");
    QTest::newRow("zero") << "zero" << QByteArray("\x1bV\r\n");
    QTest::newRow("calibrate") << "calibrate" << QByteArray("\x1bZ\r\n");
    QTest::newRow("beep") << "beep" << QByteArray("\x1bQ\r\n");
}

// Sent only while the connection is up; nothing is ever waited for.
void tst_Sartorius::commands()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);

    Balance b;
    const QByteArray method = command.toLatin1();
    // Called by name, as the methods must be known to the meta-object system. There is no
    // connection yet, so the call succeeds and sends nothing.
    QVERIFY(QMetaObject::invokeMethod(b.device.get(), method.constData()));
    OPEN_BALANCE(b, Transport::Tcp);
    QVERIFY(QMetaObject::invokeMethod(b.device.get(), method.constData()));
    QTRY_COMPARE(b.peer.received(), bytes);

    // Closed from the far end: nothing more goes out.
    b.peer.closeClient();
    QTRY_VERIFY(!b.device->connectionUp());
    // No events are processed between the check above and this call, so the link is still down and
    // the command is lost, not queued.
    QVERIFY(QMetaObject::invokeMethod(b.device.get(), method.constData()));
    // The connection comes back without help from the test.
    QTRY_VERIFY(b.device->connectionUp());
    QTRY_VERIFY(b.peer.hasClient());
    QVERIFY(QMetaObject::invokeMethod(b.device.get(), method.constData()));
    // Four calls were made but two commands arrived: those made without a link were not caught up
    // on later.
    QTRY_COMPARE(b.peer.received(), bytes + bytes);
}

void tst_Sartorius::connectionAssignment()
{
    Balance b;
    QSignalSpy changed(b.device.get(), &SartoriusCubis::connectionChanged);
    QSignalSpy ready(b.device.get(), &zel::Device::readyChanged);
    OPEN_BALANCE(b, Transport::Tcp);
    QCOMPARE(changed.count(), 1);
    // One signal covers both the assignment and the link coming up.
    QCOMPARE(ready.count(), 1);

    // Assigning the same connection again is no change.
    b.device->setConnection(b.connection.get());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ready.count(), 1);
    b.device->setConnection(nullptr);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(ready.count(), 2);
    // The connection itself is still open, as the stream below shows; the device just has none any
    // more.
    QVERIFY(!b.device->connectionUp());
    // No longer listened to.
    QVERIFY(b.stream({ plus }));
    QVERIFY(!b.device->weight()->raw().isValid());

    b.device->setConnection(b.connection.get());
    QCOMPARE(ready.count(), 3);
    // Destroyed elsewhere: the device lets go of it.
    b.connection.reset();
    QCOMPARE(b.device->connection(), nullptr);
    // The fourth change after open, detach and attach again: losing the object is announced like
    // setting a null connection.
    QCOMPARE(changed.count(), 4);
    QCOMPARE(ready.count(), 4);
    b.device->tare(); // nothing, and no crash
}

void tst_Sartorius::scriptWrapperAndJson()
{
    Balance b;
    QCOMPARE(b.device->scriptType(), QMetaType::fromType<zel::SSartoriusCubis>());
    OPEN_BALANCE(b, Transport::Tcp);
    zel::SSartoriusCubis wrapper(b.device.get());
    const QMetaObject &meta = zel::SSartoriusCubis::staticMetaObject;
    // indexOfMethod() gives -1 for an unknown signature, and invoking the resulting invalid method
    // returns false, so a renamed method fails here.
    for (const char *method : { "zero()", "tare()", "calibrate()", "beep()" })
        QVERIFY(meta.method(meta.indexOfMethod(method)).invokeOnGadget(&wrapper));
    // The order of the calls above is kept: V for zero, U for tare, Z for calibrate, Q for beep.
    QTRY_COMPARE(b.peer.received(), QByteArray("\x1bV\r\n\x1bU\r\n\x1bZ\r\n\x1bQ\r\n"));

    b.device->weight()->setName(QStringLiteral("mass"));
    zel::JsonContext writing(&b.fixture.factories);
    const QJsonObject json = writing.toJson(b.device.get()).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::SartoriusCubis"));
    QCOMPARE(json.value("connection").toObject().value("@type").toString(),
             QStringLiteral("zel::TcpConnection"));
    QCOMPARE(json.value("connection").toObject().value("port").toInt(), int(b.peer.port()));

    Balance copy;
    zel::JsonContext reading(&copy.fixture.factories);
    reading.fromJson(copy.device.get(), json);
    auto *tcp = qobject_cast<zel::TcpConnection *>(copy.device->connection());
    QVERIFY(tcp);
    // A connection built from JSON belongs to the device, unlike the one that open() hands over.
    QCOMPARE(tcp->parent(), copy.device.get());
    QCOMPARE(int(tcp->port()), int(b.peer.port()));
    QCOMPARE(copy.device->weight()->name(), QStringLiteral("mass"));

    // Something that is not a connection is never built into one.
    QJsonObject other = json;
    other.insert("connection", QJsonObject { { "@type", "zel::SartoriusCubis" } });
    Balance third;
    zel::JsonContext again(&third.fixture.factories);
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::JsonContext::constructFromJson Refused type "
                         "\"zel::SartoriusCubis\" where zel::Connection is expected");
    again.fromJson(third.device.get(), other);
    QCOMPARE(third.device->connection(), nullptr);
    // The refused object must not linger as a child of the device either.
    QCOMPARE(third.device->findChildren<SartoriusCubis *>().size(), 0);
    // A missing connection is written as an explicit null; the key is not left out.
    QCOMPARE(writing.toJson(third.device.get()).toObject().value("connection"),
             QJsonValue(QJsonValue::Null));

    // The wrapper outlives its device here and has to notice that, instead of keeping a dangling
    // pointer.
    b.device.reset();
    QCOMPARE(wrapper.device(), nullptr);
    wrapper.beep(); // nothing, and no crash
}

QTEST_GUILESS_MAIN(tst_Sartorius)
#include "tst_sartorius.moc"
