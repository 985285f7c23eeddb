#pragma once

#include "zel_automation_export.h"

#include "zel/automation/program.h"
#include "zel/core/io/handletable.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/objectlistmodel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {

class AsyncProcedureCall;
class Context;
class HistoryManager;
class NameRegistry;
class Sequence;

// Owns the project's programs and triggers, hands out program handles (never twice in a run),
// counts running and exclusive programs and holds the four special programs: abort, idle,
// start-up and init. Kept in the project entry "programs.json". QML singleton "Programs" of
// zel.automation; needs the NameRegistry, the HistoryManager and the Context. GUI thread only.
class ZEL_AUTOMATION_EXPORT ProcessManager : public QObject, public JsonSerializable
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Programs)
    QML_SINGLETON
    Q_INTERFACES(zel::JsonSerializable)
    Q_MOC_INCLUDE("zel/automation/sequence.h")
    Q_MOC_INCLUDE("zel/automation/asyncprocedurecall.h")
    Q_PROPERTY(zel::ObjectListModel *programs READ programs CONSTANT)
    Q_PROPERTY(zel::ObjectListModel *triggers READ triggers CONSTANT)
    Q_PROPERTY(int runningPrograms READ runningPrograms NOTIFY runningProgramsChanged)
    Q_PROPERTY(int exclusivePrograms READ exclusivePrograms NOTIFY exclusiveProgramsChanged)
    Q_PROPERTY(zel::Program *abortProgram READ abortProgram WRITE setAbortProgram NOTIFY
                   abortProgramChanged)
    Q_PROPERTY(zel::Program *idleProgram READ idleProgram WRITE setIdleProgram NOTIFY
                   idleProgramChanged)
    Q_PROPERTY(zel::Program *startupProgram READ startupProgram WRITE setStartupProgram NOTIFY
                   startupProgramChanged)
    Q_PROPERTY(zel::Program *initProgram READ initProgram WRITE setInitProgram NOTIFY
                   initProgramChanged)
    Q_PROPERTY(bool triggersEnabled READ triggersEnabled NOTIFY triggersEnabledChanged)
    Q_PROPERTY(bool triggerStartupOnConnect READ triggerStartupOnConnect WRITE
                   setTriggerStartupOnConnect NOTIFY triggerStartupOnConnectChanged)
    Q_PROPERTY(bool triggerAbortOnDisconnect READ triggerAbortOnDisconnect WRITE
                   setTriggerAbortOnDisconnect NOTIFY triggerAbortOnDisconnectChanged)
    Q_PROPERTY(QString lastMessage READ lastMessage WRITE setLastMessage NOTIFY
                   lastMessageChanged)

public:
    ProcessManager(QObject *parent, Context *context, HistoryManager *historyManager,
                   NameRegistry *nameRegistry);
    ~ProcessManager() override;

    static ProcessManager *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    ObjectListModel *programs() { return &m_programs; }
    ObjectListModel *triggers() { return &m_triggers; }
    int runningPrograms() const { return m_runningPrograms; }
    int exclusivePrograms() const { return m_exclusivePrograms; }
    Program *abortProgram() const { return m_special[PrAbort]; }
    void setAbortProgram(Program *program) { setSpecialProgram(PrAbort, program); }
    Program *idleProgram() const { return m_special[PrIdle]; }
    void setIdleProgram(Program *program) { setSpecialProgram(PrIdle, program); }
    Program *startupProgram() const { return m_special[PrStartup]; }
    void setStartupProgram(Program *program) { setSpecialProgram(PrStartup, program); }
    Program *initProgram() const { return m_special[PrInit]; }
    void setInitProgram(Program *program) { setSpecialProgram(PrInit, program); }
    bool triggersEnabled() const { return m_triggersEnabled; }
    bool triggerStartupOnConnect() const { return m_triggerStartupOnConnect; }
    void setTriggerStartupOnConnect(bool on);
    bool triggerAbortOnDisconnect() const { return m_triggerAbortOnDisconnect; }
    void setTriggerAbortOnDisconnect(bool on);
    QString lastMessage() const { return m_lastMessage; }
    void setLastMessage(const QString &message);

    Context *context() const { return m_context; }
    HistoryManager *historyManager() const { return m_historyManager; }
    NameRegistry *nameRegistry() const { return m_nameRegistry; }

    ProgramHandle registerProgram(Program *program);
    void releaseProgram(Program *program);
    Program *programByHandle(int handle) const;
    void assignRole(Program *program, ProgramRole role);
    ProgramRole roleOf(Program *program) const;
    // Stops every program except `instigator` and its waiting callers.
    void stopAll(Program *instigator);
    // The instance mirrors a server: automatic rules act on nothing here.
    bool isNetClient() const;
    void initProgramStopped(Program *program);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    Q_INVOKABLE zel::Program *newProgram();
    Q_INVOKABLE zel::Program *duplicateProgram(zel::Program *program);
    Q_INVOKABLE void removeProgram(zel::Program *program);
    Q_INVOKABLE zel::Program *getProgram(const QString &name) const;
    Q_INVOKABLE void clear();
    Q_INVOKABLE zel::Sequence *newSequence(QObject *parent);
    Q_INVOKABLE zel::Sequence *newSequence();
    Q_INVOKABLE QVariantList scriptMethodsFor(QObject *object);
    Q_INVOKABLE void abort(const QString &reason);
    Q_INVOKABLE void idle(const QString &reason);
    Q_INVOKABLE void startup();
    Q_INVOKABLE void init();
    Q_INVOKABLE int searchAndReplace(const QStringList &commands, const QStringList &properties,
                                     const QVariant &search, const QVariant &replace);
    Q_INVOKABLE zel::Program *findRootProgram(QObject *object);

public slots:
    void startedHandler();
    void stoppedHandler(const zel::ProgramResult &result);
    void contextReadyHandler();

signals:
    void runningProgramsChanged();
    void exclusiveProgramsChanged();
    void abortProgramChanged();
    void idleProgramChanged();
    void startupProgramChanged();
    void initProgramChanged();
    void triggersEnabledChanged();
    void triggerStartupOnConnectChanged();
    void triggerAbortOnDisconnectChanged();
    void lastMessageChanged();
    void stopAllProcesses(zel::Program *instigator, const QString &reason);
    // A run asks the user interface for something; see AsyncProcedureCall.
    void runAsyncProcedureCall(zel::AsyncProcedureCall *call);

private:
    void setSpecialProgram(ProgramRole role, Program *program);
    void emitRoleChanged(ProgramRole role);
    void setTriggersEnabled(bool enabled);
    void netRoleChanged();
    // On a client, or on an instance that lost its server: the command goes to the server, or
    // is refused with a message; true when nothing is to be done here.
    bool forwardPlantCommand(const QString &command, const QString &reason);
    void makeControllersSafe();
    // Runs `step` unless abort or idle is busy; an abort that arrives meanwhile runs after it.
    void idleStep(const QString &reason);
    void abortStep(const QString &reason);
    void runPendingAbort();

    Context *m_context;
    HistoryManager *m_historyManager;
    NameRegistry *m_nameRegistry;
    ObjectListModel m_triggers;
    ObjectListModel m_programs;
    HandleTable m_handles;
    Program *m_special[5] = {};
    QMetaObject::Connection m_specialWatch[5];
    int m_runningPrograms = 0;
    int m_exclusivePrograms = 0;
    int m_idleOnStopPrograms = 0;
    bool m_triggersEnabled = false;
    bool m_triggerStartupOnConnect = true;
    bool m_triggerAbortOnDisconnect = true;
    bool m_lastReady = false;
    bool m_busy = false;
    bool m_abortPending = false;
    QString m_pendingAbortReason;
    QString m_lastMessage;
};

} // namespace zel
