#include "zel/automation/asyncprocedurecall.h"

#include <QTimer>

namespace zel {

AsyncProcedureCall::AsyncProcedureCall(QObject *parent)
    : QObject(parent)
{
}

void AsyncProcedureCall::setArguments(const QJsonValue &arguments)
{
    if (m_arguments == arguments)
        return;
    m_arguments = arguments;
    emit argumentsChanged();
}

void AsyncProcedureCall::setResult(const QJsonValue &result)
{
    if (m_result == result)
        return;
    m_result = result;
    emit resultChanged();
}

void AsyncProcedureCall::finishLater()
{
    QTimer::singleShot(0, this, [this] { emit finished(); });
}

} // namespace zel
