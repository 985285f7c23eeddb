#pragma once

#include "zel_automation_export.h"

#include "zel/net/netmsgreceiver.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zelobject.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

class ProcessManager;
class Sequence;
class Statement;
class Units;
class UserThread;

// A program's handle in the process manager's table; 0 names no program.
using ProgramHandle = int;

// Which special part a program plays for the process manager; one program per role.
enum ProgramRole { PrRegular = 0, PrStartup = 1, PrIdle = 2, PrAbort = 3, PrInit = 4 };

// How a run ended: the text it ended with (empty for a normal end) and the value it returned.
class ZEL_AUTOMATION_EXPORT ProgramResult
{
    Q_GADGET
    QML_VALUE_TYPE(programResult)
    Q_PROPERTY(QString exception MEMBER exception)
    Q_PROPERTY(QVariant result MEMBER result)

public:
    QString exception;
    QVariant result;
};

// One declared argument of a program: its name (the parameter of the compiled function and,
// with "arg_" before it, the CALL statement's parameter), a default value expression and
// whether a CALL hands over the object itself rather than its value.
class ZEL_AUTOMATION_EXPORT ProgramArgument : public QObject,
                                              public JsonSerializable,
                                              public NamedObject
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::NamedObject)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/units/units.h")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY
                   descriptionChanged)
    Q_PROPERTY(QString defaultValue READ defaultValue WRITE setDefaultValue NOTIFY
                   defaultValueChanged)
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY unitChanged)
    Q_PROPERTY(QString displayUnit READ displayUnit NOTIFY displayUnitChanged)
    Q_PROPERTY(bool passByReference READ passByReference WRITE setPassByReference NOTIFY
                   passByReferenceChanged)

public:
    Q_INVOKABLE ProgramArgument(QObject *parent, zel::Units *units);

    QString name() const override { return m_name; }
    void setName(const QString &name);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    QString defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const QString &defaultValue);
    QString unit() const { return m_unit; }
    void setUnit(const QString &unit);
    QString displayUnit() const { return m_displayUnit; }
    bool passByReference() const { return m_passByReference; }
    void setPassByReference(bool passByReference);
    Units *units() const { return m_units; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void nameChanged();
    void descriptionChanged();
    void defaultValueChanged();
    void unitChanged();
    void displayUnitChanged();
    void passByReferenceChanged();

private:
    Units *m_units;
    QString m_name;
    QString m_description;
    QString m_defaultValue;
    QString m_unit;
    QString m_displayUnit;
    bool m_passByReference = false;
};

// One named automation program: a sequence of statements, its arguments, run settings and the
// state of its current run. start() makes a run (a UserThread, owned) and stop() ends and
// destroys it; the run calls stop() itself when its script returns. The program has its own
// undo history and factory registry, so its statements are made inside that history. On a
// network client, run control goes to the same program on the serving instance and `running`
// and `paused` follow what the server publishes. Owned by the process manager (or a trigger),
// which gives it its handle. GUI thread only.
class ZEL_AUTOMATION_EXPORT Program : public ZelObject,
                                      public JsonSerializable,
                                      public NamedObject,
                                      public NetMsgReceiver
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::NamedObject zel::NetMsgReceiver)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(bool hardwareRoleRequired READ hardwareRoleRequired WRITE setHardwareRoleRequired
                   NOTIFY hardwareRoleRequiredChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY
                   descriptionChanged)
    Q_PROPERTY(zel::Sequence *sequence READ sequence CONSTANT)
    Q_PROPERTY(bool idleOnStop READ idleOnStop WRITE setIdleOnStop NOTIFY idleOnStopChanged)
    Q_PROPERTY(bool concurrent READ concurrent WRITE setConcurrent NOTIFY concurrentChanged)
    Q_PROPERTY(int handle READ handle CONSTANT)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout NOTIFY timeoutChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
    Q_PROPERTY(zel::Statement *currentStatement READ currentStatement NOTIFY
                   currentStatementChanged)
    Q_PROPERTY(double viewPositionY READ viewPositionY WRITE setViewPositionY NOTIFY
                   viewPositionYChanged)
    Q_PROPERTY(zel::ObjectListModel *arguments READ arguments CONSTANT)
    Q_PROPERTY(int programRole READ programRole WRITE setProgramRole NOTIFY programRoleChanged)
    Q_MOC_INCLUDE("zel/automation/sequence.h")
    Q_MOC_INCLUDE("zel/automation/statement.h")

public:
    Q_INVOKABLE Program(QObject *parent, zel::ProcessManager *pm);
    ~Program() override;

    QString name() const override { return m_name; }
    void setName(const QString &name);
    QString section() const override { return m_section; }
    void setSection(const QString &section);
    bool hardwareRoleRequired() const { return m_hardwareRoleRequired; }
    void setHardwareRoleRequired(bool required);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    Sequence *sequence() const { return m_sequence; }
    bool idleOnStop() const { return m_idleOnStop; }
    void setIdleOnStop(bool idleOnStop);
    bool concurrent() const { return m_concurrent; }
    void setConcurrent(bool concurrent);
    ProgramHandle handle() const { return m_handle; }
    QString state() const { return m_state; }
    int timeout() const { return m_timeout; }
    void setTimeout(int milliseconds);
    bool running() const { return m_running; }
    bool paused() const { return m_paused; }
    Statement *currentStatement() const { return m_currentStatement; }
    double viewPositionY() const { return m_viewPositionY; }
    void setViewPositionY(double y);
    ObjectListModel *arguments() { return &m_arguments; }
    int programRole() const { return m_programRole; }
    // Asks the process manager for the role; PrRegular takes the program out of its role.
    void setProgramRole(int role);
    // Stores the role the process manager gave; no questions asked.
    void setProgramRoleInternal(ProgramRole role);

    ProcessManager *processManager() const { return m_processManager; }
    ObjectFactoryRegistry *objectFactoryRegistry() { return &m_objectFactoryRegistry; }
    ZelHistory *history() { return &m_history; }
    UserThread *userThread() const { return m_thread; }
    // The program that started the current run and waits for it; 0 when none or not running.
    int callerHandle() const;
    // The program runs in this instance, not only as the mirrored state of a server's run.
    bool hasLocalRun() const { return m_thread != nullptr; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    QString receiveMessage(Net *net, NetConnection *connection,
                           const QJsonObject &message) override;
    QJsonObject stateMessage() override;
    void applyStateMessage(const QJsonObject &state) override;

    Q_INVOKABLE void start(int instigator, const QVariantMap &environment,
                           const QVariantList &arguments);
    Q_INVOKABLE void start(int instigator, const QVariantMap &environment);
    Q_INVOKABLE void start(int instigator);
    Q_INVOKABLE void start();
    Q_INVOKABLE void unpause();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void stop(const QString &reason);
    Q_INVOKABLE void skip();
    Q_INVOKABLE void verify();
    Q_INVOKABLE QVariantList defaultArguments();
    Q_INVOKABLE void sequenceFromJson(const QJsonValue &seq);

public slots:
    void stopAllProcessesHandler(zel::Program *exception, const QString &reason);
    void updateState();
    void currentStatementDestroyedHandler(QObject *o);

signals:
    void nameChanged();
    void sectionChanged();
    void hardwareRoleRequiredChanged();
    void descriptionChanged();
    void idleOnStopChanged();
    void concurrentChanged();
    void stateChanged();
    void timeoutChanged();
    void runningChanged();
    void pausedChanged();
    void currentStatementChanged();
    void viewPositionYChanged();
    void programRoleChanged();
    void started();
    void stopped(zel::ProgramResult result);

private:
    bool isNetClient() const;
    void sendCommand(const QString &command, const QJsonObject &data);
    void reportChanged();
    void setCurrentStatement(Statement *statement);

    ObjectFactoryRegistry m_objectFactoryRegistry;
    ZelHistory m_history;
    QString m_name;
    QString m_section;
    QString m_description;
    Sequence *m_sequence = nullptr;
    ObjectListModel m_arguments;
    bool m_idleOnStop = true;
    bool m_concurrent = false;
    bool m_hardwareRoleRequired = false;
    int m_timeout = 500;
    double m_viewPositionY = 0;
    ProgramRole m_programRole = PrRegular;
    ProgramHandle m_handle = 0;
    QString m_state;
    bool m_running = false;
    bool m_paused = false;
    Statement *m_currentStatement = nullptr;
    UserThread *m_thread = nullptr;
    ProcessManager *m_processManager;
    QTimer m_stateTimer;
    bool m_stopping = false;
};

ZEL_AUTOMATION_EXPORT QDebug operator<<(QDebug debug, const Program *program);

} // namespace zel

Q_DECLARE_METATYPE(zel::ProgramResult)
