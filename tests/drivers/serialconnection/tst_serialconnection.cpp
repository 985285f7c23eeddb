/*
 * Tests SerialConnection on a pty pair: the connection opens one end, and where bytes are
 * exchanged a ScriptedPeer holds the other. Setters do not open the port themselves but leave it
 * to a later pass of the event loop, so the tests wait with QTRY macros for what should happen and
 * use settle() to show that nothing more does. Failed opens are retried by a timer, which the
 * tests on bad ports, a vanished pty and scarce descriptors rely on. Tests that need a pty are
 * skipped where none can be made.
 */
#include "ptypair/ptypair.h"
#include "scriptedpeer/scriptedpeer.h"
#include "zel/drivers/net/serialconnection.h"
#include "zel/platform/descriptors.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QJsonObject>
#include <QSerialPort>
#include <QtTest/QtTest>

#include <memory>

#include <sys/resource.h>

using zel::SerialConnection;

namespace {

// The port is not exposed by the class, so it is found as a child object. This lets the tests see
// the settings that really reached QSerialPort.
QSerialPort *portOf(SerialConnection &connection)
{
    return connection.findChild<QSerialPort *>();
}

// A fresh pty pair in m_pty for the test that says so; skips without socat.
#define START_PTY()                                                                                \
    do {                                                                                           \
        if (!ztest::PtyPair::available())                                                          \
            QSKIP(ztest::PtyPair::missingMessage());                                               \
        m_pty = std::make_unique<ztest::PtyPair>();                                                \
        QString ptyError;                                                                          \
        QVERIFY2(m_pty->start(&ptyError), qPrintable(ptyError));                                   \
    } while (false)

// Lets work that was put off to a later pass run. It does not wait, so a retry that is due in a
// second is not covered.
void settle(int passes = 5)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class tst_SerialConnection : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and data row, also after a failure. The connections are local
    // to the tests and therefore closed by then.
    void cleanup() { m_pty.reset(); }
    void defaultsAndJson();
    void jsonEnumValues_data();
    void jsonEnumValues();
    void opensPtyAndCarriesBytes();
    void changesOfOnePassReopenOnce();
    void sameValueChangesNothing();
    void badPortFailsAndRetries_data();
    void badPortFailsAndRetries();
    void vanishingPortComesBack();
    void oneAndHalfStopBitsFail();
    void waitsWhileDescriptorsRunShort();

private:
    // A member so that START_PTY() can fill it from any test and cleanup() can end it.
    std::unique_ptr<ztest::PtyPair> m_pty;
};

void tst_SerialConnection::defaultsAndJson()
{
    SerialConnection connection;
    QCOMPARE(connection.baudRate(), 9600);
    QCOMPARE(connection.port(), QString());
    QCOMPARE(connection.parity(), SerialConnection::NoParity);
    QCOMPARE(connection.stopBits(), SerialConnection::OneStop);
    QCOMPARE(connection.lastError(), QString());
    QVERIFY(!connection.connected());
    // Made without settings, it opens nothing.
    settle();
    QVERIFY(!portOf(connection)->isOpen());

    zel::ObjectFactoryRegistry factories;
    zel::JsonContext context(&factories);
    // No events are processed from here on, so this port is configured but never opened.
    connection.setPort(QStringLiteral("ttyUSB3"));
    connection.setBaudRate(19200);
    connection.setParity(SerialConnection::EvenParity);
    connection.setStopBits(SerialConnection::TwoStop);
    // The whole object is compared, so an extra or missing key fails too. Enumerations are written
    // as numbers: 2 for even parity and 2 for two stop bits.
    const QJsonObject json = context.toJson(&connection).toObject();
    QCOMPARE(json,
             (QJsonObject { { "@type", "zel::SerialConnection" },
                            { "port", "ttyUSB3" },
                            { "baudrate", 19200 },
                            { "parity", 2 },
                            { "stopbits", 2 } }));
    // Made without a parent, so the unique_ptr is the sole owner.
    std::unique_ptr<QObject> made(context.constructFromJson(QString(), json, nullptr));
    auto *copy = qobject_cast<SerialConnection *>(made.get());
    QVERIFY(copy);
    QCOMPARE(copy->port(), QStringLiteral("ttyUSB3"));
    QCOMPARE(copy->baudRate(), 19200);
    QCOMPARE(copy->parity(), SerialConnection::EvenParity);
    QCOMPARE(copy->stopBits(), SerialConnection::TwoStop);
}

void tst_SerialConnection::jsonEnumValues_data()
{
    QTest::addColumn<int>("stopbits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<SerialConnection::StopBits>("expectedStopBits");
    QTest::addColumn<SerialConnection::Parity>("expectedParity");
    // The numbers are not a plain count: 3 stands for one and a half stop bits, and parity 1 does
    // not exist in QSerialPort. Even parity is covered by defaultsAndJson().
    QTest::newRow("one, none") << 1 << 0 << SerialConnection::OneStop << SerialConnection::NoParity;
    QTest::newRow("two, odd") << 2 << 3 << SerialConnection::TwoStop << SerialConnection::OddParity;
    QTest::newRow("one and a half, space")
        << 3 << 4 << SerialConnection::OneAndHalfStop << SerialConnection::SpaceParity;
    QTest::newRow("mark") << 1 << 5 << SerialConnection::OneStop << SerialConnection::MarkParity;
}

void tst_SerialConnection::jsonEnumValues()
{
    QFETCH(int, stopbits);
    QFETCH(int, parity);
    QFETCH(SerialConnection::StopBits, expectedStopBits);
    QFETCH(SerialConnection::Parity, expectedParity);
    // Qt's own numbers, handed to the port unchanged.
    QCOMPARE(int(expectedStopBits), int(QSerialPort::StopBits(stopbits)));
    // Guards the numbers that stored settings use. Renumbering either enumeration would silently
    // give old settings another meaning.
    QCOMPARE(int(expectedParity), int(QSerialPort::Parity(parity)));

    SerialConnection connection;
    // Runs without a context, as plain values need none.
    connection.fromJson(QJsonObject { { "stopbits", stopbits }, { "parity", parity } }, nullptr);
    QCOMPARE(connection.stopBits(), expectedStopBits);
    QCOMPARE(connection.parity(), expectedParity);
    // The keys left out keep their values.
    QCOMPARE(connection.baudRate(), 9600);
    QCOMPARE(connection.port(), QString());
    const QJsonObject json = connection.toJson(nullptr).toObject();
    QCOMPARE(json.value("stopbits").toInt(), stopbits);
    QCOMPARE(json.value("parity").toInt(), parity);
}

void tst_SerialConnection::opensPtyAndCarriesBytes()
{
    START_PTY();
    ztest::ScriptedPeer peer;
    QVERIFY2(peer.openPort(m_pty->b()), qPrintable(peer.errors().join('\n')));
    peer.expect("ping\n", "pong\n");

    SerialConnection connection;
    // Set up before anything is sent, so that the answer cannot slip past.
    QSignalSpy received(&connection, &SerialConnection::recvData);
    connection.setPort(m_pty->a());
    QVERIFY(!connection.connected()); // opened on the next pass
    QTRY_VERIFY(connection.connected());
    QCOMPARE(connection.description(), m_pty->a());

    connection.sendData("ping\n");
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("pong\n"));
    QCOMPARE(peer.received(), QByteArray("ping\n"));
    // A successful open and transfer leaves no error text behind.
    QCOMPARE(connection.lastError(), QString());
}

void tst_SerialConnection::changesOfOnePassReopenOnce()
{
    START_PTY();
    SerialConnection connection;
    connection.setPort(m_pty->a());
    QTRY_VERIFY(connection.connected());

    // Created once the port is open, so the first opening is not counted.
    QSignalSpy connectedChanged(&connection, &SerialConnection::connectedChanged);
    // Changes four settings in one go. Reopening for each of them would give up to eight signals
    // instead of two.
    connection.fromJson(
        QJsonObject {
            { "port", m_pty->b() }, { "baudrate", 115200 }, { "parity", 3 }, { "stopbits", 2 } },
        nullptr);
    QVERIFY(connectedChanged.isEmpty()); // nothing before the next pass
    QTRY_COMPARE(connectedChanged.count(), 2);
    // Gives a surplus reopen the chance to show itself before the count is checked again.
    settle();
    QCOMPARE(connectedChanged.count(), 2); // one close, one open
    QVERIFY(connection.connected());
    const QSerialPort *port = portOf(connection);
    QCOMPARE(port->portName(), m_pty->b());
    // Read from the QSerialPort: the reopened port must use the new settings, not just store them.
    // Parity 3 arrives as odd and stop bits 2 as two.
    QCOMPARE(port->baudRate(), 115200);
    QCOMPARE(port->parity(), QSerialPort::OddParity);
    QCOMPARE(port->stopBits(), QSerialPort::TwoStop);
}

void tst_SerialConnection::sameValueChangesNothing()
{
    START_PTY();
    SerialConnection connection;
    connection.setPort(m_pty->a());
    QTRY_VERIFY(connection.connected());

    QSignalSpy portChanged(&connection, &SerialConnection::portChanged);
    QSignalSpy baudRateChanged(&connection, &SerialConnection::baudRateChanged);
    QSignalSpy parityChanged(&connection, &SerialConnection::parityChanged);
    QSignalSpy stopBitsChanged(&connection, &SerialConnection::stopBitsChanged);
    QSignalSpy connectedChanged(&connection, &SerialConnection::connectedChanged);
    connection.setPort(m_pty->a());
    connection.setBaudRate(9600);
    connection.setParity(SerialConnection::NoParity);
    connection.setStopBits(SerialConnection::OneStop);
    // The JSON path has to notice equal values just as the setters do.
    connection.fromJson(QJsonObject { { "port", m_pty->a() }, { "baudrate", 9600 } }, nullptr);
    // A reopen would happen in a later pass, so checking straight away would prove nothing.
    settle();
    QVERIFY(portChanged.isEmpty());
    QVERIFY(baudRateChanged.isEmpty());
    QVERIFY(parityChanged.isEmpty());
    QVERIFY(stopBitsChanged.isEmpty());
    QVERIFY(connectedChanged.isEmpty());
}

void tst_SerialConnection::badPortFailsAndRetries_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("missing path") << QStringLiteral("/nonexistent/zel-test-port");
    QTest::newRow("missing name") << QStringLiteral("zel-test-no-such-tty");
    QTest::newRow("empty") << QString();
}

void tst_SerialConnection::badPortFailsAndRetries()
{
    START_PTY();
    QFETCH(QString, port);
    SerialConnection connection;
    QSignalSpy lastErrorChanged(&connection, &SerialConnection::lastErrorChanged);
    QSignalSpy connectedChanged(&connection, &SerialConnection::connectedChanged);
    // For the empty row the port is empty already, and setting it to the same value would start
    // nothing. The detour over x makes it a change. Both calls fall in one pass, so x itself is
    // not tried and a single error is announced.
    connection.setPort(port.isEmpty() ? QStringLiteral("x") : port);
    connection.setPort(port);
    QTRY_COMPARE(lastErrorChanged.count(), 1);
    const QString firstError = connection.lastError();
    QVERIFY(!firstError.isEmpty());
    QVERIFY(!connection.connected());

    // It is tried again a second later (the same text is not announced again) ...
    QSerialPort *serialPort = portOf(connection);
    // A repeated error text raises no lastErrorChanged, so the retry has to be observed at the
    // port. The spy starts after the first failure and therefore counts later attempts only.
    QSignalSpy portErrors(serialPort, &QSerialPort::errorOccurred);
    QTRY_VERIFY_WITH_TIMEOUT(portErrors.count() >= 1, 10000);
    QCOMPARE(lastErrorChanged.count(), 1);
    QVERIFY(connectedChanged.isEmpty());

    // ... until a good port is set; the old error text stays.
    connection.setPort(m_pty->a());
    // The new port replaces the failing one without any reset of the connection.
    QTRY_VERIFY(connection.connected());
    QCOMPARE(connection.lastError(), firstError);
}

void tst_SerialConnection::vanishingPortComesBack()
{
    START_PTY();
    SerialConnection connection;
    connection.setPort(m_pty->a());
    QTRY_VERIFY(connection.connected());

    // Nobody calls the connection here; it has to find out from the error on the open port.
    m_pty->stop(); // the port disappears under the open connection
    QTRY_VERIFY(!connection.connected());
    QVERIFY(!connection.lastError().isEmpty());
    QVERIFY(!portOf(connection)->isOpen());

    QString error;
    // The connection still has the old path and is not told of the restart, so the pair has to
    // return under the same name.
    QVERIFY2(m_pty->start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(connection.connected(), 10000);

    // Opened only now, as the far end vanished together with the pair. The exchange shows that the
    // reopened port really carries data.
    ztest::ScriptedPeer peer;
    QVERIFY2(peer.openPort(m_pty->b()), qPrintable(peer.errors().join('\n')));
    peer.expect("again\n", "yes\n");
    QSignalSpy received(&connection, &SerialConnection::recvData);
    connection.sendData("again\n");
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("yes\n"));
}

void tst_SerialConnection::oneAndHalfStopBitsFail()
{
    START_PTY();
    // termios cannot send one and a half stop bits: the open fails and says why, rather than
    // sending one stop bit without a word.
    SerialConnection connection;
    connection.setStopBits(SerialConnection::OneAndHalfStop);
    connection.setPort(m_pty->a());
    QTRY_VERIFY(!connection.lastError().isEmpty());
    QCOMPARE(connection.lastError(),
             QStringLiteral("One and a half stop bits are not supported on this platform"));
    QVERIFY(!connection.connected());
    QVERIFY(!portOf(connection)->isOpen());

    // Retried like any other error: a supported setting gets through.
    connection.setStopBits(SerialConnection::TwoStop);
    // Changing the stop bits is enough, the port does not have to be set again.
    QTRY_VERIFY(connection.connected());
}

// With no descriptor free beyond the reserve the port is not opened (an open there can abort the
// event loop's set-up): the link says why, warns once however often it tries, and opens once the
// limit is raised.
void tst_SerialConnection::waitsWhileDescriptorsRunShort()
{
    START_PTY();
    struct rlimit original = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // A failing check returns early from the test. Without this guard the low limit would stay in
    // force for the rest of the process.
    auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &original); });
    struct rlimit low = original;
    // Taken after the pty was started, so that its descriptors are counted. The free ones are then
    // exactly the reserve and none beyond it, which is the tightest case. Just the soft limit is
    // lowered; the hard one stays, so the process may raise it again.
    low.rlim_cur = rlim_t(zel::Descriptors::openCount() + zel::Descriptors::Reserve);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);

    const QRegularExpression warning(
            QStringLiteral("^\\[%1\\] Not opening: too few free file descriptors \\(\\d+ of %2 "
                           "free, %3 kept in reserve\\)$")
                    .arg(QRegularExpression::escape(m_pty->a()))
                    .arg(low.rlim_cur)
                    .arg(zel::Descriptors::Reserve));
    // The two calls work together: the first matching warning is used up by ignoreMessage(), and a
    // second one would fail the test through failOnWarning().
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::failOnWarning(warning);

    SerialConnection connection;
    // The timer is a child of the connection. Its timeouts are the one visible sign of an attempt
    // here, because a repeated refusal neither warns nor touches the port.
    QTimer *reopen = connection.findChild<QTimer *>();
    QVERIFY(reopen);
    QSignalSpy attempts(reopen, &QTimer::timeout);
    connection.setPort(m_pty->a());
    QTRY_VERIFY(!connection.lastError().isEmpty());
    QVERIFY2(connection.lastError().startsWith(
                     QStringLiteral("Not opened: too few free file descriptors")),
             qPrintable(connection.lastError()));
    QVERIFY(!connection.connected());
    QVERIFY(!portOf(connection)->isOpen());

    // Tried again a second later, still short: no second warning.
    QTRY_VERIFY_WITH_TIMEOUT(attempts.count() >= 2, 10000);
    QVERIFY(!connection.connected());

    // Restored by hand so that the result can be checked, hence the guard is dismissed first. The
    // connection is not informed; its next retry finds enough descriptors.
    restore.dismiss();
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &original), 0);
    QTRY_VERIFY_WITH_TIMEOUT(connection.connected(), 10000);
}

QTEST_MAIN(tst_SerialConnection)
#include "tst_serialconnection.moc"
