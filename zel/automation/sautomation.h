#pragma once

#include "zel_automation_export.h"

#include "zel/automation/program.h"
#include "zel/automation/statement.h"
#include "zel/core/control/controller.h"
#include "zel/core/script/sparameter.h"
#include "zel/history/sreportobject.h"

#include <QHash>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSharedDataPointer>
#include <QVariant>

#include <functional>

namespace zel {

class HttpClient;
class NameRegistry;
class UserThread;
struct HttpOutcome;

// The popup a program is putting together: title, entries, buttons and severity, plus what
// runs when the operator answers (a handler per input key and one for the outcome). Copied by
// value; copies share their input handlers until one of them changes.
class ZEL_AUTOMATION_EXPORT PopupScope
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QJsonArray items MEMBER items)
    Q_PROPERTY(int mode MEMBER mode)
    Q_PROPERTY(QString severity MEMBER severity)
    Q_PROPERTY(int inputCounter MEMBER inputCounter)

public:
    using InputHandler = std::function<void(const QJsonValue &)>;

    QString title;
    QJsonArray items;
    int mode = Statement::PopupOk;
    QString severity;
    int inputCounter = 0;
    QHash<QString, InputHandler> inputHandlers;
    QJSValue resultHandler;

    // What the user interface is handed to show.
    QJsonObject description() const;
};

// The "Automation" object of one program run, the global through which the run's generated
// script waits (for a time, a condition or another program), stops programs, switches
// triggers and timers, prints, asks the operator through popups and dashboards, acts on
// parameters, controllers, filters and bindings, drives history logging and the report, and
// talks to HTTP services. Methods that wait suspend only the run's coroutine. A child of its
// run; it dies with it.
class ZEL_AUTOMATION_EXPORT SAutomation : public QObject
{
    Q_OBJECT

public:
    explicit SAutomation(UserThread *thread);
    ~SAutomation() override;

    UserThread *thread() const { return m_thread; }

    Q_INVOKABLE zel::PopupScope popupData();
    Q_INVOKABLE void popupSetTitle(const QString &title);
    // The mode is the program's number as it stands (`Statement::PopupMode` names the known
    // ones); a popup shows an unknown one with a Close button.
    Q_INVOKABLE void popupSetMode(int mode);
    Q_INVOKABLE void popupSetSeverity(const QString &severity);
    Q_INVOKABLE void popupSetResultHandler(const QJSValue &callback);
    Q_INVOKABLE void cmdPopupEnter();
    Q_INVOKABLE void cmdPopupLeave();
    Q_INVOKABLE void cmdPopupText(const QString &string);
    Q_INVOKABLE void cmdPopupSeparator();
    Q_INVOKABLE void cmdPopupInput(const QVariant &param, const QVariantMap &options,
                                   const QJSValue &callback);
    Q_INVOKABLE QJsonValue popupDashboard(const QString &name, int mode);
    Q_INVOKABLE void showDashboard(const QString &name);
    Q_INVOKABLE void cmdLogParameter(const QVariant &param);
    Q_INVOKABLE void cmdLogStart(const QString &filename, bool appendTimeStamp,
                                 bool includeDefaults, double interval);
    Q_INVOKABLE void cmdLogStop();
    // False when the time-out came before the condition.
    Q_INVOKABLE bool waitUntil(const QJSValue &condition, double timeout);
    Q_INVOKABLE void wait(double timeout);
    // The name is taken as a script value and turned into text here, so that an exception its
    // toString throws ends the calling script instead of being swallowed into a name.
    Q_INVOKABLE zel::ProgramResult run(const QJSValue &programName, bool waitForCompletion = true,
                                       const QVariantList &arguments = QVariantList());
    Q_INVOKABLE void stop(const QString &result);
    Q_INVOKABLE void stopCallers(const QString &reason);
    Q_INVOKABLE void stopOtherPrograms(const QString &result);
    Q_INVOKABLE void stopAllPrograms(const QString &result);
    Q_INVOKABLE void enableTriggerTimeout(const QString &trigger, double timeout);
    Q_INVOKABLE void enableTriggerUntilProgramEnd(const QString &trigger);
    Q_INVOKABLE void enableTrigger(const QString &trigger);
    Q_INVOKABLE void disableTrigger(const QString &trigger);
    Q_INVOKABLE void yield();
    Q_INVOKABLE void resetAccumulator(const QVariant &input);
    Q_INVOKABLE void control(const QVariant &input, zel::Controller::State state,
                             const QJSValue &setpointValue = QJSValue());
    Q_INVOKABLE void controlRamp(const QVariant &input, double from, double to, double step,
                                 double duration);
    Q_INVOKABLE void reportData(const QString &name, const QJSValue &value,
                                const QString &description, const QString &table);
    Q_INVOKABLE void reportTitle(const QString &title);
    Q_INVOKABLE void reportNamedObject(const QString &type, const QString &name,
                                       const QVariantMap &options = QVariantMap());
    // The error text of the save; empty when it succeeded.
    Q_INVOKABLE QString reportSave(const QString &filename, const QJSValue &options = QJSValue());
    Q_INVOKABLE void reportClear();
    Q_INVOKABLE zel::SReportObject createReportObject(const QString &type, const QString &name,
                                                      const QVariantMap &options = QVariantMap());
    Q_INVOKABLE zel::SReportObject report(const QJSValue &thing, const QVariantMap &options);
    Q_INVOKABLE void startTimer(const QVariant &param);
    Q_INVOKABLE void stopTimer(const QVariant &param);
    Q_INVOKABLE QByteArray httpPost(const QString &name, const QString &url,
                                    const QByteArray &headerName, const QByteArray &headerValue,
                                    const QByteArray &body);
    Q_INVOKABLE QByteArray httpPost(const QString &name, const QString &url,
                                    const QByteArray &fullHeader, const QByteArray &body);
    Q_INVOKABLE QByteArray httpGet(const QString &name, const QString &url,
                                   const QByteArray &headerName, const QByteArray &headerValue,
                                   const QByteArray &body);
    Q_INVOKABLE QByteArray httpGet(const QString &name, const QString &url,
                                   const QByteArray &fullHeader, const QByteArray &body);
    // What this run's last HTTP request came to beside its body: the HTTP status (0 when no
    // answer came) and the failure as the log has it (empty after success). The HTTP statement
    // hands them to its response script as `responseStatus` and `responseError`.
    Q_INVOKABLE int httpStatus() const { return m_httpStatus; }
    Q_INVOKABLE QString httpError() const { return m_httpError; }
    Q_INVOKABLE void dump(const QJSValue &val);
    Q_INVOKABLE void bind(const QVariant &param, const QJSValue &function, double frequency_Hz);
    Q_INVOKABLE void resetAll(const QVariant &param);
    Q_INVOKABLE void resetFilter(const QVariant &param);
    Q_INVOKABLE void resetBinding(const QVariant &param);
    Q_INVOKABLE void resetValue(const QVariant &param);
    Q_INVOKABLE void print(const QJSValue &val, const QVariantMap &options = QVariantMap());
    Q_INVOKABLE void calibrationReset(const QVariant &param);
    Q_INVOKABLE void calibrationAdd(const QVariant &param, double xdata, double ydata);
    Q_INVOKABLE void calibrationFit(const QVariant &param);

private:
    // A parameter argument: scripts may hand in anything; what is not a parameter is none.
    static SParameter toParameter(const QVariant &value);
    Parameter *resolve(const QVariant &param) const;
    class Trigger *findTrigger(const QString &name) const;
    class HttpClient *findHttpClient(const QString &name) const;
    // Sends through the client of that name and keeps what the request came to.
    QByteArray http(const QString &name,
                    const std::function<QByteArray(HttpClient *, HttpOutcome *)> &send);
    class FilterCalibration *calibration(const QVariant &param) const;
    std::shared_ptr<ReportObject> namedReportObject(const QString &type, const QString &name,
                                                    const QVariantMap &options);
    QJsonValue callUserInterface(const QJsonObject &description);

    UserThread *m_thread;
    NameRegistry *m_names;
    int m_popupEvent = 0;
    QList<PopupScope> m_popupScope;
    QList<ParamHandle> m_logParameters;
    int m_httpStatus = 0;
    QString m_httpError;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::PopupScope)
