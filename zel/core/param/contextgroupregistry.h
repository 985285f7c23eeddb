#pragma once

#include "zel_core_export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {

class ContextGroup;

// Finds the device-tree group an object belongs to, from the ownership chain object → group's
// list model → group. Stateless; QML singleton of zel.core, owned by the engine's singleton
// stack. GUI thread only.
class ZEL_CORE_EXPORT ContextGroupRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ContextGroupRegistry(QObject *parent = nullptr);

    static ContextGroupRegistry *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    // The group that holds `o`; null when none does.
    static ContextGroup *findGroupOf(QObject *o);
    // The group two levels up from `o` (the group's own group when there is one), no further.
    static ContextGroup *findRootGroupOf(QObject *o);

    Q_INVOKABLE zel::ContextGroup *groupOf(QObject *o) const { return findGroupOf(o); }
    Q_INVOKABLE zel::ContextGroup *rootGroupOf(QObject *o) const { return findRootGroupOf(o); }
};

} // namespace zel
