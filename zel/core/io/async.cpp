#include "zel/core/io/async.h"

namespace zel {

Async::Async(QObject *parent)
    : QObject(parent)
{
}

void Async::queueFinish(const QVariant &result, const QVariant &userData, const QString &error)
{
    QMetaObject::invokeMethod(
        this, [this, result, userData, error] { emit finished(result, userData, error); },
        Qt::QueuedConnection);
}

} // namespace zel
