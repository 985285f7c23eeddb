#pragma once

#include "app_systemstate_export.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

class FlowSheet;

namespace zel {
class ProcessManager;
} // namespace zel

// The plant's summary state: a program runs (automatic), the flowsheet is in control mode
// (manual), neither (idle), the parameter context is not ready (error) or is (connected), and
// the status line of the main window, which follows the last message a program printed while
// printToStatus is set. Recomputed whenever one of its sources changes; every property
// announces a change only when its value changed. QML singleton of app.systemstate, owned by the
// engine's singleton stack; GUI thread only.
class APP_SYSTEMSTATE_EXPORT SystemStateProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool automatic READ automatic NOTIFY automaticChanged)
    Q_PROPERTY(bool idle READ idle NOTIFY idleChanged)
    Q_PROPERTY(bool manual READ manual NOTIFY manualChanged)
    Q_PROPERTY(bool error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)

public:
    SystemStateProvider(QObject *parent, zel::Context *context,
                        zel::ProcessManager *processManager, FlowSheet *flowSheet);
    ~SystemStateProvider() override;

    static SystemStateProvider *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    bool automatic() const { return m_automatic; }
    bool idle() const { return m_idle; }
    bool manual() const { return m_manual; }
    bool error() const { return m_error; }
    QString status() const { return m_status; }
    void setStatus(const QString &status);
    bool connected() const { return m_connected; }
    void setConnected(bool connected);

    // Shared by every SystemState object; reached through their printToStatus property.
    bool printToStatus() const { return m_printToStatus; }
    void setPrintToStatus(bool printToStatus);

signals:
    void automaticChanged();
    void idleChanged();
    void manualChanged();
    void errorChanged();
    void statusChanged();
    void printToStatusChanged();
    void connectedChanged();

private slots:
    void updateState();

private:
    void setFlag(bool &flag, bool value, void (SystemStateProvider::*changed)());

    zel::ProcessManager *const m_processManager;
    zel::Context *const m_context;
    FlowSheet *const m_flowSheet;
    bool m_automatic = false;
    bool m_idle = false;
    bool m_manual = false;
    bool m_error = false;
    QString m_status;
    bool m_printToStatus = true;
    bool m_connected = false;
};

// The plant state as parameters in the device tree: SYS_AUTO, SYS_CONNECTED, SYS_ERROR,
// SYS_IDLE, SYS_MANUAL and SYS_STATUS follow the provider, so programs, bindings and history
// logging read the state like any measured value. SYS_STATUS is the one writable parameter: a
// text written to it becomes the provider's status line. Several objects may exist; all follow
// the one provider and share its printToStatus flag.
class APP_SYSTEMSTATE_EXPORT SystemState : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("Made by the device tree")
    Q_PROPERTY(zel::Parameter *automatic READ automatic CONSTANT)
    Q_PROPERTY(zel::Parameter *connected READ connected CONSTANT)
    Q_PROPERTY(zel::Parameter *error READ error CONSTANT)
    Q_PROPERTY(zel::Parameter *idle READ idle CONSTANT)
    Q_PROPERTY(zel::Parameter *manual READ manual CONSTANT)
    Q_PROPERTY(zel::Parameter *status READ status CONSTANT)
    Q_PROPERTY(bool printToStatus READ printToStatus WRITE setPrintToStatus NOTIFY
                       printToStatusChanged)

public:
    Q_INVOKABLE SystemState(QObject *parent, SystemStateProvider *systemStateProvider,
                            zel::Context *context);
    ~SystemState() override;

    zel::Parameter *automatic() { return &m_automatic; }
    zel::Parameter *connected() { return &m_connected; }
    zel::Parameter *error() { return &m_error; }
    zel::Parameter *idle() { return &m_idle; }
    zel::Parameter *manual() { return &m_manual; }
    zel::Parameter *status() { return &m_status; }

    bool printToStatus() const;
    void setPrintToStatus(bool printToStatus);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void printToStatusChanged();

private:
    void pushAll();

    SystemStateProvider *const m_provider;
    // Declared in table order: destroyed SYS_STATUS first.
    zel::Parameter m_automatic;
    zel::Parameter m_connected;
    zel::Parameter m_error;
    zel::Parameter m_idle;
    zel::Parameter m_manual;
    zel::Parameter m_status;
};
