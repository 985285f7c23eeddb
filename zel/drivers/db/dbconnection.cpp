#include "zel/drivers/db/dbconnection.h"

#include "zel/core/param/contextgroup.h"
#include "zel/crypto/scrambler.h"
#include "zel/net/plantaccess.h"
#include "zel/platform/descriptors.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/secretproperties.h"
#include "zel/platform/userfiles.h"
#include "zel/utils/confirmedfolders.h"
#include "zel/utils/system.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlError>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace zel {

namespace {

Q_LOGGING_CATEGORY(lcDb, "zel.drivers.db")

const JsonTypeRegistration<DbConnection> s_type(QStringLiteral("zel::DbConnection"));

std::atomic<int> s_connectionCounter = 0;

constexpr int StartRetryDelay = 1000;
// The thread's wake-up descriptor and the database's file or socket.
constexpr int ThreadDescriptors = 2;

// ODBC keys are case-insensitive; a braced value may hold ';' and doubles a closing brace.
const QRegularExpression &passwordKey()
{
    static const QRegularExpression re(
        QStringLiteral(R"((?:^|;)\s*(?:PWD|Password)\s*=\s*(\{(?:[^}]|\}\})*\}?|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The keys by which unixODBC loads or touches a file named in the text: a driver given as a
// library instead of by its name in odbcinst.ini, a file data source it reads, a file it saves
// the connection to. A key inside another key's braced value is found too: refusing a text
// that spells one there costs nothing.
const QRegularExpression &fileKey()
{
    static const QRegularExpression re(
        QStringLiteral(R"((?:^|;)\s*(DRIVER|FILEDSN|SAVEFILE)\s*=\s*(\{(?:[^}]|\}\})*\}?|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Why a connection of `type` with `database` is not opened; empty when it may be.
QString refusalOf(const QString &type, const QString &database)
{
    // QODBC and its alias QODBC3; the other drivers take no connection text.
    if (!type.startsWith(QLatin1String("QODBC"), Qt::CaseInsensitive))
        return {};
    for (auto it = fileKey().globalMatch(database); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString key = match.captured(1).toUpper();
        QString value = match.captured(2).trimmed();
        if (key != QLatin1String("DRIVER")) {
            return QStringLiteral("%1= names a file (%2); a project names a data source or a "
                                  "driver as registered on this machine")
                .arg(key, value);
        }
        // Braces quote a registered driver's name; what they quote is read as a path all the
        // same when no driver of that name is registered.
        QString name = value;
        if (name.startsWith(QLatin1Char('{'))) {
            name = name.mid(1);
            if (name.endsWith(QLatin1Char('}')))
                name.chop(1);
            name = name.replace(QStringLiteral("}}"), QStringLiteral("}")).trimmed();
        }
        if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
            return QStringLiteral("DRIVER= names a library file (%1); a project names a driver "
                                  "as registered in odbcinst.ini, such as {PostgreSQL Unicode}")
                .arg(value);
        }
    }
    return {};
}

// The file an SQLite connection text names, absolute and clean; empty for none (an in-memory
// or a temporary database) and for another driver. A relative name lies where the program runs,
// as SQLite takes it (":memory:" alone is no file); a "file:" address names its path.
QString sqliteFileOf(const QString &type, const QString &database)
{
    if (type != QLatin1String("QSQLITE"))
        return {};
    QString path = database;
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).path();
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

namespace {

// Every password of the connection text, as written and, when braced, as the driver reads it.
QStringList passwordsOf(const QString &database)
{
    QStringList secrets;
    for (auto it = passwordKey().globalMatch(database); it.hasNext();) {
        QString value = it.next().captured(1).trimmed();
        if (value.startsWith(QLatin1Char('{'))) {
            value = value.mid(1);
            if (value.endsWith(QLatin1Char('}')))
                value.chop(1);
            secrets.append(value);
            value.replace(QStringLiteral("}}"), QStringLiteral("}"));
        }
        if (!value.isEmpty())
            secrets.append(value);
    }
    return secrets;
}

} // namespace

QString DbConnection::withoutSecrets(QString text, const QString &plainPassword,
                                     const QString &database)
{
    QStringList secrets = passwordsOf(database);
    if (!plainPassword.isEmpty())
        secrets.append(plainPassword);
    // The longest first: a shorter secret inside a longer one would leave the rest of it.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : std::as_const(secrets)) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

DbConnection::DbConnection(QObject *parent, NameRegistry *nameRegistry)
    : QObject(parent)
    , m_connectionName(QString::number(++s_connectionCounter))
{
    if (nameRegistry)
        nameRegistry->category<DbConnection>()->trackObject(this);
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
    // A folder the person confirms may be the one this connection's file waits for. The folders
    // follow the project's file, which changes just before another project is read: the file of
    // the project on its way out is not worth a message.
    connect(ConfirmedFolders::instance(), &ConfirmedFolders::foldersChanged, this, [this] {
        const bool refused = !m_refusal.isEmpty();
        updateRefusal(false);
        if (refused && m_refusal.isEmpty())
            scheduleReconnect();
    });
    m_startTimer = new QTimer(this);
    m_startTimer->setSingleShot(true);
    connect(m_startTimer, &QTimer::timeout, this, &DbConnection::retryStart);
    // Said on the next pass, once the project has named the connection.
    if (!startThread())
        m_startTimer->start(0);
}

DbConnection::~DbConnection()
{
    std::vector<std::function<void()>> unstarted;
    bool started = true;
    {
        QMutexLocker lock(&m_mutex);
        m_quit = true;
        m_readyCondition.wakeAll();
        if (!m_threadStarted) {
            started = false;
            m_ready = false;
            unstarted.swap(m_waitingJobs);
        }
    }
    if (!started) {
        // Starting the thread now could still abort the process.
        m_thread = QThread::currentThread();
        for (std::function<void()> &job : unstarted)
            job();
        return;
    }
    // The SQL connection was made on the pool's thread and is closed there; no job holds a copy
    // of it any more once the jobs before have returned.
    m_pool.start([name = m_connectionName] {
        if (!QSqlDatabase::contains(name))
            return;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    });
    m_pool.waitForDone();
}

template<typename T> bool DbConnection::store(T Settings::*field, const T &value)
{
    QMutexLocker lock(&m_mutex);
    if (m_settings.*field == value)
        return false;
    m_settings.*field = value;
    return true;
}

QString DbConnection::type() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.type;
}

void DbConnection::setType(const QString &type)
{
    if (!store(&Settings::type, type))
        return;
    emit typeChanged();
    updateRefusal();
    scheduleReconnect();
}

QString DbConnection::databaseName() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.database;
}

void DbConnection::setDatabase(const QString &database)
{
    if (!store(&Settings::database, database))
        return;
    for (const QString &secret : passwordsOf(database))
        addSecretText(secret);
    if (passwordKey().match(database).hasMatch()) {
        qCWarning(lcDb) << "[db] The database text of connection" << m_connectionName
                        << "holds a password (PWD= or Password=): it bypasses the scrambled"
                           " password and is stored in the clear";
    }
    emit databaseChanged();
    updateRefusal();
    scheduleReconnect();
}

QString DbConnection::user() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.user;
}

void DbConnection::setUser(const QString &user)
{
    if (!store(&Settings::user, user))
        return;
    emit userChanged();
    scheduleReconnect();
}

QString DbConnection::password() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.password;
}

void DbConnection::setPassword(const QString &password)
{
    if (!store(&Settings::password, password))
        return;
    emit passwordChanged();
    scheduleReconnect();
}

QString DbConnection::connectOptions() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.connectOptions;
}

void DbConnection::setConnectOptions(const QString &connectOptions)
{
    if (!store(&Settings::connectOptions, connectOptions))
        return;
    emit connectOptionsChanged();
    scheduleReconnect();
}

int DbConnection::port() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.port;
}

void DbConnection::setPort(int port)
{
    if (!store(&Settings::port, port))
        return;
    emit portChanged();
    scheduleReconnect();
}

QString DbConnection::host() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.host;
}

void DbConnection::setHost(const QString &host)
{
    if (!store(&Settings::host, host))
        return;
    emit hostChanged();
    scheduleReconnect();
}

bool DbConnection::inTree() const
{
    for (QObject *walk = parent(); walk; walk = walk->parent()) {
        if (qobject_cast<ContextGroup *>(walk))
            return true;
    }
    return false;
}

QString DbConnection::folderToConfirm(const QString &database) const
{
    const QString file = sqliteFileOf(type(), database);
    if (file.isEmpty() || !inTree() || ConfirmedFolders::instance()->allows(file))
        return {};
    return QFileInfo(file).absolutePath();
}

void DbConnection::updateRefusal(bool log)
{
    const QString type = this->type();
    const QString database = databaseName();
    QString refusal = refusalOf(type, database);
    QString folder;
    if (refusal.isEmpty()) {
        folder = folderToConfirm(database);
        if (!folder.isEmpty()) {
            refusal = QStringLiteral("the SQLite file %1 lies outside your documents folder; it is "
                                     "opened once you confirm its folder %2 for this project")
                              .arg(QDir::toNativeSeparators(sqliteFileOf(type, database)),
                                   QDir::toNativeSeparators(folder));
        }
    }
    {
        QMutexLocker lock(&m_mutex);
        m_checked = { type, database, refusal.isEmpty() };
    }
    if (refusal == m_refusal && folder == m_confirmableFolder)
        return;
    m_refusal = refusal;
    m_confirmableFolder = folder;
    if (log && !refusal.isEmpty()) {
        const QString name = objectName().isEmpty() ? m_connectionName : objectName();
        qCWarning(lcDb).noquote()
            << QStringLiteral("[db] Connection \"%1\" is not opened:").arg(name) << refusal;
    }
    emit refusalChanged();
}

void DbConnection::scheduleReconnect()
{
    if (m_reconnectScheduled)
        return;
    m_reconnectScheduled = true;
    // A direct reconnect() in between takes the scheduled one's place.
    QTimer::singleShot(0, this, [this] {
        if (m_reconnectScheduled)
            reconnect();
    });
}

void DbConnection::reconnect()
{
    m_reconnectScheduled = false;
    m_plantLink = inTree();
    // Where the connection lies in the project decides whether its file may open.
    updateRefusal();
    {
        QMutexLocker lock(&m_mutex);
        if (m_firstJobWaiting) {
            m_ready = true;
            m_readyCondition.wakeAll();
            return;
        }
    }
    submit([this] { open(); });
}

bool DbConnection::startThread()
{
    QString why;
    if (!Descriptors::available(ThreadDescriptors, &why)) {
        setError(QStringLiteral("Not connecting: ") + why);
        return false;
    }
    QMutexLocker lock(&m_mutex);
    m_threadStarted = true;
    // In order, the first job first; held under the lock so that no job submitted meanwhile
    // overtakes those that waited.
    m_pool.start([this] { waitForFirstReconnect(); });
    for (std::function<void()> &job : m_waitingJobs)
        m_pool.start(std::move(job));
    m_waitingJobs.clear();
    lock.unlock();
    setError(QString());
    return true;
}

void DbConnection::retryStart()
{
    if (startThread())
        return;
    if (!m_shortLogged) {
        m_shortLogged = true;
        const QString name = objectName().isEmpty() ? m_connectionName : objectName();
        qCWarning(lcDb).noquote() << QStringLiteral("[db] Connection \"%1\":").arg(name)
                                  << m_error;
    }
    m_startTimer->start(StartRetryDelay);
}

void DbConnection::submit(std::function<void()> job)
{
    QMutexLocker lock(&m_mutex);
    if (!m_threadStarted) {
        m_waitingJobs.push_back(std::move(job));
        return;
    }
    m_pool.start(std::move(job));
}

void DbConnection::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void DbConnection::waitForFirstReconnect()
{
    m_thread = QThread::currentThread();
    // The pool's thread never expires: the name holds for every later job.
    System::setThreadName(QStringLiteral("dbconnection"));
    // A program elevated for a user opens that user's database files, and the journals SQLite
    // makes beside them, with the user's rights: a link planted there reaches nothing more.
    UserFiles::actAsInvokingUserOnThisThread();
    {
        QMutexLocker lock(&m_mutex);
        while (!m_ready && !m_quit)
            m_readyCondition.wait(&m_mutex);
        m_firstJobWaiting = false;
        if (!m_ready)
            return;
    }
    open();
}

void DbConnection::requireOwnThread(const char *where) const
{
    if (QThread::currentThread() != m_thread.load())
        qFatal("zel::DbConnection::%s: called outside the connection's own thread", where);
}

namespace {

// SQLite makes a missing database file readable by everyone (and its journals after it); the
// audit log and the persisted values are the user's alone, so the file is made here first. An
// existing file keeps the mode it has.
void createSqliteFile(const QString &type, const QString &path)
{
    if (type != QLatin1String("QSQLITE") || path.isEmpty() || path.startsWith(QLatin1Char(':'))
        || path.startsWith(QLatin1String("file:")) || QFileInfo::exists(path)) {
        return;
    }
    // A folder that is missing fails the open, which says so.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return;
    QString problem;
    if (!UserFiles::createEmpty(QFileInfo(path).absoluteFilePath(),
                                QFile::ReadOwner | QFile::WriteOwner, &problem)) {
        qCWarning(lcDb).noquote() << "[db]" << problem;
    }
}

} // namespace

bool DbConnection::open()
{
    requireOwnThread("open");
    // A link of the plant's opens where the plant runs; the instance's own (audit log,
    // persistence) opens anywhere.
    if (m_plantLink.load() && !PlantAccess::allowed())
        return false;
    Settings settings;
    bool allowed = false;
    {
        QMutexLocker lock(&m_mutex);
        settings = m_settings;
        // Settings not yet judged on the GUI thread wait for the reopen their change brings.
        allowed = m_checked.allowed && m_checked.type == settings.type
                && m_checked.database == settings.database;
    }
    if (!allowed || !refusalOf(settings.type, settings.database).isEmpty()) {
        // Said where the text was set. The connection of an earlier text goes with it, so that
        // no job runs on what the row says is not open.
        if (QSqlDatabase::contains(m_connectionName))
            QSqlDatabase::removeDatabase(m_connectionName);
        QMetaObject::invokeMethod(
            this, [this] { setConnected(false); }, Qt::QueuedConnection);
        return false;
    }
    // Unscrambled here, not on the GUI thread: the key derivation of the first use takes a while.
    QString plainPassword;
    if (!settings.password.isEmpty()) {
        // A scrambled empty text (what an emptied password field used to store) is no
        // password, not a foreign one.
        bool unscrambled = false;
        plainPassword = Scrambler::unscramble(settings.password, &unscrambled);
        addSecretText(plainPassword);
        if (!unscrambled) {
            qCWarning(lcDb) << "[db] The stored password of connection" << m_connectionName
                            << "is not a scrambled password of this installation: connecting"
                               " without a password";
        }
    }

    bool ok = false;
    QString reason;
    {
        if (QSqlDatabase::contains(m_connectionName))
            QSqlDatabase::removeDatabase(m_connectionName);
        createSqliteFile(settings.type, settings.database);
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.type, m_connectionName);
        if (!settings.database.isEmpty())
            db.setDatabaseName(settings.database);
        if (!settings.user.isEmpty())
            db.setUserName(settings.user);
        if (!plainPassword.isEmpty())
            db.setPassword(plainPassword);
        db.setConnectOptions(settings.connectOptions);
        if (settings.port != 0)
            db.setPort(settings.port);
        if (!settings.host.isEmpty())
            db.setHostName(settings.host);
        ok = db.open();
        if (ok) {
            qCInfo(lcDb) << "[db] Connected:" << m_connectionName;
            emit initialize(db);
        } else {
            reason = db.lastError().text();
        }
    }
    if (!ok) {
        qCWarning(lcDb) << "[db] Connection failure:" << m_connectionName
                        << "Reason:" << withoutSecrets(reason, plainPassword, settings.database);
    }
    QMetaObject::invokeMethod(
        this, [this, ok] { setConnected(ok); }, Qt::QueuedConnection);
    return ok;
}

QSqlDatabase DbConnection::database()
{
    requireOwnThread("database");
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            // Qt is not asked to open a closed connection here: open() below does, once per
            // attempt, with the current settings and its own log line.
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            if (db.isValid() && db.isOpen())
                return db;
        }
        {
            // Not ready here means released by the destructor before the first reconnect:
            // nothing was configured, so nothing is opened.
            QMutexLocker lock(&m_mutex);
            if (!m_ready)
                return QSqlDatabase();
        }
        open();
    }
    return QSqlDatabase();
}

void DbConnection::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged();
}

QJsonValue DbConnection::toJson(JsonContext *context)
{
    const Settings settings = [this] {
        QMutexLocker lock(&m_mutex);
        return m_settings;
    }();
    QJsonObject json;
    json.insert(QStringLiteral("@id"), context->objectToId(this));
    json.insert(QStringLiteral("objectName"), objectName());
    json.insert(QStringLiteral("type"), settings.type);
    json.insert(QStringLiteral("database"), settings.database);
    json.insert(QStringLiteral("user"), settings.user);
    json.insert(QStringLiteral("password"), settings.password);
    json.insert(QStringLiteral("connectOptions"), settings.connectOptions);
    json.insert(QStringLiteral("port"), settings.port);
    json.insert(QStringLiteral("host"), settings.host);
    return json;
}

void DbConnection::fromJson(const QJsonValue &json, JsonContext *)
{
    const QJsonObject object = json.toObject();
    setObjectName(object.value(QLatin1String("objectName")).toString());
    auto text = [&object](const char *key, const QString &current) {
        return object.value(QLatin1String(key)).toString(current);
    };
    setType(text("type", type()));
    setDatabase(text("database", databaseName()));
    setUser(text("user", user()));
    setPassword(text("password", password()));
    setConnectOptions(text("connectOptions", connectOptions()));
    setPort(object.value(QLatin1String("port")).toInt(port()));
    setHost(text("host", host()));
}

} // namespace zel
