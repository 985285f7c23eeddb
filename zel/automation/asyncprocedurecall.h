#pragma once

#include "zel_automation_export.h"

#include "zel/automation/program.h"

#include <QJsonValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

// A request of a running program to the user interface (a popup, a dashboard, the user's
// credentials). The run fills `arguments` (an object whose "@type" names the kind) and waits;
// a handler connected to ProcessManager::runAsyncProcedureCall sets `result` and emits
// `finished` once. Owned by the run's event and gone with it, so a handler that keeps it must
// hold a guarded reference (in QML a typed property, which turns null). GUI thread only.
class ZEL_AUTOMATION_EXPORT AsyncProcedureCall : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJsonValue arguments READ arguments WRITE setArguments NOTIFY argumentsChanged)
    Q_PROPERTY(QJsonValue result READ result WRITE setResult NOTIFY resultChanged)
    Q_PROPERTY(int programHandle READ programHandle CONSTANT)

public:
    explicit AsyncProcedureCall(QObject *parent = nullptr);

    QJsonValue arguments() const { return m_arguments; }
    void setArguments(const QJsonValue &arguments);
    QJsonValue result() const { return m_result; }
    void setResult(const QJsonValue &result);
    ProgramHandle programHandle() const { return m_programHandle; }
    void setProgramHandle(ProgramHandle handle) { m_programHandle = handle; }

    // Emits `finished` on a later turn of the event loop, unless the call is gone by then: for
    // a handler that ends together with its dialog.
    Q_INVOKABLE void finishLater();

signals:
    void argumentsChanged();
    void resultChanged();
    void finished();

private:
    QJsonValue m_arguments = QJsonValue::Null;
    QJsonValue m_result = QJsonValue::Null;
    ProgramHandle m_programHandle = 0;
};

} // namespace zel
