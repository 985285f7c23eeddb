#pragma once

#include "zel_core_export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

class DebugLogModel;

// The small core singleton of zel.core: QML's entry to the process-wide debug log model, and
// the flags that travel with every device read, write and reset, so that QML, scripts and the
// core library name them alike. No behaviour of its own.
class ZEL_CORE_EXPORT Zel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(zel::DebugLogModel *debugLog READ debugLog CONSTANT)
    Q_MOC_INCLUDE("zel/utils/debuglogmodel.h")

public:
    enum IoFlag {
        IoFlagIdle = 1,          // background request, queued behind every other waiting one
        IoFlagReuseMessage = 8,  // the request's message survives its completion
        IoFlagFireAndForget = 16 // complete without waiting for a reply
    };
    Q_DECLARE_FLAGS(IoFlags, IoFlag)
    Q_FLAG(IoFlags)

    explicit Zel(QObject *parent = nullptr);

    // The process-wide model, the same for every engine and caller; not owned.
    DebugLogModel *debugLog() const;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Zel::IoFlags)

} // namespace zel
