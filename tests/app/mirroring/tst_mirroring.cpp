// Two instances of the main program, each through runMainProgram: this process serves the demo
// project (its Modbus simulator on a free port, an HTTP link and a database link with stored
// passwords, two programs) and runs the tests from inside its event loop; a second process of
// this executable connects as the client and does what the tests tell it on its standard input.
// A Python client made of the standard library alone is the outside peer.

#include "../inprogramtest.h"
#include "pg/pgpeer.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/settings/config.h"
#include "app/core/accounts/dbauditlogprovider.h"
#include "app/core/accounts/loginprovider.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"
#include "app/core/project/projectmanager.h"
#include "app/core/project/zipstorage.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/core/param/context.h"
#include "zel/core/control/controller.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/param/parameter.h"
#include "zel/crypto/scrambler.h"
#include "zel/drivers/net/serialconnection.h"
#include "zel/history/historymanager.h"
#include "zel/net/net.h"
#include "zel/net/netserver.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include "ptypair/ptypair.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QWindow>
#include <QtTest/QtTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Tells main which of the two instances a process is. ClientProcess sets it to "client" for its
// child; with another value, or unset, the executable becomes the server and runs the tests.
constexpr char kRoleVariable[] = "ZEL_MIRRORING_ROLE";
// The server's address for the client process. runClient reads it for its "--connect" argument,
// and an empty value starts the instance unconnected. The client's "connect" command stores a new
// address here, which "reconnect" then uses.
constexpr char kConnectVariable[] = "ZEL_MIRRORING_CONNECT";
// 1,048,576 bytes. runServer writes it into the configuration, one test checks that the server
// took it over, and the outside peer gets it as an argument for its oversize message.
constexpr qint64 kMaxMessageSize = 1 << 20;
// Three different texts, so a secret that turns up in the wrong place can be told apart.
// writeProject stores the two passwords scrambled in the project; initTestCase puts the header
// text into a statement; serverSaveKeepsItsSecrets expects all three back.
const QString kHttpPassword = QStringLiteral("s3cret-http");
const QString kDbPassword = QStringLiteral("s3cret-db");
const QString kHeaderSecret = QStringLiteral("Bearer s3cret-token");

// Finds the object through the given engine, so the tests and the client's commands work on the
// very objects the running program uses, not on ones of their own.
template<typename T> T *singleton(QQmlEngine *engine, const char *uri, const char *type)
{
    return zel::QmlSingletonStack::get(engine)->instance<T>(uri, type);
}

// Text that does not parse, such as the empty bytes of a missing entry, ends up as an empty array,
// in which the searches below find nothing.
QJsonValue readJson(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Every value stored under `key` in an object of type `type`, at any depth.
void collect(const QJsonValue &json, const QString &type, const QString &key, QStringList *out)
{
    // Arrays only pass the search on to their elements. An object is looked at itself before its
    // children, so the hits come in document order from outside in, with siblings in the key order
    // of QJsonObject.
    if (json.isArray()) {
        for (const QJsonValue &element : json.toArray())
            collect(element, type, key, out);
        return;
    }
    if (!json.isObject())
        return;
    const QJsonObject object = json.toObject();
    // A key that is missing, or holds no string, is listed as "<absent>". That keeps a secret that
    // was emptied apart from one that was dropped.
    if (object.value(QStringLiteral("@type")).toString() == type)
        out->append(object.value(key).toString(QStringLiteral("<absent>")));
    // Goes on below a hit too, since an object of the wanted type may contain others.
    for (const QJsonValue &child : object)
        collect(child, type, key, out);
}

// The stored secrets of a saved archive: link passwords (unscrambled where they are) and the
// HTTP statement's header.
QStringList secretsOf(const QString &archive)
{
    Zip zip;
    // The failure comes back as the only list element, so a caller's comparison fails and prints
    // the path.
    if (!zip.open(archive, Zip::READ))
        return { QStringLiteral("<cannot open %1>").arg(archive) };
    QStringList secrets;
    QStringList stored;
    // The passwords of HTTP links are collected before those of database links, and the statement
    // headers follow below. Callers compare with a list in just this order: HTTP, database,
    // header.
    collect(readJson(zip.read(QStringLiteral("context.json"))),
            QStringLiteral("zel::HttpAuthentication"), QStringLiteral("password"), &stored);
    collect(readJson(zip.read(QStringLiteral("context.json"))),
            QStringLiteral("zel::DbConnection"), QStringLiteral("password"), &stored);
    // An emptied password is stored as plain empty text and must stay visible as such, so it is
    // not passed to the unscrambler.
    for (const QString &text : std::as_const(stored))
        secrets.append(text.isEmpty() ? text : zel::Scrambler::unscramble(text));
    QStringList statements;
    const QJsonValue programs = readJson(zip.read(QStringLiteral("programs.json")));
    // A std::function held by name, because the lambda has to call itself for nested statements
    // and a lambda kept in auto cannot name itself.
    std::function<void(const QJsonValue &)> headers = [&](const QJsonValue &json) {
        if (json.isArray()) {
            for (const QJsonValue &element : json.toArray())
                headers(element);
        } else if (json.isObject()) {
            const QJsonObject object = json.toObject();
            if (object.value(QStringLiteral("command")).toString() == QLatin1String("HTTP")) {
                const QJsonValue header = object.value(QStringLiteral("parameters"))
                                                  .toObject()
                                                  .value(QStringLiteral("headerContent"));
                // A secret parameter is stored scrambled behind its marker; an older file holds
                // it in the clear.
                const QString text = header.toString();
                // The part behind the marker, from character 11 on, is the scrambled text; without
                // the marker the value is taken as it stands.
                const QString marker = QStringLiteral("@scrambled:");
                secrets.append(text.startsWith(marker)
                                       ? zel::Scrambler::unscramble(text.mid(marker.size()))
                                       : text);
            }
            // Statements can hold further ones, so the children are searched whether or not this
            // object was an HTTP statement.
            for (const QJsonValue &child : object)
                headers(child);
        }
    };
    headers(programs);
    return secrets;
}

// Holding registers `address` and `address + 1` of unit 1, read straight from the Modbus
// simulator as a float, high word first; NaN when the simulator does not answer.
double simulatorFloat(quint16 port, quint16 address)
{
    // Uses a connection of its own straight to the simulator, past the counting proxy, so the
    // tests' reads do not change the numbers that clientTouchesNoInstrument compares.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return qQNaN();
    // A Modbus TCP request: transaction 1, protocol 0, six bytes to follow, unit 1, function 3
    // (read holding registers), the address and a count of two registers. Address 100 gives the
    // bytes 0 and 100.
    const char request[] = { 0, 1, 0, 0, 0, 6, 1, 3, char(address >> 8), char(address & 0xff), 0,
                             2 };
    socket.write(request, sizeof request);
    QByteArray reply;
    // The full reply has 13 bytes: 7 of header, the function, a byte count and 4 of data. TCP may
    // deliver them in pieces, so they are gathered until complete or until five seconds pass
    // without more.
    while (reply.size() < 13 && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    // An error reply is shorter and has the function's high bit set, so it ends as NaN, which
    // equals no expected value in the comparisons.
    if (reply.size() < 13 || reply.at(7) != 3)
        return qQNaN();
    // The data starts behind the header, the function and the byte count, at offset 9. For 77.5
    // the bytes are 42 9B 00 00.
    const quint32 bits = qFromBigEndian<quint32>(reply.constData() + 9);
    float value;
    // Copies the bits into the float; reading the integer through a float pointer would break the
    // aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A controller goes by the name of the device it belongs to.
QString controllerName(const QObject *controller)
{
    // A name of its own wins. Without one the parent's name is used, and a nameless controller
    // without a parent gives an empty text.
    if (!controller->objectName().isEmpty() || !controller->parent())
        return controller->objectName();
    return controller->parent()->objectName();
}

// Where the serving instance's audit log lies: an SQLite file, or with `odbc` set the
// PostgreSQL database of the test fixture, shared with other tests and so read by system id.
struct AuditStore
{
    // runServer sets this path in both kinds of run, so it is the empty or filled `odbc` that
    // decides where auditColumns looks.
    QString file;
    QString odbc;
    QString systemId;
};
// Filled by runServer before the program starts and only read afterwards.
AuditStore s_audit;

// The audit log's rows of this run as `columns` joined by "|", in the order written.
QStringList auditColumns(const QString &columns)
{
    QStringList rows;
    {
        // The inner block ends the life of the database handle and the query before removeDatabase
        // is called; Qt warns that the connection is still in use if one of them is left.
        // storedRows and the set-up of the PostgreSQL database keep the same order.
        QSqlDatabase db = QSqlDatabase::addDatabase(
                s_audit.odbc.isEmpty() ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"),
                QStringLiteral("peek"));
        db.setDatabaseName(s_audit.odbc.isEmpty() ? s_audit.file : s_audit.odbc);
        // A log that cannot be opened or has no table yet gives an empty list. The callers poll,
        // so that only means another attempt.
        if (db.open()) {
            QSqlQuery query(db);
            // Column names cannot be bound as values, so they go into the statement text; they
            // come from the two functions below. The system id is bound.
            query.prepare(QStringLiteral("SELECT %1 FROM audit_log WHERE systemid = ? ORDER BY id")
                                  .arg(columns));
            query.addBindValue(s_audit.systemId);
            query.exec();
            // One value more than there are commas: "username, hostname, description" has two
            // commas and gives three values, "description" gives one.
            const int count = int(columns.count(u',')) + 1;
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < count; ++i)
                    values.append(query.value(i).toString());
                rows.append(values.join(u'|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return rows;
}

// The descriptions of the audit log's entries.
QStringList auditEntries()
{
    return auditColumns(QStringLiteral("description"));
}

// The audit log's entries as "user|host|description".
QStringList auditRows()
{
    return auditColumns(QStringLiteral("username, hostname, description"));
}

// The rows of a persistence store's SQLite file, as "name data"; none when it has no table.
QStringList storedRows(const QString &file)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("store"));
        db.setDatabaseName(file);
        // Opened for reading only, because SQLite would otherwise create a missing file, and the
        // look itself would leave a store behind.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            // This constructor runs the statement at once. Without the table the query stays
            // inactive, next() returns false and the list is empty.
            QSqlQuery query(QStringLiteral("SELECT name, data FROM parameters ORDER BY name"), db);
            while (query.next())
                rows.append(query.value(0).toString() + u' ' + query.value(1).toString());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("store"));
    return rows;
}

// The counting proxy between the instrument's masters and the Modbus simulator, in a process
// of its own (its threads forward while this process's event loop is busy or not yet there).
class CountingProxy
{
public:
    bool start(quint16 upstreamPort)
    {
        // The port of the simulator goes to the script, which answers with the port it listens on
        // itself.
        m_process.start(QStringLiteral(PYTHON3),
                        { QStringLiteral(COUNTING_PROXY), QString::number(upstreamPort) });
        QByteArray line;
        // A pipe may deliver a line in parts, so reading goes on until the line end; ten seconds
        // without data give up.
        while (!line.endsWith('\n') && m_process.waitForReadyRead(10000))
            line += m_process.readLine();
        const QList<QByteArray> words = line.trimmed().split(' ');
        // "listening 40213" gives 40213. Another text, or a number that does not fit a port, gives
        // 0, and start() reports failure.
        m_port = words.size() == 2 && words.at(0) == "listening" ? words.at(1).toUShort() : 0;
        return m_port != 0;
    }
    ~CountingProxy()
    {
        // Ends the script's input first and gives it five seconds, so it is killed only if it does
        // not finish by itself.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    quint16 port() const { return m_port; }
    // Each call asks the proxy anew, so the two counts come from different moments; a test that
    // needs a baseline stores the number.
    int connections() { return stats().first; }
    int requests() { return stats().second; }

private:
    std::pair<int, int> stats()
    {
        m_process.write("stats\n");
        QByteArray line;
        // canReadLine comes first because the answer may already be buffered, and waitForReadyRead
        // would then wait for data that does not come.
        while (!line.endsWith('\n') && (m_process.canReadLine() || m_process.waitForReadyRead(5000)))
            line += m_process.readLine();
        const QList<QByteArray> words = line.trimmed().split(' ');
        // The answer "stats 1 240" means one connection and 240 requests. Anything else gives -1
        // for both, which fails the callers' checks for at least one.
        if (words.size() != 3 || words.at(0) != "stats")
            return { -1, -1 };
        return { words.at(1).toInt(), words.at(2).toInt() };
    }

    QProcess m_process;
    quint16 m_port = 0;
};

// The client instance in its own process: says what it sees on its standard output, one line
// per event, and takes commands on its standard input.
class ClientProcess
{
public:
    ClientProcess(const QString &url, const QString &home)
    {
        // Starts from the server's environment, in which runServer has pointed these folders at
        // the server's home. Each one is replaced, otherwise the client would share the server's
        // configuration and data.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("client"));
        environment.insert(QString::fromLatin1(kConnectVariable), url);
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        // The folder for installation-wide settings. lostServerIsReconnectedFromTheBanner writes a
        // configuration file below it before it starts its client.
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home + QStringLiteral("/machine"));
        m_process.setProcessEnvironment(environment);
        // The same executable without arguments; the role variable makes main take the client's
        // branch.
        m_process.start(QCoreApplication::applicationFilePath(), {});
    }
    ~ClientProcess()
    {
        // Asks first and then closes the input, which the client also takes as a reason to end.
        // Killing is the last step, after 20 seconds, and the final wait collects the process
        // before the QProcess goes.
        command("quit");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // What the client reports from now on is what the next waitFor looks at.
    void command(const QByteArray &line)
    {
        // The order matters: what is already in the pipe is read before the mark is set, so an
        // older report cannot answer the new command. A test therefore waits for everything it
        // expects from one command before it sends the next.
        m_output += m_process.readAllStandardOutput();
        m_mark = m_output.size();
        m_process.write(line + '\n');
    }

    // Waits for the line `text` among the reports since the last command.
    bool waitFor(const QString &text, int timeout = 30000)
    {
        // The server lives in this very process, so the wait has to keep the event loop running. A
        // blocking wait would stop the server whose answer the client needs.
        return QTest::qWaitFor(
                [&] {
                    m_output += m_process.readAllStandardOutput();
                    // Compares whole lines, so blanks at the end count: "error FlowSetpoint " with
                    // nothing behind it means an empty error text. Other lines may come before or
                    // after.
                    return m_output.mid(m_mark).split('\n').contains(text.toUtf8());
                },
                timeout);
    }
    QByteArray log()
    {
        // All that the client ever reported, not just the part since the last command, and the
        // last 8000 bytes of its error output.
        m_errors += m_process.readAllStandardError();
        return m_output + "\n---\n" + m_errors.right(8000);
    }
    // The lines reported since the last command.
    QList<QByteArray> reports()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output.mid(m_mark).split('\n');
    }
    // Blocks without running the event loop, so the server handles nothing in the meantime. That
    // is why the callers poll the server's connection count afterwards.
    bool waitForExit(int timeout = 30000)
    {
        return m_process.waitForFinished(timeout) && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    // Offset into m_output at which the reports to the last command begin; the output itself only
    // grows.
    qsizetype m_mark = 0;
    QByteArray m_errors;
};

} // namespace

// Runs inside the serving instance. The slots run in the order of their declaration and build on
// each other: the client started by twoInstancesMirrorThePlant serves the two tests after it, the
// audit entries are counted on from 1 to 4 to 5, and the abort program made in
// clientActionsLeaveTheServerAlone is needed by the key and station tests. Moving a slot, or
// running one alone, breaks these assumptions.
class tst_Mirroring : public QObject
{
    Q_OBJECT

public:
    // The public fields are set by runServer before the tests start. The engine and the proxy
    // belong to others and outlive the test run.
    QQmlApplicationEngine *engine = nullptr;
    QString home;
    QString storeFile;
    quint16 simulatorPort = 0;
    CountingProxy *proxy = nullptr;
    QString serialPort;

private slots:
    void initTestCase();
    // Ends the shared client while the server is still up, not later when this object is destroyed
    // after the program has ended.
    void cleanupTestCase() { m_client.reset(); }
    void serverListensOnLoopbackWithTheConfiguredBounds();
    void twoInstancesMirrorThePlant();
    void clientTouchesNoInstrument();
    void outsidePeerGetsNoSecretAndChangesNothing();
    void serverSaveKeepsItsSecrets();
    void clientKeepsNoStoreOfItsOwn();
    void clientLogsInItsOwnFolder();
    void clientAsksToCloseItsView();
    void clientActionsLeaveTheServerAlone_data();
    void clientActionsLeaveTheServerAlone();
    void keysAndControllersOfAClientActOnThePlant();
    void lostServerIsReconnectedFromTheBanner_data();
    void lostServerIsReconnectedFromTheBanner();
    void stationsNeedTheRightForEachCommand();
    void stationLoginEndsAsTheServerSays();

private:
    // Looked up on each call, by name, in the context of the running project; initTestCase polls
    // it until the parameter is there.
    zel::Parameter *parameter(const QString &name) const
    {
        return singleton<zel::Context>(engine, "zel.core", "Context")->lookupByName(name);
    }
    zel::Net *net() const { return singleton<zel::Net>(engine, "zel.net", "Net"); }
    zel::ProcessManager *programs() const
    {
        return singleton<zel::ProcessManager>(engine, "zel.automation", "Programs");
    }
    // The system chooses the port when the server starts, so the address is put together on
    // demand.
    QString url() const
    {
        return QStringLiteral("zel://127.0.0.1:%1").arg(net()->serverPort());
    }
    // Picks the entries made for clients' commands, in the order written. The tests count them and
    // address them by index, so a further command in an early test shifts the numbers in later
    // ones.
    QStringList remoteEntries() const
    {
        QStringList remote;
        for (const QString &entry : auditEntries()) {
            if (entry.startsWith(QLatin1String("Remote ")))
                remote.append(entry);
        }
        return remote;
    }

    // Declared before the client so that it is destroyed after it: the folder must not vanish
    // under a running process.
    std::unique_ptr<QTemporaryDir> m_clientHome = std::make_unique<QTemporaryDir>();
    std::unique_ptr<ClientProcess> m_client;
    // The instrument connections the server made before any client existed.
    int m_serverConnections = 0;
};

// Brings the server into the state the tests start from: project loaded, device read once, audit
// log writable, three accounts, three programs, instrument and serial port open. A failure here
// makes Qt Test skip the test functions.
void tst_Mirroring::initTestCase()
{
    ProjectManager *projects = singleton<ProjectManager>(engine, "app.core", "ProjectManager");
    QTRY_VERIFY_WITH_TIMEOUT(parameter(QStringLiteral("FlowSetpoint")), 30000);
    QVERIFY(projects);
    // The device is read from the simulator before anything is written to it.
    QTRY_COMPARE_WITH_TIMEOUT(parameter(QStringLiteral("FlowSetpoint"))->value().toDouble(), 25.0,
                              30000);

    auto *accounts = singleton<AccountManager>(engine, "app.core", "AccountManager");
    auto *audit = qobject_cast<DbAuditLogProvider *>(accounts->auditLogProviders()->objects().value(0));
    QVERIFY(audit);
    // The tables are made before the first entry, and one known entry is then awaited. Once it can
    // be read back the log works, and the later counts of entries can be trusted to start from a
    // running log.
    audit->createTables();
    accounts->log(QStringLiteral("audit ready"));
    QTRY_VERIFY_WITH_TIMEOUT(auditEntries().contains(QStringLiteral("audit ready")),
                             30000);

    // The server's own accounts, one role for each way a station's command can go.
    LoginProvider::setHashCost(LoginProvider::MinimumHashCost);
    auto *users = qobject_cast<LoginProvider *>(accounts->loginProviders()->objects().value(0));
    QVERIFY(users);
    struct Account
    {
        const char *name;
        bool manualControl;
        bool editPrograms;
        bool hardware;
    };
    // The viewer has none of the three rights, the operator all but the hardware right, the
    // engineer all three. Role, user and password share the name, the password with "-pw" added:
    // "operator" logs in with "operator-pw". The station test builds its logins by the same rule.
    for (const Account &account : { Account { "viewer", false, false, false },
                                     Account { "operator", true, true, false },
                                     Account { "engineer", true, true, true } }) {
        auto *role = new RoleProxy;
        role->setName(QLatin1String(account.name));
        role->setManualControl(account.manualControl);
        role->setEditPrograms(account.editPrograms);
        role->setHardwareConfiguration(account.hardware);
        // A new role has its name; its rights are stored after it.
        QFuture<LoginOutcome> added = users->addRole(role->clone());
        // The provider answers through a future. result() on an unfinished one would block this
        // thread and its event loop, so isFinished is polled first.
        QTRY_VERIFY_WITH_TIMEOUT(added.isFinished(), 10000);
        QVERIFY2(added.result().ok, qPrintable(added.result().error));
        added = users->storeRole(role);
        QTRY_VERIFY_WITH_TIMEOUT(added.isFinished(), 10000);
        QVERIFY2(added.result().ok, qPrintable(added.result().error));
        auto *user = new UserProxy;
        user->setName(QLatin1String(account.name));
        user->setRole(QLatin1String(account.name));
        user->setPassword(QLatin1String(account.name) + QStringLiteral("-pw"));
        added = users->addUser(user);
        QTRY_VERIFY_WITH_TIMEOUT(added.isFinished(), 10000);
        QVERIFY2(added.result().ok, qPrintable(added.result().error));
    }

    // Two programs: one that runs until stopped, one holding an HTTP header secret.
    zel::Program *dosing = programs()->newProgram();
    // The tests find the program by this name, start and stop it, and use it as the sign that the
    // plant goes on running.
    dosing->setName(QStringLiteral("Dosing"));
    dosing->setConcurrent(true);
    auto *loop = new zel::Statement(dosing->sequence(), dosing->history());
    loop->setCommand(QStringLiteral("EVAL"));
    // Endless, but it yields in each round, so the event loop that also runs the server and these
    // tests gets its turn.
    loop->setParameter(QStringLiteral("script"), QStringLiteral("for (;;) Automation.yield()"));
    dosing->sequence()->append(loop);
    zel::Program *report = programs()->newProgram();
    report->setName(QStringLiteral("Report"));
    auto *http = new zel::Statement(report->sequence(), report->history());
    http->setCommand(QStringLiteral("HTTP"));
    // The statement is there to be saved and mirrored with its header; the tests do not start this
    // program.
    http->setParameter(QStringLiteral("url"), QStringLiteral("http://127.0.0.1:1/"));
    http->setParameter(QStringLiteral("headerContent"), kHeaderSecret);
    report->sequence()->append(http);
    // One that only a role with the hardware right may run.
    zel::Program *guarded = programs()->newProgram();
    guarded->setName(QStringLiteral("Guarded"));
    // Comes on top of the right to run programs at all: in the station test the viewer is refused
    // for editPrograms, the operator for hardwareConfiguration, and the engineer may start it.
    guarded->setHardwareRoleRequired(true);
    auto *once = new zel::Statement(guarded->sequence(), guarded->history());
    once->setCommand(QStringLiteral("EVAL"));
    once->setParameter(QStringLiteral("script"), QStringLiteral("1"));
    guarded->sequence()->append(once);

    // The server holds the instrument and the serial port.
    QVERIFY(proxy->connections() >= 1);
    // Taken before a client exists. clientTouchesNoInstrument expects the same number later, so a
    // connection more means that a client has dialled the instrument itself.
    m_serverConnections = proxy->connections();
    const QList<zel::SerialConnection *> serial
            = singleton<zel::DeviceTree>(engine, "zel.core", "DeviceTree")
                      ->findChildren<zel::SerialConnection *>();
    // Exactly one serial link, the one writeProject adds; the client later reports on its mirrored
    // copy of it as "serial 1".
    QCOMPARE(serial.size(), 1);
    QTRY_VERIFY2_WITH_TIMEOUT(serial.first()->connected(), qPrintable(serial.first()->lastError()),
                              10000);
}

void tst_Mirroring::serverListensOnLoopbackWithTheConfiguredBounds()
{
    zel::Net *n = net();
    QCOMPARE(n->role(), zel::Net::Server);
    // runServer asks for port 0, so the system picks a free one, and a server already running on
    // the default port does not get in the way.
    QVERIFY(n->serverPort() != 0 && n->serverPort() != zel::Net::DefaultPort);
    QCOMPARE(n->server()->addresses(),
             QList<QHostAddress>({ QHostAddress(QHostAddress::LocalHost),
                                   QHostAddress(QHostAddress::LocalHostIPv6) }));
    // From the installation's configuration file, like the allowed peers.
    QCOMPARE(n->maxMessageSize(), kMaxMessageSize);
    // 8,388,608 bytes, the maxNetUnsentBytes that runServer writes.
    QCOMPARE(n->maxUnsentBytes(), qint64(8) << 20);
    // The registry the ids of the model name: the engine's own.
    QCOMPARE(n->objectRegistry(),
             singleton<zel::JsonObjectRegistry>(engine, "zel.serialize", "JsonObjectRegistry"));
}

// Follows a value, a write, logins and a program through both instances. It leaves behind what the
// next tests rely on: FlowSetpoint at 77.5 in the simulator, ReactorSetpoint at 65.5, four audit
// entries of remote commands, and the client still connected and watching ReactorSetpoint.
void tst_Mirroring::twoInstancesMirrorThePlant()
{
    m_client = std::make_unique<ClientProcess>(url(), m_clientHome->path());
    ClientProcess &client = *m_client;
    QVERIFY2(client.waitFor(QStringLiteral("loaded"), 60000), client.log().constData());

    // A value that changes on the server reaches the client.
    client.command("watch ReactorSetpoint");
    // The "watch" command reports the present value at once and then each change, so 60 is the
    // value mirrored from the project and 65.5 below is the one assigned here on the server.
    QVERIFY2(client.waitFor(QStringLiteral("value ReactorSetpoint 60")), client.log().constData());
    parameter(QStringLiteral("ReactorSetpoint"))->assignValue(65.5);
    QVERIFY2(client.waitFor(QStringLiteral("value ReactorSetpoint 65.5")), client.log().constData());

    // Nobody logged in at the station: the server refuses the write, which the client shows
    // as the parameter's write error.
    client.command("error FlowSetpoint");
    // The watch on the error text is set up before the write, otherwise the refusal could come
    // before anyone listens. Sending the write moves the mark, and the report of the refusal
    // follows it.
    client.command("write FlowSetpoint 12");
    QVERIFY2(client.waitFor(QStringLiteral("error FlowSetpoint Refused by the server: nobody is "
                                           "logged in at this station.")),
             client.log().constData());
    // The first remote entry of the run, so the exact count also shows that connecting and
    // watching left no entry.
    QTRY_COMPARE_WITH_TIMEOUT(remoteEntries().size(), 1, 10000);
    QVERIFY2(QRegularExpression(QStringLiteral("^Remote write from 127\\.0\\.0\\.1:\\d+ \\(not "
                                               "logged in\\): FlowSetpoint = 12; refused, nobody "
                                               "logged in$"))
                     .match(remoteEntries().first())
                     .hasMatch(),
             qPrintable(remoteEntries().join(u'\n')));
    // A wrong password is refused by the server, which says so; the right one logs in with the
    // role and rights of the server's account.
    client.command("login viewer wrong");
    QVERIFY2(client.waitFor(QStringLiteral("login refused Wrong user name or password.")),
             client.log().constData());
    client.command("user");
    // Three blanks: the user name and the role between them are both empty.
    QVERIFY2(client.waitFor(QStringLiteral("user   manualControl 0")), client.log().constData());
    // Another user may log in during the wait after that failure.
    client.command("login engineer engineer-pw");
    QVERIFY2(client.waitFor(QStringLiteral("login ok engineer")), client.log().constData());
    client.command("logout");
    // The line ends in a blank because the active user's name is already empty when the client
    // reports the logout.
    QVERIFY2(client.waitFor(QStringLiteral("logged out logout user ")), client.log().constData());
    client.command("login operator operator-pw");
    QVERIFY2(client.waitFor(QStringLiteral("login ok operator")), client.log().constData());
    client.command("user");
    QVERIFY2(client.waitFor(QStringLiteral("user operator operator manualControl 1")),
             client.log().constData());

    // A write on the client reaches the server's parameter, its device and the simulator's
    // register, and is on record with the user and the peer; the value comes back to the
    // client.
    client.command("watch FlowSetpoint");
    client.command("error FlowSetpoint");
    client.command("write FlowSetpoint 77.5");
    // The refusal shown beside the field goes with the next write.
    QVERIFY2(client.waitFor(QStringLiteral("error FlowSetpoint ")), client.log().constData());
    QTRY_COMPARE_WITH_TIMEOUT(parameter(QStringLiteral("FlowSetpoint"))->value().toDouble(), 77.5,
                              10000);
    // Follows the write to the end of the chain: the server's parameter above, the register in the
    // simulator here, then the value mirrored back to the client and the audit entry.
    QTRY_COMPARE_WITH_TIMEOUT(simulatorFloat(simulatorPort, 100), 77.5, 10000);
    QVERIFY2(client.waitFor(QStringLiteral("value FlowSetpoint 77.5")), client.log().constData());
    // Kept in a variable because the entry is looked for twice: once counted here, once at its
    // place in the list further down.
    const QRegularExpression write(QStringLiteral(
            "^Remote write from 127\\.0\\.0\\.1:\\d+ \\(operator\\): FlowSetpoint = 77\\.5; taken$"));
    QTRY_COMPARE_WITH_TIMEOUT(remoteEntries().filter(write).size(), 1, 10000);

    // A program started on the client runs on the server; its state comes back. Both
    // commands are on record.
    zel::Program *dosing = programs()->getProgram(QStringLiteral("Dosing"));
    QVERIFY(dosing);
    client.command("watchprogram Dosing");
    // The number behind the name is the running flag; the first report is the state at the moment
    // the watch begins.
    QVERIFY2(client.waitFor(QStringLiteral("program Dosing 0")), client.log().constData());
    client.command("start Dosing");
    QTRY_VERIFY_WITH_TIMEOUT(dosing->running(), 10000);
    QVERIFY2(client.waitFor(QStringLiteral("program Dosing 1")), client.log().constData());
    client.command("stop Dosing");
    QTRY_VERIFY_WITH_TIMEOUT(!dosing->running(), 10000);
    QVERIFY2(client.waitFor(QStringLiteral("program Dosing 0")), client.log().constData());
    // The client prints this text when one of its own program objects starts. The whole log is
    // searched, so a local start at an earlier moment would show too.
    QVERIFY2(!client.log().contains("local run of"), client.log().constData());
    // Four by now: the refused write, the taken write, the start and the stop. The loop below
    // checks the last two at index 2 and 3.
    QTRY_COMPARE_WITH_TIMEOUT(remoteEntries().size(), 4, 10000);
    const QStringList entries = remoteEntries();
    QVERIFY2(write.match(entries.at(1)).hasMatch(), qPrintable(entries.join(u'\n')));
    for (int i : { 2, 3 }) {
        const QString expected = i == 2 ? QStringLiteral("start") : QStringLiteral("stop");
        QVERIFY2(QRegularExpression(QStringLiteral("^Remote program command from "
                                                   "127\\.0\\.0\\.1:\\d+ \\(operator\\): Dosing ")
                                    + expected + QStringLiteral("; taken$"))
                         .match(entries.at(i))
                         .hasMatch(),
                 qPrintable(entries.join(u'\n')));
    }

    // The client's own save of the mirrored copy holds no secret.
    const QString mirrored = m_clientHome->filePath(QStringLiteral("mirrored.zelp"));
    client.command("save " + mirrored.toUtf8());
    QVERIFY2(client.waitFor(QStringLiteral("saved")), client.log().constData());
    // Three empty texts, not "<absent>": the keys are still there, in the order HTTP password,
    // database password, header, and just their values are gone.
    QCOMPARE(secretsOf(mirrored), QStringList({ QString(), QString(), QString() }));
}

// The mirrored project names the same instrument and serial port as the server's: the client
// opens neither while the server goes on polling, and says what it is.
void tst_Mirroring::clientTouchesNoInstrument()
{
    // Needs the client from the test before; if that one failed early there is nothing to look at.
    QVERIFY(m_client);
    ClientProcess &client = *m_client;
    const int polled = proxy->requests();
    QVERIFY(polled > 0);
    // Twenty readings of the instrument's counter polled by the server and mirrored, at 500 ms a
    // cycle: ten seconds of mirroring.
    client.command("watch Ramp");
    // Counts different lines, so a value reported twice counts once. Splitting at the line ends
    // leaves an empty piece behind the last one, which is in the set too; more than 20 therefore
    // means twenty readings. No command may be sent while this runs, since it would move the mark.
    const auto readings = [&client] {
        const QList<QByteArray> lines = client.reports();
        return QSet<QByteArray>(lines.cbegin(), lines.cend()).size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(readings() > 20, 60000);
    // Both counts together make the point: the requests went up while the connections stayed the
    // same, so the polling runs over the server's old connection.
    QVERIFY(proxy->requests() > polled);
    QCOMPARE(proxy->connections(), m_serverConnections);
    client.command("serial");
    // One mirrored serial link, neither connected nor with an error from an attempt.
    QVERIFY2(client.waitFor(QStringLiteral("serial 1 closed")), client.log().constData());
    client.command("plant");
    // State 1 goes with a client that is connected to its server; the tests below see 2 once the
    // connection is lost and 0 for a project of its own.
    QVERIFY2(client.waitFor(QStringLiteral("plant 1 127.0.0.1:%1").arg(net()->serverPort())),
             client.log().constData());
}

void tst_Mirroring::outsidePeerGetsNoSecretAndChangesNothing()
{
    QVERIFY(m_client);
    ProjectManager *projects = singleton<ProjectManager>(engine, "app.core", "ProjectManager");
    // Counts how often the server's project is cleared; the messages of the peer must not cause
    // it.
    QSignalSpy cleared(projects, &ProjectManager::clear);
    QProcess peer;
    peer.start(QStringLiteral(PYTHON3),
               { QStringLiteral(OUTSIDE_PEER), QString::number(net()->serverPort()),
                 QString::number(kMaxMessageSize) });
    QList<QJsonObject> reports;
    // The peer talks to the server in this process, so the wait runs the event loop. It ends when
    // the script has finished and its output is read to the last line.
    QVERIFY(QTest::qWaitFor(
            [&] {
                while (peer.canReadLine())
                    reports.append(QJsonDocument::fromJson(peer.readLine()).object());
                return peer.state() == QProcess::NotRunning && !peer.canReadLine();
            },
            60000));
    while (peer.canReadLine())
        reports.append(QJsonDocument::fromJson(peer.readLine()).object());
    QVERIFY2(peer.exitCode() == 0, peer.readAllStandardError().constData());
    // One report for each stage of the script: the model, the first poll, the poll after the
    // pushes, the closed oversize connection and the end. The indexes below depend on this order.
    QCOMPARE(reports.size(), 5);

    // The model names the served objects by the ids that reach them, and carries no secret.
    const QJsonObject model = reports.at(0).value(QStringLiteral("model")).toObject();
    const QJsonObject ids = model.value(QStringLiteral("ids")).toObject();
    zel::JsonObjectRegistry *registry = net()->objectRegistry();
    for (const char *name : { "FlowSetpoint", "ReactorSetpoint", "Wave", "Dosing" }) {
        QVERIFY2(ids.contains(QLatin1String(name)), name);
        // Turns the id from the model back into an object through the server's own registry and
        // compares the name, so an id that leads to the wrong object fails.
        QObject *object = registry->objectFromIdDontWait(ids.value(QLatin1String(name)).toInt());
        QVERIFY2(object, name);
        QCOMPARE(zel::NamedObject::nameOf(object), QString::fromLatin1(name));
    }
    const QJsonArray secrets = model.value(QStringLiteral("secrets")).toArray();
    // The HTTP password, the database password and the header. The element at index 1 of each must
    // be an empty string; a missing value would not compare equal.
    QCOMPARE(secrets.size(), 3);
    for (const QJsonValue &secret : secrets)
        QCOMPARE(secret.toArray().at(1), QJsonValue(QString()));

    // Both clients see the first client's write; the pushes changed nothing on the server.
    const QJsonArray polled = reports.at(1).value(QStringLiteral("poll")).toArray();
    QCOMPARE(polled.size(), 2);
    // FlowSetpoint as the first client wrote it and ReactorSetpoint as the server set it, both in
    // twoInstancesMirrorThePlant.
    QCOMPARE(polled.at(0).toObject().value(QStringLiteral("v")), QJsonValue(77.5));
    QCOMPARE(polled.at(1).toObject().value(QStringLiteral("v")), QJsonValue(65.5));
    // The device parameter is polled from the simulator, so its time stamp moves on; its id and
    // value must not.
    const QJsonArray after = reports.at(2).value(QStringLiteral("after")).toArray();
    QCOMPARE(after.size(), polled.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        for (const char *key : { "@id", "v" })
            QCOMPARE(after.at(i).toObject().value(QLatin1String(key)),
                     polled.at(i).toObject().value(QLatin1String(key)));
    }
    // Compared after the peer has ended, so the pushes it sent are behind it.
    QCOMPARE(cleared.size(), 0);
    QCOMPARE(reports.at(3).value(QStringLiteral("oversize_closed")), QJsonValue(true));
    QCOMPARE(reports.at(4).value(QStringLiteral("done")), QJsonValue(true));
    // Of all that only the text written to FlowSetpoint is a write of a parameter; nobody
    // logged in on the peer's connection, so it is refused and the instrument keeps the first
    // client's value.
    QTRY_COMPARE_WITH_TIMEOUT(remoteEntries().size(), 5, 10000);
    QVERIFY2(QRegularExpression(QStringLiteral(
                     "^Remote write from 127\\.0\\.0\\.1:\\d+ \\(not logged in\\): FlowSetpoint = "
                     "\"abc\"; refused, nobody logged in$"))
                     .match(remoteEntries().at(4))
                     .hasMatch(),
             qPrintable(remoteEntries().join(u'\n')));
    QCOMPARE(simulatorFloat(simulatorPort, 100), 77.5);

    // The first client is still connected and mirroring.
    parameter(QStringLiteral("ReactorSetpoint"))->assignValue(61.0);
    // The watch on ReactorSetpoint set up in twoInstancesMirrorThePlant still reports, so no new
    // command is needed.
    QVERIFY2(m_client->waitFor(QStringLiteral("value ReactorSetpoint 61")), m_client->log().constData());
}

void tst_Mirroring::serverSaveKeepsItsSecrets()
{
    ProjectManager *projects = singleton<ProjectManager>(engine, "app.core", "ProjectManager");
    const QString archive = QDir(home).filePath(QStringLiteral("saved.zelp"));
    QVERIFY(projects->saveProjectToZip(archive));
    // The clients' copies were emptied while the server's objects kept their secrets. The order is
    // the one secretsOf collects in.
    QCOMPARE(secretsOf(archive), QStringList({ kHttpPassword, kDbPassword, kHeaderSecret }));
}

// A persisted parameter of the server goes into the server's store only: the client mirrors
// its values, and a person's write on the client goes to the server, but the client's own store
// gets no row, neither while mirroring nor when the client ends.
void tst_Mirroring::clientKeepsNoStoreOfItsOwn()
{
    zel::Parameter *batch = parameter(QStringLiteral("BatchNumber"));
    QVERIFY(batch && batch->persisted());
    // The shared client is still connected, so the checks compare with the count at the start and
    // not with zero.
    const int connections = int(net()->server()->connections().size());
    QTemporaryDir clientHome;
    {
        ClientProcess client(url(), clientHome.path());
        QVERIFY2(client.waitFor(QStringLiteral("loaded"), 60000), client.log().constData());
        client.command("watch BatchNumber");
        batch->assignValue(7.0);
        QVERIFY2(client.waitFor(QStringLiteral("value BatchNumber 7")), client.log().constData());
        // The store holds a name and a JSON text per row. The row is written some time after the
        // assignment, so it is polled.
        QTRY_COMPARE_WITH_TIMEOUT(storedRows(storeFile), QStringList { R"(BatchNumber {"raw":7})" },
                                  10000);
        // Without a login the server would refuse the write below, and its value would not come
        // back.
        client.command("login operator operator-pw");
        QVERIFY2(client.waitFor(QStringLiteral("login ok operator")), client.log().constData());
        client.command("write BatchNumber 8");
        QVERIFY2(client.waitFor(QStringLiteral("value BatchNumber 8")), client.log().constData());
        QTRY_COMPARE_WITH_TIMEOUT(storedRows(storeFile), QStringList { R"(BatchNumber {"raw":8})" },
                                  10000);
        client.command("quit");
        // Waits for a regular end, so that whatever the client stores on its way out is on disk
        // before the folder is searched.
        QVERIFY2(client.waitForExit(), client.log().constData());
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(net()->server()->connections().size()), connections, 10000);
    // The client's own store: made with its installation's defaults, and left without a row.
    QStringList stores;
    // Searches the whole home folder by file name, so the check does not depend on where below it
    // the client puts its data.
    QDirIterator files(clientHome.path(), { QStringLiteral("persistent_data.sqlite") },
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        stores.append(files.next());
    QCOMPARE(stores.size(), 1);
    // The file may have no table or an empty one; both read as no rows.
    QCOMPARE(storedRows(stores.first()), QStringList());
    QCOMPARE(batch->value().toDouble(), 8.0);
}

// The server's project names the server's log folder, and so does the copy a client gets; the
// client's logs and reports stay in the client's own documents folder, and nothing is made in
// the server's.
void tst_Mirroring::clientLogsInItsOwnFolder()
{
    auto *history = singleton<zel::HistoryManager>(engine, "zel.history", "HistoryManager");
    // Kept so that the server's folder can be put back at the end, because the server goes on
    // running for the tests that follow.
    const QString before = history->loggingPath();
    const QString serverFolder = QDir(home).filePath(QStringLiteral("Documents/server-logs"));
    history->setLoggingPath(serverFolder);
    QCOMPARE(history->effectiveLogDirectory(), serverFolder);
    const int connections = int(net()->server()->connections().size());
    QTemporaryDir clientHome;
    const QString clientDocuments = QDir(clientHome.path()).filePath(QStringLiteral("Documents"));
    {
        ClientProcess client(url(), clientHome.path());
        QVERIFY2(client.waitFor(QStringLiteral("loaded"), 60000), client.log().constData());
        client.command("folders");
        // %2 is used twice: the project's path is the server's, while the effective folders for
        // logs and for reports are both the client's documents folder.
        QVERIFY2(client.waitFor(QStringLiteral("folders %1|%2|%2").arg(serverFolder, clientDocuments)),
                 client.log().constData());
        client.command("log clientlog");
        QVERIFY2(client.waitFor(QStringLiteral("logged ") + clientDocuments
                                + QStringLiteral("/clientlog.csv")),
                 client.log().constData());
        client.command("quit");
        QVERIFY2(client.waitForExit(), client.log().constData());
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(net()->server()->connections().size()), connections, 10000);
    QVERIFY(QFileInfo(clientDocuments + QStringLiteral("/clientlog.csv")).isFile());
    // The folder did not exist before, and the server writes no log in this test, so finding it
    // would mean that the client made it.
    QVERIFY(!QFileInfo::exists(serverFolder));
    history->setLoggingPath(before);
}

// Closing a client's window asks about its view, not about the plant, in front of everything
// else; cancelled, the view stays; confirmed, the client ends and the server goes on.
void tst_Mirroring::clientAsksToCloseItsView()
{
    zel::Program *dosing = programs()->getProgram(QStringLiteral("Dosing"));
    QVERIFY(dosing);
    // An earlier test may have left the program running or stopped, so it is started only if
    // needed.
    if (!dosing->running())
        dosing->start();
    const int connections = int(net()->server()->connections().size());
    const QString server = url().mid(6);
    QTemporaryDir clientHome;
    ClientProcess client(url(), clientHome.path());
    QVERIFY2(client.waitFor(QStringLiteral("loaded"), 60000), client.log().constData());
    // The form is title, text and the dialog's z value; 100 puts it in front of the others. %1
    // occurs twice, and one arg() call fills both.
    const QString question = QStringLiteral("dialog Close the view of %1?|This instance is a "
                                            "client of %1. Closing it closes only this view; the "
                                            "server goes on running the plant.|100")
                                     .arg(server);
    client.command("close");
    QVERIFY2(client.waitFor(question), client.log().constData());
    client.command("answer cancel");
    // The client's "answer" goes to each open dialog, so a login dialog standing behind the
    // question is dismissed too, and none is left.
    QVERIFY2(client.waitFor(QStringLiteral("dialogs 0")), client.log().constData());
    client.command("plant");
    QVERIFY2(client.waitFor(QStringLiteral("plant 1 ") + server), client.log().constData());

    client.command("close");
    QVERIFY2(client.waitFor(question), client.log().constData());
    const QList<QByteArray> shown = client.reports();
    QVERIFY2(!shown.contains("dialog Close without saving?"), client.log().constData());
    client.command("answer ok");
    // After "ok" the client sends no further line; its exit with status 0 is the answer.
    QVERIFY2(client.waitForExit(), client.log().constData());
    QTRY_COMPARE_WITH_TIMEOUT(int(net()->server()->connections().size()), connections, 10000);
    QVERIFY(dosing->running());
}

void tst_Mirroring::clientActionsLeaveTheServerAlone_data()
{
    QTest::addColumn<bool>("connectAtStart");
    // The steps are written with placeholders because path, id and address are known only while
    // the test runs: %1 the project archive, %2 the id of Dosing, %3 the server's address with
    // scheme, %4 its port.
    QTest::addColumn<QStringList>("steps");
    // Each step: a command, a tab, the line the client answers with.
    const QString loaded = QStringLiteral("\tloaded");
    QStringList reconnects;
    for (int i = 0; i < 10; ++i)
        reconnects << QStringLiteral("reconnect") + loaded;
    QTest::newRow("connect") << true << QStringList();
    QTest::newRow("reconnect ten times") << true << reconnects;
    QTest::newRow("new project") << true << QStringList { QStringLiteral("new\tnew done") };
    QTest::newRow("open") << true << QStringList { QStringLiteral("open %1\topen done") };
    const QString server = QStringLiteral("127.0.0.1:%4");
    // Goes through the three plant states: 1 while connected, 2 after the disconnect with the
    // devices kept closed, 0 once a project of its own is open. Then it connects again, since each
    // row has to end connected.
    QTest::newRow("disconnect, then a project of its own")
            << true
            << QStringList { QStringLiteral("window\theader Client of ") + server,
                             QStringLiteral("disconnect\tplant 2 ") + server,
                             QStringLiteral("window\theader Connection to ") + server
                                     + QStringLiteral(" lost: devices stay closed until a "
                                                      "project is opened"),
                             QStringLiteral("serial\tserial 1 closed"),
                             QStringLiteral("new\tnew done"),
                             QStringLiteral("plant\tplant 0 ") + server,
                             QStringLiteral("window\theader "),
                             QStringLiteral("connect %3") + loaded };
    // The local program is registered under the id that Dosing has on the server. Connecting stops
    // it, and if that stop were sent on under the id, the server's program would stop with it,
    // which the test would notice.
    QTest::newRow("local programs before connect")
            << false
            << QStringList { QStringLiteral("local %2\tlocal running"),
                             QStringLiteral("connect %3") + loaded,
                             QStringLiteral("message\tmessage Connected to a server: the "
                                            "programs of this instance that were running are "
                                            "stopped") };
}

// Whatever a client does to its own view, and its going away, leaves the server's running
// programs, its controllers and its record of program commands as they were.
void tst_Mirroring::clientActionsLeaveTheServerAlone()
{
    QFETCH(bool, connectAtStart);
    QFETCH(QStringList, steps);
    zel::ProcessManager *manager = programs();
    // Made in the first row only; later rows find them set. They stay for the tests that follow,
    // which need the abort program.
    if (!manager->startupProgram()) {
        // Start-up and abort programs that say so in the audit when the server runs them.
        for (const char *name : { "Startup", "Abort" }) {
            zel::Program *special = manager->newProgram();
            special->setName(QLatin1String(name));
            auto *statement = new zel::Statement(special->sequence(), special->history());
            statement->setCommand(QStringLiteral("EVAL"));
            statement->setParameter(QStringLiteral("script"), QStringLiteral("1"));
            special->sequence()->append(statement);
        }
        manager->setStartupProgram(manager->getProgram(QStringLiteral("Startup")));
        manager->setAbortProgram(manager->getProgram(QStringLiteral("Abort")));
    }
    zel::Program *dosing = manager->getProgram(QStringLiteral("Dosing"));
    QVERIFY(dosing);
    if (!dosing->running())
        dosing->start();
    QVERIFY(dosing->running());
    // From here on the state to compare with is taken: connections, remote audit entries,
    // controller states and, through the two spies, starts of the start-up and abort programs.
    const int connections = int(net()->server()->connections().size());
    const QStringList audited = remoteEntries();
    QList<int> controllerStates;
    auto *context = singleton<zel::Context>(engine, "zel.core", "Context");
    for (QObject *object : context->controllers()->objects())
        controllerStates.append(int(qobject_cast<zel::Controller *>(object)->state()));
    QVERIFY(!controllerStates.isEmpty());
    QSignalSpy startups(manager->startupProgram(), &zel::Program::started);
    QSignalSpy aborts(manager->abortProgram(), &zel::Program::started);

    const QString project = QDir(home).filePath(QStringLiteral("Mirror.zelp"));
    // The server's id for the program, which the "local" step hands to the client.
    const int dosingId = net()->objectRegistry()->objectToId(dosing);
    {
        // The folder is declared before the client and so is removed after the process has ended.
        // The block closes before the final comparisons, when the client is gone.
        QTemporaryDir clientHome;
        ClientProcess client(connectAtStart ? url() : QString(), clientHome.path());
        // An unconnected client reports no "loaded", so waiting for it would only run into the
        // time limit.
        if (connectAtStart) {
            QVERIFY2(client.waitFor(QStringLiteral("loaded"), 60000), client.log().constData());
            client.command("window");
            QVERIFY2(client.waitFor(QStringLiteral("title Client of 127.0.0.1:%1: New Project () "
                                                   "- Orvane Tessel ZEL 1.14.21")
                                            .arg(net()->serverPort())),
                     client.log().constData());
        }
        for (const QString &step : std::as_const(steps)) {
            // The part before the tab is the command, the part behind it the expected line. "open
            // %1", a tab and "open done" becomes "open" with the archive's path, answered by "open
            // done".
            const QString command = step.section(u'\t', 0, 0)
                                            .replace(QStringLiteral("%1"), project)
                                            .replace(QStringLiteral("%2"), QString::number(dosingId))
                                            .replace(QStringLiteral("%3"), url())
                                            .replace(QStringLiteral("%4"),
                                                     QString::number(net()->serverPort()));
            client.command(command.toUtf8());
            const QString answer = step.section(u'\t', 1).replace(
                    QStringLiteral("%4"), QString::number(net()->serverPort()));
            QVERIFY2(client.waitFor(answer, 60000),
                     (command.toUtf8() + "\n" + client.log()).constData());
        }
        // Ten reconnects must leave one connection, not eleven; the old ones have to be closed by
        // then.
        QTRY_COMPARE_WITH_TIMEOUT(int(net()->server()->connections().size()), connections + 1,
                                  10000);
        client.command("quit");
        QVERIFY2(client.waitForExit(), client.log().constData());
    }
    // Everything the client sent was handled before its connection went.
    QTRY_COMPARE_WITH_TIMEOUT(int(net()->server()->connections().size()), connections, 10000);
    // The whole list is compared, so an entry added by the client's steps would fail, whatever it
    // says.
    QCOMPARE(remoteEntries(), audited);
    QVERIFY(dosing->running());
    QCOMPARE(startups.size(), 0);
    QCOMPARE(aborts.size(), 0);
    QList<int> statesAfter;
    for (QObject *object : context->controllers()->objects())
        statesAfter.append(int(qobject_cast<zel::Controller *>(object)->state()));
    // State by state, in the order of the context's controller list.
    QCOMPARE(statesAfter, controllerStates);
}

// STOP and ABORT pressed in a client's window run the server's idle and abort paths; a
// controller state chosen on one client reaches the server and every other client; without
// the connection nothing pretends.
void tst_Mirroring::keysAndControllersOfAClientActOnThePlant()
{
    zel::ProcessManager *manager = programs();
    zel::Program *dosing = manager->getProgram(QStringLiteral("Dosing"));
    // The abort program comes from clientActionsLeaveTheServerAlone. No idle program may be set,
    // because STOP would then run that instead of stopping the programs itself.
    QVERIFY(dosing && manager->abortProgram() && !manager->idleProgram());
    auto *context = singleton<zel::Context>(engine, "zel.core", "Context");
    zel::Controller *pid = nullptr;
    // Goes by the device's name where the controller has none of its own; the station test and the
    // client's commands find it the same way.
    for (QObject *object : context->controllers()->objects()) {
        if (controllerName(object) == QLatin1String("ReactorPID"))
            pid = qobject_cast<zel::Controller *>(object);
    }
    QVERIFY(pid);
    // The log only grows, so the entries from a stored index on are the ones that a step has
    // caused.
    const auto entriesSince = [this](qsizetype from) { return remoteEntries().mid(from); };
    const QString peer = QStringLiteral("127\\.0\\.0\\.1:\\d+");

    QTemporaryDir homeA;
    QTemporaryDir homeB;
    // Two independent clients with homes of their own: the first gives the commands, the second
    // shows that they reach others as well.
    ClientProcess a(url(), homeA.path());
    ClientProcess b(url(), homeB.path());
    QVERIFY2(a.waitFor(QStringLiteral("loaded"), 60000), a.log().constData());
    QVERIFY2(b.waitFor(QStringLiteral("loaded"), 60000), b.log().constData());

    // STOP: no idle program on the server, so its programs stop and its controllers go Safe.
    if (!dosing->running())
        dosing->start();
    // Put into another state first, so that Safe below is a change made by STOP.
    pid->setState(zel::Controller::Setpoint);
    qsizetype audited = remoteEntries().size();
    a.command("key F4");
    QTRY_VERIFY_WITH_TIMEOUT(!dosing->running(), 10000);
    QCOMPARE(pid->state(), zel::Controller::Safe);
    // The client says that the command was sent; that the server carried it out is seen from the
    // program, the controller and the audit entry.
    QVERIFY2(a.waitFor(QStringLiteral("message STOP sent to the server %1").arg(url().mid(6))),
             a.log().constData());
    QTRY_COMPARE_WITH_TIMEOUT(entriesSince(audited).size(), 1, 10000);
    QVERIFY2(QRegularExpression(QStringLiteral("^Remote STOP from %1 \\(not logged in\\): User "
                                               "pressed F4; taken$")
                                        .arg(peer))
                     .match(entriesSince(audited).first())
                     .hasMatch(),
             qPrintable(entriesSince(audited).first()));

    // ABORT: the server's abort program runs with the client named in its reason.
    dosing->start();
    // Made after STOP, so it counts the starts caused by the two presses of F8 only. At the end of
    // the test the count is still 1.
    QSignalSpy aborts(manager->abortProgram(), &zel::Program::started);
    audited = remoteEntries().size();
    a.command("key F8");
    QTRY_COMPARE_WITH_TIMEOUT(aborts.size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!dosing->running(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(entriesSince(audited).size(), 1, 10000);
    QVERIFY2(QRegularExpression(QStringLiteral("^Remote ABORT from %1 \\(not logged in\\): User "
                                               "pressed F8; taken$")
                                        .arg(peer))
                     .match(entriesSince(audited).first())
                     .hasMatch(),
             qPrintable(entriesSince(audited).first()));

    // A state chosen on one client holds on the server and shows on the other.
    b.command("watchcontroller ReactorPID");
    // The state the controller is in after STOP and ABORT, as a number; 1, used below, is
    // Setpoint.
    QVERIFY2(b.waitFor(QStringLiteral("controller ReactorPID 2")), b.log().constData());
    a.command("login operator operator-pw");
    QVERIFY2(a.waitFor(QStringLiteral("login ok operator")), a.log().constData());
    // Through the login dialog of the client's window, which closes once the server took it.
    b.command("dialogs");
    // The login dialog that opens at the start, still open on this client.
    QVERIFY2(b.waitFor(QStringLiteral("dialogs 1")), b.log().constData());
    b.command("dialoglogin engineer engineer-pw");
    QVERIFY2(b.waitFor(QStringLiteral("login ok engineer")), b.log().constData());
    b.command("user");
    QVERIFY2(b.waitFor(QStringLiteral("user engineer engineer manualControl 1")), b.log().constData());
    // The dialog closes some time after the answer, and one "dialogs" report tells just the
    // moment. Each attempt therefore asks again and waits up to a second for the report of none.
    QTRY_VERIFY_WITH_TIMEOUT(
            [&b] {
                b.command("dialogs");
                return b.waitFor(QStringLiteral("dialogs 0"), 1000);
            }(),
            10000);
    audited = remoteEntries().size();
    a.command("controller ReactorPID 1");
    QTRY_COMPARE_WITH_TIMEOUT(pid->state(), zel::Controller::Setpoint, 10000);
    QVERIFY2(b.waitFor(QStringLiteral("controller ReactorPID 1")), b.log().constData());
    QTRY_COMPARE_WITH_TIMEOUT(entriesSince(audited).size(), 1, 10000);
    QVERIFY2(QRegularExpression(
                     QStringLiteral("^Remote controller command from %1 \\(operator\\): ReactorPID "
                                    "Setpoint; taken$")
                             .arg(peer))
                     .match(entriesSince(audited).first())
                     .hasMatch(),
             qPrintable(entriesSince(audited).first()));
    // A state the server does not know is on record and changes nothing.
    audited = remoteEntries().size();
    // The number goes out through the controller's property although no state has it, so the check
    // happens on the server.
    b.command("controller ReactorPID 7");
    QTRY_COMPARE_WITH_TIMEOUT(entriesSince(audited).size(), 1, 10000);
    QVERIFY2(entriesSince(audited).first().endsWith(
                     QLatin1String(" (engineer): ReactorPID (no such state); failed: no such state")),
             qPrintable(entriesSince(audited).first()));
    QCOMPARE(pid->state(), zel::Controller::Setpoint);

    // Without the connection the keys and the controller say so and send nothing.
    audited = remoteEntries().size();
    a.command("disconnect");
    QVERIFY2(a.waitFor(QStringLiteral("plant 2 %1").arg(url().mid(6))), a.log().constData());
    a.command("key F8");
    QVERIFY2(a.waitFor(QStringLiteral("message ABORT not sent: the connection to %1 is lost, the "
                                      "plant cannot be commanded from here")
                               .arg(url().mid(6))),
             a.log().constData());
    a.command("buttons");
    // 0 means found but disabled; the client would report -1 for a button it cannot find.
    QVERIFY2(a.waitFor(QStringLiteral("buttons stop 0 abort 0")), a.log().constData());
    // The view keeps the last state it was told, and nothing is sent.
    a.command("controller ReactorPID 0");
    a.command("watchcontroller ReactorPID");
    // Still the state from before the disconnect, although 0 was asked for in the line above.
    QVERIFY2(a.waitFor(QStringLiteral("controller ReactorPID 1")), a.log().constData());
    QCOMPARE(pid->state(), zel::Controller::Setpoint);
    QCOMPARE(remoteEntries().size(), audited);
    QCOMPARE(aborts.size(), 1);
}

// The server goes and comes back on its port: a client, which does not reconnect by itself by
// default, keeps the lost server's project and offers Reconnect in its header; a click on it
// mirrors the server again.
void tst_Mirroring::lostServerIsReconnectedFromTheBanner_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("netReconnect off") << false;
    QTest::newRow("netReconnect on") << true;
}

// The server goes and comes back on its port. With the setting off the client's banner offers
// Reconnect and nothing happens until it is clicked; with it on the client comes back by itself.
void tst_Mirroring::lostServerIsReconnectedFromTheBanner()
{
    QFETCH(bool, automatic);
    zel::Net *n = net();
    const quint16 port = n->serverPort();
    QTemporaryDir clientHome;
    if (automatic) {
        // ClientProcess points the installation-wide configuration at the "machine" folder of the
        // client's home. The file must be there before the client starts, and its QFile closes at
        // the end of this block, which puts the text on disk.
        const QString path = clientHome.filePath(QStringLiteral("machine/Orvane Tessel/ZEL/config.json"));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile config(path);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"netReconnect": true})");
    }
    ClientProcess client(url(), clientHome.path());
    QVERIFY2(client.waitFor(QStringLiteral("loaded"), 60000), client.log().constData());
    client.command("banner");
    // The button exists but is not visible while the connection stands.
    QVERIFY2(client.waitFor(QStringLiteral("banner reconnect 0")), client.log().constData());

    // Cuts off the shared client as well. It runs with the default setting and does not come back,
    // which is why the counts below are absolute: 1 for this test's client, 0 for none.
    n->stopServer();
    const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
    // The client reports as soon as it reaches the state, or at once if it is there already.
    client.command("waitplant 2");
    QVERIFY2(client.waitFor(QStringLiteral("plant 2 ") + server, 30000), client.log().constData());
    client.command("banner");
    QVERIFY2(client.waitFor(QStringLiteral("banner reconnect 1")), client.log().constData());

    // Asks for the same port again, since the client knows only that one. It is set back to 0
    // after the start, so that a later start picks a free port.
    zel::Net::setTestServerPort(port);
    n->startServer();
    zel::Net::setTestServerPort(0);
    QCOMPARE(n->serverPort(), port);
    if (automatic) {
        // Its next attempt of the back-off, on the client's own monotonic clock.
        QVERIFY2(client.waitFor(QStringLiteral("loaded"), 60000), client.log().constData());
        QTRY_COMPARE_WITH_TIMEOUT(int(n->server()->connections().size()), 1, 10000);
        client.command("plant");
        QVERIFY2(client.waitFor(QStringLiteral("plant 1 ") + server), client.log().constData());
        client.command("banner");
        QVERIFY2(client.waitFor(QStringLiteral("banner reconnect 0")), client.log().constData());
        return;
    }
    // Nothing by itself: the setting is off.
    client.command("plant");
    QVERIFY2(client.waitFor(QStringLiteral("plant 2 ") + server), client.log().constData());
    // Together with the state 2 above: the server is listening again and still nobody has
    // connected.
    QCOMPARE(n->server()->connections().size(), 0);

    // The login dialog that opens at the start would take the click.
    client.command("answer cancel");
    QVERIFY2(client.waitFor(QStringLiteral("dialogs 0")), client.log().constData());
    client.command("click reconnectButton");
    // Nothing behind "dialogs " means that no dialog was open when the click was made.
    QVERIFY2(client.waitFor(QStringLiteral("clicked reconnectButton dialogs ")),
             client.log().constData());
    // No command has been sent since the click, so this report and the one above are both looked
    // for behind the same mark.
    QVERIFY2(client.waitFor(QStringLiteral("loaded"), 60000), client.log().constData());
    QTRY_COMPARE_WITH_TIMEOUT(int(n->server()->connections().size()), 1, 10000);
    client.command("plant");
    QVERIFY2(client.waitFor(QStringLiteral("plant 1 ") + server), client.log().constData());
    client.command("banner");
    QVERIFY2(client.waitFor(QStringLiteral("banner reconnect 0")), client.log().constData());
}

// The rights table, through an independent station: each object command from nobody logged
// in, from a role without the right and from one with it, taken or refused as the server's
// window would; ABORT and STOP taken without a login; and the audit row of each, written once
// tried, with the user and the station.
void tst_Mirroring::stationsNeedTheRightForEachCommand()
{
    zel::ProcessManager *manager = programs();
    zel::Program *dosing = manager->getProgram(QStringLiteral("Dosing"));
    zel::Program *guarded = manager->getProgram(QStringLiteral("Guarded"));
    zel::Parameter *setpoint = parameter(QStringLiteral("ReactorSetpoint"));
    zel::Parameter *wave = parameter(QStringLiteral("Wave"));
    auto *context = singleton<zel::Context>(engine, "zel.core", "Context");
    zel::Controller *pid = nullptr;
    for (QObject *object : context->controllers()->objects()) {
        if (controllerName(object) == QLatin1String("ReactorPID"))
            pid = qobject_cast<zel::Controller *>(object);
    }
    QVERIFY(dosing && guarded && setpoint && wave && pid);
    if (dosing->running())
        dosing->stop(QStringLiteral("test"));
    QTRY_VERIFY_WITH_TIMEOUT(!dosing->running(), 10000);
    // A parameter the window would not write either.
    wave->setWritable(false);
    zel::JsonObjectRegistry *registry = net()->objectRegistry();
    // The payload is taken by value, so each call gets an object of its own, to which the id and
    // the command are added.
    const auto to = [registry](QObject *object, const char *command, QJsonObject payload = {}) {
        payload.insert(QStringLiteral("@id"), registry->objectToId(object));
        payload.insert(QStringLiteral("@c"), QLatin1String(command));
        return payload;
    };
    const auto write = [&](zel::Parameter *p, double v) {
        return to(p, "assignValue", { { QStringLiteral("v"), v } });
    };
    // Used in three sessions with the same content; what differs is who sends it.
    const QJsonObject setState = to(pid, "setState", { { QStringLiteral("state"), 1 } });
    // One message of a station and what must come of it: the answer to the station and the row in
    // the audit log.
    struct Step
    {
        QJsonObject message;
        // The right named in the refusal, "" when taken; for plant commands the command the
        // server says it took.
        QString refused;
        // The end of the audit row, with the user's name in the row ("" for none).
        QString audit;
        QString user;
    };
    // The steps of one login; an empty user stands for a session in which nobody logs in.
    struct Session
    {
        QString user;
        QList<Step> steps;
    };
    // The empty text stands for "not refused" in one field and for "no user" in another.
    const QString none;
    // The order carries meaning: the operator starts and stops Dosing, writes again after the
    // logout and is refused; the engineer's 65 is the last write taken, which is checked at the
    // end; and the commands that act on the whole plant come last.
    const QList<Session> sessions {
        { QStringLiteral("viewer"),
          { { write(setpoint, 62), QStringLiteral("manualControl"),
              QStringLiteral("(viewer): ReactorSetpoint = 62; refused, needs manualControl"),
              QStringLiteral("viewer") },
            { to(dosing, "start"), QStringLiteral("editPrograms"),
              QStringLiteral("(viewer): Dosing start; refused, needs editPrograms"),
              QStringLiteral("viewer") },
            { to(guarded, "start"), QStringLiteral("editPrograms"),
              QStringLiteral("(viewer): Guarded start; refused, needs editPrograms"),
              QStringLiteral("viewer") },
            { setState, QStringLiteral("manualControl"),
              QStringLiteral("(viewer): ReactorPID Setpoint; refused, needs manualControl"),
              QStringLiteral("viewer") } } },
        { QStringLiteral("operator"),
          { { write(setpoint, 63), none, QStringLiteral("(operator): ReactorSetpoint = 63; taken"),
              QStringLiteral("operator") },
            { to(dosing, "start"), none, QStringLiteral("(operator): Dosing start; taken"),
              QStringLiteral("operator") },
            { to(dosing, "stop"), none, QStringLiteral("(operator): Dosing stop; taken"),
              QStringLiteral("operator") },
            { to(guarded, "start"), QStringLiteral("hardwareConfiguration"),
              QStringLiteral("(operator): Guarded start; refused, needs hardwareConfiguration"),
              QStringLiteral("operator") },
            { setState, none, QStringLiteral("(operator): ReactorPID Setpoint; taken"),
              QStringLiteral("operator") },
            { write(wave, 1), none,
              QStringLiteral("(operator): Wave = 1; failed: not writable"),
              QStringLiteral("operator") },
            { QJsonObject { { QStringLiteral("@c"), QStringLiteral("logout") } }, none, none, none },
            { write(setpoint, 64), QStringLiteral("login"),
              QStringLiteral("(not logged in): ReactorSetpoint = 64; refused, nobody logged in"),
              none } } },
        { QStringLiteral("engineer"),
          { { to(guarded, "start"), none, QStringLiteral("(engineer): Guarded start; taken"),
              QStringLiteral("engineer") },
            { write(setpoint, 65), none, QStringLiteral("(engineer): ReactorSetpoint = 65; taken"),
              QStringLiteral("engineer") } } },
        { none,
          { { write(setpoint, 66), QStringLiteral("login"),
              QStringLiteral("(not logged in): ReactorSetpoint = 66; refused, nobody logged in"),
              none },
            { to(dosing, "start"), QStringLiteral("login"),
              QStringLiteral("(not logged in): Dosing start; refused, nobody logged in"), none },
            { setState, QStringLiteral("login"),
              QStringLiteral("(not logged in): ReactorPID Setpoint; refused, nobody logged in"),
              none },
            { QJsonObject { { QStringLiteral("@c"), QStringLiteral("idle") },
                            { QStringLiteral("reason"), QStringLiteral("table") },
                            // A name the station gives counts for nothing.
                            { QStringLiteral("user"), QStringLiteral("engineer") } },
              QStringLiteral("idle"), QStringLiteral("(not logged in): table; taken"), none },
            { QJsonObject { { QStringLiteral("@c"), QStringLiteral("abort") },
                            { QStringLiteral("reason"), QStringLiteral("table") } },
              QStringLiteral("abort"), QStringLiteral("(not logged in): table; taken"),
              none } } },
    };
    // The table as the script takes it, for instance
    // [{"login":["viewer","viewer-pw"],"steps":[...]}, ...]. The session without a user has no
    // "login" key.
    QJsonArray plan;
    for (const Session &session : sessions) {
        QJsonArray steps;
        for (const Step &step : session.steps)
            steps.append(step.message);
        QJsonObject entry { { QStringLiteral("steps"), steps } };
        if (!session.user.isEmpty())
            entry.insert(QStringLiteral("login"),
                         QJsonArray { session.user, session.user + QStringLiteral("-pw") });
        plan.append(entry);
    }
    // Rows are compared from this index on, so what earlier tests logged does not matter.
    const qsizetype audited = auditRows().size();
    QProcess peer;
    peer.start(QStringLiteral(PYTHON3),
               { QStringLiteral(STATION_PEER), QString::number(net()->serverPort()),
                 QString::fromUtf8(QJsonDocument(plan).toJson(QJsonDocument::Compact)) });
    QList<QJsonObject> results;
    QVERIFY(QTest::qWaitFor(
            [&] {
                while (peer.canReadLine())
                    results.append(QJsonDocument::fromJson(peer.readLine()).object());
                return peer.state() == QProcess::NotRunning && !peer.canReadLine();
            },
            60000));
    QVERIFY2(peer.exitCode() == 0, peer.readAllStandardError().constData());
    wave->setWritable(true);

    // Each step as the table says, in order; a login step comes first where there is one.
    QStringList expectedAudit;
    // Walks through the results in the order of the plan, one for each login and one for each
    // step: 5 for the viewer, 9 for the operator, 3 for the engineer and 5 without a login, 22 in
    // all.
    qsizetype at = 0;
    for (const Session &session : sessions) {
        if (!session.user.isEmpty()) {
            // value() gives an empty object beyond the end of the list, so a script that stopped
            // early fails in a comparison and not with an index out of range.
            const QJsonObject answer = results.value(at++).value(QStringLiteral("answer")).toObject();
            QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(true));
            QCOMPARE(answer.value(QStringLiteral("role")).toString(), session.user);
            // The star stands for the station's port, which is not known beforehand; it becomes a
            // pattern of digits when the rows are compared.
            expectedAudit.append(QStringLiteral("%1|127.0.0.1:*|[accountmanager] Login OK. User: "
                                                "%1, Role: %1, Station: 127.0.0.1:*")
                                         .arg(session.user));
        }
        for (const Step &step : session.steps) {
            const QJsonObject result = results.value(at++);
            const QString command = step.message.value(QStringLiteral("@c")).toString();
            const QString text = QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact));
            if (command == QLatin1String("abort") || command == QLatin1String("idle")) {
                // For these two commands the field holds the command that the server says it took,
                // not a right.
                QCOMPARE(result.value(QStringLiteral("taken")).toString(), step.refused);
                QVERIFY2(result.value(QStringLiteral("refused")).isNull(), qPrintable(text));
                // The command is called "idle" in the message and STOP in the audit log.
                const QString key = command == QLatin1String("abort") ? QStringLiteral("ABORT")
                                                                      : QStringLiteral("STOP");
                expectedAudit.append(QStringLiteral("|127.0.0.1:*|Remote %1 from 127.0.0.1:* %2")
                                             .arg(key, step.audit));
                continue;
            }
            // The logout in the middle of the operator's session. Its row carries the user who was
            // logged in, while the row of the next write has none.
            if (command == QLatin1String("logout")) {
                QCOMPARE(result.value(QStringLiteral("answer")).toObject().value(
                                 QStringLiteral("reason")),
                         QJsonValue(QStringLiteral("logout")));
                expectedAudit.append(QStringLiteral("%1|127.0.0.1:*|[accountmanager] Logout. User: "
                                                    "%1, Station: 127.0.0.1:*")
                                             .arg(session.user));
                continue;
            }
            const QJsonObject refused = result.value(QStringLiteral("refused")).toObject();
            // A taken command has no "refused" object; its right then reads as an empty text,
            // which is what the step holds.
            QVERIFY2(refused.value(QStringLiteral("right")).toString() == step.refused, qPrintable(text));
            if (!step.refused.isEmpty()) {
                QCOMPARE(refused.value(QStringLiteral("id")), step.message.value(QStringLiteral("@id")));
                QCOMPARE(refused.value(QStringLiteral("command")).toString(), command);
                QVERIFY2(!refused.value(QStringLiteral("reason")).toString().isEmpty(), qPrintable(text));
            }
            // The audit text names the kind of command by the object it goes to: a parameter gives
            // "write", setState on another object "controller command", the rest "program
            // command".
            const QString kind = qobject_cast<zel::Parameter *>(
                                         registry->objectFromIdDontWait(
                                                 step.message.value(QStringLiteral("@id")).toInt()))
                    ? QStringLiteral("write")
                    : command == QLatin1String("setState") ? QStringLiteral("controller command")
                                                           : QStringLiteral("program command");
            expectedAudit.append(QStringLiteral("%1|127.0.0.1:*|Remote %2 from 127.0.0.1:* %3")
                                         .arg(step.user, kind, step.audit));
        }
    }
    QCOMPARE(results.size(), at);
    // What the commands did on the plant.
    QCOMPARE(setpoint->value().toDouble(), 65.0);
    QVERIFY(manager->abortProgram());

    // The rows, in the order the commands were tried. Other entries (programs the abort ran,
    // say) may come between them.
    QStringList rows;
    // Rows may still be on their way, so each attempt reads the log again into a cleared list.
    // Entries about remote commands and about logins are kept; others that fall between them are
    // passed over.
    QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                rows.clear();
                for (const QString &row : auditRows().mid(audited)) {
                    if (row.contains(QLatin1String("|Remote "))
                        || row.contains(QLatin1String("Station: ")))
                        rows.append(row);
                }
                return rows.size() >= expectedAudit.size();
            }(),
            10000);
    // The wait ends with enough rows; this also catches one too many.
    QCOMPARE(rows.size(), expectedAudit.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The expected text is escaped first, so its brackets, bars and dots are literal. Only
        // then is the escaped star behind the address replaced by digits, since escaping last
        // would spoil that pattern. Anchoring makes the whole row count.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(
                QRegularExpression::escape(expectedAudit.at(i))
                        .replace(QStringLiteral("127\\.0\\.0\\.1\\:\\*"),
                                 QStringLiteral("127\\.0\\.0\\.1:\\d+"))));
        QVERIFY2(pattern.match(rows.at(i)).hasMatch(),
                 qPrintable(rows.at(i) + QStringLiteral("\n  expected ") + expectedAudit.at(i)));
    }
}

// Logins that fail and logins that end: text fields only, a wrong password and the wait after
// it, the role changed and the idle logout on the server, each told to the station.
void tst_Mirroring::stationLoginEndsAsTheServerSays()
{
    auto *accounts = singleton<AccountManager>(engine, "app.core", "AccountManager");
    auto *users = qobject_cast<LoginProvider *>(accounts->loginProviders()->objects().value(0));
    zel::Parameter *setpoint = parameter(QStringLiteral("ReactorSetpoint"));
    QVERIFY(users && setpoint);
    const int id = net()->objectRegistry()->objectToId(setpoint);
    // Both ends are in this process and this thread: the server answers only while the event loop
    // runs, which `next` takes care of.
    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, net()->serverPort());
    QVERIFY(station.waitForConnected(5000));
    QByteArray buffer;
    // Compact JSON contains no line breaks of its own, so the one added ends the message.
    const auto send = [&station](const QJsonObject &message) {
        station.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    };
    // The next message with the command `command`.
    const auto next = [&](const char *command) {
        QJsonObject found;
        // Reads on until a message with this command comes and drops the others on the way, so the
        // calls must follow the order in which the server sends. What lies behind the message
        // found stays in the buffer for the next call, as does an unfinished line. After ten
        // seconds the result is an empty object, which fails the caller's comparison.
        QTest::qWaitFor(
                [&] {
                    buffer += station.readAll();
                    qsizetype end;
                    while ((end = buffer.indexOf('\n')) >= 0) {
                        const QJsonObject message = QJsonDocument::fromJson(buffer.left(end)).object();
                        buffer.remove(0, end + 1);
                        if (message.value(QStringLiteral("@c")).toString() == QLatin1String(command)) {
                            found = message;
                            return true;
                        }
                    }
                    return false;
                },
                10000);
        return found;
    };
    const auto login = [&](const QJsonValue &user, const QJsonValue &password) {
        send({ { QStringLiteral("@c"), QStringLiteral("login") },
               { QStringLiteral("user"), user },
               { QStringLiteral("password"), password } });
        return next("login_result");
    };
    // Does not wait, since a write that is taken is seen from the parameter and a refused one from
    // the "refused" message.
    const auto write = [&](double v) {
        send({ { QStringLiteral("@id"), id },
               { QStringLiteral("@c"), QStringLiteral("assignValue") },
               { QStringLiteral("v"), v } });
    };

    // Fields that are no text; a wrong password, and the right one at once after it.
    for (const auto &[user, password] : { std::pair<QJsonValue, QJsonValue>(5, QStringLiteral("x")),
                                          std::pair<QJsonValue, QJsonValue>(QStringLiteral("viewer"),
                                                                            QJsonValue()),
                                          std::pair<QJsonValue, QJsonValue>(QString(), QString()) }) {
        // A number as the user, a missing password and two empty texts are turned down before a
        // password is checked. They start no waiting time: the wrong password after them still
        // gets its own answer.
        const QJsonObject answer = login(user, password);
        QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(answer.value(QStringLiteral("reason")).toString(),
                 QStringLiteral("A login needs \"user\" and \"password\" as text."));
    }
    QCOMPARE(login(QStringLiteral("viewer"), QStringLiteral("nope")).value(QStringLiteral("reason")),
             QJsonValue(QStringLiteral("Wrong user name or password.")));
    // The password is right this time; the attempt is refused for coming too soon after the
    // failure. The wait does not hold up another user, as the operator's login below shows.
    QVERIFY(login(QStringLiteral("viewer"), QStringLiteral("viewer-pw"))
                    .value(QStringLiteral("reason"))
                    .toString()
                    .startsWith(QLatin1String("Too many failed logins: try again in ")));
    QTRY_VERIFY_WITH_TIMEOUT(auditEntries().last().startsWith(QLatin1String(
                                     "[accountmanager] Login REFUSED. User: viewer, ")),
                             10000);
    QVERIFY(auditEntries().last().contains(QLatin1String(", Station: 127.0.0.1:")));

    // A change of the role reaches the station, and counts at once.
    QCOMPARE(login(QStringLiteral("operator"), QStringLiteral("operator-pw"))
                     .value(QStringLiteral("rights"))
                     .toObject()
                     .value(QStringLiteral("manualControl")),
             QJsonValue(true));
    // Set for the time of the changes to roles and users made here, and taken back after the last
    // of them.
    accounts->setAdministratorMode(true);
    auto *role = new RoleProxy(this);
    role->setName(QStringLiteral("operator"));
    // The new role has editPrograms but not manualControl, which the operator had until now, so
    // the update takes a right away during a live login.
    role->setEditPrograms(true);
    users->updateRole(role);
    // Sent by the server unasked, on the connection on which the operator is logged in.
    const QJsonObject rights = next("rights");
    QCOMPARE(rights.value(QStringLiteral("role")), QJsonValue(QStringLiteral("operator")));
    QCOMPARE(rights.value(QStringLiteral("rights")).toObject().value(QStringLiteral("manualControl")),
             QJsonValue(false));
    // Shows that the new rights are applied to commands and not just announced.
    write(70);
    QCOMPARE(next("refused").value(QStringLiteral("right")), QJsonValue(QStringLiteral("manualControl")));
    role->setManualControl(true);
    users->updateRole(role);
    QCOMPARE(next("rights").value(QStringLiteral("rights")).toObject().value(
                     QStringLiteral("manualControl")),
             QJsonValue(true));
    // So does another role given to the user.
    const auto giveRole = [users](const QString &name) {
        UserProxy user;
        user.setName(QStringLiteral("operator"));
        user.setRole(name);
        users->updateUser(&user);
    };
    giveRole(QStringLiteral("viewer"));
    QCOMPARE(next("rights").value(QStringLiteral("role")), QJsonValue(QStringLiteral("viewer")));
    giveRole(QStringLiteral("operator"));
    QCOMPARE(next("rights").value(QStringLiteral("role")), QJsonValue(QStringLiteral("operator")));
    accounts->setAdministratorMode(false);

    // Idle past the account settings' limit on the monotonic clock: logged out, and told so.
    const double before = accounts->userIdleLogoutTime();
    accounts->setUserIdleLogoutTime(60);
    // Still taken, and thereby the operator's last activity before the clock is moved. Waiting for
    // the value makes sure that the server has handled it.
    write(71);
    QTRY_COMPARE_WITH_TIMEOUT(setpoint->value().toDouble(), 71.0, 10000);
    // The monotonic clock alone steps past the limit; the wall clock goes on as it does.
    const double start = zel::TimeBase::readMonotonic();
    zel::TimeBase::setTestClock([] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; },
                                [start] { return start + 61; });
    // Called directly between setting and resetting the clock, so the rest of the program does not
    // run its event loop on the shifted time.
    logOutIdleStations(net(), accounts);
    zel::TimeBase::resetTestClock();
    accounts->setUserIdleLogoutTime(before);
    QCOMPARE(next("logged_out").value(QStringLiteral("reason")), QJsonValue(QStringLiteral("idle")));
    QTRY_VERIFY_WITH_TIMEOUT(auditEntries().last().startsWith(QLatin1String(
                                     "[accountmanager] Logout (idle). User: operator, Station: ")),
                             10000);
    write(72);
    QCOMPARE(next("refused").value(QStringLiteral("right")), QJsonValue(QStringLiteral("login")));
    // Still the value written before the idle logout, so the 72 did not get through.
    QCOMPARE(setpoint->value().toDouble(), 71.0);
}

namespace {

// Flushed after each line because output to a pipe is buffered in blocks; the server's process
// would otherwise wait for a line that is still held here.
void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The dialogs open on the window.
QObjectList openDialogs(QObject *window)
{
    QObjectList open;
    // The class is compared by name, which needs no private Qt header. A dialog that exists but is
    // closed does not count.
    for (QObject *object : window->findChildren<QObject *>()) {
        if (object->inherits("QQuickDialog") && object->property("opened").toBool())
            open.append(object);
    }
    return open;
}

// Formats doubles with QString::number, so 65.5 reads "65.5" and 60.0 reads "60", the form in
// which the tests expect them.
QString valueText(const QVariant &value)
{
    return value.typeId() == QMetaType::Double ? QString::number(value.toDouble())
                                               : value.toString();
}

// The client instance: the program's start-up with "--connect", driven line by line.
int runClient()
{
    // Stays in this frame for the whole run, since the argument list points into its data. The
    // same holds for the notifier and the buffer, which the lambdas capture by reference.
    QByteArray url = qgetenv(kConnectVariable);
    StartupOptions options;
    std::unique_ptr<QSocketNotifier> input;
    QByteArray buffer;
    // Called with the engine once the program has set it up: connects the reports that come
    // without a command, then prepares the handler for the commands.
    options.afterLoad = [&](QQmlApplicationEngine &engine) {
        auto *projects = singleton<ProjectManager>(&engine, "app.core", "ProjectManager");
        auto *context = singleton<zel::Context>(&engine, "zel.core", "Context");
        auto *programs = singleton<zel::ProcessManager>(&engine, "zel.automation", "Programs");
        auto *net = singleton<zel::Net>(&engine, "zel.net", "Net");
        auto *tree = singleton<zel::DeviceTree>(&engine, "zel.core", "DeviceTree");
        auto *history = singleton<zel::HistoryManager>(&engine, "zel.history", "HistoryManager");
        QQmlApplicationEngine *windows = &engine;
        auto *accounts = singleton<AccountManager>(&engine, "app.core", "AccountManager");
        // The server's answer to a login, as the login dialog gets it.
        QObject::connect(net, &zel::Net::loginAnswered, net, [](const QJsonObject &answer) {
            say(answer.value(QStringLiteral("ok")).toBool()
                        ? QStringLiteral("login ok ") + answer.value(QStringLiteral("role")).toString()
                        : QStringLiteral("login refused ")
                                + answer.value(QStringLiteral("reason")).toString());
        });
        QObject::connect(net, &zel::Net::loggedOutByServer, net, [accounts](const QString &reason) {
            say(QStringLiteral("logged out %1 user %2").arg(reason, accounts->activeUser()->name()));
        });
        QObject::connect(net, &zel::Net::objectCommandRefused, net,
                         [](QObject *, const QString &command, const QString &text) {
                             say(QStringLiteral("refused %1: %2").arg(command, text));
                         });
        // A local project also ends in this signal. The check of the role keeps "loaded" for
        // projects that came from a server.
        QObject::connect(projects, &ProjectManager::projectLoaded, projects, [net] {
            if (net->role() == zel::Net::Client)
                say(QStringLiteral("loaded"));
        });
        // What the process manager tells the user, as it changes.
        QObject::connect(programs, &zel::ProcessManager::lastMessageChanged, programs, [programs] {
            say(QStringLiteral("message ") + programs->lastMessage());
        });
        // Captures by value, because the lambda is kept beyond the end of the function around it;
        // the pointers it copies are to objects of the running program. A line is split at blanks
        // into the command, a name and the rest.
        auto handle = [=](const QString &line) {
            const QString command = line.section(QLatin1Char(' '), 0, 0);
            const QString name = line.section(QLatin1Char(' '), 1, 1);
            const QString argument = line.section(QLatin1Char(' '), 2);
            if (command == QLatin1String("quit")) {
                QCoreApplication::exit(0);
            } else if (command == QLatin1String("watch")) {
                zel::Parameter *p = context->lookupByName(name);
                if (!p)
                    return say(QStringLiteral("no parameter ") + name);
                auto report = [p, name] { say(QStringLiteral("value %1 %2").arg(name, valueText(p->value()))); };
                // The parameter is also the context object, so the connection ends with it when
                // another project replaces it. Each "watch" adds a connection, so a second one for
                // the same name doubles the reports.
                QObject::connect(p, &zel::Parameter::valueChanged, p, report);
                report();
            } else if (command == QLatin1String("login")) {
                // As the login dialog does it: the server checks the password.
                accounts->login(nullptr, name, argument, QJSValue(), QJSValue());
            } else if (command == QLatin1String("dialoglogin")) {
                // Typed into the window's login dialog and its button clicked.
                QObject *window = windows->rootObjects().value(0);
                // Finds the fields by object name in the window's tree, sets their texts and emits
                // the button's clicked signal, so the dialog's own handler does the login.
                QObject *user = window->findChild<QObject *>(QStringLiteral("loginUserField"));
                QObject *password = window->findChild<QObject *>(QStringLiteral("loginPasswordField"));
                QObject *button = window->findChild<QObject *>(QStringLiteral("loginButton"));
                if (!user || !password || !button)
                    return say(QStringLiteral("no login dialog"));
                user->setProperty("text", name);
                password->setProperty("text", argument);
                QMetaObject::invokeMethod(button, "clicked");
            } else if (command == QLatin1String("dialogs")) {
                say(QStringLiteral("dialogs %1")
                            .arg(openDialogs(windows->rootObjects().value(0)).size()));
            } else if (command == QLatin1String("logout")) {
                accounts->logout();
            } else if (command == QLatin1String("user")) {
                say(QStringLiteral("user %1 %2 manualControl %3")
                            .arg(accounts->activeUser()->name(), accounts->activeRole()->name())
                            .arg(int(accounts->activeRole()->manualControl())));
            } else if (command == QLatin1String("error")) {
                zel::Parameter *p = context->lookupByName(name);
                if (!p)
                    return say(QStringLiteral("no parameter ") + name);
                auto report = [p, name] { say(QStringLiteral("error %1 %2").arg(name, p->writeError())); };
                QObject::connect(p, &zel::Parameter::writeErrorChanged, p, report);
                report();
            } else if (command == QLatin1String("write")) {
                // An unknown name is passed over in silence here; the effect of the write is what
                // the tests wait for.
                if (zel::Parameter *p = context->lookupByName(name))
                    p->assignValue(argument.toDouble());
            } else if (command == QLatin1String("watchprogram")) {
                zel::Program *p = programs->getProgram(name);
                if (!p)
                    return say(QStringLiteral("no program ") + name);
                auto report = [p, name] {
                    say(QStringLiteral("program %1 %2").arg(name).arg(int(p->running())));
                };
                QObject::connect(p, &zel::Program::runningChanged, p, report);
                report();
                // Running locally would show as "started"; a mirrored program never does.
                QObject::connect(p, &zel::Program::started, p,
                                 [name] { say(QStringLiteral("local run of ") + name); });
            } else if (command == QLatin1String("start")) {
                if (zel::Program *p = programs->getProgram(name))
                    p->start();
            } else if (command == QLatin1String("stop")) {
                if (zel::Program *p = programs->getProgram(name))
                    p->stop(QStringLiteral("test"));
            } else if (command == QLatin1String("reconnect")) {
                net->connectToHost(QUrl(QString::fromUtf8(qgetenv(kConnectVariable))));
            } else if (command == QLatin1String("connect")) {
                // Stored as well, so that a later "reconnect" goes to this server and not to the
                // address from the start.
                qputenv(kConnectVariable, name.toUtf8());
                net->connectToHost(QUrl(name));
            } else if (command == QLatin1String("new")) {
                projects->createNewProject();
                say(QStringLiteral("new done"));
            } else if (command == QLatin1String("open")) {
                // Takes the whole rest of the line, so a path with blanks stays in one piece.
                projects->loadProjectFromZip(line.section(QLatin1Char(' '), 1));
                say(QStringLiteral("open done"));
            } else if (command == QLatin1String("local")) {
                // A run of the instance's own, under an id that names a program on the server.
                zel::Program *local = programs->newProgram();
                local->setConcurrent(true);
                auto *loop = new zel::Statement(local->sequence(), local->history());
                loop->setCommand(QStringLiteral("EVAL"));
                loop->setParameter(QStringLiteral("script"),
                                   QStringLiteral("for (;;) Automation.yield()"));
                local->sequence()->append(loop);
                // Registered before the start, so the run already takes place under the id that
                // belongs to Dosing on the server.
                net->objectRegistry()->registerObjectId(local, name.toInt());
                local->start();
                say(local->running() ? QStringLiteral("local running")
                                     : QStringLiteral("local not running"));
            } else if (command == QLatin1String("disconnect")) {
                net->disconnectFromHost();
                say(QStringLiteral("plant %1 %2").arg(int(net->plantState())).arg(net->mirroredServer()));
            } else if (command == QLatin1String("window")) {
                QObject *window = windows->rootObjects().value(0);
                say(QStringLiteral("title ") + window->property("title").toString());
                say(QStringLiteral("header ") + window->property("netStateText").toString());
            } else if (command == QLatin1String("key")) {
                // As a person presses it, in the window that has the focus.
                auto *window = qobject_cast<QWindow *>(windows->rootObjects().value(0));
                // F8 for that name, F4 for any other text.
                QTest::keyClick(window, name == QLatin1String("F8") ? Qt::Key_F8 : Qt::Key_F4);
            } else if (command == QLatin1String("controller")) {
                // Sets the property by name with a plain integer, as a binding in the window
                // could, so a number without a state, such as 7, can be given too.
                for (QObject *object : context->controllers()->objects()) {
                    if (controllerName(object) == name)
                        object->setProperty("state", argument.toInt());
                }
            } else if (command == QLatin1String("watchcontroller")) {
                for (QObject *object : context->controllers()->objects()) {
                    if (controllerName(object) != name)
                        continue;
                    auto *controller = qobject_cast<zel::Controller *>(object);
                    auto report = [controller, name] {
                        say(QStringLiteral("controller %1 %2").arg(name).arg(int(controller->state())));
                    };
                    QObject::connect(controller, &zel::Controller::stateChanged, controller, report);
                    report();
                }
            } else if (command == QLatin1String("buttons")) {
                QObject *window = windows->rootObjects().value(0);
                // -1 tells a missing button from a disabled one, which gives 0.
                const auto enabled = [window](const char *name) {
                    QObject *item = window->findChild<QObject *>(QLatin1String(name));
                    return item ? int(item->property("enabled").toBool()) : -1;
                };
                say(QStringLiteral("buttons stop %1 abort %2")
                            .arg(enabled("stopButton"))
                            .arg(enabled("abortButton")));
            } else if (command == QLatin1String("message")) {
                say(QStringLiteral("message ") + programs->lastMessage());
            } else if (command == QLatin1String("serial")) {
                // "closed" unless a serial port was opened or an attempt failed.
                const QList<zel::SerialConnection *> ports
                        = tree->findChildren<zel::SerialConnection *>();
                bool touched = false;
                // An error text counts as well, because an attempt that failed has still reached
                // for the port.
                for (zel::SerialConnection *port : ports)
                    touched = touched || port->connected() || !port->lastError().isEmpty();
                say(QStringLiteral("serial %1 %2")
                            .arg(ports.size())
                            .arg(touched ? QStringLiteral("touched") : QStringLiteral("closed")));
            } else if (command == QLatin1String("folders")) {
                say(QStringLiteral("folders %1|%2|%3")
                            .arg(history->loggingPath(), history->effectiveLogDirectory(),
                                 history->effectiveReportDirectory()));
            } else if (command == QLatin1String("log")) {
                // Starts and stops at once: the tests look at where the file is made, not at its
                // contents.
                history->startLogging(false, {}, name, 1.0);
                history->stopLogging();
                say(QStringLiteral("logged ") + history->logFile());
            } else if (command == QLatin1String("banner")) {
                QObject *window = windows->rootObjects().value(0);
                QObject *button = window->findChild<QObject *>(QStringLiteral("reconnectButton"));
                say(QStringLiteral("banner reconnect %1")
                            .arg(button ? int(button->property("visible").toBool()) : -1));
            } else if (command == QLatin1String("click")) {
                // As a person clicks it, in the middle of the item.
                auto *window = qobject_cast<QQuickWindow *>(windows->rootObjects().value(0));
                // The name is the item's object name. The click needs window coordinates, hence
                // the mapping of the item's centre into the scene.
                auto *item = window ? window->findChild<QQuickItem *>(name) : nullptr;
                if (!item)
                    return say(QStringLiteral("no item ") + name);
                const QPointF centre = item->mapToScene(QPointF(item->width() / 2,
                                                                item->height() / 2));
                QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
                QStringList open;
                for (QObject *dialog : openDialogs(window))
                    open.append(dialog->property("title").toString());
                say(QStringLiteral("clicked %1 dialogs %2").arg(name, open.join(u'|')));
            } else if (command == QLatin1String("waitplant")) {
                // Until the plant is in the state named, then as "plant" says it.
                const int wanted = name.toInt();
                auto report = [net] {
                    say(QStringLiteral("plant %1 %2").arg(int(net->plantState())).arg(net->mirroredServer()));
                };
                // Without this check a client that is already in the state would wait for a change
                // that does not come.
                if (int(net->plantState()) == wanted)
                    return report();
                // The context object of the connection, so deleting it ends the connection. It is
                // deleted later and not at once, because that happens inside a call made through
                // that connection; the parent cleans it up if the state is never reached.
                auto *once = new QObject(net);
                QObject::connect(net, &zel::Net::plantStateChanged, once, [net, wanted, once, report] {
                    if (int(net->plantState()) != wanted)
                        return;
                    report();
                    once->deleteLater();
                });
            } else if (command == QLatin1String("plant")) {
                say(QStringLiteral("plant %1 %2").arg(int(net->plantState())).arg(net->mirroredServer()));
            } else if (command == QLatin1String("close")) {
                // As the window's close button does it; the question it asks is reported.
                auto *window = qobject_cast<QWindow *>(windows->rootObjects().value(0));
                window->close();
                // The question may open only after close() has returned, so the event loop runs
                // until a dialog is there, for ten seconds at most.
                if (!QTest::qWaitFor([window] { return !openDialogs(window).isEmpty(); }, 10000))
                    say(QStringLiteral("no dialog"));
                for (QObject *dialog : openDialogs(window))
                    say(QStringLiteral("dialog %1|%2|%3")
                                .arg(dialog->property("title").toString(),
                                     dialog->property("text").toString())
                                .arg(dialog->property("z").toDouble()));
            } else if (command == QLatin1String("answer")) {
                QObject *window = windows->rootObjects().value(0);
                // Each open dialog is answered, not just the one on top.
                for (QObject *dialog : openDialogs(window))
                    QMetaObject::invokeMethod(dialog, name == QLatin1String("ok") ? "accept"
                                                                                   : "reject");
                // Accepting the question ends the program, so the window is not touched again
                // after it.
                if (name == QLatin1String("ok"))
                    return;
                if (!QTest::qWaitFor([window] { return openDialogs(window).isEmpty(); }, 10000))
                    say(QStringLiteral("dialog still open"));
                say(QStringLiteral("dialogs %1").arg(openDialogs(window).size()));
            } else if (command == QLatin1String("save")) {
                say(projects->saveProjectToZip(line.section(QLatin1Char(' '), 1))
                            ? QStringLiteral("saved")
                            : QStringLiteral("save failed"));
            }
        };
        // The commands wait for the first project, which opens after the window's first frame.
        ztest::afterFirstProject(engine, [&buffer, &input, handle] {
            // Made only now, so commands sent earlier wait in the pipe and are not lost. The
            // notifier reads from within the event loop, which a blocking read of the input would
            // stop.
            input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
            QObject::connect(input.get(), &QSocketNotifier::activated, input.get(),
                             [&buffer, &input, handle] {
                                 char chunk[4096];
                                 const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
                                 // Zero is the end of the input, which comes when the other
                                 // process closes its side; a negative value is an error. The
                                 // notifier is switched off first, because a closed pipe stays
                                 // readable and would fire again and again.
                                 if (n <= 0) {
                                     input->setEnabled(false);
                                     QCoreApplication::exit(0);
                                     return;
                                 }
                                 buffer.append(chunk, n);
                                 qsizetype end;
                                 // One read may bring several commands or part of one; the part
                                 // without a line end waits in the buffer.
                                 while ((end = buffer.indexOf('\n')) >= 0) {
                                     const QString line = QString::fromUtf8(buffer.left(end));
                                     // Removed before it is handled: a command may run a nested
                                     // event loop, in which this function can be entered again,
                                     // and it would then find the same line once more.
                                     buffer.remove(0, end + 1);
                                     handle(line);
                                 }
                             });
        });
    };
    // Arrays and not literals, since the argument vector needs writable characters.
    char program[] = "zel";
    char option[] = "--connect";
    char *arguments[] = { program, option, url.data(), nullptr };
    // Without a server to connect to the instance starts on its own.
    int count = url.isEmpty() ? 1 : 3;
    // With an empty address the count is 1, so the program sees its name alone and ignores the two
    // entries behind it.
    return runMainProgram(count, arguments, options);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Makes the folders above the file first. The result is false when the file cannot be opened
    // or fewer bytes were taken than given.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray demoEntry(const QString &name)
{
    QFile file(QStringLiteral(ZEL_DEMO_SOURCE_DIR "/project/") + name);
    // A missing file gives empty bytes, without an error of its own.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The demo project with the simulator on `port`, a group of links that hold passwords and a
// Modbus RTU link on `serialPort`.
bool writeProject(const QString &path, quint16 port, const QString &serialPort)
{
    QJsonObject context = QJsonDocument::fromJson(demoEntry(QStringLiteral("context.json"))).object();
    QJsonArray tree = context.value(QStringLiteral("deviceTree")).toArray();
    // Looks two levels deep, at the groups and their direct children, where the demo has its
    // Modbus client. The JSON classes hand out copies, so each changed part is put back into the
    // one around it: connection, client, list of children, group, tree.
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        QJsonObject group = it->toObject();
        QJsonArray children = group.value(QStringLiteral("deviceTree")).toArray();
        for (auto child = children.begin(); child != children.end(); ++child) {
            QJsonObject object = child->toObject();
            if (object.value(QStringLiteral("@type")) == QLatin1String("zel::ModbusTcpClient")) {
                QJsonObject connection = object.value(QStringLiteral("connection")).toObject();
                connection.insert(QStringLiteral("port"), port);
                object.insert(QStringLiteral("connection"), connection);
                *child = object;
            }
        }
        group.insert(QStringLiteral("deviceTree"), children);
        *it = group;
    }
    // Nothing needs to answer at this address; the link is there to carry a password, stored
    // scrambled as secretsOf expects to find it.
    const QJsonObject http {
        { "@type", "zel::HttpClient" },
        { "objectName", "Lims" },
        { "host", "http://127.0.0.1:1" },
        { "authentication",
          QJsonObject { { "@type", "zel::HttpAuthentication" },
                        { "username", "lab" },
                        { "password", zel::Scrambler::scramble(kHttpPassword) } } },
    };
    const QJsonObject db {
        { "@type", "zel::DbConnection" }, { "objectName", "Lab" },
        { "type", "QSQLITE" },            { "database", "/nonexistent/lab.sqlite" },
        { "user", "lab" },                { "password", zel::Scrambler::scramble(kDbPassword) },
    };
    tree.append(QJsonObject { { "@type", "zel::ContextGroup" },
                              { "name", "Links" },
                              { "deviceTree", QJsonArray { http, db } } });
    // The link to the serial port that the server is to open and the mirrored copy must leave
    // closed.
    const QJsonObject rtu {
        { "@type", "zel::ModbusRtuClient" },
        { "objectName", "SerialLink" },
        { "connection",
          QJsonObject { { "@type", "zel::SerialConnection" }, { "port", serialPort } } },
    };
    // A single parameter marked as persisted, for the test of the stores; it starts at 1, so the 7
    // and the 8 written there are both changes.
    const QJsonObject batch {
        { "@type", "zel::Parameter" }, { "name", "BatchNumber" }, { "section", "Batch" },
        { "raw", 1 },                  { "persisted", true },     { "components", QJsonObject {} },
    };
    tree.append(QJsonObject { { "@type", "zel::ContextGroup" },
                              { "name", "Batch" },
                              { "deviceTree", QJsonArray { batch } } });
    tree.append(QJsonObject { { "@type", "zel::ContextGroup" },
                              { "name", "Serial" },
                              { "deviceTree", QJsonArray { rtu } } });
    context.insert(QStringLiteral("deviceTree"), tree);

    Zip zip;
    if (!zip.open(path, Zip::WRITE))
        return false;
    zip.write(QStringLiteral("context.json"), QJsonDocument(context).toJson());
    // The other entries are taken from the demo unchanged. There is no programs.json among them,
    // so the programs of the run are those that the tests make.
    for (const char *name : { "project.json", "units.json", "historymanager.json",
                              "userconfig.json" }) {
        zip.write(QString::fromLatin1(name), demoEntry(QString::fromLatin1(name)));
    }
    return zip.close();
}

int runServer(int argc, char **argv)
{
    // Declared first and so removed last, after the processes and objects below that use files in
    // it.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Set before the program starts and before a child process is made, so the run leaves the
    // settings of the person who starts it alone, and the children inherit the same folders.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath("machine")));

    // The demo's instrument, on a port of its own so that a running demo does not matter.
    QProcess simulator;
    simulator.start(QStringLiteral(ZEL_MODBUSSIM),
                    { QStringLiteral("--image"), QStringLiteral(ZEL_DEMO_SOURCE_DIR "/simulator.json"),
                      QStringLiteral("--port"), QStringLiteral("0") });
    QByteArray line;
    while (!line.endsWith('\n') && simulator.waitForReadyRead(10000))
        line += simulator.readLine();
    const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)\n$"))
                      .match(QString::fromUtf8(line));
    if (!match.hasMatch()) {
        std::fprintf(stderr, "FAIL!  : the simulator said \"%s\"\n", line.constData());
        return 1;
    }

    // One end of the pair goes into the project as the port of the serial link, so no hardware is
    // needed.
    ztest::PtyPair pty;
    QString ptyError;
    if (!pty.start(&ptyError)) {
        std::fprintf(stderr, "FAIL!  : no serial port pair: %s\n", qPrintable(ptyError));
        return 1;
    }

    tst_Mirroring tests;
    tests.home = home.path();
    tests.simulatorPort = quint16(match.captured(1).toUInt());
    // The server reaches the simulator through the proxy, and so would a client that dials.
    CountingProxy proxy;
    // The proxy's port goes into the project, the simulator's own port only to the tests. The
    // program's connections are thus counted, while the direct reads of simulatorFloat are not.
    if (!proxy.start(tests.simulatorPort)) {
        std::fprintf(stderr, "FAIL!  : the proxy cannot listen\n");
        return 1;
    }
    tests.proxy = &proxy;
    tests.serialPort = pty.a();
    s_audit.file = home.filePath("audit.sqlite");
    // Contains the process id, for example "mirror-test-4711", so that the rows of this run can be
    // picked out of a shared log.
    s_audit.systemId = QStringLiteral("mirror-test-%1").arg(QCoreApplication::applicationPid());
    // The same run with the audit log in the PostgreSQL server of the test fixture.
    QJsonObject auditDb { { "@type", "zel::DbConnection" },
                          { "type", "QSQLITE" },
                          { "database", s_audit.file } };
    ztest::PgPeer pg;
    // Chosen by an environment variable. If the fixture gives a reason to skip, the run ends with
    // status 0, with an error it ends with 1.
    if (qEnvironmentVariable("ZEL_MIRRORING_AUDIT") == QLatin1String("postgres")) {
        QString skip;
        QString error;
        if (!pg.load(&skip, &error)) {
            std::fprintf(stderr, "%s: %s\n", skip.isEmpty() ? "FAIL!  " : "SKIP   ",
                         qPrintable(skip.isEmpty() ? error : skip));
            return skip.isEmpty() ? 1 : 0;
        }
        // A database of the run's own: the audit tests of the fixture's database drop and
        // make again the table this run writes to.
        const QString database = QStringLiteral("mirroring_%1")
                                         .arg(QCoreApplication::applicationPid());
        {
            // In a block of its own, so that the handle and the query are gone before the
            // connection is removed. The name of a database cannot be bound as a value; here it
            // consists of a fixed word and the process id.
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QODBC"),
                                                           QStringLiteral("pgadmin"));
            admin.setDatabaseName(pg.connectionString());
            const bool opened = admin.open();
            QSqlQuery create(admin);
            if (!opened || !create.exec(QStringLiteral("CREATE DATABASE ") + database)) {
                std::fprintf(stderr, "FAIL!  : cannot make the database %s: %s\n",
                             qPrintable(database),
                             qPrintable(admin.lastError().text() + create.lastError().text()));
                return 1;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("pgadmin"));
        // The shared part of both connection texts. The program gets it with user and password in
        // separate fields, the password scrambled, while auditColumns opens its own connection and
        // needs them in the text.
        const QString server = QStringLiteral("Driver={PostgreSQL Unicode};Server=%1;Port=%2;"
                                              "Database=%3;")
                                       .arg(pg.host())
                                       .arg(pg.port())
                                       .arg(database);
        s_audit.odbc = server + QStringLiteral("Uid=%1;Pwd=%2;").arg(pg.user(), pg.password());
        auditDb = QJsonObject { { "@type", "zel::DbConnection" },
                                { "type", "QODBC" },
                                { "database", server },
                                { "user", pg.user() },
                                { "password", zel::Scrambler::scramble(pg.password()) } };
    }
    tests.storeFile = home.filePath("store.sqlite");
    const QString project = home.filePath("Mirror.zelp");
    // The installation's configuration: the project to open, the local accounts, the audit log,
    // the parameter store and the two network limits. The numbers of the limits are cast to
    // double, the type in which JSON holds them. Several tests check values from here, so a change
    // has to be made in both places.
    const QJsonObject config {
        { "version", 11 },
        { "projectPath", project },
        { "projectLocked", true },
        { "systemId", s_audit.systemId },
        { "backupPeriod", 0 },
        { "accountManager",
          QJsonObject { { "version", 11 },
                        { "autoLogin", false },
                        { "loginProviders",
                          QJsonArray { QJsonObject { { "@type", "FileLoginProvider" },
                                                     { "objectName", "Local" } } } },
                        { "auditLogProviders",
                          QJsonArray { QJsonObject {
                                  { "@type", "DbAuditLogProvider" },
                                  { "objectName", "Audit" },
                                  { "db", auditDb } } } } } },
        { "persistenceManager",
          QJsonObject { { "persistenceProvider",
                          QJsonObject { { "@type", "DBPersistenceProvider" },
                                        { "db",
                                          QJsonObject { { "@type", "zel::DbConnection" },
                                                        { "type", "QSQLITE" },
                                                        { "database", tests.storeFile } } } } } } },
        { "maxNetMessageSize", double(kMaxMessageSize) },
        { "maxNetUnsentBytes", double(qint64(8) << 20) },
    };
    if (!writeProject(project, proxy.port(), tests.serialPort)
        || !writeFile(home.filePath("machine/Orvane Tessel/ZEL/config.json"),
                      QJsonDocument(config).toJson())) {
        std::fprintf(stderr, "FAIL!  : cannot write the project or the configuration\n");
        return 1;
    }

    // Port 0 lets the system choose, so several runs and an installed program can work side by
    // side.
    zel::Net::setTestServerPort(0);
    // Starts as a failure: if the program ends before the tests have run, the result is not taken
    // for a success.
    int testStatus = 1;
    StartupOptions options;
    options.afterLoad = [&](QQmlApplicationEngine &engine) {
        tests.engine = &engine;
        ztest::afterFirstProject(engine, [&tests, &testStatus, argc, argv] {
            // The tests run inside the program's event loop, after its first project has opened,
            // and get this executable's own arguments. The exit afterwards lets runMainProgram
            // return.
            testStatus = QTest::qExec(&tests, argc, argv);
            QCoreApplication::exit(0);
        });
    };
    char program[] = "zel";
    char option[] = "--listen";
    // The program sees its own argument list, with "--listen" alone, and none of the options meant
    // for the tests.
    char *arguments[] = { program, option, nullptr };
    int count = 2;
    const int exitCode = runMainProgram(count, arguments, options);
    // Stopped only after the program has ended, so the server does not lose its instrument while
    // it is still running.
    simulator.terminate();
    simulator.waitForFinished(5000);
    if (exitCode != 0)
        std::fprintf(stderr, "FAIL!  : the program ended with exit status %d\n", exitCode);
    // Passing tests are not enough; the program itself must also have ended with 0.
    return testStatus != 0 || exitCode != 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The same executable plays both parts. Without the variable, as when it is started by hand or
    // by a test runner, it is the server.
    if (qgetenv(kRoleVariable) == "client")
        return runClient();
    return runServer(argc, argv);
}

#include "tst_mirroring.moc"
