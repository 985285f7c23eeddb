#pragma once

#include "zel_core_export.h"

#include "zel/core/io/iocollector.h"
#include "zel/core/io/zel.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <span>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {

class Async;
class Context;
class Parameter;

// What a BulkIo request completes its collector with: beside the joined error, one text per
// failed call naming the device and the parameters it read, as in
// `device "Balance", "Weight": "Timeout (1s)"`.
struct ZEL_CORE_EXPORT BulkIoResult : IoResult
{
    QStringList failures;
};

// Reads any list of parameters, from any devices, as one request: per device and parameter
// group one bulk read when the device has the BulkIoTrait, single reads otherwise. The caller
// hears once, when every read has ended, with the errors of all of them joined by " / " (in a
// BulkIoResult, which also says where each came from); by then every read parameter's value has
// been refreshed from its new raw value, all with one time stamp. Parameters are looked up again by handle at the end, so one destroyed meanwhile is
// skipped. Readiness is not looked at: the caller (the poller) decides what is due.
//
// A device that goes away mid-request ends its reads with "Device removed". A request that its
// devices have not answered within the longest request timeout of the pollers of those that
// owe the answer ends with "Timed out" (see AutoPoller::requestTimeout); their parameters are
// then released without a new value, and the late answer ends nothing.
//
// read() serves the poller's cycles and a parameter's own one-off read; QML and scripts use the
// zel.core singleton's readList(). The singleton holds the Context singleton (not owned) and
// is owned by the engine's singleton stack. GUI thread only.
class ZEL_CORE_EXPORT BulkIo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("zel/core/io/async.h")

public:
    BulkIo(QObject *parent, Context *context);
    ~BulkIo() override;

    static BulkIo *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    Context *context() const { return m_context; }

    // Reads the parameters; `collector` (may be null) is completed exactly once, possibly
    // before read() returns.
    static void read(Context *context, std::span<Parameter *const> params, IoCollector *collector,
                     Zel::IoFlags flags);

    // Reads the members of `params` that are parameters; `async` (when given) then emits
    // `finished` with no result, `userData` and the joined error text.
    Q_INVOKABLE void readList(const QList<QObject *> &params, zel::Async *async = nullptr,
                              const QVariant &userData = QVariant(),
                              zel::Zel::IoFlags ioFlags = {});

private:
    Context *const m_context;
};

} // namespace zel
