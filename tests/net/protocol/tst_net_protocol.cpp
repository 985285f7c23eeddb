#include "../nettestsupport.h"

#include "nethost/nethost.h"

#include "zel/net/netconnection.h"
#include "zel/net/netjson.h"
#include "zel/net/netserver.h"
#include "zel/net/netserverconn.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/timebase.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <sys/ioctl.h>

using namespace zel;
using ztest::NetHost;
using ztest::RawPeer;

namespace {

// A serving instance with the fixture model and one raw peer connected to it.
struct Served
{
    Served()
    {
        host.buildFixture();
        // The stations of a test all connect from 127.0.0.1.
        host.net.setMaxConnectionsPerPeer(Net::DefaultMaxConnections);
        host.net.startServer();
    }
    bool connectPeer(RawPeer &peer)
    {
        const qsizetype before = host.net.server()->connections().size();
        if (!peer.connectTo(host.net.serverPort()))
            return false;
        return QTest::qWaitFor(
                [&] { return host.net.server()->connections().size() == before + 1; }, 5000);
    }
    NetServerConn *lastConnection() const { return host.net.server()->connections().last(); }
    int id(const QString &name)
    {
        QObject *object = host.parameter(name);
        if (!object)
            object = host.program(name);
        return host.registry.objectToId(object);
    }
    // "$Flow" and the like become the object's id.
    QByteArray expand(QByteArray text)
    {
        static const QRegularExpression placeholder(QStringLiteral("\\$([A-Za-z]+)"));
        QString result = QString::fromUtf8(text);
        QRegularExpressionMatch match;
        while ((match = placeholder.match(result)).hasMatch())
            result.replace(match.capturedStart(), match.capturedLength(),
                           QString::number(id(match.captured(1))));
        return result.toUtf8();
    }
    QList<int> idsOf(const QJsonArray &states)
    {
        QList<int> ids;
        for (const QJsonValue &state : states)
            ids.append(state.toObject().value("@id").toInt());
        return ids;
    }

    NetHost host;
};

// Objects of many types, mirrored or not, whose mirrored part lies at a distance of its own
// from the QObject in each.
template<int N>
struct Padding
{
    char bytes[8 * N + 1] = {};
};

template<int N>
class PlainOfSize : public QObject, public Padding<N>
{
};

template<int N>
class ReceiverOfSize : public QObject, public Padding<N>, public NetMsgReceiver
{
public:
    QString receiveMessage(Net *, NetConnection *, const QJsonObject &) override { return {}; }
    void *qt_metacast(const char *name) override
    {
        if (name && !std::strcmp(name, ZelNetMsgReceiver_iid))
            return static_cast<NetMsgReceiver *>(this);
        return QObject::qt_metacast(name);
    }
};

template<int... N>
void addObjectsOfSizes(std::vector<std::unique_ptr<QObject>> &objects,
                       std::integer_sequence<int, N...>)
{
    (objects.push_back(std::make_unique<ReceiverOfSize<N>>()), ...);
    (objects.push_back(std::make_unique<PlainOfSize<N>>()), ...);
}

} // namespace

class tst_NetProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { ztest_setTime(1000.0); }
    void cleanup() { TimeBase::resetTestClock(); }

    void commandNames();
    void statePiecesAcrossTheirRoom();
    void receiverOfEachType();
    void replies_data();
    void replies();
    void framing();
    void objectCommands();
    void pushesFromClientsIgnored_data();
    void pushesFromClientsIgnored();
    void subscribeSendsStatesAtOnce();
    void changeSetsCoalescePerTurn();
    void changeSetOrderFollowsErase();
    void scheduledTurnStillSends();
    void changeSetsGoOutWithTheNextPass_data();
    void changeSetsGoOutWithTheNextPass();
    void changeSetsKeepTheirPlaceAmongPostedCalls();
    void changeSetBytesSharedByConnections_data();
    void changeSetBytesSharedByConnections();
    void longChangeSetLines_data();
    void longChangeSetLines();
    void largeChangeSetWithOneSlowPeer();
    void linesKeepOrderPastKernelBuffer();
    void pollRemovesFromChangeSet();
    void alikeConnectionsPartMidTurn_data();
    void alikeConnectionsPartMidTurn();
    void lateSubscriberGetsNoEarlierChanges();
    void lateSubscriberSharesOnceNothingIsDue_data();
    void lateSubscriberSharesOnceNothingIsDue();
    void unsubscribe();
    void nonFiniteValuesTravelAsNull();
    void flatModel();
    void sendReachesEveryClient();
    void clientInvokables();
    void plantCommandsOfAClient();
    void stationLoginsAndTheCommandCheck();
    void plantCommandUnknownToAnOlderServer();
    void malformedLines_data();
    void malformedLines();

private:
    static void ztest_setTime(double seconds)
    {
        TimeBase::setTestClock([seconds] { return seconds; });
    }
};

void tst_NetProtocol::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("ZEL"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    qRegisterMetaType<ProgramResult>();
    // Every server of these cases takes a free port, never the instance port.
    Net::setTestServerPort(0);
}

void tst_NetProtocol::commandNames()
{
    const QStringList names {"",          "identify", "model_req", "model_update",
                             "subscribe", "unsubscribe", "update", "poll",
                             "model_flat_req", "model_flat_update", "abort", "idle",
                             "command_taken", "ping", "login", "login_result", "logout",
                             "logged_out", "rights", "refused"};
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(commandName(NetCommand(i)), names.at(i));
        QCOMPARE(commandFromName(names.at(i)), NetCommand(i));
    }
    QCOMPARE(commandName(NetCommand(names.size())), QString());
    QCOMPARE(commandFromName(u"Update"), NetCommand::Invalid);
    QCOMPARE(commandFromName(u"frobnicate"), NetCommand::Invalid);
}

// A state's parts are gathered in a short buffer of the writer's own: numbers of the longest
// forms land on every position up to its end and past it, and come out as QJsonDocument writes
// them, between the parts around them.
void tst_NetProtocol::statePiecesAcrossTheirRoom()
{
    const double numbers[] = {-std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::denorm_min(),
                              -2.2250738585072014e-308,
                              -0.00012345678901234567,
                              -123456.78901234567,
                              -9007199254740992.0,
                              -1.7968873107179399e19,
                              std::numeric_limits<double>::quiet_NaN(),
                              0.1};
    for (const double number : numbers) {
        QByteArray form = QJsonDocument(QJsonArray {number}).toJson(QJsonDocument::Compact);
        form = form.mid(1, form.size() - 2);
        for (int lead = 0; lead <= 200; ++lead) {
            const QByteArray head(lead, 'x');
            QByteArray out("line:");
            {
                JsonPieces pieces(out);
                pieces.text(head);
                pieces.number(number);
                pieces.text(",");
                pieces.integer(-1234567890123456789);
                pieces.number(number);
            }
            QCOMPARE(out, "line:" + head + form + ",-1234567890123456789" + form);
        }
    }
}

// The Net's cast to the mirrored part gives what qobject_cast gives, for more types than it
// keeps, met in changing orders and again.
void tst_NetProtocol::receiverOfEachType()
{
    Served served;
    std::vector<std::unique_ptr<QObject>> owned;
    addObjectsOfSizes(owned, std::make_integer_sequence<int, 24>());
    owned.push_back(std::make_unique<QObject>());
    owned.push_back(std::make_unique<QTimer>());
    std::vector<QObject *> objects;
    for (const auto &object : owned)
        objects.push_back(object.get());
    objects.push_back(served.host.parameter("Flow"));
    objects.push_back(served.host.parameter("Valve"));
    objects.push_back(served.host.program("Dosing"));
    objects.push_back(served.host.net.server());
    Net &net = served.host.net;
    QCOMPARE(net.receiverOf(nullptr), nullptr);
    for (int round = 0; round < 4; ++round) {
        for (size_t i = 0; i < objects.size(); ++i) {
            // Forwards, backwards, then every object twice in a row and alternating with a
            // parameter.
            QObject *object = objects.at(round == 1 ? objects.size() - 1 - i : i);
            const int times = round == 2 ? 2 : 1;
            for (int k = 0; k < times; ++k) {
                QVERIFY(object);
                QCOMPARE(net.receiverOf(object), qobject_cast<NetMsgReceiver *>(object));
            }
            if (round == 3) {
                QObject *flow = served.host.parameter("Flow");
                QCOMPARE(net.receiverOf(flow), qobject_cast<NetMsgReceiver *>(flow));
            }
        }
    }
    QVERIFY(net.receiverOf(served.host.parameter("Flow")) != nullptr);
    QVERIFY(net.receiverOf(served.host.program("Dosing")) != nullptr);
    QCOMPARE(net.receiverOf(objects.back()), nullptr);
}

void tst_NetProtocol::replies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected"); // the replies before the identify sentinel
    QTest::addColumn<QString>("warning");

    // Replies are compared as JSON arrays of messages; an empty array means no reply.
    QTest::newRow("poll-all") << QByteArray(R"({"@c":"poll"})")
                              << QByteArray(R"([{"@c":"update","data":[
                                     {"@id":$Flow,"t":1000,"v":1.5},
                                     {"@id":$Level,"t":1000,"v":20},
                                     {"@id":$Valve,"t":1000,"v":"closed"},
                                     {"@id":$Mode,"t":1000,"v":[1,2]},
                                     {"@id":$Dosing,"running":false,"paused":false}]}])")
                              << QString();
    QTest::newRow("poll-ids") << QByteArray(R"({"@c":"poll","ids":[$Level,9999,"7",1.5,0,$Flow]})")
                              << QByteArray(R"([{"@c":"update","data":[
                                     {"@id":$Level,"t":1000,"v":20},
                                     {"@id":$Flow,"t":1000,"v":1.5}]}])")
                              << QString();
    QTest::newRow("poll-ids-not-array") << QByteArray(R"({"@c":"poll","ids":{"a":1}})")
                                        << QByteArray(R"([{"@c":"update","data":[]}])")
                                        << QString();
    QTest::newRow("subscribe-ids-not-array") << QByteArray(R"({"@c":"subscribe","ids":7})")
                                             << QByteArray(R"([{"@c":"update","data":[]}])")
                                             << QString();
    QTest::newRow("subscribe-unknown-ids") << QByteArray(R"({"@c":"subscribe","ids":[9999,-1]})")
                                           << QByteArray(R"([{"@c":"update","data":[]}])")
                                           << QString();
    QTest::newRow("unsubscribe-no-reply") << QByteArray(R"({"@c":"unsubscribe","ids":[1]})")
                                          << QByteArray("[]") << QString();
    QTest::newRow("unsubscribe-ids-not-array") << QByteArray(R"({"@c":"unsubscribe","ids":"x"})")
                                               << QByteArray("[]") << QString();
    QTest::newRow("unknown-command") << QByteArray(R"({"@c":"frobnicate"})") << QByteArray("[]")
                                     << QString("[net] received invalid command: frobnicate");
    QTest::newRow("wrong-case") << QByteArray(R"({"@c":"Poll"})") << QByteArray("[]")
                                << QString("[net] received invalid command: Poll");
    QTest::newRow("missing-command") << QByteArray(R"({"data":[]})") << QByteArray("[]")
                                     << QString("[net] received invalid command: ");
    QTest::newRow("number-command") << QByteArray(R"({"@c":5})") << QByteArray("[]")
                                    << QString("[net] received invalid command: 5");
    QTest::newRow("array-is-empty-object") << QByteArray(R"([{"@c":"poll"}])") << QByteArray("[]")
                                           << QString("[net] received invalid command: ");
    QTest::newRow("scalar") << QByteArray("42") << QByteArray("[]")
                            << QString("[net] recv json error: illegal value");
    QTest::newRow("not-json") << QByteArray(R"({"@c":"poll")") << QByteArray("[]")
                              << QString("[net] recv json error: unterminated string");
    QTest::newRow("garbage") << QByteArray("\x01\x02garbage") << QByteArray("[]")
                             << QString("[net] recv json error: illegal value");
    QTest::newRow("empty-line") << QByteArray("") << QByteArray("[]")
                                << QString("[net] recv json error: illegal value");
    // An id that is no integral number names nothing: the message counts as a protocol command.
    QTest::newRow("string-id") << QByteArray(R"({"@id":"$Flow","@c":"assignValue","v":9})")
                               << QByteArray("[]")
                               << QString("[net] received invalid command: assignValue");
    QTest::newRow("float-id") << QByteArray(R"({"@id":1.5,"@c":"assignValue","v":9})")
                              << QByteArray("[]")
                              << QString("[net] received invalid command: assignValue");
    QTest::newRow("unknown-id") << QByteArray(R"({"@id":9999,"@c":"assignValue","v":9})")
                                << QByteArray("[]") << QString();
    // The reply to identify carries no "@c": reaching an instance, it is an invalid command.
    QTest::newRow("identify-reply") << QByteArray(R"({"protocol_version":1})") << QByteArray("[]")
                                    << QString("[net] received invalid command: ");
}

void tst_NetProtocol::replies()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    QFETCH(QString, warning);

    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    peer.write(served.expand(request) + '\n');

    const QList<QJsonObject> replies = peer.repliesUntilIdentify();
    QJsonArray actual;
    for (const QJsonObject &reply : replies)
        actual.append(reply);
    QCOMPARE(actual, QJsonDocument::fromJson(served.expand(expected)).array());
    // Nothing that arrived changed a value.
    QCOMPARE(served.host.parameter("Flow")->value(), QVariant(1.5));
}

void tst_NetProtocol::framing()
{
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));

    // Two messages in one write are answered in order; the identify reply has no "@c" and
    // carries the program's version and name.
    peer.write(R"({"@c":"identify"})" "\n" R"({"@c":"poll","ids":[)"
               + QByteArray::number(served.id("Valve")) + "]}\n");
    QCOMPARE(peer.next(), ztest::parse(R"({"protocol_version":1,"server_version":"1.2.3",
                                          "server_name":"ZEL"})"));
    QCOMPARE(peer.next().value("data").toArray().size(), 1);

    // A message in pieces is handled once, when its line feed arrives.
    QSignalSpy requests(&served.host.net, &Net::modelRequest);
    peer.write(R"({"@c":)");
    peer.write(R"("model_)");
    QTest::qWait(0);
    QCOMPARE(requests.count(), 0);
    peer.write("req\"}\n");
    QTRY_COMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(1).value<QJsonObject>(), ztest::parse(R"({"@c":"model_req"})"));
    QCOMPARE(requests.at(0).at(0).value<NetConnection *>(), served.lastConnection());
    // The handler answered with the model; it carries each object's id.
    const QJsonObject update = peer.next();
    QCOMPARE(update.value("@c"), QJsonValue("model_update"));
    const QJsonArray parameters = update.value("data")["parameters"].toArray();
    QCOMPARE(parameters.size(), 4);
    QCOMPARE(parameters.at(0)["@id"].toInt(), served.id("Flow"));
    QCOMPARE(parameters.at(0)["@type"], QJsonValue("zel::Parameter"));
}

void tst_NetProtocol::objectCommands()
{
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    Program *dosing = served.host.program("Dosing");
    QSignalSpy stopped(dosing, &Program::stopped);

    // Routed by "@id" whatever the "@c", even a protocol command's name.
    peer.write(served.expand(R"({"@id":$Flow,"@c":"assignValue","v":4.25,"t":900})") + '\n');
    peer.write(served.expand(R"({"@id":$Dosing,"@c":"start","arguments":[1,"a"]})") + '\n');
    peer.write(served.expand(R"({"@id":$Level,"@c":"update","data":[{"@id":$Level,"v":0}]})")
               + '\n');
    peer.write(served.expand(R"({"@id":$Dosing,"@c":"poll"})") + '\n');
    QCOMPARE(peer.repliesUntilIdentify(), QList<QJsonObject>());
    QCOMPARE(served.host.parameter("Flow")->value(), QVariant(4.25));
    QCOMPARE(served.host.parameter("Level")->value(), QVariant(20.0));
    QVERIFY(dosing->running());
    // The arguments reach the program by position.
    QTRY_COMPARE(served.host.programs.lastMessage(), QString("1/a"));

    // A client's clock cannot push a value's time into the future, nor set unknown flags.
    peer.write(served.expand(R"({"@id":$Valve,"@c":"assignValue","v":"open","t":1e12,
                                 "f":1048595})").replace('\n', ' ') + '\n');
    peer.repliesUntilIdentify();
    QCOMPARE(served.host.parameter("Valve")->value(), QVariant("open"));
    QCOMPARE(served.host.parameter("Valve")->valueUpdateTime(), 1000.0);

    peer.write(served.expand(R"({"@id":$Dosing,"@c":"pause"})") + '\n');
    peer.repliesUntilIdentify();
    QVERIFY(dosing->paused());
    peer.write(served.expand(R"({"@id":$Dosing,"@c":"unpause"})") + '\n');
    peer.write(served.expand(R"({"@id":$Dosing,"@c":"skip"})") + '\n');
    peer.repliesUntilIdentify();
    QVERIFY(!dosing->paused());
    QTRY_COMPARE(served.host.programs.lastMessage(), QString("skipped"));
    peer.write(served.expand(R"({"@id":$Dosing,"@c":"stop","reason":"done"})") + '\n');
    peer.repliesUntilIdentify();
    QVERIFY(!dosing->running());
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception, QString("done"));
}

void tst_NetProtocol::pushesFromClientsIgnored_data()
{
    QTest::addColumn<QByteArray>("push");
    QTest::addColumn<QString>("command");

    QTest::newRow("update") << QByteArray(R"({"@c":"update","data":[{"@id":$Flow,"v":99}]})")
                            << "update";
    QTest::newRow("model_update")
            << QByteArray(R"({"@c":"model_update","data":{"parameters":[]}})") << "model_update";
    QTest::newRow("model_flat_update") << QByteArray(R"({"@c":"model_flat_update","data":[]})")
                                       << "model_flat_update";
}

void tst_NetProtocol::pushesFromClientsIgnored()
{
    QFETCH(QByteArray, push);
    QFETCH(QString, command);

    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    QSignalSpy updates(&served.host.net, &Net::modelUpdate);
    const QString peerText = served.lastConnection()->peerText();
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QString("[net] ignored %1 from client %2").arg(command, peerText)));
    peer.write(served.expand(push) + '\n');
    QCOMPARE(peer.repliesUntilIdentify(), QList<QJsonObject>());
    QCOMPARE(updates.count(), 0);
    QCOMPARE(served.host.parameter("Flow")->value(), QVariant(1.5));
    QCOMPARE(served.host.parameters().size(), 4);

    // The same state pushed through a client connection's dispatcher does apply: the rule is
    // the serving end's.
    QJsonObject state = ztest::parse(served.expand(R"({"@c":"update","data":[{"v":5},
                                     {"@id":9999,"v":6},{"@id":$Flow,"t":1100,"v":7}]})"));
    served.lastConnection()->NetConnection::recv(state);
    QCOMPARE(served.host.parameter("Flow")->value(), QVariant(7.0));
    QCOMPARE(served.host.parameter("Flow")->valueUpdateTime(), 1100.0);
}

void tst_NetProtocol::subscribeSendsStatesAtOnce()
{
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    peer.send({{"@c", "subscribe"}});
    const QJsonObject first = peer.next();
    QCOMPARE(first.value("@c"), QJsonValue("update"));
    const QList<int> all {served.id("Flow"), served.id("Level"), served.id("Valve"),
                          served.id("Mode"), served.id("Dosing")};
    QCOMPARE(served.idsOf(first.value("data").toArray()), all);

    // Subscribing again keeps one entry per id.
    peer.write(served.expand(R"({"@c":"subscribe","ids":[$Flow,$Flow]})") + '\n');
    QCOMPARE(served.idsOf(peer.next().value("data").toArray()), QList<int> {served.id("Flow")});
    NetServerConn *connection = served.lastConnection();
    QCOMPARE(int(connection->subscribedIds().size()), 5);
    QVERIFY(connection->changedIds().empty());
    QCOMPARE(peer.repliesUntilIdentify(), QList<QJsonObject>());
}

void tst_NetProtocol::changeSetsCoalescePerTurn()
{
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    peer.send({{"@c", "subscribe"}});
    peer.next();

    // One event-loop turn: Level, then Flow three times, then Level again.
    Parameter *flow = served.host.parameter("Flow");
    Parameter *level = served.host.parameter("Level");
    level->assignValue(21.0);
    flow->assignValue(2.0);
    flow->assignValue(3.0);
    flow->assignValue(4.0);
    level->assignValue(22.0);
    const QJsonObject update = peer.next();
    QCOMPARE(update, ztest::parse(served.expand(R"({"@c":"update","data":[
                         {"@id":$Level,"t":1000,"v":22},{"@id":$Flow,"t":1000,"v":4}]})")));
    // Exactly one message for that turn.
    QCOMPARE(peer.repliesUntilIdentify(), QList<QJsonObject>());

    // Only the Server role records changes.
    served.host.net.setRole(Net::Standalone);
    flow->assignValue(5.0);
    QVERIFY(served.lastConnection()->changedIds().empty());
    QCOMPARE(peer.repliesUntilIdentify(), QList<QJsonObject>());
}

void tst_NetProtocol::changeSetOrderFollowsErase()
{
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    peer.send({{"@c", "subscribe"}});
    peer.next();

    for (const char *name : {"Flow", "Level", "Valve", "Mode"})
        served.host.parameter(name)->assignValue(7.0);
    // Dropping Level from the due set moves the last due id (Mode) into its place.
    served.lastConnection()->recv(
            ztest::parse(served.expand(R"({"@c":"unsubscribe","ids":[$Level]})")));
    QCOMPARE(served.idsOf(peer.next().value("data").toArray()),
             QList<int>({served.id("Flow"), served.id("Mode"), served.id("Valve")}));
}

void tst_NetProtocol::scheduledTurnStillSends()
{
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    peer.write(served.expand(R"({"@c":"subscribe","ids":[$Flow]})") + '\n');
    peer.next();

    // A change schedules the turn's set; a subscribe in the same turn sends everything due at
    // once, and the scheduled set still goes, empty.
    served.host.parameter("Flow")->assignValue(8.0);
    served.lastConnection()->recv(
            ztest::parse(served.expand(R"({"@c":"subscribe","ids":[$Valve]})")));
    QCOMPARE(peer.next(), ztest::parse(served.expand(R"({"@c":"update","data":[
                              {"@id":$Flow,"t":1000,"v":8},{"@id":$Valve,"t":1000,"v":"closed"}]})")));
    QCOMPARE(peer.next(), ztest::parse(R"({"@c":"update","data":[]})"));
    QCOMPARE(peer.repliesUntilIdentify(), QList<QJsonObject>());
}

void tst_NetProtocol::changeSetsGoOutWithTheNextPass_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("quiet") << false;
    QTest::newRow("another peer sends each turn") << true;
}

// A change's set reaches the kernel within the pass after it, and every turn's set keeps going
// out inside a running event loop, also while another peer gives the server something to read
// in the same passes.
void tst_NetProtocol::changeSetsGoOutWithTheNextPass()
{
    QFETCH(bool, busy);
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    NetServerConn *connection = served.lastConnection();
    peer.write(served.expand(R"({"@c":"subscribe","ids":[$Flow]})") + '\n');
    peer.next();
    Parameter *flow = served.host.parameter("Flow");
    const auto valueOf = [](const QJsonObject &update) {
        return update.value("data").toArray().at(0).toObject().value("v").toDouble();
    };

    // One pass, and nothing left in the socket's buffer: the peer's blocking read finds the set
    // without the server's loop running again.
    flow->assignValue(11.0);
    QCoreApplication::processEvents();
    QCOMPARE(connection->socket()->bytesToWrite(), 0);
    QVERIFY(peer.socket.waitForReadyRead(5000));
    QCOMPARE(peer.pending(), 1);
    QCOMPARE(valueOf(peer.next()), 11.0);

    // Another peer whose line, drawing no reply, is waiting to be read in every pass that
    // sends a set.
    RawPeer other;
    if (busy)
        QVERIFY(served.connectPeer(other));

    // Each set that arrives makes the next change; the loop ends after 50, or at the bound.
    constexpr int Turns = 50;
    QList<double> values;
    QEventLoop loop;
    connect(&peer, &RawPeer::lineReceived, &loop, [&] {
        values.append(valueOf(peer.next()));
        if (values.size() == Turns) {
            loop.quit();
            return;
        }
        if (busy)
            other.write("{\"@c\":\"unsubscribe\"}\n");
        flow->assignValue(double(100 + values.size()));
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    flow->assignValue(100.0);
    loop.exec();
    QCOMPARE(values.size(), Turns);
    for (int i = 0; i < Turns; ++i)
        QCOMPARE(values.at(i), double(100 + i));
}

// A turn's set goes out where a queued call made at its first change runs among the posted
// events: a call queued before the change finds nothing at the peer, the calls queued after it
// find the set there, and a change made by one of them falls due behind the calls already
// queued (the change of the last of them joins it).
void tst_NetProtocol::changeSetsKeepTheirPlaceAmongPostedCalls()
{
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    peer.write(served.expand(R"({"@c":"subscribe","ids":[$Flow]})") + '\n');
    peer.next();
    Parameter *flow = served.host.parameter("Flow");
    // What the kernel holds for the peer: the server hands a set over within its own pass, and
    // the peer reads only when its socket's turn comes.
    const int fd = int(peer.socket.socketDescriptor());
    const auto waiting = [fd] {
        int bytes = -1;
        ::ioctl(fd, FIONREAD, &bytes);
        return bytes;
    };
    QCOMPARE(waiting(), 0);

    QObject calls;
    QList<int> seen;
    QMetaObject::invokeMethod(&calls, [&] { seen.append(waiting()); }, Qt::QueuedConnection);
    flow->assignValue(11.0);
    QMetaObject::invokeMethod(
            &calls,
            [&] {
                seen.append(waiting());
                flow->assignValue(12.0);
            },
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(
            &calls,
            [&] {
                seen.append(waiting());
                flow->assignValue(13.0);
            },
            Qt::QueuedConnection);
    QTRY_COMPARE(peer.lines.size(), 3);
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(0), 0);
    QVERIFY(seen.at(1) > 0);
    QCOMPARE(seen.at(2), seen.at(1));
    for (const double value : {11.0, 13.0}) {
        const QJsonArray data = peer.next().value("data").toArray();
        QCOMPARE(data.size(), 1);
        QCOMPARE(data.at(0).toObject().value("v").toDouble(), value);
    }
    QCoreApplication::processEvents();
    QCOMPARE(peer.pending(), 0);
}

void tst_NetProtocol::changeSetBytesSharedByConnections_data()
{
    QTest::addColumn<int>("peers");
    // The peer that subscribes to a subset; the others take everything, and those subscribed
    // alike around it share one set of states.
    QTest::addColumn<int>("partialPeer");
    QTest::newRow("two clients") << 2 << 1;
    QTest::newRow("ten clients") << 10 << 9;
    QTest::newRow("ten clients, subset first") << 10 << 0;
    QTest::newRow("ten clients, subset between") << 10 << 4;
}

// Each object of a turn is encoded once; every connection subscribed to it gets the same bytes,
// in its own order and framed exactly as a QJsonDocument of the whole "update" would be.
void tst_NetProtocol::changeSetBytesSharedByConnections()
{
    QFETCH(int, peers);
    QFETCH(int, partialPeer);
    Served served;
    std::vector<std::unique_ptr<RawPeer>> all;
    for (int i = 0; i < peers; ++i) {
        all.push_back(std::make_unique<RawPeer>());
        QVERIFY(served.connectPeer(*all.back()));
        // One peer subscribes to Level and Valve only.
        if (i == partialPeer)
            all.back()->write(served.expand(R"({"@c":"subscribe","ids":[$Valve,$Level]})") + '\n');
        else
            all.back()->send({{"@c", "subscribe"}});
        all.back()->next();
    }

    // One turn: the connection (not the encoding) decides the order of its states.
    served.host.parameter("Level")->assignValue(23.5);
    served.host.parameter("Mode")->assignValue(QVariantList {3.0, qQNaN()});
    served.host.parameter("Valve")->assignValue(QStringLiteral("open \"half\""));
    served.host.parameter("Flow")->assignValue(0.1);

    const QByteArray full = served.expand(R"({"@c":"update","data":[)"
                                          R"({"@id":$Level,"t":1000,"v":23.5},)"
                                          R"({"@id":$Mode,"t":1000,"v":[3,null]},)"
                                          R"({"@id":$Valve,"t":1000,"v":"open \"half\""},)"
                                          R"({"@id":$Flow,"t":1000,"v":0.1}]})");
    const QByteArray partial = served.expand(R"({"@c":"update","data":[)"
                                             R"({"@id":$Level,"t":1000,"v":23.5},)"
                                             R"({"@id":$Valve,"t":1000,"v":"open \"half\""}]})");
    for (int i = 0; i < peers; ++i) {
        const QByteArray line = all[size_t(i)]->nextRaw();
        QCOMPARE(line, i == partialPeer ? partial : full);
        // The bytes a QJsonDocument of the parsed message writes: nothing but the framing
        // changed.
        QCOMPARE(QJsonDocument(ztest::parse(line)).toJson(QJsonDocument::Compact), line);
    }
    for (const auto &peer : all)
        QCOMPARE(peer->repliesUntilIdentify(), QList<QJsonObject>());

    // Written at once: nothing waits in a socket buffer for a later pass.
    served.host.parameter("Flow")->assignValue(0.2);
    QCoreApplication::processEvents();
    for (NetServerConn *connection : served.host.net.server()->connections())
        QCOMPARE(connection->socket()->bytesToWrite(), qint64(0));
}

void tst_NetProtocol::longChangeSetLines_data()
{
    QTest::addColumn<int>("alike");
    QTest::addColumn<bool>("withSubset");
    // One set a turn builds its line straight; with a second set (a peer subscribed to a
    // subset) the states are kept whole for the other set.
    QTest::newRow("one peer") << 1 << false;
    QTest::newRow("three peers alike") << 3 << false;
    QTest::newRow("one peer and a subset") << 1 << true;
    QTest::newRow("three peers alike and a subset") << 3 << true;
}

// Lines of many states of every kind and length, own road and general road mixed, come out
// as a QJsonDocument of the whole "update" writes them, turn after turn, whatever place each
// state takes in the line.
void tst_NetProtocol::longChangeSetLines()
{
    QFETCH(int, alike);
    QFETCH(bool, withSubset);
    Served served;
    std::vector<std::unique_ptr<Parameter>> parameters;
    for (int i = 0; i < 60; ++i) {
        parameters.push_back(std::make_unique<Parameter>(&served.host.context));
        parameters.back()->setName(QStringLiteral("Long%1").arg(i));
        served.host.registry.objectToId(parameters.back().get());
    }
    auto idOf = [&](Parameter *parameter) { return served.host.registry.objectToId(parameter); };
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < alike; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        QVERIFY(served.connectPeer(*peers.back()));
        peers.back()->send({{"@c", "subscribe"}});
        peers.back()->next();
    }
    // Every third parameter.
    QList<int> subset;
    for (size_t i = 0; i < parameters.size(); i += 3)
        subset.append(idOf(parameters[i].get()));
    if (withSubset) {
        peers.push_back(std::make_unique<RawPeer>());
        QVERIFY(served.connectPeer(*peers.back()));
        QJsonArray ids;
        for (int id : std::as_const(subset))
            ids.append(id);
        peers.back()->send({{"@c", "subscribe"}, {"ids", ids}});
        peers.back()->next();
    }

    const double numbers[] = {0.1, -1.7968873107179399e19, -2.2250738585072014e-308,
                              1766150000.123, -123456.78901234567, 9007199254740993.0, 42};
    for (int turn = 0; turn < 3; ++turn) {
        // Changed in an order of the turn's own: the marks decide the line's order.
        std::vector<Parameter *> order;
        for (size_t i = 0; i < parameters.size(); ++i)
            order.push_back(parameters[(i * 7 + size_t(turn) * 13) % parameters.size()].get());
        QJsonArray all;
        QJsonArray part;
        for (size_t i = 0; i < order.size(); ++i) {
            const int k = int(i) + turn;
            QVariant value;
            switch (k % 6) {
            case 0: // Up to 170 bytes: past the writer's room.
                value = QString(QStringLiteral("ab\"c").repeated((k * 7) % 35));
                break;
            case 1:
                value = numbers[size_t(k) % std::size(numbers)];
                break;
            case 2:
                value = k % 4 == 0;
                break;
            case 3:
                break;
            case 4:
                value = QVariantList {k, 0.1, QStringLiteral("x")};
                break;
            default:
                value = qint64(k) * 1000000007;
                break;
            }
            // Later each turn: every parameter changes.
            order[i]->setValueInternal(value, 1766150000.0 + 100.0 * turn + k / 7.0);
            QJsonObject state = order[i]->stateMessage();
            const int id = idOf(order[i]);
            state.insert("@id", id);
            all.append(state);
            if (subset.contains(id))
                part.append(state);
        }
        QCoreApplication::processEvents();
        auto lineOf = [](const QJsonArray &states) {
            return QJsonDocument(QJsonObject {{"@c", "update"}, {"data", states}})
                    .toJson(QJsonDocument::Compact);
        };
        for (size_t i = 0; i < peers.size(); ++i) {
            const bool partial = withSubset && i + 1 == peers.size();
            QCOMPARE(peers[i]->nextRaw(), lineOf(partial ? part : all));
        }
    }
    for (const auto &peer : peers)
        QCOMPARE(peer->repliesUntilIdentify(), QList<QJsonObject>());
}

// 30,000 changed objects a turn to a fast and a stalled peer: the stalled one falls behind and
// its sets wait (nothing piles up for it), the fast one gets every set whole.
void tst_NetProtocol::largeChangeSetWithOneSlowPeer()
{
    Served served;
    std::vector<std::unique_ptr<Parameter>> many;
    for (int i = 0; i < 30000; ++i) {
        many.push_back(std::make_unique<Parameter>(nullptr, &served.host.context));
        many.back()->setName(QStringLiteral("P%1").arg(i));
        many.back()->assignValue(0.0);
        served.host.registry.objectToId(many.back().get());
    }
    RawPeer fast;
    QVERIFY(served.connectPeer(fast));
    fast.send({{"@c", "subscribe"}});
    QVERIFY(fast.next().value("data").toArray().size() > 30000);

    QTcpSocket stalled;
    stalled.setReadBufferSize(1);
    stalled.connectToHost(QHostAddress::LocalHost, served.host.net.serverPort());
    QVERIFY(stalled.waitForConnected(5000));
    QTRY_COMPARE(served.host.net.server()->connections().size(), 2);
    NetServerConn *slow = served.lastConnection();
    slow->recv({{"@c", "subscribe"}});
    QCOMPARE(served.host.net.server()->connections().size(), 2);

    // Each turn's set is most of a megabyte; the bound holds one. Once the kernel's buffers
    // for the stalled peer are full, its sets wait instead of passing the bound.
    served.host.net.setMaxUnsentBytes(1024 * 1024);
    QTest::failOnWarning(QRegularExpression("does not read"));
    for (int turn = 1; turn <= 30; ++turn) {
        for (const auto &parameter : many)
            parameter->assignValue(double(turn));
        const QJsonArray states = fast.next().value("data").toArray();
        QCOMPARE(states.size(), 30000);
        QCOMPARE(states.last().toObject().value("v"), QJsonValue(turn));
        QVERIFY(slow->socket()->bytesToWrite() <= 1024 * 1024);
    }
    QVERIFY(slow->isBehind());
    QCOMPARE(served.host.net.server()->connections().size(), 2);
}

// A peer that stops reading for a while gets whole lines in order: the first lines go straight
// to the kernel, what the kernel does not take waits in the socket's buffer behind them, and the
// sets of the turns after that wait as due ids; once the peer reads again the last one carries
// the value of the last turn.
void tst_NetProtocol::linesKeepOrderPastKernelBuffer()
{
    Served served;
    Parameter parameter(nullptr, &served.host.context);
    parameter.setName(QStringLiteral("Text"));
    const int id = served.host.registry.objectToId(&parameter);

    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, served.host.net.serverPort());
    QVERIFY(peer.waitForConnected(5000));
    QTRY_COMPARE(served.host.net.server()->connections().size(), 1);
    NetServerConn *connection = served.lastConnection();
    QTcpSocket *serverSide = connection->socket();
    connection->recv(ztest::parse(QByteArray(R"({"@c":"subscribe","ids":[)")
                                  + QByteArray::number(id) + "]}"));
    peer.setReadBufferSize(1);

    // Text takes the general road and fills the kernel's buffers (the first turn's more than
    // they hold at once, before the link can count as behind); numbers in between take the
    // parameter's own.
    const QString padding(200 * 1000, QLatin1Char('x'));
    const QString first(8 * 1000 * 1000, QLatin1Char('y'));
    const auto valueOfTurn = [&](int turn) {
        return turn % 2 == 0 ? QVariant(QString::number(turn) + (turn == 0 ? first : padding))
                             : QVariant(turn);
    };
    constexpr int Turns = 60;
    bool buffered = false;
    for (int turn = 0; turn < Turns; ++turn) {
        parameter.setValueInternal(valueOfTurn(turn), 1000.0 + turn);
        QCoreApplication::processEvents();
        buffered = buffered || serverSide->bytesToWrite() > 0;
    }
    QVERIFY(buffered);
    QVERIFY(connection->isBehind());

    peer.setReadBufferSize(0);
    QByteArray received;
    QList<QByteArray> lines;
    // The subscribe's first set, then the turns' sets up to the last one.
    QVERIFY(QTest::qWaitFor(
            [&] {
                received += peer.readAll();
                qsizetype end;
                while ((end = received.indexOf('\n')) >= 0) {
                    lines.append(received.left(end));
                    received.remove(0, end + 1);
                }
                return !lines.isEmpty()
                        && ztest::parse(lines.last()).value("data").toArray().first()
                                        .toObject().value("v").toVariant()
                                == valueOfTurn(Turns - 1);
            },
            10000));
    QVERIFY(received.isEmpty());
    QVERIFY(lines.size() < Turns + 1);
    int last = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QJsonArray states = ztest::parse(lines.at(i)).value("data").toArray();
        QCOMPARE(states.size(), 1);
        const QVariant value = states.first().toObject().value("v").toVariant();
        int turn = last + 1;
        while (turn < Turns && valueOfTurn(turn) != value)
            ++turn;
        QVERIFY2(turn < Turns, qPrintable(QStringLiteral("line %1 out of order").arg(i)));
        last = turn;
    }
    QCOMPARE(last, Turns - 1);
}

void tst_NetProtocol::pollRemovesFromChangeSet()
{
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    peer.write(served.expand(R"({"@c":"subscribe","ids":[$Flow,$Level]})") + '\n');
    peer.next();

    served.host.parameter("Flow")->assignValue(9.0);
    served.host.parameter("Level")->assignValue(9.0);
    served.lastConnection()->recv(ztest::parse(served.expand(R"({"@c":"poll","ids":[$Flow]})")));
    QCOMPARE(served.idsOf(peer.next().value("data").toArray()), QList<int> {served.id("Flow")});
    QCOMPARE(served.idsOf(peer.next().value("data").toArray()), QList<int> {served.id("Level")});
}

void tst_NetProtocol::alikeConnectionsPartMidTurn_data()
{
    // What the middle one of three peers subscribed to everything is told within a turn in
    // which Flow and then Level changed, and the ids of every line it gets after it: the reply
    // (if any) and the turn's set, the next turn's (Mode, then Flow) and the one after (Valve).
    // "-" is a line with no states.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::newRow("poll of a due id")
            << QByteArray(R"({"@c":"poll","ids":[$Flow]})")
            << QByteArrayList {"Flow", "Level", "Mode Flow", "Valve"};
    QTest::newRow("poll of everything")
            << QByteArray(R"({"@c":"poll"})")
            << QByteArrayList {"Flow Level Valve Mode Dosing", "-", "Mode Flow", "Valve"};
    QTest::newRow("poll of an id not due")
            << QByteArray(R"({"@c":"poll","ids":[$Valve]})")
            << QByteArrayList {"Valve", "Flow Level", "Mode Flow", "Valve"};
    QTest::newRow("unsubscribe of a due id")
            << QByteArray(R"({"@c":"unsubscribe","ids":[$Flow]})")
            << QByteArrayList {"Level", "Mode", "Valve"};
    QTest::newRow("unsubscribe of everything")
            << QByteArray(R"({"@c":"unsubscribe"})") << QByteArrayList {"-"};
    QTest::newRow("subscribe again")
            << QByteArray(R"({"@c":"subscribe","ids":[$Valve]})")
            << QByteArrayList {"Flow Level Valve", "-", "Mode Flow", "Valve"};
}

// Peers subscribed alike share their due set; one told something the others are not goes on
// with a set of its own, exactly as if it had never shared, and the others are not touched.
void tst_NetProtocol::alikeConnectionsPartMidTurn()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArrayList, lines);
    Served served;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        QVERIFY(served.connectPeer(*peers.back()));
        peers.back()->send({{"@c", "subscribe"}});
        peers.back()->next();
    }
    NetServerConn *middle = served.host.net.server()->connections().at(1);
    const auto idsOf = [&](const QByteArray &names) {
        QList<int> ids;
        if (names != "-") {
            for (const QByteArray &name : names.split(' '))
                ids.append(served.id(QString::fromLatin1(name)));
        }
        return ids;
    };

    served.host.parameter("Flow")->assignValue(9.0);
    served.host.parameter("Level")->assignValue(9.0);
    middle->recv(ztest::parse(served.expand(command)));
    QCoreApplication::processEvents();
    served.host.parameter("Mode")->assignValue(QVariantList {1.0});
    served.host.parameter("Flow")->assignValue(10.0);
    QCoreApplication::processEvents();
    served.host.parameter("Valve")->assignValue(QStringLiteral("open"));
    QCoreApplication::processEvents();

    for (int i : {0, 2}) {
        RawPeer &peer = *peers[size_t(i)];
        QCOMPARE(served.idsOf(peer.next().value("data").toArray()), idsOf("Flow Level"));
        QCOMPARE(served.idsOf(peer.next().value("data").toArray()), idsOf("Mode Flow"));
        QCOMPARE(served.idsOf(peer.next().value("data").toArray()), idsOf("Valve"));
        QCOMPARE(peer.repliesUntilIdentify(), QList<QJsonObject>());
    }
    RawPeer &peer = *peers[1];
    for (const QByteArray &names : std::as_const(lines)) {
        const QJsonObject line = peer.next();
        QCOMPARE(line.value("@c"), QJsonValue("update"));
        QCOMPARE(served.idsOf(line.value("data").toArray()), idsOf(names));
    }
    QCOMPARE(peer.repliesUntilIdentify(), QList<QJsonObject>());
}

// A peer that subscribes while changes of the turn are due for the others gets them in its
// subscribe's set and not again with theirs.
void tst_NetProtocol::lateSubscriberGetsNoEarlierChanges()
{
    Served served;
    RawPeer first;
    QVERIFY(served.connectPeer(first));
    first.send({{"@c", "subscribe"}});
    first.next();
    RawPeer late;
    QVERIFY(served.connectPeer(late));

    served.host.parameter("Flow")->assignValue(3.0);
    served.lastConnection()->recv({{"@c", "subscribe"}});
    QCoreApplication::processEvents();
    served.host.parameter("Level")->assignValue(4.0);
    QCoreApplication::processEvents();

    QCOMPARE(served.idsOf(first.next().value("data").toArray()), QList<int> {served.id("Flow")});
    QCOMPARE(served.idsOf(first.next().value("data").toArray()), QList<int> {served.id("Level")});
    const QJsonArray all = late.next().value("data").toArray();
    QCOMPARE(all.size(), 5);
    QCOMPARE(all.first().toObject().value("v"), QJsonValue(3.0));
    QCOMPARE(served.idsOf(late.next().value("data").toArray()), QList<int> {served.id("Level")});
    QCOMPARE(first.repliesUntilIdentify(), QList<QJsonObject>());
    QCOMPARE(late.repliesUntilIdentify(), QList<QJsonObject>());
}

void tst_NetProtocol::lateSubscriberSharesOnceNothingIsDue_data()
{
    QTest::addColumn<int>("leaving");
    QTest::newRow("the first peer leaves") << 0;
    QTest::newRow("the late peer leaves") << 1;
}

// A peer that subscribed while changes were due for another subscribed alike shares the
// other's set once that went out; either of the two told something of its own afterwards
// still goes on alone, and the other is not touched.
void tst_NetProtocol::lateSubscriberSharesOnceNothingIsDue()
{
    QFETCH(int, leaving);
    Served served;
    RawPeer first;
    QVERIFY(served.connectPeer(first));
    first.send({{"@c", "subscribe"}});
    first.next();
    RawPeer late;
    QVERIFY(served.connectPeer(late));
    const QList<NetServerConn *> connections = served.host.net.server()->connections();
    const QList<RawPeer *> peers {&first, &late};
    const QList<int> flow {served.id("Flow")};
    const QList<int> level {served.id("Level")};

    served.host.parameter("Flow")->assignValue(3.0);
    served.lastConnection()->recv({{"@c", "subscribe"}});
    QVERIFY(&connections[0]->subscribedIds() != &connections[1]->subscribedIds());
    QCoreApplication::processEvents();
    QCOMPARE(&connections[0]->subscribedIds(), &connections[1]->subscribedIds());
    QCOMPARE(late.next().value("data").toArray().size(), 5);
    QCOMPARE(served.idsOf(first.next().value("data").toArray()), flow);

    served.host.parameter("Level")->assignValue(4.0);
    QCoreApplication::processEvents();
    for (RawPeer *peer : peers)
        QCOMPARE(served.idsOf(peer->next().value("data").toArray()), level);

    connections[leaving]->recv(ztest::parse(served.expand(R"({"@c":"unsubscribe","ids":[$Flow]})")));
    served.host.parameter("Flow")->assignValue(5.0);
    served.host.parameter("Level")->assignValue(5.0);
    QCoreApplication::processEvents();
    QCOMPARE(served.idsOf(peers[leaving]->next().value("data").toArray()), level);
    QCOMPARE(served.idsOf(peers[1 - leaving]->next().value("data").toArray()), flow + level);
    QCOMPARE(int(connections[leaving]->subscribedIds().size()), 4);
    QCOMPARE(int(connections[1 - leaving]->subscribedIds().size()), 5);
    for (RawPeer *peer : peers)
        QCOMPARE(peer->repliesUntilIdentify(), QList<QJsonObject>());
}

void tst_NetProtocol::unsubscribe()
{
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    peer.send({{"@c", "subscribe"}});
    peer.next();
    NetServerConn *connection = served.lastConnection();

    peer.write(served.expand(R"({"@c":"unsubscribe","ids":[$Flow,9999]})") + '\n');
    peer.repliesUntilIdentify();
    QCOMPARE(int(connection->subscribedIds().size()), 4);
    served.host.parameter("Flow")->assignValue(1.0);
    QVERIFY(connection->changedIds().empty());
    QCOMPARE(peer.repliesUntilIdentify(), QList<QJsonObject>());

    served.host.parameter("Level")->assignValue(1.0);
    connection->recv({{"@c", "unsubscribe"}});
    // The set scheduled before still goes, with nothing left in it.
    QCOMPARE(peer.next(), ztest::parse(R"({"@c":"update","data":[]})"));
    QVERIFY(connection->subscribedIds().empty());
}

void tst_NetProtocol::nonFiniteValuesTravelAsNull()
{
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    served.host.parameter("Flow")->assignValue(std::numeric_limits<double>::quiet_NaN());
    served.host.parameter("Level")->assignValue(-std::numeric_limits<double>::infinity());
    peer.write(served.expand(R"({"@c":"poll","ids":[$Flow,$Level]})") + '\n');
    const QByteArray raw = peer.nextRaw();
    QCOMPARE(ztest::parse(raw), ztest::parse(served.expand(R"({"@c":"update","data":[
                                    {"@id":$Flow,"t":1000,"v":null},
                                    {"@id":$Level,"t":1000,"v":null}]})")));
    QVERIFY(!raw.contains("nan") && !raw.contains("inf"));
}

void tst_NetProtocol::flatModel()
{
    Served served;
    const QJsonArray flat = served.host.net.modelFlatData();
    QCOMPARE(flat.size(), 5);
    const QJsonObject flow = flat.at(0).toObject();
    QCOMPARE(flow.value("@type"), QJsonValue("zel::Parameter"));
    QCOMPARE(flow.value("@id").toInt(), served.id("Flow"));
    QCOMPARE(flow.value("name"), QJsonValue("Flow"));
    // The stable subset leaves out what changes while running.
    QVERIFY(!flow.contains("raw"));
    QCOMPARE(flat.at(4).toObject().value("@type"), QJsonValue("zel::Program"));

    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    peer.send({{"@c", "model_flat_req"}});
    QCOMPARE(peer.next(), QJsonObject({{"@c", "model_flat_update"}, {"data", flat}}));
}

void tst_NetProtocol::sendReachesEveryClient()
{
    Served served;
    RawPeer first;
    RawPeer second;
    QVERIFY(served.connectPeer(first));
    QVERIFY(served.connectPeer(second));
    Program *dosing = served.host.program("Dosing");

    served.host.net.sendCommand(dosing, "note", {{"x", 1}});
    const QJsonObject expected {{"@c", "note"}, {"@id", served.id("Dosing")}, {"_debug", "Dosing"},
                                {"x", 1}};
    QCOMPARE(first.next(), expected);
    QCOMPARE(second.next(), expected);

    served.host.net.setRole(Net::Standalone);
    served.host.net.sendCommand(dosing, "note", {});
    QCOMPARE(first.repliesUntilIdentify(), QList<QJsonObject>());
}

void tst_NetProtocol::clientInvokables()
{
    // The clock stands: no heartbeat comes between the lines compared here.
    TimeBase::setTestClock([] { return 1000.0; });
    const auto restoreClock = qScopeGuard([] { TimeBase::resetTestClock(); });
    // A bare listening socket plays the server, so the client's bytes can be read exactly.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    NetHost client;
    QTest::ignoreMessage(QtInfoMsg, "[net] Connected to: 127.0.0.1");
    client.net.connectToHost(QUrl(QString("zel://127.0.0.1:%1").arg(server.serverPort())));
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *socket = server.nextPendingConnection();
    QTRY_VERIFY(client.net.connectedToHost());
    QCOMPARE(client.net.role(), Net::Client);

    client.net.subscribe();
    client.net.unsubscribe();
    client.net.poll();
    client.net.requestModelFlat();
    const QByteArray expected = "{\"@c\":\"model_req\"}\n{\"@c\":\"subscribe\"}\n"
                                "{\"@c\":\"subscribe\"}\n{\"@c\":\"unsubscribe\"}\n"
                                "{\"@c\":\"poll\"}\n{\"@c\":\"model_flat_req\"}\n";
    QByteArray received;
    QTRY_VERIFY((received += socket->readAll()).size() >= expected.size());
    QCOMPARE(received, expected);

    // Outside the Client role they send nothing.
    client.net.setRole(Net::Standalone);
    client.net.subscribe();
    client.net.poll();
    client.net.setRole(Net::Client);
    client.net.requestModelFlat();
    received.clear();
    QTRY_VERIFY((received += socket->readAll()).size() > 0);
    QCOMPARE(received, QByteArray("{\"@c\":\"model_flat_req\"}\n"));
}

// ABORT and STOP of a client reach the server's handlers before the answer, which comes back as
// "command_taken" within the round trip; nothing is sent without a connection.
namespace {
QStringList s_netLog;
void keepNetLog(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QByteArrayView(context.category) == "zel.net")
        s_netLog.append(text);
}
} // namespace

// A connection holds the login its server's handlers accept, until a logout; without one every
// object command is refused with "login", with one the command check decides, and each
// outcome is told after it was tried. ABORT and STOP need no login; no password reaches the
// log.
void tst_NetProtocol::stationLoginsAndTheCommandCheck()
{
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    NetServerConn *connection = served.lastConnection();
    Net &net = served.host.net;
    const auto login = [&peer](const QJsonObject &message) {
        QJsonObject sent = message;
        sent.insert("@c", "login");
        peer.send(sent);
        return peer.next();
    };

    // Nothing here checks logins yet.
    QCOMPARE(login({{"user", "op"}, {"password", "pw-secret"}}),
             QJsonObject({{"@c", "login_result"}, {"ok", false},
                          {"reason", "This server takes no logins."}}));
    QList<std::tuple<QString, QString>> asked;
    connect(&net, &Net::stationLogin, this,
            [&asked](NetServerConn *conn, const QString &user, const QString &password,
                     const QString &provider) {
                asked.append({user, provider});
                if (password == QLatin1String("pw-secret"))
                    conn->acceptLogin(user, "operators", {{"manualControl", false}});
                else
                    conn->refuseLogin("Wrong user name or password.");
            });
    QList<std::tuple<Net::CommandOutcome, QString, QString>> outcomes;
    connect(&net, &Net::remoteObjectCommand, this,
            [&outcomes](NetServerConn *conn, QObject *, const QJsonObject &,
                        Net::CommandOutcome outcome, const QString &detail) {
                outcomes.append({outcome, detail, conn->user()});
            });
    QStringList loggedOut;
    connect(&net, &Net::stationLoggedOut, this,
            [&loggedOut](NetServerConn *, const QString &user, const QString &reason) {
                loggedOut.append(user + ' ' + reason);
            });
    net.setCommandCheck([](NetServerConn *conn, QObject *, const QJsonObject &message) {
        return message.value("@c") == QLatin1String("assignValue")
                        && !conn->rights().value("manualControl").toBool()
                ? QStringLiteral("manualControl")
                : QString();
    });

    // Fields that are no text are refused before any handler sees them.
    const QJsonObject needsText {{"@c", "login_result"}, {"ok", false},
                                 {"reason", "A login needs \"user\" and \"password\" as text."}};
    QCOMPARE(login({{"user", 7}, {"password", "x"}}), needsText);
    QCOMPARE(login({{"user", "op"}}), needsText);
    QCOMPARE(login({{"user", ""}, {"password", ""}}), needsText);
    QCOMPARE(login({{"user", "op"}, {"password", "x"}, {"provider", true}}), needsText);
    QCOMPARE(login({{"user", "op"}, {"password", "wrong"}}).value("ok"), QJsonValue(false));
    QVERIFY(!connection->loggedIn());

    // Not logged in: the write is refused and named, ABORT is taken.
    const QByteArray write = served.expand(R"({"@id":$Flow,"@c":"assignValue","v":4.5})") + '\n';
    const QVariant flow = served.host.parameter("Flow")->value();
    peer.write(write);
    peer.send({{"@c", "abort"}, {"reason", "r"}, {"user", "someone"}});
    const QList<QJsonObject> first = peer.repliesUntilIdentify();
    QCOMPARE(first.size(), 2);
    QCOMPARE(first.at(0), QJsonObject({{"@c", "refused"}, {"id", served.id("Flow")},
                                       {"command", "assignValue"}, {"right", "login"},
                                       {"reason", "Refused by the server: nobody is logged in at "
                                                  "this station."}}));
    QCOMPARE(first.at(1), QJsonObject({{"@c", "command_taken"}, {"command", "abort"}}));
    QCOMPARE(served.host.parameter("Flow")->value(), flow);

    // Logged in without the right, then with it.
    QLoggingCategory::setFilterRules(QStringLiteral("zel.net.debug=true"));
    s_netLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepNetLog);
    const QJsonObject accepted = login({{"user", "op"}, {"password", "pw-secret"}});
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(accepted, QJsonObject({{"@c", "login_result"}, {"ok", true}, {"user", "op"},
                                    {"role", "operators"},
                                    {"rights", QJsonObject {{"manualControl", false}}}}));
    QVERIFY(!s_netLog.isEmpty());
    QVERIFY2(!s_netLog.join('\n').contains("pw-secret"), qPrintable(s_netLog.join('\n')));
    QCOMPARE(asked.last(), std::make_tuple(QString("op"), QString()));
    QVERIFY(connection->loggedIn());
    QCOMPARE(connection->user(), QString("op"));
    peer.write(write);
    QCOMPARE(peer.repliesUntilIdentify().value(0).value("reason"),
             QJsonValue("Refused by the server: op needs the right manualControl."));
    connection->changeRights("operators", {{"manualControl", true}});
    QCOMPARE(peer.next(), QJsonObject({{"@c", "rights"}, {"role", "operators"},
                                       {"rights", QJsonObject {{"manualControl", true}}}}));
    peer.write(write);
    QCOMPARE(peer.repliesUntilIdentify(), QList<QJsonObject>());
    QCOMPARE(served.host.parameter("Flow")->value(), QVariant(4.5));

    // Logged out: refused again.
    peer.send({{"@c", "logout"}});
    QCOMPARE(peer.next(), QJsonObject({{"@c", "logged_out"}, {"reason", "logout"}}));
    QVERIFY(!connection->loggedIn());
    peer.write(write);
    QCOMPARE(peer.repliesUntilIdentify().value(0).value("right"), QJsonValue("login"));
    QCOMPARE(loggedOut, QStringList {"op logout"});
    using O = Net::CommandOutcome;
    QCOMPARE(outcomes, (QList<std::tuple<O, QString, QString>> {
                               {Net::CommandRefused, "login", ""},
                               {Net::CommandRefused, "manualControl", "op"},
                               {Net::CommandTaken, "", "op"},
                               {Net::CommandRefused, "login", ""}}));
}

void tst_NetProtocol::plantCommandsOfAClient()
{
    NetHost server;
    server.net.startServer();
    NetHost client;
    QVERIFY(!client.net.sendPlantCommand(QStringLiteral("abort"), QStringLiteral("early")));
    QList<QStringList> carried;
    connect(&server.net, &Net::plantCommand, this,
            [&carried](NetConnection *conn, const QString &command, const QJsonObject &message) {
                carried.append({command, message.value("reason").toString(),
                                message.value("user").toString(),
                                conn ? conn->peerText().section(':', 0, 0) : QString()});
            });
    QSignalSpy taken(&client.net, &Net::plantCommandTaken);
    QSignalSpy notTaken(&client.net, &Net::plantCommandNotTaken);
    QTest::ignoreMessage(QtInfoMsg, "[net] Connected to: 127.0.0.1");
    client.net.connectToHost(QUrl(QString("zel://127.0.0.1:%1").arg(server.net.serverPort())));
    QTRY_VERIFY(client.net.connectedToHost());
    client.net.setStationUser(QStringLiteral("admin"));
    QVERIFY(client.net.sendPlantCommand(QStringLiteral("idle"), QStringLiteral("User pressed F4")));
    QVERIFY(client.net.sendPlantCommand(QStringLiteral("abort"), QStringLiteral("User pressed F8")));
    // Not a plant command: refused here, nothing sent.
    QVERIFY(!client.net.sendPlantCommand(QStringLiteral("poll"), QString()));
    QTRY_COMPARE(taken.size(), 2);
    QCOMPARE(taken.at(0).at(0).toString(), QStringLiteral("idle"));
    QCOMPARE(taken.at(1).at(0).toString(), QStringLiteral("abort"));
    QCOMPARE(notTaken.size(), 0);
    QCOMPARE(carried, (QList<QStringList> {{"idle", "User pressed F4", "admin", "127.0.0.1"},
                                           {"abort", "User pressed F8", "admin", "127.0.0.1"}}));
    client.net.disconnectFromHost();
    QVERIFY(!client.net.sendPlantCommand(QStringLiteral("abort"), QStringLiteral("late")));
    PlantAccess::reset();
}

// A server that does not know the commands answers "identify" alone: the client learns at the
// end of the round trip that its command was not taken.
void tst_NetProtocol::plantCommandUnknownToAnOlderServer()
{
    // The clock stands: no heartbeat comes between the lines compared here.
    TimeBase::setTestClock([] { return 1000.0; });
    const auto restoreClock = qScopeGuard([] { TimeBase::resetTestClock(); });
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    NetHost client;
    QSignalSpy taken(&client.net, &Net::plantCommandTaken);
    QSignalSpy notTaken(&client.net, &Net::plantCommandNotTaken);
    QTest::ignoreMessage(QtInfoMsg, "[net] Connected to: 127.0.0.1");
    client.net.connectToHost(QUrl(QString("zel://127.0.0.1:%1").arg(server.serverPort())));
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *socket = server.nextPendingConnection();
    QTRY_VERIFY(client.net.connectedToHost());
    QVERIFY(client.net.sendPlantCommand(QStringLiteral("abort"), QStringLiteral("User pressed F8")));
    const QByteArray expected = "{\"@c\":\"model_req\"}\n{\"@c\":\"subscribe\"}\n"
                                "{\"@c\":\"abort\",\"reason\":\"User pressed F8\",\"user\":\"\"}\n"
                                "{\"@c\":\"identify\"}\n";
    QByteArray received;
    QTRY_VERIFY((received += socket->readAll()).size() >= expected.size());
    QCOMPARE(received, expected);
    // What an older server answers: nothing to "abort", its identity to "identify".
    socket->write("{\"protocol_version\":1,\"server_name\":\"ZEL\",\"server_version\":\"1.0\"}\n");
    QTRY_COMPARE(notTaken.size(), 1);
    QCOMPARE(notTaken.at(0).at(0).toString(), QStringLiteral("abort"));
    QCOMPARE(taken.size(), 0);
    PlantAccess::reset();
}

void tst_NetProtocol::malformedLines_data()
{
    // Every file of tests/data/malformed/netprotocol is what a hostile or broken peer sends to
    // a serving instance: the warnings it draws (patterns) and how many empty "update" replies.
    // One peer draws one line of a kind within ten seconds; the rest are counted, not logged.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<int>("replies");

    const QString invalid = QStringLiteral("^\\[net\\] received invalid command: %1$");
    const QString jsonError = QStringLiteral("^\\[net\\] recv json error: ");
    const QString ignored = QStringLiteral("^\\[net\\] ignored %1 from client ");
    const QHash<QString, QPair<QStringList, int>> expected {
        {"arrays.txt", {{invalid.arg("")}, 0}},
        {"client-pushes.txt", {{ignored.arg("model_update")}, 0}},
        {"deep-nesting.txt", {{jsonError}, 0}},
        {"id-as-float.txt", {{invalid.arg("assignValue")}, 0}},
        {"id-as-string.txt", {{invalid.arg("assignValue")}, 0}},
        {"id-out-of-range.txt", {{invalid.arg("assignValue")}, 0}},
        {"ids-not-array.txt", {{}, 2}},
        {"missing-command.txt", {{invalid.arg("")}, 0}},
        {"nan-literals.txt", {{jsonError}, 0}},
        {"not-json.txt", {{jsonError}, 0}},
        {"unknown-command.txt", {{invalid.arg("drop_tables")}, 0}},
        {"unknown-id.txt", {{}, 0}},
        {"update-without-id.txt", {{ignored.arg("update")}, 0}},
    };
    const QDir dir(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/netprotocol"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), expected.size());
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(expected.contains(name), qPrintable(name));
        QTest::newRow(qPrintable(name))
                << file.readAll() << expected.value(name).first << expected.value(name).second;
    }
}

void tst_NetProtocol::malformedLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, warnings);
    QFETCH(int, replies);

    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    Served served;
    RawPeer peer;
    QVERIFY(served.connectPeer(peer));
    for (const QString &warning : std::as_const(warnings))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    peer.write(bytes);
    const QList<QJsonObject> answers = peer.repliesUntilIdentify();
    QCOMPARE(answers.size(), replies);
    for (const QJsonObject &answer : answers)
        QCOMPARE(answer, ztest::parse(R"({"@c":"update","data":[]})"));
    // The peer is still served, and nothing it sent reached the model.
    QCOMPARE(peer.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(served.host.parameters().size(), 4);
    QCOMPARE(served.host.parameter("Flow")->value(), QVariant(1.5));
    QCOMPARE(served.host.parameter("Level")->value(), QVariant(20.0));
    QVERIFY(!served.host.program("Dosing")->running());
}

QTEST_GUILESS_MAIN(tst_NetProtocol)
#include "tst_net_protocol.moc"
