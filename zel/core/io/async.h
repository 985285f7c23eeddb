#pragma once

#include "zel_core_export.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

// How QML and scripts learn that an asynchronous operation they started has ended: they pass an
// Async to the operation and handle `finished`. Operations hold it only through a guarded
// pointer, so deleting it while the operation runs just silences the report. Owned by whoever
// made it (usually QML). GUI thread only.
class ZEL_CORE_EXPORT Async : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit Async(QObject *parent = nullptr);

    // Emits `finished` with these values later, from the event loop; never inside the call.
    Q_INVOKABLE void queueFinish(const QVariant &result, const QVariant &userData,
                                 const QString &error);

signals:
    // `result` is empty when the operation produces no value; `error` is empty on success.
    void finished(const QVariant &result, const QVariant &userData, const QString &error);
};

} // namespace zel
