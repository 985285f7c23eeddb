#pragma once

#include "zel_drivers_export.h"

#include "zel/serialize/jsonserializable.h"

#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QSqlDatabase>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

QT_BEGIN_NAMESPACE
class QThread;
class QTimer;
QT_END_NAMESPACE

namespace zel {

class NameRegistry;

// The settings of one SQL database connection (Qt SQL driver, database name or ODBC connection
// string, user, scrambled password, options, port, host) and the one private thread on which
// that connection is opened and every query of its user runs: the QSqlDatabase is never touched
// on any other thread. Users hand jobs to runOnDb and get futures back; jobs run one after another
// in the order submitted. Nothing opens before the first reconnect (called directly, or requested
// by the first setting change one event-loop pass later); every later setting change reopens once
// per pass, behind the jobs already submitted. Owned by the provider that runs SQL through it (or
// by whoever made it through the object factories). Lives on the GUI thread; the getters are safe
// from any thread, database() and open() belong to the connection's own thread.
// GLib aborts the process when a new thread finds no descriptor for its wake-up, so the thread
// starts only with enough descriptors free: until then `error` says why (logged once), jobs and
// reconnects wait for it, and the start is tried again once a second.
class ZEL_DRIVERS_EXPORT DbConnection : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QString database READ databaseName WRITE setDatabase NOTIFY databaseChanged)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString connectOptions READ connectOptions WRITE setConnectOptions NOTIFY
                   connectOptionsChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QString connectionName READ connectionName NOTIFY connectionNameChanged)
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
    Q_PROPERTY(QString confirmableFolder READ confirmableFolder NOTIFY refusalChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    Q_INVOKABLE DbConnection(QObject *parent, zel::NameRegistry *nameRegistry);
    // Releases a first job still waiting for the first reconnect (it ends without opening), then
    // waits for every queued and running job, then closes and removes the SQL connection on its
    // own thread. Without a thread (descriptors were short all along) the jobs that waited run
    // here, with no database: nothing was opened, and nothing is on the way out.
    ~DbConnection() override;

    // The Qt SQL driver ("QODBC" by default, "QSQLITE", ...).
    QString type() const;
    void setType(const QString &type);
    // The database name; for ODBC the connection string. One that holds a password ("PWD=",
    // "Password=") is warned about: it bypasses the scrambled password.
    QString databaseName() const;
    void setDatabase(const QString &database);
    QString user() const;
    void setUser(const QString &user);
    // The password in the scrambler's form (Scrambler::scramble), never the plain text. A text
    // the scrambler cannot read gives the driver no password.
    QString password() const;
    void setPassword(const QString &password);
    QString connectOptions() const;
    void setConnectOptions(const QString &connectOptions);
    // 0: the driver's default.
    int port() const;
    void setPort(int port);
    QString host() const;
    void setHost(const QString &host);

    // The result of the last open, as seen on the GUI thread.
    bool connected() const { return m_connected; }
    // The QSqlDatabase connection name: "1", "2", ... in the order connections are made.
    QString connectionName() const { return m_connectionName; }
    // Why the connection is not opened, for its row; empty when nothing is refused. An ODBC
    // text is refused when it would have the driver manager load a library or read or write a
    // file named in it (a "Driver=" path, "FILEDSN=", "SAVEFILE="): a project names drivers
    // as registered on the machine. The text itself is kept for the person to mend. An SQLite
    // file of the project's (a connection in its device tree) opens only in the user's
    // documents folder or in a folder the person confirmed for the project (ConfirmedFolders);
    // the installation's own connections open anywhere.
    QString refusal() const { return m_refusal; }
    // The folder whose confirmation lets the SQLite file open; empty when none would.
    QString confirmableFolder() const { return m_confirmableFolder; }
    // The folder the person takes by giving `database` as the connection's text: that of its
    // SQLite file when this connection may not open it yet, else empty.
    Q_INVOKABLE QString folderToConfirm(const QString &database) const;
    // Why the connection's thread has not started ("Not connecting: too few free file
    // descriptors (...)"); empty once it runs. GUI thread.
    QString error() const { return m_error; }

    // `text` with every password of the connection text `database` ("PWD=", "Password=", braced
    // or not) and `plainPassword` written as "***", wherever they occur in it: for log lines that
    // may echo them, and for a connection text itself where it leaves the server.
    static QString withoutSecrets(QString text, const QString &plainPassword,
                                  const QString &database);

    // Runs job(QSqlDatabase) on the connection's thread after the jobs submitted before it; the
    // future carries what the job returns. The database is the open one, or invalid when it
    // could not be opened: the job must cope with that. A job must not keep a copy of the
    // database once it returns (Qt cannot remove a connection that is still referenced).
    template<typename Job>
    auto runOnDb(Job job) -> QFuture<std::invoke_result_t<Job &, QSqlDatabase>>
    {
        using Result = std::invoke_result_t<Job &, QSqlDatabase>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        submit([this, promise, job = std::move(job)]() mutable {
            if constexpr (std::is_void_v<Result>)
                job(database());
            else
                promise->addResult(job(database()));
            promise->finish();
        });
        return future;
    }

    // Like runOnDb, but the job gets no database: one that may find it has nothing to do (its
    // owner is going) calls database() itself, so that a dead server is not reopened for it.
    template<typename Job>
    auto runOnThread(Job job) -> QFuture<std::invoke_result_t<Job &>>
    {
        using Result = std::invoke_result_t<Job &>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        submit([promise, job = std::move(job)]() mutable {
            if constexpr (std::is_void_v<Result>)
                job();
            else
                promise->addResult(job());
            promise->finish();
        });
        return future;
    }

    // Connection's thread only (anywhere else the program stops): the open database, or an
    // invalid one after a reopen that failed twice.
    QSqlDatabase database();
    // Connection's thread only: (re)creates the SQL connection from the current settings and
    // opens it; logs the outcome, emits initialize on success and updates `connected`.
    bool open();

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

public slots:
    // Releases the first job on the first call; afterwards queues one reopen behind the jobs
    // already submitted.
    void reconnect();

signals:
    void typeChanged();
    void databaseChanged();
    void userChanged();
    void passwordChanged();
    void connectOptionsChanged();
    void portChanged();
    void hostChanged();
    void connectedChanged();
    void connectionNameChanged();
    void refusalChanged();
    void errorChanged();
    // Emitted on the connection's thread after each successful open, before any later job runs.
    // Connect it directly and do not keep the database.
    void initialize(QSqlDatabase db);

private:
    struct Settings
    {
        QString type = QStringLiteral("QODBC");
        QString database;
        QString user;
        QString password;
        QString connectOptions;
        QString host;
        int port = 0;
    };

    template<typename T> bool store(T Settings::*field, const T &value);
    void scheduleReconnect();
    void waitForFirstReconnect();
    void setConnected(bool connected);
    // Judges the settings again; a new refusal is logged when `log`.
    void updateRefusal(bool log = true);
    bool inTree() const;
    void requireOwnThread(const char *where) const;
    // Starts the thread when the descriptors allow it, with the jobs that waited for it; false,
    // with `error` saying why, when they do not.
    bool startThread();
    // The timer's try: says the first failure in the log, and tries again a second later.
    void retryStart();
    // Hands `job` to the thread, or keeps it until the thread starts.
    void submit(std::function<void()> job);
    void setError(const QString &error);

    // Guards m_settings and the handshake flags; never held while opening, running a job or
    // emitting a signal.
    mutable QMutex m_mutex;
    QWaitCondition m_readyCondition;
    Settings m_settings;
    const QString m_connectionName;
    bool m_ready = false;
    bool m_firstJobWaiting = true;
    bool m_quit = false;
    bool m_connected = false;
    bool m_reconnectScheduled = false;
    QString m_refusal;
    QString m_confirmableFolder;
    // Guarded by m_mutex: the settings updateRefusal judged last, and whether they may open.
    struct Checked
    {
        QString type = QStringLiteral("QODBC");
        QString database;
        bool allowed = true;
    } m_checked;
    QString m_error;
    // Guarded by m_mutex: the pool has its thread; until then the jobs wait here, in order.
    bool m_threadStarted = false;
    std::vector<std::function<void()>> m_waitingJobs;
    QTimer *m_startTimer = nullptr;
    bool m_shortLogged = false;
    std::atomic<QThread *> m_thread = nullptr;
    // Part of the project's hardware (below a device group), not of the installation: such a
    // link stays closed while the instance mirrors another's plant. Set on the GUI thread by
    // reconnect(), read by open().
    std::atomic<bool> m_plantLink = false;
    QThreadPool m_pool;
};

} // namespace zel
